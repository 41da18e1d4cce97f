// The web front end's side of the check run: the interaction interface
// answered from the page.
//
// Every window the run shows is published through the run's WindowChannel
// as the record the headless transcript writes for it, and the run waits
// for the answer the page posts. Answers take the forms of the headless
// answers file ("ok", "1", "ON", "Next", "HENKOU D18 6080", "detail D18",
// "OWARI", "yes", ...), and each window refuses an answer that does not fit
// it, so a page can never push the run into a state the windows cannot
// reach. Windows that only inform (a message box with only OK, the tips)
// wait for "ok", as the desktop waits for its button.
//
// The error list is published with the workbook address of every value cell
// ("addresses") and the detail walk the page asked for ("detail <cell>") in
// its "details" member, each step with its advice when the rule has one; it
// stays open for the next answer. "tips" presses the list's operation-tips
// button (the tips window follows). The inter-table view is published with
// the advice its advice button opens ("advice_text"). A message raised while the list is open (the erase question, a
// refused correction) is published as its own window in between.
//
// The run's transcript is written as the headless front end writes it, so
// that a run answered in the browser and the same answers given to
// `tallyscope check` can be compared line by line.
//
// When the page goes away the run is abandoned (WindowChannel::Abandon):
// the window that waits ends the run as closing the desktop window does
// (RunAbandoned, an EndProgram), and every window after it takes its
// default without waiting: the save question answers no, so the workbook is
// released unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/errors.h"
#include "run/interaction.h"
#include "ui/headless/transcript.h"
#include "web/window_channel.h"

namespace tally::web {

//! The run was abandoned: its page went away or its time ran out.
class RunAbandoned : public run::EndProgram {
 public:
  RunAbandoned() : run::EndProgram("the check was ended because its page went away") {}
};

class WebUi : public run::Interaction {
 public:
  //! Publishes through channel and writes the transcript to transcript;
  //! both must outlive the front end.
  WebUi(WindowChannel& channel, ui::TranscriptSink& transcript) : channel_(channel), transcript_(transcript) {}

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
  void Beep() override {}

 private:
  //! Publishes the window and returns the page's answer. When the run is
  //! abandoned: throws RunAbandoned the first time if may_end, else (and
  //! from then on) returns fallback.
  std::string Ask(const std::string& window, const WindowChannel::Fit& fit, const std::string& fallback,
                  bool may_end = true);
  //! Writes a transcript record (into the open error list's records when one is open).
  void Emit(const ui::JsonObject& record);
  run::MsgResult ShowMessage(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title,
                             std::optional<run::MsgResult> forced);

  WindowChannel& channel_;
  ui::TranscriptSink& transcript_;
  bool ended_ = false;
  std::vector<ui::JsonObject>* window_records_ = nullptr;
};

//! The error list's answer that opens the operation tips (the page's button).
inline constexpr std::string_view kTipsAnswer = "tips";

//! A fit that takes exactly one of the answers listed.
WindowChannel::Fit OneOf(std::vector<std::string> answers);

}  // namespace tally::web
