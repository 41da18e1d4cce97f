// A recording Interaction for the database tests: every message box is kept
// with its buttons, icon and title; the checked-status list answers "OWARI".
#pragma once

#include <string>
#include <vector>

#include "run/interaction.h"
#include "run/state.h"

namespace tally::test {

struct ShownMessage {
  std::string text;
  run::Buttons buttons;
  run::Icon icon;
  std::string title;
};

class FakeUi : public run::Interaction {
 public:
  std::vector<ShownMessage> messages;
  int checked_status_shown = 0;
  std::string answer_seen_by_status;  //!< gAnswer when the list opened

  run::MsgResult MsgBox(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title) override {
    messages.push_back({std::string(text), buttons, icon, std::string(title)});
    return run::MsgResult::Ok;
  }
  std::string AskRunMode(std::string_view) override { return "0"; }
  std::string AskNextWorkbook(std::string_view) override { return "END"; }
  void ShowNotice(std::string_view) override {}
  void CloseNotice() override {}
  void ErrorList(run::RunState& g) override { g.gAnswer = "Owari"; }
  void InterTable(run::RunState& g) override { g.gQ_Answer = "Next"; }
  void CheckedStatus(run::RunState& g) override {
    answer_seen_by_status = g.gAnswer;
    ++checked_status_shown;
    g.gAnswer = "OWARI";
  }
  void Tips(run::RunState&, run::TipsMode) override {}
  bool AskSave(std::string_view) override { return false; }
  void Beep() override {}
};

}  // namespace tally::test
