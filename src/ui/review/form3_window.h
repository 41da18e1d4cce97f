// The error detail window (Form3): draws one step of the detail walk
// (ui::Form3) and turns its buttons into the walk's signal gForm3_Mode.
//
// The window stays above every other window. "次のエラー表示" signals "ON",
// "表示終了" "Owari"; "検算電卓" starts the check calculator with the terms of
// the rule on display; "アドバイス" (shown when the finding has an advice
// tip) opens the advice tip. Its close box only empties gAdvice_No and hides
// the window: the walk goes on waiting until a button here or in the error
// list signals.
#pragma once

#include <QWidget>
#include <string_view>

#include "run/state.h"

class QLabel;
class QPushButton;

namespace tally::ui {

class Form3;
class Tools;
class Waiter;

class Form3Window : public QWidget {
  Q_OBJECT

 public:
  Form3Window(run::RunState& g, Waiter& waiter, const Tools& tools, QWidget* parent);

  //! Shows the step on display in view (its lines as they stand) and raises
  //! the window. The view must outlive the step (it lives in the walk).
  void ShowStep(Form3& view);
  //! The end of the walk: the window unloads.
  void EndWalk();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Signal(std::string_view mode);

  run::RunState& g_;
  Waiter& waiter_;
  const Tools& tools_;
  Form3* view_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label4_ = nullptr;
  QLabel* label5_ = nullptr;
  QPushButton* command4_ = nullptr;
};

}  // namespace tally::ui
