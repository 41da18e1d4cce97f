// The meeting point of a run and its pages (see window_channel.h).
#include "web/window_channel.h"

namespace tally::web {

std::optional<std::string> WindowChannel::Ask(std::string window, Fit fit) {
  std::unique_lock lock(mutex_);
  if (abandoned_) return std::nullopt;
  // The new sequence number makes any answer posted for an earlier window Stale, and notify_all
  // wakes the pages waiting in WaitAfter.
  ++seq_;
  window_ = std::move(window);
  fit_ = std::move(fit);
  answer_.reset();
  changed_.notify_all();
  changed_.wait(lock, [&] { return answer_.has_value() || abandoned_; });
  // Clearing the window and fit before returning makes late posts for this window Stale.
  window_.clear();
  fit_ = nullptr;
  if (!answer_) return std::nullopt;
  std::optional<std::string> answer = std::move(answer_);
  answer_.reset();
  changed_.notify_all();
  return answer;
}

void WindowChannel::SetNotice(std::string text) {
  std::lock_guard lock(mutex_);
  notice_ = std::move(text);
  changed_.notify_all();
}

void WindowChannel::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  window_.clear();
  notice_.clear();
  changed_.notify_all();
}

Shown WindowChannel::Current() const {
  std::lock_guard lock(mutex_);
  // An answered window no longer waits, though the run may not have taken
  // the answer yet.
  return Shown{seq_, answer_ ? std::string() : window_, notice_, finished_, abandoned_};
}

Posted WindowChannel::Answer(long seq, const std::string& answer, std::string* why) {
  std::lock_guard lock(mutex_);
  // For example, a page holding seq 3 after the run has published window 4 gets Stale, and so does
  // a second post once an answer is already pending.
  if (finished_ || abandoned_ || seq != seq_ || window_.empty() || answer_) return Posted::Stale;
  // An empty fit accepts any answer.
  std::string reason = fit_ ? fit_(answer) : std::string();
  if (!reason.empty()) {
    if (why != nullptr) *why = std::move(reason);
    return Posted::Refused;
  }
  answer_ = answer;
  changed_.notify_all();
  return Posted::Taken;
}

Shown WindowChannel::WaitAfter(long seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // On timeout the state is returned as it is; the predicate also absorbs spurious wakeups.
  changed_.wait_for(lock, timeout, [&] { return finished_ || abandoned_ || (seq_ != seen && !window_.empty()); });
  return Shown{seq_, window_, notice_, finished_, abandoned_};
}

void WindowChannel::Abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  changed_.notify_all();
}

}  // namespace tally::web
