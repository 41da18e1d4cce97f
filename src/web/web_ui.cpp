// The web front end's interaction (see web_ui.h).
#include "web/web_ui.h"

#include <algorithm>
#include <filesystem>

#include "run/answers.h"
#include "run/state.h"
#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/form6.h"
#include "ui/formq.h"
#include "ui/headless/window_records.h"
#include "ui/tips.h"

namespace tally::web {
namespace {

std::string Listed(const std::vector<std::string>& answers) {
  std::string out;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (i > 0) out += i + 1 == answers.size() ? " or " : ", ";
    out += answers[i];
  }
  return out;
}

// The record with further members appended (each "\"key\":value").
std::string WithMembers(const ui::JsonObject& record, const std::string& members) {
  std::string text = record.Text();
  if (members.empty()) return text;
  text.pop_back();  // the closing brace
  return text + "," + members + "}";
}

// The members of an object, without its braces.
std::string Members(const ui::JsonObject& object) {
  const std::string text = object.Text();
  return text.substr(1, text.size() - 2);
}

// The workbook address of every value cell of the list ("" where the area
// has none), row by row: the page names cells by them in its answers.
std::string Addresses(const ui::Form2& form, const run::RunState& g) {
  const ui::ErrorGrid& grid = form.Grid();
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r < grid.rows; ++r) {
    std::vector<std::string> row;
    for (int c = 1; c <= grid.value_cols; ++c) {
      row.push_back(g.gCell_Adr.Has(c, r) ? g.gCell_Adr.at(c, r) : std::string());
    }
    rows.push_back(std::move(row));
  }
  ui::JsonObject object;
  object.Add("addresses", rows);
  return Members(object);
}

}  // namespace

WindowChannel::Fit OneOf(std::vector<std::string> answers) {
  return [answers = std::move(answers)](const std::string& answer) -> std::string {
    if (std::find(answers.begin(), answers.end(), answer) != answers.end()) return {};
    return "this window takes " + Listed(answers);
  };
}

std::string WebUi::Ask(const std::string& window, const WindowChannel::Fit& fit, const std::string& fallback,
                       bool may_end) {
  if (!ended_) {
    if (std::optional<std::string> answer = channel_.Ask(window, fit)) return *answer;
    if (may_end) {
      ended_ = true;
      throw RunAbandoned();
    }
  }
  ended_ = true;
  return fallback;
}

void WebUi::Emit(const ui::JsonObject& record) {
  if (window_records_ != nullptr) {
    window_records_->push_back(record);
  } else {
    transcript_.Write(record);
  }
}

run::MsgResult WebUi::ShowMessage(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title,
                                  std::optional<run::MsgResult> forced) {
  ui::JsonObject record = ui::MessageRecord(text, buttons, icon, title);
  if (buttons == run::Buttons::Ok) {
    Emit(record);
    // A box that only informs still waits for its OK, but never ends the run.
    Ask(record.Text(), OneOf({"ok"}), "ok", false);
    return run::MsgResult::Ok;
  }
  run::MsgResult result = run::MsgResult::Ok;
  if (forced) {
    result = *forced;
  } else {
    std::string answer;
    try {
      answer = Ask(record.Text(), OneOf({"ok", "cancel"}), "ok");
    } catch (const RunAbandoned&) {
      Emit(record);
      throw;
    }
    result = answer == "cancel" ? run::MsgResult::Cancel : run::MsgResult::Ok;
  }
  record.Add("answer", result == run::MsgResult::Ok ? "ok" : "cancel");
  Emit(record);
  return result;
}

run::MsgResult WebUi::MsgBox(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title) {
  return ShowMessage(text, buttons, icon, title, std::nullopt);
}

run::RunMode WebUi::AskRunMode(std::string_view file_name) {
  using run::RunMode;
  ui::JsonObject record = ui::PromptRecord("Form7", file_name);
  const std::string one(run::RunModeText(RunMode::ThisWorkbook));
  std::string answer;
  try {
    answer = Ask(record.Text(), OneOf({one, std::string(run::RunModeText(RunMode::WholeFolder))}), one);
  } catch (const RunAbandoned&) {
    Emit(record);
    throw;
  }
  record.Add("answer", answer);
  Emit(record);
  return run::RunModeOf(answer).value_or(RunMode::ThisWorkbook);
}

run::NextWorkbook WebUi::AskNextWorkbook(std::string_view file_name) {
  using run::NextWorkbook;
  ui::JsonObject record = ui::PromptRecord("Form8", file_name);
  const std::string end(run::NextWorkbookText(NextWorkbook::End));
  std::string answer;
  try {
    answer = Ask(record.Text(),
                 OneOf({std::string(run::NextWorkbookText(NextWorkbook::Check)),
                        std::string(run::NextWorkbookText(NextWorkbook::Skip)), end}),
                 end);
  } catch (const RunAbandoned&) {
    Emit(record);
    throw;
  }
  record.Add("answer", answer);
  Emit(record);
  return run::NextWorkbookOf(answer).value_or(NextWorkbook::End);
}

void WebUi::ShowNotice(std::string_view text) {
  Emit(ui::NoticeRecord(text));
  channel_.SetNotice(std::string(text));
}

void WebUi::CloseNotice() { channel_.SetNotice(std::string()); }

