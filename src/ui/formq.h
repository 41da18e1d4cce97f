// The inter-table check view (FormQ): one finding of a check that compares
// tables or departments, written once for both front ends.
//
// The check that found the difference fills the finding record of the run
// state (gQ_Title, gQ_Message, gQ_Caption, gQ_Value, gQ_Note, gQ_Tables,
// gQ_TableBtn, gAdvice_No) and calls Interaction::InterTable, whose front end
//   FormQ_Load        counts the display and takes the record into the view
//   Command1_Click    "Next" (continue)   /  Command2_Click  "Final_End" (end)
//   FormQ_QueryUnload clears the record when the view goes
// and returns with gQ_Answer set.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "run/state.h"

namespace tally::ui {

//! The title of an inter-department finding; every other title is a warning.
inline constexpr std::string_view kBumonTitle = "部門間チェック";

// Captions of the window.
inline constexpr std::string_view kFormQCaption = "表間のチェック";
inline constexpr std::string_view kFormQLabel1 = "Warning";
inline constexpr std::string_view kFormQCommand1 = "チェック続行";
inline constexpr std::string_view kFormQCommand2 = "チェック終了";
inline constexpr std::string_view kFormQCommand3 = "左表表示";
inline constexpr std::string_view kFormQCommand4 = "アドバイス";
//! Prefixes of the note and formula lines.
inline constexpr std::string_view kFormQNotePrefix = "（注意）　";
inline constexpr std::string_view kFormQFormulaPrefix = "（計算式） ";
//! The number of table buttons (Command3(0..4)).
inline constexpr std::size_t kFormQTableButtons = 5;

//! What the view shows of one finding.
struct InterTableView {
  std::string title;                                     //!< window caption (gQ_Title)
  std::string message;                                   //!< Text1
  std::array<std::string, 6> captions;                   //!< Label2(0..5)
  std::array<std::string, 6> values;                     //!< Label3(0..5), "#,##0.##"
  std::string note;                                      //!< Label4, with its prefix
  std::string formula;                                   //!< Label5, with its prefix
  std::array<bool, kFormQTableButtons> table_buttons{};  //!< Command3(i) visible
  bool advice = false;                                   //!< Command4 visible
  std::vector<std::string> tables;                       //!< gQ_Tables, for the related-information window
};

//! Form load: adds 1 to gBumon_Count for the title "部門間チェック", else to
//! gWarn_Count; empties gQ_Answer; takes the record into the view and empties
//! gQ_Note(0) and gQ_Note(1) (the prefixes are shown even for an empty note
//! or formula). Table buttons beyond the five slots are not shown. The
//! front end sounds the beep.
InterTableView FormQ_Load(run::RunState& g);

//! Command1 "チェック続行": gQ_Answer = "Next".
void FormQ_Command1_Click(run::RunState& g);
//! Command2 "チェック終了": gAnswer = "Final_End", gQ_Answer = "Final_End".
void FormQ_Command2_Click(run::RunState& g);
//! Query-unload. Closed by the user (close box): ends the run as Command2
//! does. In every case the finding record is cleared: gQ_Caption and
//! gQ_Value emptied, gAdvice_No emptied, gQ_Tables and gQ_TableBtn erased.
void FormQ_QueryUnload(run::RunState& g, bool by_user);

}  // namespace tally::ui
