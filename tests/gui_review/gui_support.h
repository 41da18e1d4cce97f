// Helpers of the review window tests: finding windows and controls, a robot
// that plays the user while the engine waits, and a run state on one small
// area with its value matrix, marks and rules put in directly.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "run/state.h"
#include "run/variant.h"
#include "support/support.h"

namespace tally::test {

//! The visible top-level window with this object name (null when none).
QWidget* Window(const char* name);
//! The child of w with this object name and type (null when none).
template <typename T>
T* Child(QWidget* w, const char* name) {
  return w == nullptr ? nullptr : w->findChild<T*>(QString::fromLatin1(name));
}
//! The text of a label child ("" when none).
QString LabelText(QWidget* w, const char* name);
//! Clicks the button child of w (nothing when there is none).
void Click(QWidget* w, const char* button);
//! The modal message box on display (null when none).
QWidget* MessageBox();
//! Its text as the program gave it (line breaks as "\n").
QString MessageText(QWidget* box);
//! Its text as the box shows it, with the long lines broken to fit.
QString ShownMessageText(QWidget* box);
//! Clicks a button of the modal message box by its object name (MsgBoxOk ...).
void AnswerMessage(const char* button);
//! True when the modal message box on display is the question before the
//! run ends ("チェックを中止しますか？").
bool StopQuestionShown();

//! Plays the user: steps run in order, each once its condition holds. The
//! conditions are tested on the event loop of whatever waits (every few
//! milliseconds), so the steps act inside the engine's waits. A step that
//! does not come within the timeout is recorded as the failure, and from
//! then on the robot closes every window and message box so that the engine
//! returns and the test can report it.
class Robot : public QObject {
 public:
  explicit Robot(int step_timeout_ms = 15000);
  ~Robot() override;

  //! A step: when ready() holds, act() runs.
  Robot& Then(QString what, std::function<bool()> ready, std::function<void()> act);
  //! When the window (object name) is shown and no message box is up: act(window).
  Robot& OnWindow(const char* name, std::function<void(QWidget*)> act);
  //! When a message box is up: act(box).
  Robot& OnMessage(std::function<void(QWidget*)> act);

  //! True when every step has run.
  bool Done() const { return steps_.empty() && !acting_ && failure_.isEmpty(); }
  //! What went wrong ("" when nothing did).
  const QString& Failure() const { return failure_; }

 private:
  struct Step {
    QString what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  void Tick();
  void Unwind();

  std::deque<Step> steps_;
  QTimer timer_;
  int timeout_ms_;
  int waited_ms_ = 0;
  bool acting_ = false;
  QString failure_;
};

//! A run state on area 1 of worksheet 1 of "QTRV002001", home a fresh folder:
//! rows with codes keys (sheet rows 10, 11, ...), report column numbers
//! numbers (element 0 the key column B, value columns C, D, ...), values
//! rows[i][c - 1]; empty finding tables for retu column and gyo row rules.
struct Area {
  Area(const std::vector<double>& keys, const std::vector<std::string>& numbers,
       const std::vector<std::vector<run::Variant>>& rows, int retu, int gyo);

  TempDir home;
  run::RunState g;
};

}  // namespace tally::test
