// The outcome of a workbook and of a run (see outcome.h).
#include "run/outcome.h"

#include <algorithm>

namespace tally::run {

// Each clause names one thing the verdict depends on; Declined, Saved and Unchanged never make a
// workbook incomplete. A false record_due means no recording was owed, so a missing row then
// counts for nothing.
bool WorkbookOutcome::Incomplete() const {
  return (record_due && !recorded) || !failed_steps.empty() || no_rules || save == SaveOutcome::NotSaved ||
         save == SaveOutcome::SaveFailed;
}

// The linear search keeps every step name unique, so the summary line and the Japanese notes each
// mention a step once however often it fails.
bool WorkbookOutcome::AddFailedStep(const std::string& step) {
  if (std::find(failed_steps.begin(), failed_steps.end(), step) != failed_steps.end()) return false;
  failed_steps.push_back(step);
  return true;
}

std::string ResultName(WorkbookResult r) {
  switch (r) {
    case WorkbookResult::Verified:
      return "Verified";
    case WorkbookResult::Failed:
      return "Failed";
    case WorkbookResult::Refused:
      return "Refused";
    case WorkbookResult::NotReport:
      return "Not a report";
    case WorkbookResult::Unreadable:
      return "Unreadable";
    case WorkbookResult::Ended:
      return "Ended";
    case WorkbookResult::Stopped:
      return "Stopped";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::string VerdictName(const WorkbookOutcome& out) {
  // Only Verified is replaced: a Failed workbook that was also not recorded still reads "Failed".
  return out.result == WorkbookResult::Verified && out.Incomplete() ? "Incomplete" : ResultName(out.result);
}

namespace {

// The reason as one line: the user was told it with line breaks.
std::string OneLine(const std::string& text) {
  // Each run of CR and LF becomes one space, and a break at the start adds none. For example,
  // "a\r\nb" gives "a b". Trailing spaces, including spaces that were in the text, are trimmed.
  std::string line;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

// Notes keep a fixed order: internal error, no rules, failed steps, recording, save, reason. A
// Verified workbook that was due but not recorded and was saved reads "Incomplete (not recorded;
// saved)".
std::string OutcomeText(const WorkbookOutcome& out) {
  std::vector<std::string> notes;
  if (out.internal_error) notes.emplace_back("internal error");
  if (out.no_rules) notes.emplace_back("no rules for this table");
  for (const auto& step : out.failed_steps) notes.push_back(step + " could not run");
  if (out.record_due && !out.recorded) notes.emplace_back("not recorded");
  switch (out.save) {
    case SaveOutcome::Saved:
      notes.emplace_back("saved");
      break;
    case SaveOutcome::NotSaved:
      notes.emplace_back("not saved");
      break;
    case SaveOutcome::SaveFailed:
      notes.emplace_back("save failed");
      break;
    // Neither case is news for the summary line, so neither adds a note.
    case SaveOutcome::Unchanged:
    case SaveOutcome::Declined:
      break;
  }
  if (!out.reason.empty()) notes.push_back(OneLine(out.reason));

  std::string text = VerdictName(out);
  if (!notes.empty()) {
    text += " (";
    // The first note gets no separator; every later one is preceded by "; ".
    for (std::size_t i = 0; i < notes.size(); ++i) text += (i == 0 ? "" : "; ") + notes[i];
    text += ")";
  }
  return text;
}

std::string OutcomeWordJa(const WorkbookOutcome& out) {
  switch (out.result) {
    case WorkbookResult::Verified:
      // Splits Verified the same way VerdictName does.
      return out.Incomplete() ? "未完了" : "提出可能";
    case WorkbookResult::Failed:
      return "エラーあり";
    case WorkbookResult::Refused:
      return "チェックせず";
    case WorkbookResult::NotReport:
      return "決算状況表ではない";
    case WorkbookResult::Unreadable:
      return "開けません";
    case WorkbookResult::Ended:
      return "途中で終了";
    case WorkbookResult::Stopped:
      return "中断";
  }
  return "";
}

// Leaves out internal_error and reason. Unlike OutcomeText, a Declined save gets its own sentence
// here.
std::vector<std::string> OutcomeNotesJa(const WorkbookOutcome& out, bool with_save) {
  std::vector<std::string> notes;
  if (out.no_rules) {
    notes.emplace_back("ルールデータベースにこの計表のチェックルールがないため、チェックしていません。");
  }
  for (const auto& step : out.failed_steps) notes.push_back(step + " を実行できませんでした。");
  if (out.record_due && !out.recorded) {
    notes.emplace_back("チェック結果を結果データベースに記録できませんでした。");
  }
  // Mapping to Unchanged when with_save is false falls through to the case that adds nothing.
  switch (with_save ? out.save : SaveOutcome::Unchanged) {
    case SaveOutcome::Saved:
      notes.emplace_back("ブックを保存しました。");
      break;
    case SaveOutcome::Declined:
      notes.emplace_back("ブックは保存していません。");
      break;
    case SaveOutcome::NotSaved:
      notes.emplace_back("ブックを保存しませんでした（安全に書き込めないため）。");
      break;
    case SaveOutcome::SaveFailed:
      notes.emplace_back("ブックを保存できませんでした。");
      break;
    case SaveOutcome::Unchanged:
      break;
  }
  return notes;
}

// A non-empty internal_error gives 3 before any workbook is looked at. Uncounted workbooks are
// skipped entirely.
int ExitStatusOf(const RunSummary& summary) {
  if (!summary.internal_error.empty()) return kRunIncomplete;
  bool any_checked = false;
  bool findings = false;
  for (const auto& w : summary.workbooks) {
    if (!w.counted) continue;
    any_checked = true;
    // Returns 3 at the first counted workbook that qualifies, even when an earlier one already set
    // findings. For example, Failed then Unreadable gives 3, not 1.
    if (w.Incomplete() || w.result == WorkbookResult::Unreadable || w.result == WorkbookResult::Stopped) {
      return kRunIncomplete;
    }
    if (w.result != WorkbookResult::Verified) findings = true;
  }
  // With no counted workbook at all, any_checked stays false and the result is 1.
  return findings || !any_checked ? kRunFindings : kRunVerified;
}

}  // namespace tally::run
