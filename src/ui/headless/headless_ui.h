// The scripted headless front end: every window of the system answered from
// an answers file, every display written to a JSON-lines transcript.
//
// Each interaction that offers a choice reads the next answer line; a message
// box with only an OK button offers none. Answers by interaction:
//   message box with OK/Cancel   ok | cancel                        (default ok)
//   Form7                        0 | 1                    (default 0, 1 with --folder)
//   Form8                        ON | OFF | END                     (default ON)
//   error list (Form2)           HENKOU <cell> [<text>] | Syoukyo <cell> |
//                                detail <cell> | Owari | Final_End  (default Owari)
//   inter-table view (FormQ)     Next | Final_End                   (default Next)
//   checked-status view (Form6)  OWARI                              (default OWARI)
//   save question                yes | no                 (default no, yes with --save)
// A changed workbook that cannot be saved under its own name is never asked
// the save question (another name is offered, which this front end cannot
// choose); a "yes" or "no" line in its place is taken as what the save
// question would have answered: whether leaving it unsaved is a save that
// failed or one declined.
// In the error list, "HENKOU F21 123" types 123 into the correction box for
// cell F21 and presses the correction button (a text that is not a number is
// refused and the next line is read for the same list; no text asks the erase
// question, which reads the next line); "Syoukyo F21" erases F21, answering
// the erase question with OK itself; "detail F21" steps through every
// finding of F21 in the detail view, then the next line is read for the same
// list. A line that does not fit stops the run with ScriptError; from then on
// every interaction takes its default without reading lines.
//
// Transcript records (keys in this order, "answer" last where one is taken):
//   message      title, text, icon, buttons [, answer]
//   prompt       window, file, answer
//   notice       window, text
//   error_list   sheet, sheet_no, area, headings, items, cells, levels, answer
//                (followed by the records the list raised while open)
//   detail       rule_kind, rule, reason, note, formula, reference
//   inter_table  title, message, captions, values, note, formula, advice,
//                tables, buttons, answer
//   status_list  institution, headings, rows, answer
//   tips         heading, text
//   save         file, answer
//   save_wanted  file, answer   (in place of the save question, see above)
//   outcome      file, hyo_id, result, outcome, errors, warnings, bumon,
//                recorded, failed_steps, no_rules, save, reason
//                (how a workbook ended, once it was released)
// A window whose answer line did not fit is written without its answer.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/interaction.h"
#include "ui/form6.h"
#include "ui/headless/script.h"
#include "ui/headless/transcript.h"

namespace tally::ui {

//! The command line's flags that change the defaults.
struct HeadlessOptions {
  bool folder = false;  //!< --folder: Form7 answers "1" by default
  bool save = false;    //!< --save: the save question answers "yes" by default
};

class HeadlessUi : public run::Interaction {
 public:
  HeadlessUi(Script script, TranscriptSink transcript, HeadlessOptions options = {});

  run::MsgResult MsgBox(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title) override;
  run::RunMode AskRunMode(std::string_view file_name) override;
  run::NextWorkbook AskNextWorkbook(std::string_view file_name) override;
  void ShowNotice(std::string_view text) override;
  void CloseNotice() override;
  void ErrorList(run::RunState& g) override;
  void InterTable(run::RunState& g) override;
  void CheckedStatus(run::RunState& g) override;
  void Tips(run::RunState& g, run::TipsMode mode) override;
  bool AskSave(std::string_view file_path) override;
  //! What the save question would have answered: the script's answer to it
  //! when its next line is one (taken, so that the answers after it stay in
  //! step), else yes with --save.
  bool SaveWanted(std::string_view file_path) override;
  void Beep() override;
  void WorkbookFinished(run::RunState& g, const run::WorkbookOutcome& outcome) override;

  //! True when a transcript line could not be written.
  bool TranscriptFailed() const { return transcript_.Failed(); }

  //! The first answer line that did not fit, if any (it was also thrown).
  const std::optional<ScriptError>& Failure() const { return failure_; }

  //! Replaces the reader of the checked-status view's data (tests); by
  //! default the results database gData_DB is read.
  void SetStatusReader(std::function<CheckedStatusData(run::RunState&)> reader) { status_reader_ = std::move(reader); }

 private:
  //! The next answer line, or nullopt when none is left or the run failed.
  std::optional<ScriptLine> NextAnswer();
  //! Writes the record (to the open window's records when one is open).
  void Emit(const JsonObject& record);
  //! Records the failure and throws it.
  [[noreturn]] void Fail(const ScriptLine& line, const std::string& where, const std::string& expected);
  //! A message box record and its answer; forced answers the box without reading a line.
  run::MsgResult ShowMessage(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title,
                             std::optional<run::MsgResult> forced);

  Script script_;
  TranscriptSink transcript_;
  HeadlessOptions options_;
  std::optional<ScriptError> failure_;
  std::vector<JsonObject>* window_records_ = nullptr;
  std::function<CheckedStatusData(run::RunState&)> status_reader_;
};

//! The front end as the headless command builds it: answers from the file
//! (none when not given), the transcript to the target ("-" standard output,
//! none when not given). Throws std::runtime_error naming the file when the
//! answers cannot be read or the transcript cannot be written.
std::unique_ptr<HeadlessUi> MakeHeadlessUi(const std::optional<std::filesystem::path>& answers,
                                           const std::optional<std::string>& transcript, HeadlessOptions options);

}  // namespace tally::ui
