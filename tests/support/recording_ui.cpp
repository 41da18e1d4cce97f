// A recording fake of the interaction interface (see recording_ui.h).
#include "support/recording_ui.h"

#include <algorithm>

namespace tally::test {
namespace {

// The front of a script, or the default when it is empty.
template <typename T>
T Next(std::deque<T>& script, T fallback) {
  // An empty script is left as it is. Otherwise the front answer is moved out and popped, so each
  // scripted answer is used once, in order.
  if (script.empty()) return fallback;
  T answer = std::move(script.front());
  script.pop_front();
  return answer;
}

}  // namespace

int RecordingUi::Count(std::string_view fragment) const {
  // A message counts once even when both its text and its title contain the fragment.
  return static_cast<int>(std::count_if(msgs.begin(), msgs.end(), [fragment](const Msg& m) {
    return m.text.find(fragment) != std::string::npos || m.title.find(fragment) != std::string::npos;
  }));
}

std::vector<std::string> RecordingUi::Texts() const {
  std::vector<std::string> out;
  out.reserve(msgs.size());
  for (const Msg& m : msgs) out.push_back(m.text);
  return out;
}

run::MsgResult RecordingUi::MsgBox(std::string_view text, run::Buttons buttons, run::Icon icon,
                                   std::string_view title) {
  // Every box is recorded before any answer is chosen, so msgs also holds the OK-only boxes.
  msgs.push_back(Msg{std::string(text), buttons, icon, std::string(title)});
  calls.emplace_back("MsgBox");
  // OK-only boxes never consume msgbox_answers, so that script lines up only with the boxes that
  // offer a choice.
  if (buttons == run::Buttons::Ok) return run::MsgResult::Ok;
  return Next(msgbox_answers, run::MsgResult::Ok);
}

run::RunMode RecordingUi::AskRunMode(std::string_view /*file_name*/) {
  calls.emplace_back("AskRunMode");
  return Next(run_mode_answers, run::RunMode::ThisWorkbook);
}

run::NextWorkbook RecordingUi::AskNextWorkbook(std::string_view file_name) {
  calls.push_back("AskNextWorkbook:" + std::string(file_name));
  return Next(next_workbook_answers, run::NextWorkbook::End);
}

void RecordingUi::ShowNotice(std::string_view text) { calls.push_back("ShowNotice:" + std::string(text)); }

void RecordingUi::CloseNotice() { calls.emplace_back("CloseNotice"); }

void RecordingUi::ErrorList(run::RunState& g) {
  calls.emplace_back("ErrorList");
  // The hook runs before gAnswer and the new value and cell are written, so it sees the state as
  // the run left it.
  if (on_error_list) on_error_list(g);
  // A default ErrorListAnswer gives "Owari" with an empty value and cell.
  const ErrorListAnswer a = Next(error_list_answers, ErrorListAnswer{});
  g.gAnswer = a.answer;
  g.gNew_Value = a.new_value;
  g.gNew_Cell = a.new_cell;
  // gForm3_Mode becomes "Owari" whatever answer was given.
  g.gForm3_Mode = "Owari";
}

void RecordingUi::InterTable(run::RunState& g) {
  calls.push_back("InterTable:" + g.gQ_Title);
  if (on_inter_table) on_inter_table(g);
  // Only this exact title counts as a department check; any other title counts as a warning.
  if (g.gQ_Title == "部門間チェック") {
    ++g.gBumon_Count;
  } else {
    ++g.gWarn_Count;
  }
  // The template argument is explicit because the deque's std::string and the literal's const
  // char* would deduce different types for T.
  g.gQ_Answer = Next<std::string>(inter_table_answers, "Next");
  // Only "Final_End" is copied to gAnswer; other answers leave gAnswer as it was.
  if (g.gQ_Answer == "Final_End") g.gAnswer = "Final_End";
}

void RecordingUi::CheckedStatus(run::RunState& g) {
  calls.emplace_back("CheckedStatus");
  g.gAnswer = "OWARI";
}

void RecordingUi::Tips(run::RunState& g, run::TipsMode mode) {
  // In Advice mode the call records gAdvice_No after "Tips:Advice:", and any other mode records
  // "Tips:Operation".
  calls.push_back(std::string("Tips:") + (mode == run::TipsMode::Advice ? "Advice:" + g.gAdvice_No : "Operation"));
}

bool RecordingUi::AskSave(std::string_view file_path) {
  calls.push_back("AskSave:" + std::string(file_path));
  return Next(save_answers, false);
}

void RecordingUi::Beep() {
  calls.emplace_back("Beep");
  // A beep is counted in beeps as well as listed in calls.
  ++beeps;
}

}  // namespace tally::test
