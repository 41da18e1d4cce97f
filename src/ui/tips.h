// The tips window (frmTip): one short tip at a time from a tip file, one tip
// per line, with a button that steps to the next tip and wraps to the first.
//
// Two files in the program's folder, in code page 932 with CR LF (or LF)
// line ends: "TIPOFDAY.TXT", the operation tips, shown from the first; and
// "ADVOFDAY.TXT", the accounting advice, shown from tip gAdvice_No. Tips are
// numbered from 1 in file order; advice numbers in the rules refer to them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "run/interaction.h"
#include "run/state.h"

namespace tally::ui {

inline constexpr std::string_view kTipsFile = "TIPOFDAY.TXT";
inline constexpr std::string_view kAdviceFile = "ADVOFDAY.TXT";
inline constexpr std::string_view kTipsCaption = "ﾜﾝﾎﾟｲﾝﾄ";
inline constexpr std::string_view kTipsHeading = "操作方法のワンポイント";
inline constexpr std::string_view kAdviceHeading = "会計処理のワンポイント";
inline constexpr std::string_view kTipsNextButton = "次を表示(&N)";

//! The text shown when the tip file `name` cannot be found.
std::string TipFileNotFound(std::string_view name);

//! The lines of a tip file: code page 932 decoded to UTF-8, split at CR LF,
//! LF or CR; a last line without a line end counts, nothing after a final
//! line end does.
std::vector<std::string> ReadTipLines(const std::filesystem::path& file);

class TipWindow {
 public:
  //! Form load. The operation tips when mode is Operation or gAdvice_No reads
  //! as 0 (or is empty); else the advice from tip gAdvice_No (wrapping to tip
  //! 1 past the last tip; a number below 1 starts at tip 1). The file is
  //! looked for in the home folder; when it is missing the tip area shows
  //! the not-found text.
  TipWindow(const run::RunState& g, run::TipsMode mode);

  //! LoadTips: loads every line of the file, then steps to the next tip.
  //! Returns false and loads nothing when the name is empty or the file does
  //! not exist (or is not a readable file).
  bool LoadTips(const std::filesystem::path& file);
  //! cmdNextTip: the next tip, after the last the first.
  void NextTip();

  //! Label1.
  const std::string& Heading() const { return heading_; }
  //! lblTipText: the tip on display (or the not-found text; "" for an empty file).
  const std::string& TipText() const { return text_; }
  //! CurrentTip: the number of the tip on display, from 1.
  int CurrentTip() const { return current_; }
  std::size_t TipCount() const { return tips_.size(); }

 private:
  void DisplayCurrentTip();

  std::string heading_;
  std::string text_;
  std::vector<std::string> tips_;
  int current_ = 0;
};

}  // namespace tally::ui
