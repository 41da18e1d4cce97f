// Helpers of the review window tests (see gui_support.h).
#include "gui_support.h"

#include <QMessageBox>

#include "support/matrix_fixture.h"
#include "ui/review/message_box.h"

namespace tally::test {

QWidget* Window(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  }
  return nullptr;
}

QString LabelText(QWidget* w, const char* name) {
  auto* label = Child<QLabel>(w, name);
  return label == nullptr ? QString() : label->text();
}

void Click(QWidget* w, const char* button) {
  if (auto* b = Child<QAbstractButton>(w, button)) b->click();
}

QWidget* MessageBox() {
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr && modal->objectName() == QLatin1String(ui::kMsgBoxName) ? modal : nullptr;
}

QString MessageText(QWidget* box) {
  auto* m = qobject_cast<QMessageBox*>(box);
  if (m == nullptr) return QString();
  const QVariant given = m->property(ui::kMsgBoxTextProperty);
  return given.isValid() ? given.toString() : m->text();
}

QString ShownMessageText(QWidget* box) {
  auto* m = qobject_cast<QMessageBox*>(box);
  return m == nullptr ? QString() : m->text();
}

void AnswerMessage(const char* button) { Click(MessageBox(), button); }

bool StopQuestionShown() {
  QWidget* box = MessageBox();
  return box != nullptr && box->windowTitle() == QString::fromUtf8(ui::kStopTitle) &&
         MessageText(box) == QString::fromUtf8(ui::kStopQuestion);
}

namespace {
constexpr int kTickMs = 5;
}

Robot::Robot(int step_timeout_ms) : timeout_ms_(step_timeout_ms) {
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_.start();
}

Robot::~Robot() = default;

Robot& Robot::Then(QString what, std::function<bool()> ready, std::function<void()> act) {
  steps_.push_back({std::move(what), std::move(ready), std::move(act)});
  return *this;
}

Robot& Robot::OnWindow(const char* name, std::function<void(QWidget*)> act) {
  const QString what = QStringLiteral("window ") + QLatin1String(name);
  return Then(
      what, [name] { return Window(name) != nullptr && QApplication::activeModalWidget() == nullptr; },
      [name, act = std::move(act)] { act(Window(name)); });
}

Robot& Robot::OnMessage(std::function<void(QWidget*)> act) {
  return Then(
      QStringLiteral("a message box"), [] { return MessageBox() != nullptr; },
      [act = std::move(act)] { act(MessageBox()); });
}

void Robot::Tick() {
  if (!failure_.isEmpty()) {
    Unwind();
    return;
  }
  if (steps_.empty()) return;
  if (!steps_.front().ready()) {
    waited_ms_ += kTickMs;
    if (waited_ms_ > timeout_ms_) failure_ = QStringLiteral("step not reached: ") + steps_.front().what;
    return;
  }
  if (acting_) return;
  waited_ms_ = 0;
  // The step acts from the event loop, not inside this tick: an act that
  // starts a wait of its own (a double-click that opens the detail walk)
  // must not hold the robot's timer, which does not fire again while its
  // own handler runs. The next step is considered once the act has begun.
  acting_ = true;
  QTimer::singleShot(0, this, [this, act = std::move(steps_.front().act)] {
    acting_ = false;
    act();
  });
  steps_.pop_front();
}

void Robot::Unwind() {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    // The question before a run ends is answered "はい", or closing a window
    // would only ask again.
    if (modal->windowTitle() == QString::fromUtf8(ui::kStopTitle)) {
      Click(modal, ui::kMsgBoxYes);
    } else {
      modal->close();
    }
    return;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->objectName().startsWith(QLatin1String("Form"))) w->close();
  }
}

Area::Area(const std::vector<double>& keys, const std::vector<std::string>& numbers,
           const std::vector<std::vector<run::Variant>>& rows, int retu, int gyo) {
  g.settings.home = home.path();
  g.gHyo_ID = "QTRV002001";
  g.gSheet_Part = 1;
  g.gSheet_No = 1;
  g.gArea_No = 1;
  PutValueMatrix(g, keys, numbers, rows);
  ClearMarks(g, retu, gyo);
}

}  // namespace tally::test
