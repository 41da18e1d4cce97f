// The error list window (see form2_window.h).
#include "ui/review/form2_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "run/answers.h"
#include "run/errors.h"
#include "ui/form3.h"
#include "ui/qt/window_keys.h"
#include "ui/review/form3_window.h"
#include "ui/review/message_box.h"
#include "ui/review/qt_text.h"
#include "ui/review/tools.h"
#include "ui/review/waiter.h"

namespace tally::ui {
namespace {

QColor ToQColor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// Paints the grid's corner button as a heading with its text ("科目名").
class CornerHeading : public QObject {
 public:
  using QObject::QObject;
  // Takes over only the paint events of the corner button and draws a header section in its place;
  // returning true keeps the button's own, greyed painting from running.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || event->type() != QEvent::Paint) return false;
    QStylePainter painter(button);
    QStyleOptionHeader option;
    option.initFrom(button);
    option.state |= QStyle::State_Enabled;  // a heading, not a disabled button
    option.palette.setCurrentColorGroup(QPalette::Active);
    option.rect = button->rect();
    option.text = button->text();
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::OnlyOneSection;
    painter.drawControl(QStyle::CE_Header, option);
    return true;
  }
};

// Draws the current cell with a dark frame over its level colour, which a
// selection highlight would hide; while the grid has the keyboard focus the
// frame is thicker and in the highlight colour, so that the focus shows.
class CurrentCellFrame : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base paint runs with the selection and focus states removed, so the cell keeps its level
  // background; the frame is then drawn only on the selected cell.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain(option);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QStyledItemDelegate::paint(painter, plain, index);
    if (option.state.testFlag(QStyle::State_Selected)) {
      const bool focused = option.state.testFlag(QStyle::State_HasFocus);
      painter->save();
      painter->setPen(focused ? QPen(option.palette.color(QPalette::Active, QPalette::Highlight), 3)
                              : QPen(Qt::black, 2));
      // The frame is drawn one pixel inside the cell's rectangle.
      painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
      painter->restore();
    }
  }
};

// Enter on the grid: the grid's own action (the detail walk) instead of
// the window's default button.
class GridEnter : public QObject {
 public:
  // Parented to the grid so it is deleted with it; consuming Enter here keeps the key from
  // reaching the window, where WindowKeys would press the default button.
  GridEnter(QWidget* grid, std::function<void()> enter) : QObject(grid), enter_(std::move(enter)) {
    grid->installEventFilter(this);
  }
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only a plain Enter or Return, with or without the keypad flag, is taken; any other key or
    // modifier goes on to the grid.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
      return false;
    }
    enter_();
    return true;
  }

 private:
  std::function<void()> enter_;
};