void WebUi::ErrorList(run::RunState& g) {
  // As in the transcript: the records raised while the list is open follow
  // the list's own record, which is complete when the list closes.
  std::vector<ui::JsonObject> raised;
  std::vector<ui::JsonObject>* const outer = window_records_;
  window_records_ = &raised;
  std::optional<ui::Form2> form;
  std::optional<ui::JsonObject> record;
  const auto finish = [&](bool answered) {
    window_records_ = outer;
    if (record) {
      if (answered) record->Add("answer", ui::DecisiveAnswer(g));
      Emit(*record);
    }
    for (const ui::JsonObject& r : raised) Emit(r);
  };
  const WindowChannel::Fit fit = [&form](const std::string& answer) -> std::string {
    if (answer == kTipsAnswer) return {};
    const ui::ListAnswer a = ui::ParseListAnswer(answer);
    if (!a.Fits()) return "the error list takes " + std::string(ui::kErrorListAnswers);
    if (!a.cell.empty() && !form->FindCell(a.cell)) return "the error list has no value cell " + a.cell;
    return {};
  };

  try {
    form.emplace(g);
    record = ui::ErrorListRecord(*form, g);
    const std::string addresses = Addresses(*form, g);
    std::string details;  // the detail walk last asked for, shown with the list
    while (!form->Closed()) {
      const std::string line = Ask(WithMembers(*record, addresses + (details.empty() ? "" : "," + details)), fit,
                                   std::string(run::answer::kFinalEnd));
      details.clear();
      if (line == kTipsAnswer) {
        form->Command9_Click();  // the operation tips, through Tips below
        continue;
      }
      const ui::ListAnswer a = ui::ParseListAnswer(line);
      if (a.cell.empty()) {
        if (a.verb == run::answer::kClose) {
          form->Command4_Click();
        } else {
          form->QueryUnload();  // the window closed without a decision
        }
        continue;
      }
      const auto [row, col] = *form->FindCell(a.cell);
      std::string steps;
      ui::AnswerCell(
          g, *form, a, row, col,
          [this](const ui::Message& m, std::optional<run::MsgResult> preset) {
            return ShowMessage(m.text, m.buttons, m.icon, m.title, preset);
          },
          [this, &g, &steps](ui::Form3& view) {
            const ui::JsonObject step = ui::DetailRecord(view);
            Emit(step);
            // The page shows the step's advice (the window's advice button) with it.
            std::string advice;
            if (view.AdviceVisible())
              advice = "\"advice\":" + ui::JsonString(ui::TipWindow(g, run::TipsMode::Advice).TipText());
            steps += (steps.empty() ? "" : ",") + WithMembers(step, advice);
          });
      if (a.verb != run::answer::kCorrect && a.verb != run::answer::kErase) {
        details = "\"detail_cell\":" + ui::JsonString(a.cell) + ",\"details\":[" + steps + "]";
      }
    }
  } catch (...) {
    if (form && !form->Closed()) form->QueryUnload();
    finish(false);
    throw;
  }
  finish(true);
}

void WebUi::InterTable(run::RunState& g) {
  Beep();
  const ui::InterTableView view = ui::FormQ_Load(g);
  ui::JsonObject record = ui::InterTableRecord(view);
  // The advice the view's advice button opens, shown on the page with the view.
  std::string advice;
  if (view.advice) advice = "\"advice_text\":" + ui::JsonString(ui::TipWindow(g, run::TipsMode::Advice).TipText());
  std::string answer;
  try {
    answer =
        Ask(WithMembers(record, advice), OneOf({std::string(run::answer::kNext), std::string(run::answer::kFinalEnd)}),
            std::string(run::answer::kFinalEnd));
  } catch (const RunAbandoned&) {
    ui::FormQ_Command2_Click(g);
    ui::FormQ_QueryUnload(g, false);
    Emit(record);
    throw;
  }
  if (answer == run::answer::kNext) {
    ui::FormQ_Command1_Click(g);
  } else {
    ui::FormQ_Command2_Click(g);
  }
  record.Add("answer", g.gQ_Answer);
  Emit(record);
  // The check that showed the view unloads it once it has the answer.
  ui::FormQ_QueryUnload(g, false);
}

void WebUi::CheckedStatus(run::RunState& g) {
  Beep();
  ui::StatusGrid grid = ui::Form6_Load(ui::ReadCheckedStatus(g));
  ui::JsonObject record = ui::StatusListRecord(grid);
  const std::string window = record.Text();
  bool abandoned = false;
  try {
    Ask(window, OneOf({std::string(run::answer::kStatusDone)}), std::string(run::answer::kStatusDone));
  } catch (const RunAbandoned&) {
    abandoned = true;
  }
  ui::Form6_Command1_Click(g, grid);
  if (abandoned) {
    Emit(record);
    throw RunAbandoned();
  }
  record.Add("answer", g.gAnswer);
  Emit(record);
}

void WebUi::Tips(run::RunState& g, run::TipsMode mode) {
  const ui::TipWindow window(g, mode);
  const ui::JsonObject record = ui::TipsRecord(window);
  Emit(record);
  Ask(record.Text(), OneOf({"ok"}), "ok", false);
}

bool WebUi::AskSave(std::string_view file_path) {
  ui::JsonObject record = ui::SaveRecord(file_path);
  // The page is told the file's name, never where the server keeps it. The
  // workbook is being released: the run is over either way, so an abandoned
  // page leaves the workbook as it was.
  const std::string name = std::filesystem::path(file_path).filename().string();
  const std::string answer = Ask(ui::SaveRecord(name).Text(), OneOf({"yes", "no"}), "no", false);
  record.Add("answer", answer);
  Emit(record);
  return answer == "yes";
}

}  // namespace tally::web
