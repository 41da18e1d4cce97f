// The answers the windows hand to the waiting run, as the run state holds
// them (gAnswer, gForm3_Mode, gQ_Answer, gNext_Answer, gRun_Mode,
// gHozon_Flag). Each value is defined here once; code compares and sets the
// names, never the texts. The two start-up prompts answer with enums; their
// texts are kept in the run state for what reads it.
#pragma once

#include <optional>
#include <string_view>

namespace tally::run {

namespace answer {

// The error list (gAnswer) and the detail walk's signal (gForm3_Mode).
inline constexpr std::string_view kCorrect = "HENKOU";      //!< a corrected value for gNew_Cell
inline constexpr std::string_view kErase = "Syoukyo";       //!< gNew_Cell emptied
inline constexpr std::string_view kClose = "Owari";         //!< the area is done / the walk stops
inline constexpr std::string_view kFinalEnd = "Final_End";  //!< the user ends the run
inline constexpr std::string_view kStatusDone = "OWARI";    //!< the checked-status list was closed
inline constexpr std::string_view kNextFinding = "ON";      //!< the detail walk goes on

// The inter-table finding view (gQ_Answer): go on, or kFinalEnd.
inline constexpr std::string_view kNext = "Next";

// Keeping an area at once (gHozon_Flag).
inline constexpr std::string_view kKeepNow = "ON";
inline constexpr std::string_view kKeepNotNow = "OFF";

}  // namespace answer

//! Form7: check only the chosen workbook, or every workbook of its folder.
enum class RunMode { ThisWorkbook, WholeFolder };
//! Form8: check the offered workbook, skip it, or end.
enum class NextWorkbook { Check, Skip, End };

//! The run state's text of a run mode (gRun_Mode): "0" or "1".
constexpr std::string_view RunModeText(RunMode mode) { return mode == RunMode::WholeFolder ? "1" : "0"; }
//! The run state's text of a next-workbook answer (gNext_Answer): "ON", "OFF", "END".
constexpr std::string_view NextWorkbookText(NextWorkbook next) {
  switch (next) {
    case NextWorkbook::Check:
      return "ON";
    case NextWorkbook::Skip:
      return "OFF";
    case NextWorkbook::End:
      break;
  }
  return "END";
}

//! The run mode of its text ("0", "1"), as the scripted and web front ends
//! receive it; nullopt for any other text.
constexpr std::optional<RunMode> RunModeOf(std::string_view text) {
  if (text == "0") return RunMode::ThisWorkbook;
  if (text == "1") return RunMode::WholeFolder;
  return std::nullopt;
}
//! The next-workbook answer of its text ("ON", "OFF", "END"); nullopt for any
//! other text.
constexpr std::optional<NextWorkbook> NextWorkbookOf(std::string_view text) {
  if (text == "ON") return NextWorkbook::Check;
  if (text == "OFF") return NextWorkbook::Skip;
  if (text == "END") return NextWorkbook::End;
  return std::nullopt;
}

}  // namespace tally::run
