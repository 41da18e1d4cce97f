// A front end that shows nothing and answers every window with the answer
// that lets a run go on: OK to a message, a one-workbook run, no next
// workbook, "Owari" from the error list, "Next" from the inter-table view,
// "OWARI" from the checked-status list, and no to the save question. For
// the places where the engine runs without a user (the rule checker, the
// report's replay of the window logic, benchmarks, fuzzing); a subclass
// overrides what it wants to see.
#pragma once

#include <string>
#include <string_view>

#include "run/answers.h"
#include "run/interaction.h"
#include "run/state.h"

namespace tally::run {

class SilentInteraction : public Interaction {
 public:
  MsgResult MsgBox(std::string_view, Buttons, Icon, std::string_view) override { return MsgResult::Ok; }
  RunMode AskRunMode(std::string_view) override { return RunMode::ThisWorkbook; }
  NextWorkbook AskNextWorkbook(std::string_view) override { return NextWorkbook::End; }
  void ShowNotice(std::string_view) override {}
  void CloseNotice() override {}
  void ErrorList(RunState& g) override { g.gAnswer = answer::kClose; }
  void InterTable(RunState& g) override { g.gQ_Answer = answer::kNext; }
  void CheckedStatus(RunState& g) override { g.gAnswer = answer::kStatusDone; }
  void Tips(RunState&, TipsMode) override {}
  bool AskSave(std::string_view) override { return false; }
  bool SaveWanted(std::string_view) override { return false; }
  void Beep() override {}
};

}  // namespace tally::run