// The object name is given in Latin-1; a tooltip is set only when one is passed.
QPushButton* Button(QWidget* parent, const char* name, std::string_view caption, std::string_view tip = {}) {
  auto* button = new QPushButton(Q(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  if (!tip.empty()) button->setToolTip(Q(tip));
  return button;
}

QLabel* Label(QWidget* parent, const QString& name, std::string_view caption) {
  auto* label = new QLabel(Q(caption), parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

Form2Window::Form2Window(run::RunState& g, Waiter& waiter, const Tools& tools)
    : g_(g), waiter_(waiter), tools_(tools), form_(g) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(Q(kForm2Caption));

  // The sheet name heads the window in bold.
  label5_ = Label(this, QStringLiteral("Label5"), form_.SheetName());
  QFont sheet_font = label5_->font();
  sheet_font.setBold(true);
  label5_->setFont(sheet_font);

  grid_ = new QTableWidget(this);
  grid_->setObjectName(QStringLiteral("MSFlexGrid1"));
  grid_->setToolTip(Q(kForm2GridTip));
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_->setItemDelegate(new CurrentCellFrame(grid_));
  // Tab leaves the grid (the arrow keys move inside it).
  grid_->setTabKeyNavigation(false);
  BuildGrid();

  // The legend of the levels.
  auto* legend = new QVBoxLayout;
  legend->addWidget(Label(this, QStringLiteral("Label3"), kForm2Label3));
  legend->addWidget(Label(this, QStringLiteral("Label2"), kForm2Label2));
  // One legend row per entry of kLevelColours: a boxed 16 x 16 square in the level's legend
  // colour, then the level's caption.
  for (int i = 0; i < static_cast<int>(kLevelColours.size()); ++i) {
    const LevelColour& level = kLevelColours[static_cast<std::size_t>(i)];
    auto* square = new QLabel(this);
    square->setObjectName(QStringLiteral("Shape1_%1").arg(i));
    square->setFixedSize(16, 16);
    // Without background filling the palette's Window colour would not be painted on the label.
    square->setAutoFillBackground(true);
    QPalette palette = square->palette();
    palette.setColor(QPalette::Window, ToQColor(level.legend));
    square->setPalette(palette);
    square->setFrameShape(QFrame::Box);
    auto* row = new QHBoxLayout;
    row->addWidget(square);
    row->addWidget(Label(this, QStringLiteral("Label1_%1").arg(i), LevelCaption(level.level)));
    row->addStretch();
    legend->addLayout(row);
  }
  legend->addStretch();

  // The correction frame.
  auto* frame2 = new QGroupBox(Q(kForm2Frame2), this);
  frame2->setObjectName(QStringLiteral("Frame2"));
  text1_ = new QLineEdit(frame2);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setToolTip(Q(kForm2Text1Tip));
  QPushButton* command1 = Button(frame2, "Command1", kForm2Command1, kForm2Command1Tip);
  auto* frame2_layout = new QHBoxLayout(frame2);
  frame2_layout->addWidget(Label(frame2, QStringLiteral("Label4"), kForm2Label4));
  frame2_layout->addWidget(text1_, 1);
  frame2_layout->addWidget(command1);

  QPushButton* command2 = Button(this, "Command2", kForm2Command2, kForm2Command2Tip);
  QPushButton* command4 = Button(this, "Command4", kForm2Command4, kForm2Command4Tip);
  QPushButton* command8 = Button(this, "Command8", kForm2Command8);
  QPushButton* command9 = Button(this, "Command9", kForm2Command9);

  // The tools frame.
  auto* frame1 = new QGroupBox(Q(kForm2Frame1), this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  QPushButton* command5 = Button(frame1, "Command5", kForm2Command5);
  QPushButton* command6 = Button(frame1, "Command6", kForm2Command6);
  QPushButton* command7 = Button(frame1, "Command7", kForm2Command7);
  auto* frame1_layout = new QHBoxLayout(frame1);
  frame1_layout->addWidget(command5);
  frame1_layout->addWidget(command6);
  frame1_layout->addWidget(command7);

  auto* top = new QHBoxLayout;
  top->addWidget(grid_, 1);
  top->addLayout(legend);
  auto* actions = new QHBoxLayout;
  actions->addWidget(frame2, 1);
  actions->addWidget(command2);
  actions->addWidget(command4);
  auto* extras = new QHBoxLayout;
  extras->addWidget(frame1);
  extras->addStretch();
  extras->addWidget(command8);
  extras->addWidget(command9);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label5_);
  layout->addLayout(top, 1);
  layout->addLayout(actions);
  layout->addLayout(extras);

  // Handlers go through Guard so that a fault closes the window instead of leaving the slot; table
  // coordinates count from 0 and grid coordinates from 1, so a double-click on table cell (0, 0)
  // walks grid cell (1, 1).
  connect(grid_, &QTableWidget::cellClicked, this, [this](int r, int c) { Guard([&] { OnCellClicked(r, c); }); });
  connect(grid_, &QTableWidget::currentCellChanged, this,
          [this](int r, int c, int, int) { Guard([&] { OnCurrentChanged(r, c); }); });
  connect(grid_, &QTableWidget::cellDoubleClicked, this,
          [this](int r, int c) { Guard([&] { ShowDetail(r + 1, c + 1); }); });
  // textEdited fires only for the clerk's typing, not for setText, so the model follows the
  // clerk's edits and not the window's own fills.
  connect(text1_, &QLineEdit::textEdited, this, [this](const QString& text) { form_.SetText1(U8(text)); });
  // Enter in the correction box reaches the window, which presses the
  // default button "データ訂正実行".
  new WindowKeys(this, command1, [this] { close(); });
  // With no current cell, Enter on the grid does nothing.
  new GridEnter(grid_, [this] {
    const QModelIndex current = grid_->currentIndex();
    if (current.isValid()) Guard([&] { ShowDetail(current.row() + 1, current.column() + 1); });
  });
  connect(command1, &QPushButton::clicked, this, [this] { Guard([&] { OnCorrection(); }); });
  connect(command2, &QPushButton::clicked, this, [this] { Guard([&] { ShowDetail(form_.Row(), form_.Col()); }); });
  connect(command4, &QPushButton::clicked, this, [this] { Guard([&] { OnNext(); }); });
  connect(command8, &QPushButton::clicked, this, [this] {
    // Message boxes the model asks for are shown over this window and their answer is handed back
    // to the model.
    form_.Command8_Click([this](const Message& m) { return ShowMessageBox(this, m.text, m.buttons, m.icon, m.title); });
  });
  connect(command9, &QPushButton::clicked, this, [this] { Guard([&] { form_.Command9_Click(); }); });
  connect(command5, &QPushButton::clicked, this, [this] { tools_.Memo(); });
  connect(command6, &QPushButton::clicked, this, [this] { tools_.CheckCalculator({}); });
  connect(command7, &QPushButton::clicked, this, [this] { tools_.Calculator(); });

  // The width is the item column plus one value column per grid column after the heading column,
  // plus 200 pixels, kept within 760 to 1200; the height is 320 plus 30 per grid row, kept within
  // 480 to 760, so 10 rows give 620.
  const int width =
      TwipsToPixels(kForm2ItemColumnWidth) + TwipsToPixels(kForm2ValueColumnWidth) * (form_.Grid().cols - 1) + 200;
  resize(std::clamp(width, 760, 1200), std::clamp(160 + 30 * form_.Grid().rows + 160, 480, 760));
}

Form2Window::~Form2Window() = default;

void Form2Window::BuildGrid() {
  const ErrorGrid& grid = form_.Grid();
  // Row 0 and column 0 of the model's grid are headings, so a 6 x 4 grid gives a table of 5 rows
  // and 3 columns.
  const int rows = grid.rows - 1;
  const int cols = grid.cols - 1;
  grid_->setRowCount(rows);
  grid_->setColumnCount(cols);
  QStringList headings;
  for (int c = 1; c <= cols; ++c) headings << Q(grid.Text(0, c));
  grid_->setHorizontalHeaderLabels(headings);
  QStringList items;
  for (int r = 1; r <= rows; ++r) items << Q(grid.Text(r, 0));
  grid_->setVerticalHeaderLabels(items);
  grid_->verticalHeader()->setFixedWidth(TwipsToPixels(kForm2ItemColumnWidth));
  grid_->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid_->horizontalHeader()->setDefaultSectionSize(TwipsToPixels(kForm2ValueColumnWidth));

  // With the corner button disabled, a click on it selects nothing; CornerHeading repaints it so
  // that it still reads as a heading and not as a greyed button.
  grid_->setCornerButtonEnabled(false);
  if (auto* corner = grid_->findChild<QAbstractButton*>()) {
    corner->setObjectName(QStringLiteral("ItemHeading"));
    corner->setText(Q(grid.Text(0, 0)));
    corner->installEventFilter(new CornerHeading(corner));
  }

  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      auto* item = new QTableWidgetItem(Q(grid.Text(r, c)));
      // Cells can be selected but not edited; a background is set only where the model gives a
      // level colour.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (const auto colour = grid.Colour(r, c)) item->setBackground(ToQColor(*colour));
      grid_->setItem(r - 1, c - 1, item);
    }
  }
  // Cell (1, 1) is the current cell, as the model has it.
  if (rows > 0 && cols > 0) {
    // Signals are blocked so that setting the starting cell does not run OnCurrentChanged and call
    // form_.Click while the window is being built.
    const QSignalBlocker block(grid_);
    grid_->setCurrentCell(form_.Row() - 1, form_.Col() - 1);
    grid_->selectionModel()->select(grid_->currentIndex(), QItemSelectionModel::ClearAndSelect);
  }
}

// Every exception is caught; only the first one is kept for Failure(). The model is unloaded if it
// is still open, and AfterAction runs after both success and failure.
template <typename F>
void Form2Window::Guard(F&& handler) {
  try {
    handler();
  } catch (...) {
    // The program ends here (a rule-data fault): the list closes without a
    // decision and QtUi passes the fault on once its wait is over.
    if (!failure_) failure_ = std::current_exception();
    if (!form_.Closed()) form_.QueryUnload();
  }
  AfterAction();
}

void Form2Window::AfterAction() {
  // While the model is open this does nothing, so it can be called after every handler.
  if (!form_.Closed()) return;
  if (detail_) detail_->hide();
  hide();
  waiter_.Poke();
}

void Form2Window::OnCellClicked(int table_row, int table_col) {
  // Click returns false for a cell the model does not take; the box and the focus then stay as
  // they were.
  if (!form_.Click(table_row + 1, table_col + 1)) return;
  text1_->setText(Q(form_.Text1()));
  text1_->setFocus();
}

void Form2Window::OnCurrentChanged(int table_row, int table_col) {
  // A negative row or column means there is no current cell, which is ignored.
  if (table_row < 0 || table_col < 0) return;
  // A cell reached with the keyboard is selected as a click selects it: the
  // correction box takes its text (the focus stays in the grid).
  if (form_.Click(table_row + 1, table_col + 1)) text1_->setText(Q(form_.Text1()));
}

void Form2Window::SelectCell(const std::string& address) {
  const auto cell = form_.FindCell(address);
  // FindCell answers in grid coordinates from 1; the table cell is one less in each direction.
  if (!cell || !form_.Click(cell->first, cell->second)) return;
  {
    // Blocked so that OnCurrentChanged does not call Click a second time for the same cell.
    const QSignalBlocker block(grid_);
    grid_->setCurrentCell(cell->first - 1, cell->second - 1);
    grid_->selectionModel()->select(grid_->currentIndex(), QItemSelectionModel::ClearAndSelect);
  }
  grid_->scrollTo(grid_->currentIndex());
  text1_->setText(Q(form_.Text1()));
}

bool Form2Window::TakeWorkbookEdit(int sheet, const std::string& address, const std::string& value) {
  if (!form_.TakeWorkbookEdit(sheet, address, value)) return false;
  // The walk of an open detail window stops with the list.
  waiter_.Poke();
  AfterAction();
  return true;
}

void Form2Window::CloseQuietly() {
  // The flag makes closeEvent skip ConfirmStop; QueryUnload still runs on the model.
  quiet_close_ = true;
  close();
}

void Form2Window::OnCorrection() {
  // The box's current text is handed to the model before the correction runs, so the model acts on
  // what is shown.
  form_.SetText1(U8(text1_->text()));
  form_.Command1_Click([this](const Message& m) { return ShowMessageBox(this, m.text, m.buttons, m.icon, m.title); });
  // The walk of an open detail window stops (gForm3_Mode = "Owari").
  waiter_.Poke();
  // When the list stays open, the box shows the model's Text1 after the correction.
  if (!form_.Closed()) text1_->setText(Q(form_.Text1()));
}

void Form2Window::OnNext() { form_.Command4_Click(); }

void Form2Window::ShowDetail(int row, int col) {
  if (form_.Closed()) return;
  // A second request can arrive through the events handled while waiter_.Until waits below. It
  // records the cell, sets gForm3_Mode to the close answer and pokes the waiter, so the running
  // walk ends and the loop below takes pending_walk_.
  if (walking_) {
    // The walk on display stops; the new one starts once it has ended.
    pending_walk_ = std::make_pair(row, col);
    g_.gForm3_Mode = run::answer::kClose;
    waiter_.Poke();
    return;
  }
  walking_ = true;
  // Resets walking_ on every way out, an exception from Hyoji included, so a later request is not
  // taken for one arriving during a walk.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{walking_};

  std::optional<std::pair<int, int>> next = std::make_pair(row, col);
  while (next && !form_.Closed()) {
    // Cleared at the top of each pass, so only a request made during this walk becomes the next
    // one.
    pending_walk_.reset();
    if (!detail_) detail_ = std::make_unique<Form3Window>(g_, waiter_, tools_, this);
    // gForm3_Mode is emptied before each walk because each step waits until it is no longer empty.
    g_.gForm3_Mode.clear();
    // Each step Hyoji passes on is shown in the detail window, which then waits, inside this
    // handler, for the clerk's answer in gForm3_Mode.
    Hyoji(g_, next->first, next->second, [this](Form3& view) {
      detail_->ShowStep(view);
      waiter_.Until([this] { return !g_.gForm3_Mode.empty(); });
    });
    detail_->EndWalk();
    next = pending_walk_;
  }
  pending_walk_.reset();
}

void Form2Window::closeEvent(QCloseEvent* event) {
  // A model that has already closed, after a decision, lets the window close without the question.
  if (!form_.Closed()) {
    // Closing ends the whole run: the clerk confirms it first.
    if (!quiet_close_ && !ConfirmStop(this)) {
      event->ignore();
      return;
    }
    form_.QueryUnload();
  }
  event->accept();
  AfterAction();
}

}  // namespace tally::ui
