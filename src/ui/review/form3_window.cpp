// The error detail window (see form3_window.h).
#include "ui/review/form3_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "run/answers.h"
#include "ui/form3.h"
#include "ui/qt/window_keys.h"
#include "ui/review/qt_text.h"
#include "ui/review/tools.h"
#include "ui/review/waiter.h"

namespace tally::ui {
namespace {

// Each detail line is plain text, so a finding's wording is shown literally and never read as
// markup. It wraps and can be selected with the mouse so the user can copy it.
QLabel* Line(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// The window stays on top of other windows. g_, waiter_ and tools_ are references kept for the
// window's whole life, so the objects behind them must outlive it. view_ starts null, so the
// buttons signal nothing until ShowStep gives them a step.
Form3Window::Form3Window(run::RunState& g, Waiter& waiter, const Tools& tools, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), g_(g), waiter_(waiter), tools_(tools) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(Q(kForm3Caption));

  auto* label3 = new QLabel(Q(kForm3Label3), this);
  label3->setObjectName(QStringLiteral("Label3"));
  QFont heading = label3->font();
  heading.setBold(true);
  label3->setFont(heading);
  label1_ = Line(this, "Label1");
  label2_ = Line(this, "Label2");
  label4_ = Line(this, "Label4");
  label5_ = Line(this, "Label5");

  auto* command1 = new QPushButton(Q(kForm3Command1), this);
  command1->setObjectName(QStringLiteral("Command1"));
  command1->setToolTip(Q(kForm3Command1Tip));
  auto* command2 = new QPushButton(Q(kForm3Command2), this);
  command2->setObjectName(QStringLiteral("Command2"));
  auto* command3 = new QPushButton(Q(kForm3Command3), this);
  command3->setObjectName(QStringLiteral("Command3"));
  // command4_ is kept as a member because ShowStep shows or hides it for each finding. It stays
  // hidden until a step has advice.
  command4_ = new QPushButton(Q(kForm3Command4), this);
  command4_->setObjectName(QStringLiteral("Command4"));
  command4_->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(command1);
  buttons->addWidget(command2);
  buttons->addStretch();
  buttons->addWidget(command3);
  buttons->addWidget(command4_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label3);
  layout->addWidget(label1_);
  layout->addWidget(label2_);
  layout->addWidget(label4_);
  layout->addWidget(label5_);
  layout->addStretch();
  layout->addLayout(buttons);
  resize(620, 260);

  // Both answer buttons go through Signal, which drops the click while no step is shown, as after
  // EndWalk.
  connect(command1, &QPushButton::clicked, this, [this] { Signal(run::answer::kNextFinding); });
  connect(command2, &QPushButton::clicked, this, [this] { Signal(run::answer::kClose); });
  // With no step shown the calculator still starts, but with an empty list of terms.
  connect(command3, &QPushButton::clicked, this,
          [this] { tools_.CheckCalculator(view_ != nullptr ? view_->CalculatorTerms() : std::vector<std::string>{}); });
  connect(command4_, &QPushButton::clicked, this, [this] {
    if (view_ != nullptr) view_->Command4_Click();
  });
  // Enter shows the next finding (or presses the focused button); Escape is
  // the close box.
  WindowKeys::Closing(this, command1);
}

// The heading label never changes; only the four detail lines and the advice button follow the
// step. PlaceOver runs only while the window is hidden, so a window the user has moved keeps its
// place for later steps. Show, raise and activate bring it to the front each time.
void Form3Window::ShowStep(Form3& view) {
  view_ = &view;
  label1_->setText(Q(view.Label1()));
  label2_->setText(Q(view.Label2()));
  label4_->setText(Q(view.Label4()));
  label5_->setText(Q(view.Label5()));
  command4_->setVisible(view.AdviceVisible());
  if (!isVisible()) PlaceOver(this, parentWidget());
  show();
  raise();
  activateWindow();
}

// Clearing view_ before hiding makes later clicks and the close box do nothing.
void Form3Window::EndWalk() {
  view_ = nullptr;
  hide();
}

// The mode is written into the shared state before Poke, so the walk reads the new mode as soon as
// it wakes.
void Form3Window::Signal(std::string_view mode) {
  if (view_ == nullptr) return;
  g_.gForm3_Mode = mode;
  waiter_.Poke();
}

// With a step shown, the close box only reaches the view's CloseBox. There is no Signal and no
// Poke here, so nothing wakes the walk.
void Form3Window::closeEvent(QCloseEvent* event) {
  if (view_ != nullptr) view_->CloseBox();
  event->accept();  // the window hides; the walk keeps waiting
}

}  // namespace tally::ui
