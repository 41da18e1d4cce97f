// The scripted headless front end (see headless_ui.h).
#include "ui/headless/headless_ui.h"

#include <algorithm>

#include "run/answers.h"
#include "run/outcome.h"
#include "run/state.h"
#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/formq.h"
#include "ui/headless/window_records.h"
#include "ui/tips.h"

namespace tally::ui {
namespace {

// One of the allowed answers, the default when no line is left, or the line
// that does not fit.
struct Choice {
  // Empty whenever misfit is set; otherwise one of the allowed texts or the fallback.
  std::string answer;
  std::optional<ScriptLine> misfit;
};

// The match is exact and case-sensitive. With allowed {"ok", "cancel"} and fallback "ok": no line
// gives "ok", "cancel" gives "cancel", and "Cancel" gives an empty answer with that line as
// misfit.
Choice Choose(std::optional<ScriptLine> line, std::initializer_list<std::string_view> allowed,
              std::string_view fallback) {
  if (!line) return {std::string(fallback), std::nullopt};
  if (std::find(allowed.begin(), allowed.end(), line->text) != allowed.end()) return {line->text, std::nullopt};
  return {std::string(), line};
}

}  // namespace

// By default the checked-status view reads the results database; tests swap this through
// SetStatusReader.
HeadlessUi::HeadlessUi(Script script, TranscriptSink transcript, HeadlessOptions options)
    : script_(std::move(script)),
      transcript_(std::move(transcript)),
      options_(options),
      status_reader_([](run::RunState& g) { return ReadCheckedStatus(g); }) {}

std::optional<ScriptLine> HeadlessUi::NextAnswer() {
  // After the first misfit no more lines are read, so every later window takes its default.
  if (failure_) return std::nullopt;
  return script_.Next();
}

void HeadlessUi::Emit(const JsonObject& record) {
  // While the error list is open, records are held back so they follow the list's own record.
  if (window_records_ != nullptr) {
    window_records_->push_back(record);
  } else {
    transcript_.Write(record);
  }
}

void HeadlessUi::Fail(const ScriptLine& line, const std::string& where, const std::string& expected) {
  ScriptError error(script_.Name(), line.number, line.text, where, expected);
  // Only the first failure is kept for Failure(); later misfits are still thrown.
  if (!failure_) failure_ = error;
  throw error;
}

run::MsgResult HeadlessUi::ShowMessage(std::string_view text, run::Buttons buttons, run::Icon icon,
                                       std::string_view title, std::optional<run::MsgResult> forced) {
  JsonObject record = MessageRecord(text, buttons, icon, title);
  // A box with only an OK button reads no line and is written without an answer.
  if (buttons == run::Buttons::Ok) {
    Emit(record);
    return run::MsgResult::Ok;
  }
  run::MsgResult result = run::MsgResult::Ok;
  if (forced) {
    // A preset answer, passed in by AnswerCell, reads no line.
    result = *forced;
  } else {
    const Choice choice = Choose(NextAnswer(), {"ok", "cancel"}, "ok");
    if (choice.misfit) {
      // The record goes out without its answer before the throw, so the transcript still shows the
      // box.
      Emit(record);
      Fail(*choice.misfit, "the message box \"" + std::string(title) + "\"", "ok or cancel");
    }
    result = choice.answer == "cancel" ? run::MsgResult::Cancel : run::MsgResult::Ok;
  }
  record.Add("answer", result == run::MsgResult::Ok ? "ok" : "cancel");
  Emit(record);
  return result;
}

run::MsgResult HeadlessUi::MsgBox(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title) {
  return ShowMessage(text, buttons, icon, title, std::nullopt);
}

run::RunMode HeadlessUi::AskRunMode(std::string_view file_name) {
  using run::RunMode;
  JsonObject record = PromptRecord("Form7", file_name);
  // The fallback follows --folder: "1" with the flag, else "0".
  const Choice choice =
      Choose(NextAnswer(), {run::RunModeText(RunMode::ThisWorkbook), run::RunModeText(RunMode::WholeFolder)},
             run::RunModeText(options_.folder ? RunMode::WholeFolder : RunMode::ThisWorkbook));
  if (choice.misfit) {
    Emit(record);
    Fail(*choice.misfit, "the one-workbook-or-folder prompt (Form7)", "0 or 1");
  }
  record.Add("answer", choice.answer);
  Emit(record);
  // value_or covers a text that RunModeOf does not map.
  return run::RunModeOf(choice.answer).value_or(RunMode::ThisWorkbook);
}

run::NextWorkbook HeadlessUi::AskNextWorkbook(std::string_view file_name) {
  using run::NextWorkbook;
  JsonObject record = PromptRecord("Form8", file_name);
  const Choice choice = Choose(NextAnswer(),
                               {run::NextWorkbookText(NextWorkbook::Check), run::NextWorkbookText(NextWorkbook::Skip),
                                run::NextWorkbookText(NextWorkbook::End)},
                               run::NextWorkbookText(NextWorkbook::Check));
  if (choice.misfit) {
    Emit(record);
    Fail(*choice.misfit, "the next-workbook prompt (Form8)", "ON, OFF or END");
  }
  record.Add("answer", choice.answer);
  Emit(record);
  // If NextWorkbookOf maps nothing, the run ends rather than checking another workbook.
  return run::NextWorkbookOf(choice.answer).value_or(NextWorkbook::End);
}

void HeadlessUi::ShowNotice(std::string_view text) { Emit(NoticeRecord(text)); }

void HeadlessUi::CloseNotice() {}

void HeadlessUi::ErrorList(run::RunState& g) {
  // Records raised while the list is open follow the list's own record,
  // which is complete only when the list closes with its decision.
  std::vector<JsonObject> raised;
  // The outer pointer is saved so a list opened inside another window still sends its records
  // there on close.
  std::vector<JsonObject>* const outer = window_records_;
  window_records_ = &raised;
  std::optional<Form2> form;
  std::optional<JsonObject> record;
  // finish restores the outer target before writing, so the list record and its raised records
  // leave in that order. The answer is added only when the list closed normally.
  const auto finish = [&](bool answered) {
    window_records_ = outer;
    if (record) {
      if (answered) record->Add("answer", DecisiveAnswer(g));
      Emit(*record);
    }
    for (const JsonObject& r : raised) Emit(r);
  };

  try {
    form.emplace(g);
    record = ErrorListRecord(*form, g);
    while (!form->Closed()) {
      const std::optional<ScriptLine> line = NextAnswer();
      if (!line) {
        // When the script runs out, the list closes as "Owari" would.
        form->Command4_Click();
        break;
      }
      const ListAnswer a = ParseListAnswer(line->text);
      // A verb with no cell ends the list; a cell given with Owari or Final_End falls through to
      // the Fits check.
      if (a.cell.empty() && (a.verb == run::answer::kClose || a.verb == run::answer::kFinalEnd)) {
        if (a.verb == run::answer::kClose) {
          form->Command4_Click();
        } else {
          // This closes the list without a decision, as the close box would.
          form->QueryUnload();  // the window closed without a decision
        }
        continue;
      }
      if (!a.Fits()) Fail(*line, "the error list", std::string(kErrorListAnswers));
      const auto at = form->FindCell(a.cell);
      if (!at) Fail(*line, "the error list", "a value cell of the area after " + a.verb);
      const auto [row, col] = *at;
      // Message boxes raised by the answer reuse ShowMessage, so they read lines or take presets.
      // Each step of a detail walk writes one detail record.
      AnswerCell(
          g, *form, a, row, col,
          [this](const ui::Message& m, std::optional<run::MsgResult> preset) {
            return ShowMessage(m.text, m.buttons, m.icon, m.title, preset);
          },
          [this](Form3& view) { Emit(DetailRecord(view)); });
    }
  } catch (...) {
    // The run stops here (a misfit line, or the program's end): the list
    // closes without a decision, which ends the run.
    if (form && !form->Closed()) form->QueryUnload();
    // The list record and its raised records are still written, without an answer, before the
    // rethrow.
    finish(false);
    throw;
  }
  finish(true);
}

void HeadlessUi::InterTable(run::RunState& g) {
  Beep();
  const InterTableView view = FormQ_Load(g);
  JsonObject record = InterTableRecord(view);
  const Choice choice = Choose(NextAnswer(), {run::answer::kNext, run::answer::kFinalEnd}, run::answer::kNext);
  if (choice.misfit) {
    // A misfit ends the run as Final_End, and the record is cleared before the throw because the
    // unload at the end is never reached.
    FormQ_Command2_Click(g);
    FormQ_QueryUnload(g, false);
    Emit(record);
    Fail(*choice.misfit, "the inter-table check view", "Next or Final_End");
  }
  if (choice.answer == run::answer::kNext) {
    FormQ_Command1_Click(g);
  } else {
    FormQ_Command2_Click(g);
  }
  // The answer is read back from gQ_Answer, as set by the button handler.
  record.Add("answer", g.gQ_Answer);
  Emit(record);
  // The check that showed the view unloads it once it has the answer.
  FormQ_QueryUnload(g, false);
}

void HeadlessUi::CheckedStatus(run::RunState& g) {
  Beep();
  StatusGrid grid = Form6_Load(status_reader_(g));
  JsonObject record = StatusListRecord(grid);
  const Choice choice = Choose(NextAnswer(), {run::answer::kStatusDone}, run::answer::kStatusDone);
  // The close button is pressed before the misfit check, so gAnswer is "OWARI" and the grid is
  // cleared even when the line did not fit.
  Form6_Command1_Click(g, grid);
  if (choice.misfit) {
    Emit(record);
    Fail(*choice.misfit, "the checked-status view", "OWARI");
  }
  record.Add("answer", g.gAnswer);
  Emit(record);
}

void HeadlessUi::Tips(run::RunState& g, run::TipsMode mode) {
  const TipWindow window(g, mode);
  Emit(TipsRecord(window));
}

bool HeadlessUi::AskSave(std::string_view file_path) {
  JsonObject record = SaveRecord(file_path);
  // --save sets the fallback used both for a missing line and for a misfit.
  const char* fallback = options_.save ? "yes" : "no";
  Choice choice = Choose(NextAnswer(), {"yes", "no"}, fallback);
  if (choice.misfit) {
    // The workbook is being released: the run is over either way. The
    // misfit is recorded (the command exits with status 2) but not thrown,
    // so that the release completes with the default answer.
    if (!failure_) {
      failure_ =
          ScriptError(script_.Name(), choice.misfit->number, choice.misfit->text, "the save question", "yes or no");
    }
    // The release goes on with the default, and the transcript shows that default as the answer.
    choice.answer = fallback;
  }
  record.Add("answer", choice.answer);
  Emit(record);
  return choice.answer == "yes";
}

bool HeadlessUi::SaveWanted(std::string_view file_path) {
  // The question was not asked (the workbook cannot be saved under its
  // name), but a script written for the run answers it all the same.
  const ScriptLine* next = failure_ ? nullptr : script_.Peek();
  std::string answer = options_.save ? "yes" : "no";
  // Only a "yes" or "no" line is taken, which keeps later answers in step.
  if (next != nullptr && (next->text == "yes" || next->text == "no")) answer = script_.Next()->text;
  JsonObject record;
  record.Add("kind", "save_wanted").Add("file", file_path).Add("answer", answer);
  Emit(record);
  return answer == "yes";
}

void HeadlessUi::Beep() {}

void HeadlessUi::WorkbookFinished(run::RunState& /*g*/, const run::WorkbookOutcome& outcome) {
  // Unchanged keeps the initial text, so only the other outcomes set save.
  const char* save = "unchanged";
  switch (outcome.save) {
    case run::SaveOutcome::Unchanged:
      break;
    case run::SaveOutcome::Declined:
      save = "declined";
      break;
    case run::SaveOutcome::Saved:
      save = "saved";
      break;
    case run::SaveOutcome::NotSaved:
      save = "not_saved";
      break;
    case run::SaveOutcome::SaveFailed:
      save = "save_failed";
      break;
  }
  JsonObject record;
  record.Add("kind", "outcome")
      .Add("file", outcome.file)
      .Add("hyo_id", outcome.hyo_id)
      .Add("result", run::ResultName(outcome.result))
      .Add("outcome", run::OutcomeText(outcome))
      .Add("errors", outcome.errors)
      .Add("warnings", outcome.warnings)
      .Add("bumon", outcome.bumon)
      .Add("recorded", outcome.recorded)
      .Add("failed_steps", outcome.failed_steps)
      .Add("no_rules", outcome.no_rules)
      .Add("save", save)
      .Add("reason", outcome.reason);
  Emit(record);
}

std::unique_ptr<HeadlessUi> MakeHeadlessUi(const std::optional<std::filesystem::path>& answers,
                                           const std::optional<std::string>& transcript, HeadlessOptions options) {
  // With no answers file the script is empty and every window takes its default; with no target
  // the sink is default-built.
  Script script = answers ? Script::FromFile(*answers) : Script();
  TranscriptSink sink = transcript ? TranscriptSink::Open(*transcript) : TranscriptSink();
  return std::make_unique<HeadlessUi>(std::move(script), std::move(sink), options);
}

}  // namespace tally::ui
