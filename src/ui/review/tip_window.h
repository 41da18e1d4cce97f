// The tips window (frmTip): draws ui::TipWindow, one tip at a time, with the
// next-tip button and OK. It is modeless and deletes itself when closed.
#pragma once

#include <QWidget>

#include "run/state.h"
#include "ui/tips.h"

class QLabel;

namespace tally::ui {

class FrmTipWindow : public QWidget {
  Q_OBJECT

 public:
  //! Form load in the given mode (see ui::TipWindow).
  FrmTipWindow(const run::RunState& g, run::TipsMode mode);

  const TipWindow& Model() const { return tips_; }

 private:
  TipWindow tips_;
  QLabel* text_ = nullptr;
};

}  // namespace tally::ui
