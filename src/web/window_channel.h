// The meeting point of a check run's thread and the web pages that answer it.
//
// The run's thread publishes the window it shows (the window's record, as
// the headless transcript gives it) and waits; a request from the page
// posts the answer to that window by its sequence number, and the run goes
// on. Every window published gets the next sequence number, so an answer
// meant for a window that has since closed is told apart and refused.
//
//   idle ──Ask──▶ waiting ──Answer (fits)──▶ idle
//                    │
//                 Abandon ──▶ abandoned (every Ask returns nullopt at once)
//   any ──Finish──▶ finished
//
// All state is guarded by one mutex; the run's thread waits on a condition
// variable, and so do requests that wait for the next window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tally::web {

//! What the page sees of a run at one moment.
struct Shown {
  long seq = 0;        //!< sequence number of the latest window (0 before the first)
  std::string window;  //!< the window's record (JSON) while it waits for an answer, else ""
  std::string notice;  //!< the wait notice on display, "" when none
  bool finished = false;
  bool abandoned = false;
};

//! How a posted answer was taken.
enum class Posted {
  Taken,    //!< the window had this sequence number and the answer fits it
  Stale,    //!< no window is waiting under this sequence number
  Refused,  //!< the answer does not fit the window (the reason is returned beside it)
};

class WindowChannel {
 public:
  //! Tells whether an answer fits the waiting window: "" when it does, else
  //! a sentence saying what the window takes.
  using Fit = std::function<std::string(const std::string& answer)>;

  //! Run side: publishes window and waits for an answer that fits. Returns
  //! nullopt at once when the run was abandoned (before or while waiting).
  std::optional<std::string> Ask(std::string window, Fit fit);
  //! Run side: the wait notice now on display ("" takes it down).
  void SetNotice(std::string text);
  //! Run side: the run is over; no window waits any more.
  void Finish();

  //! Page side: the current state.
  Shown Current() const;
  //! Page side: posts an answer to window seq; why, when refused, receives
  //! the reason.
  Posted Answer(long seq, const std::string& answer, std::string* why);
  //! Page side: waits until a window other than seen is published, the run
  //! finishes or the timeout passes; returns the state then.
  Shown WaitAfter(long seen, std::chrono::milliseconds timeout) const;
  //! Ends the waiting for good: the run's thread is woken and every window
  //! from now on is left unanswered (the run takes its defaults).
  void Abandon();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  long seq_ = 0;
  std::string window_;
  Fit fit_;
  std::optional<std::string> answer_;
  std::string notice_;
  bool finished_ = false;
  bool abandoned_ = false;
};

}  // namespace tally::web
