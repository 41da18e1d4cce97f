// A recording fake of the interaction interface for tests.
//
// It records every message box and every call, and answers from scripts
// that a test fills beforehand; when a script runs dry it gives the answer
// that lets a run go on (OK, "Owari", "Next", don't save). Its answers keep
// the interface's contract: an OK-only box returns Ok without using the
// script, ErrorList sets gAnswer (and gNew_Value, gNew_Cell), InterTable
// counts the display in gWarn_Count or gBumon_Count and sets gQ_Answer (and
// gAnswer on "Final_End"), CheckedStatus sets gAnswer = "OWARI".
//
//   RecordingUi ui;
//   g.ui = &ui;
//   ui.msgbox_answers = {run::MsgResult::Cancel};     // the first OK/Cancel box
//   ui.error_list_answers.push_back({"HENKOU", "120", "F12"});
//   ...
//   EXPECT_EQ(ui.Count("切り捨て処理"), 1);
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run/interaction.h"
#include "run/state.h"

namespace tally::test {

class RecordingUi : public run::Interaction {
 public:
  //! One message box as it was shown.
  struct Msg {
    std::string text;
    run::Buttons buttons;
    run::Icon icon;
    std::string title;
  };
  //! The answer of one error-list display.
  struct ErrorListAnswer {
    std::string answer = "Owari";  //!< "HENKOU", "Syoukyo", "Owari" or "Final_End"
    std::string new_value;         //!< gNew_Value for "HENKOU"
    std::string new_cell;          //!< gNew_Cell for "HENKOU" and "Syoukyo"
  };

  // --- what was shown ---
  std::vector<Msg> msgs;           //!< every message box, in order
  std::vector<std::string> calls;  //!< every call in order: "MsgBox", "ErrorList", "InterTable:<gQ_Title>", ...
  int beeps = 0;

  // --- scripted answers, used first to last; defaults when empty ---
  std::deque<run::MsgResult> msgbox_answers;            //!< OK/Cancel boxes (default Ok)
  std::deque<run::RunMode> run_mode_answers;            //!< AskRunMode (default ThisWorkbook)
  std::deque<run::NextWorkbook> next_workbook_answers;  //!< AskNextWorkbook (default End)
  std::deque<ErrorListAnswer> error_list_answers;       //!< ErrorList (default "Owari")
  std::deque<std::string> inter_table_answers;          //!< InterTable (default "Next")
  std::deque<bool> save_answers;                        //!< AskSave (default false)
  //! Called with the run state when the error list or the inter-table view
  //! opens, before the answer is given (to look at the marks at that moment).
  std::function<void(run::RunState&)> on_error_list;
  std::function<void(run::RunState&)> on_inter_table;

  //! Number of message boxes whose text or title contains `fragment`.
  int Count(std::string_view fragment) const;
  //! The texts of all message boxes, in order.
  std::vector<std::string> Texts() const;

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
  void Beep() override;
};

}  // namespace tally::test
