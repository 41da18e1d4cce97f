// A recording Interaction for the database tests: every message box is kept
// with its buttons, icon and title; the checked-status list answers "OWARI".
#pragma once

#include <string>
#include <vector>

#include "run/interaction.h"
#include "run/silent_interaction.h"
#include "run/state.h"

namespace tally::test {

struct ShownMessage {
  std::string text;
  run::Buttons buttons;
  run::Icon icon;
  std::string title;
};

class FakeUi : public run::SilentInteraction {
 public:
  std::vector<ShownMessage> messages;
  int checked_status_shown = 0;
  std::string answer_seen_by_status;  //!< gAnswer when the list opened

  run::MsgResult MsgBox(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title) override {
    messages.push_back({std::string(text), buttons, icon, std::string(title)});
    return run::MsgResult::Ok;
  }
  void CheckedStatus(run::RunState& g) override {
    answer_seen_by_status = g.gAnswer;
    ++checked_status_shown;
    g.gAnswer = "OWARI";
  }
};

}  // namespace tally::test
