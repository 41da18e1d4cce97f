// The checked-status list used when the desktop program sets no window of
// its own: a plain grid of ui::form6's model with its end button.
#pragma once

#include <QWidget>
#include <functional>

#include "run/state.h"
#include "ui/form6.h"

namespace tally::ui {

class PlainStatusWindow : public QWidget {
  Q_OBJECT

 public:
  //! Form load from status; "表示の終了" sets gAnswer = "OWARI", clears the
  //! grid and calls answered.
  PlainStatusWindow(run::RunState& g, const CheckedStatusData& status, std::function<void()> answered);
};

}  // namespace tally::ui
