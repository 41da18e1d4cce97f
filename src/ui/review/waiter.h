// Waiting for an answer without polling.
//
// The engine asks a question and expects the answer when the call returns;
// the windows that answer are modeless, so the call runs a local event loop
// until the answer field it waits on is set. Every window that writes an
// answer field (or closes) calls Poke(), which ends each waiting loop whose
// condition now holds. Waits nest (the detail view waits inside the error
// list's wait); a Poke can end an outer wait while an inner one runs, and
// the outer one returns as soon as control comes back to it.
#pragma once

#include <functional>
#include <vector>

class QEventLoop;

namespace tally::ui {

class Waiter {
 public:
  Waiter() = default;
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  //! Runs a local event loop until done() holds; done() is tested at once and
  //! at every Poke. Returns true when done() holds, false when the loop was
  //! ended by the application (quitting) before that.
  bool Until(const std::function<bool()>& done);
  //! An answer field may have changed: ends every wait whose condition holds.
  void Poke();
  //! The number of waits running (nested), for tests.
  std::size_t Depth() const { return waits_.size(); }

 private:
  struct Wait {
    const std::function<bool()>* done;
    QEventLoop* loop;
    bool released;
  };
  std::vector<Wait*> waits_;
};

}  // namespace tally::ui
