// Waiting for an answer without polling (see waiter.h).
#include "ui/review/waiter.h"

#include <QEventLoop>
#include <algorithm>

namespace tally::ui {

bool Waiter::Until(const std::function<bool()>& done) {
  while (!done()) {
    QEventLoop loop;
    Wait wait{&done, &loop, false};
    waits_.push_back(&wait);
    loop.exec();
    waits_.erase(std::find(waits_.begin(), waits_.end(), &wait));
    // A loop that nobody here released was ended by the application.
    if (!wait.released && !done()) return false;
  }
  return true;
}

void Waiter::Poke() {
  for (Wait* wait : waits_) {
    if (!wait->released && (*wait->done)()) {
      wait->released = true;
      wait->loop->quit();
    }
  }
}

}  // namespace tally::ui
