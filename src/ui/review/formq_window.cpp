// The inter-table check view (see formq_window.h).
#include "ui/review/formq_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qt/window_keys.h"
#include "ui/review/message_box.h"
#include "ui/review/qt_text.h"
#include "ui/review/waiter.h"

namespace tally::ui {
namespace {

// Labels are plain text and wrap, so captions and values are shown literally.
QLabel* Label(QWidget* parent, const QString& name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QPushButton* Button(QWidget* parent, const QString& name, std::string_view caption) {
  auto* button = new QPushButton(Q(caption), parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

// The view is read only here. Later changes to it are not shown, and a new finding needs a new
// window. An empty related factory is allowed; ShowTable then falls back to
// MakePlainRelatedWindow.
FormQWindow::FormQWindow(run::RunState& g, Waiter& waiter, RelatedWindowFactory related, const InterTableView& view)
    : g_(g), waiter_(waiter), related_factory_(std::move(related)) {
  setObjectName(QStringLiteral("FormQ"));
  setWindowTitle(Q(view.title));

  auto* label1 = Label(this, QStringLiteral("Label1"), Q(kFormQLabel1));
  QFont warning = label1->font();
  warning.setBold(true);
  // The warning heading is 1.4 times the base size: a 9-point font becomes 12.6 points.
  warning.setPointSizeF(warning.pointSizeF() * 1.4);
  label1->setFont(warning);
  label1->setStyleSheet(QStringLiteral("color: #c00000"));

  auto* text1 = new QPlainTextEdit(Lines(view.message), this);
  text1->setObjectName(QStringLiteral("Text1"));
  text1->setReadOnly(true);
  text1->setMaximumHeight(90);

  // Line i (caption, value) and table button i share a row: a hidden
  // button keeps its place, so each visible button stays beside its line.
  auto* lines = new QGridLayout;
  // Exactly six rows are built, so view.captions and view.values are read at indexes 0 to 5 and
  // must hold at least six entries each.
  for (int i = 0; i < 6; ++i) {
    const auto at = static_cast<std::size_t>(i);
    lines->addWidget(Label(this, QStringLiteral("Label2_%1").arg(i), Q(view.captions[at])), i, 0);
    QLabel* value = Label(this, QStringLiteral("Label3_%1").arg(i), Q(view.values[at]));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setMinimumWidth(140);
    lines->addWidget(value, i, 1);
  }
  // Button i goes to row i, column 2. With retain-size-when-hidden set, a hidden button still
  // holds its cell, so column 2 keeps its width and the rows do not shift.
  for (int i = 0; i < static_cast<int>(kFormQTableButtons); ++i) {
    QPushButton* button = Button(this, QStringLiteral("Command3_%1").arg(i), kFormQCommand3);
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    button->setVisible(view.table_buttons[static_cast<std::size_t>(i)]);
    lines->addWidget(button, i, 2);
    // i is captured by value, so each button opens its own table.
    connect(button, &QPushButton::clicked, this, [this, i] { ShowTable(i); });
  }
  lines->setColumnStretch(0, 1);
  // Row 6 takes the spare height, which keeps the six lines packed at the top.
  lines->setRowStretch(6, 1);

  auto* body = new QHBoxLayout;
  body->addLayout(lines, 1);

  QPushButton* command1 = Button(this, QStringLiteral("Command1"), kFormQCommand1);
  QPushButton* command2 = Button(this, QStringLiteral("Command2"), kFormQCommand2);
  QPushButton* command4 = Button(this, QStringLiteral("Command4"), kFormQCommand4);
  command4->setVisible(view.advice);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(command4);
  buttons->addStretch();
  buttons->addWidget(command1);
  buttons->addWidget(command2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label1);
  layout->addWidget(text1);
  layout->addLayout(body);
  layout->addWidget(Label(this, QStringLiteral("Label4"), Q(view.note)));
  layout->addWidget(Label(this, QStringLiteral("Label5"), Q(view.formula)));
  layout->addLayout(buttons);
  resize(640, 460);

  // The answer is written to g_ first, then the related window is closed, and only then does Poke
  // wake the waiting check. The view itself stays up until the program calls Unload.
  connect(command1, &QPushButton::clicked, this, [this] {
    FormQ_Command1_Click(g_);
    CloseRelated();
    waiter_.Poke();
  });
  connect(command2, &QPushButton::clicked, this, [this] {
    FormQ_Command2_Click(g_);
    CloseRelated();
    waiter_.Poke();
  });
  connect(command4, &QPushButton::clicked, this, [this] {
    // The advice tip opens only when g_.ui is set; otherwise the click does nothing.
    if (g_.ui != nullptr) g_.ui->Tips(g_, run::TipsMode::Advice);
  });
  // Enter continues the run (or presses the focused button); Escape is the
  // close box, which asks before it ends the run.
  new WindowKeys(this, command1, [this] { close(); });
  command1->setFocus();
}

// The related window is deleted before the view's own children are torn down.
FormQWindow::~FormQWindow() { CloseRelated(); }

// Closing the previous window first keeps at most one open. gQ_TableIdx is set before the factory
// runs, because the factory reads the table from it.
void FormQWindow::ShowTable(int index) {
  CloseRelated();
  g_.gQ_TableIdx = index;
  std::unique_ptr<QWidget> window;
  // Only the first fault is kept for Failure(). The run is then ended as if "チェック終了" were pressed,
  // and the waiter is woken so it can see this.
  try {
    window = related_factory_ ? related_factory_(g_) : MakePlainRelatedWindow(g_);
  } catch (...) {
    // The program ends here: the run is ended and QtUi passes the fault on.
    if (!failure_) failure_ = std::current_exception();
    FormQ_Command2_Click(g_);
    waiter_.Poke();
    return;
  }
  // A factory that returns null shows nothing, and no window is tracked.
  if (!window) return;
  // It belongs to the view and opens over it.
  window->setParent(this, window->windowFlags() | Qt::Window);
  PlaceOver(window.get(), this);
  window->show();
  related_ = window.release();
}

void FormQWindow::CloseRelated() {
  // The QPointer is null once the window has deleted itself, so the window is never deleted twice.
  if (related_) delete related_.data();
}

// unloaded_ makes FormQ_QueryUnload run once; false marks an unload that the program asked for.
// hide() is used instead of close(), so no confirmation is asked.
void FormQWindow::Unload() {
  if (!unloaded_) {
    unloaded_ = true;
    FormQ_QueryUnload(g_, false);
  }
  CloseRelated();
  hide();
}

// After Unload or an earlier accepted close, unloaded_ is true and the window closes without
// asking. Ignoring the event keeps both the view and the run.
void FormQWindow::closeEvent(QCloseEvent* event) {
  if (!unloaded_) {
    // Closing ends the whole run: the clerk confirms it first.
    if (!ConfirmStop(this)) {
      event->ignore();
      return;
    }
    unloaded_ = true;
    FormQ_QueryUnload(g_, true);  // closed by the user: the run ends
  }
  CloseRelated();
  event->accept();
  waiter_.Poke();
}

std::unique_ptr<QWidget> MakePlainRelatedWindow(run::RunState& g) {
  auto window = std::make_unique<QWidget>();
  window->setObjectName(QStringLiteral("FormS"));
  window->setWindowTitle(QStringLiteral("関連情報表示"));
  // A negative index becomes the list size, which fails the bounds check below. For example,
  // gQ_TableIdx -1 with three tables gives index 3 and an empty sheet name; any index past the end
  // does the same.
  const std::size_t index = g.gQ_TableIdx < 0 ? g.gQ_Tables.size() : static_cast<std::size_t>(g.gQ_TableIdx);
  const QString table = index < g.gQ_Tables.size() ? Q(g.gQ_Tables[index]) : QString();
  auto* layout = new QVBoxLayout(window.get());
  layout->addWidget(Label(window.get(), QStringLiteral("Label1"), QStringLiteral("関連情報を表示しています。")));
  layout->addWidget(Label(window.get(), QStringLiteral("Text1"), table));
  auto* close = new QPushButton(QStringLiteral("表示終了"), window.get());
  close->setObjectName(QStringLiteral("Command2"));
  layout->addWidget(close);
  // This only closes the window. It stays alive until the view closes it in CloseRelated or is
  // itself deleted.
  QObject::connect(close, &QPushButton::clicked, window.get(), &QWidget::close);
  WindowKeys::Closing(window.get(), close);
  return window;
}

}  // namespace tally::ui
