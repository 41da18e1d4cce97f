// The run's prompts (see prompt_windows.h).
#include "ui/review/prompt_windows.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "run/answers.h"
#include "ui/prompts.h"
#include "ui/qt/window_keys.h"
#include "ui/review/message_box.h"
#include "ui/review/qt_text.h"
#include "ui/review/waiter.h"

namespace tally::ui {
namespace {

// Lines converts the given text before it is shown as plain, wrapped text.
QLabel* Label(QWidget* parent, const char* name, std::string_view text) {
  auto* label = new QLabel(Lines(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// The file name is read-only: it can be selected and copied but not edited.
QLineEdit* FileBox(QWidget* parent, std::string_view file_name) {
  auto* box = new QLineEdit(Q(file_name), parent);
  box->setObjectName(QStringLiteral("Text1"));
  box->setReadOnly(true);
  return box;
}

QPushButton* Button(QWidget* parent, const char* name, std::string_view caption) {
  auto* button = new QPushButton(Q(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

// close_answer_ is what the close box gives. An empty answer_ means the prompt is still waiting.
PromptWindow::PromptWindow(Waiter& waiter, std::string close_answer, bool close_ends_run)
    : waiter_(waiter), close_answer_(std::move(close_answer)), close_ends_run_(close_ends_run) {}

// The first answer wins: later clicks and the close box are ignored, and the waiter is poked only
// once. Because an empty answer means "waiting", an empty string never counts as an answer.
void PromptWindow::Answer(std::string answer) {
  if (!answer_.empty()) return;
  answer_ = std::move(answer);
  waiter_.Poke();
}

// Confirmation is asked only while no answer has been given and closing would end the run. After a
// button has answered, closing is accepted and Answer ignores the close answer.
void PromptWindow::closeEvent(QCloseEvent* event) {
  // Where closing ends the run, the clerk confirms it first.
  if (answer_.empty() && close_ends_run_ && !ConfirmStop(this)) {
    event->ignore();
    return;
  }
  event->accept();
  Answer(close_answer_);
}

// Form7's close answer is the single workbook. false means closing never asks for confirmation,
// because that answer does not end the run.
Form7Window::Form7Window(Waiter& waiter, std::string_view file_name)
    : PromptWindow(waiter, std::string(run::RunModeText(run::RunMode::ThisWorkbook)), false) {
  setObjectName(QStringLiteral("Form7"));
  setWindowTitle(Q(kForm7Caption));
  QPushButton* command1 = Button(this, "Command1", kForm7Command1);
  QPushButton* command2 = Button(this, "Command2", kForm7Command2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(command1);
  buttons->addWidget(command2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label(this, "Label1", kForm7Label1));
  layout->addWidget(FileBox(this, file_name));
  layout->addWidget(Label(this, "Label2", kForm7Label2));
  layout->addWidget(Label(this, "Label3", kForm7Label3));
  layout->addLayout(buttons);
  resize(520, 240);
  // command1 checks the whole folder; command2 checks only the chosen workbook.
  connect(command1, &QPushButton::clicked, this,
          [this] { Answer(std::string(run::RunModeText(run::RunMode::WholeFolder))); });
  connect(command2, &QPushButton::clicked, this,
          [this] { Answer(std::string(run::RunModeText(run::RunMode::ThisWorkbook))); });
  // Enter presses the focused button, else "一枚だけチェックする" (the file
  // the clerk chose); Escape closes, which answers the same.
  WindowKeys::Closing(this, command2);
  // Focusing command2 makes Enter pick the cautious answer by default.
  command2->setFocus();
}

// Form8's close answer is End, and true means closing first asks "チェックを中止しますか？".
Form8Window::Form8Window(Waiter& waiter, std::string_view file_name)
    : PromptWindow(waiter, std::string(run::NextWorkbookText(run::NextWorkbook::End)), true) {
  setObjectName(QStringLiteral("Form8"));
  setWindowTitle(Q(kForm8Caption));
  QPushButton* command1 = Button(this, "Command1", kForm8Command1);
  QPushButton* command2 = Button(this, "Command2", kForm8Command2);
  QPushButton* command3 = Button(this, "Command3", kForm8Command3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(command1);
  buttons->addWidget(command2);
  buttons->addWidget(command3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FileBox(this, file_name));
  layout->addWidget(Label(this, "Label1", kForm8Label1));
  layout->addWidget(Label(this, "Label2", kForm8Label2));
  layout->addLayout(buttons);
  resize(520, 220);
  // The three buttons answer Check, Skip and End, in that order.
  connect(command1, &QPushButton::clicked, this,
          [this] { Answer(std::string(run::NextWorkbookText(run::NextWorkbook::Check))); });
  connect(command2, &QPushButton::clicked, this,
          [this] { Answer(std::string(run::NextWorkbookText(run::NextWorkbook::Skip))); });
  connect(command3, &QPushButton::clicked, this,
          [this] { Answer(std::string(run::NextWorkbookText(run::NextWorkbook::End))); });
  // Enter presses the focused button, else "チェックする"; Escape closes,
  // which ends the run once the clerk confirms it.
  WindowKeys::Closing(this, command1);
  command1->setFocus();
}

Form4Window::Form4Window(std::string_view text) {
  setObjectName(QStringLiteral("Form4"));
  setWindowTitle(Q(kForm4Caption));
  // The notice has no close box: the run takes it down when the data are kept.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label(this, "Label1", text));
  resize(420, 140);
}

}  // namespace tally::ui
