// The checked-status window (see form6_window.h).
#include "ui/menu/form6_window.h"

#include <QApplication>
#include <QBrush>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "run/answers.h"
#include "ui/menu/qt_strings.h"
#include "ui/qt/window_keys.h"

namespace tally::ui {
namespace {

using menu_text::Q;

// Twips (1/1440 inch, the unit of the system's designs) as pixels at the
// widget's resolution.
int Pixels(const QWidget& w, int twips) { return twips * w.logicalDpiX() / 1440; }

}  // namespace

// Builds the widgets, then runs the form-load steps inside the constructor, so a Form6 is already
// filled before any caller connects to answered or shows it.
Form6::Form6(run::RunState& g, QWidget* parent, bool beep) : QWidget(parent, Qt::Window), g_(g) {
  setObjectName("Form6");
  setWindowTitle(Q(kForm6Caption));

  Label1 = new QLabel(Q(kForm6Label1), this);
  Label1->setObjectName("Label1");
  Text1 = new QLineEdit(this);
  Text1->setObjectName("Text1");
  Text1->setReadOnly(true);
  MSFlexGrid1 = new QTableWidget(this);
  MSFlexGrid1->setObjectName("MSFlexGrid1");
  MSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MSFlexGrid1->horizontalHeader()->hide();
  MSFlexGrid1->verticalHeader()->hide();
  MSFlexGrid1->setSelectionMode(QAbstractItemView::NoSelection);
  MSFlexGrid1->setWordWrap(false);
  MSFlexGrid1->setTabKeyNavigation(false);  // Tab leaves the grid for the button
  Command1 = new QPushButton(Q(kForm6Command1), this);
  Command1->setObjectName("Command1");

  auto* top = new QHBoxLayout;
  top->addWidget(Label1);
  top->addWidget(Text1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(Command1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(MSFlexGrid1, 1);
  layout->addLayout(bottom);
  connect(Command1, &QPushButton::clicked, this, &Form6::Command1_Click);
  // Enter presses the focused button, else "表示の終了"; Escape closes, which
  // ends the display as the button does.
  WindowKeys::Closing(this, Command1);

  // Form load.
  if (beep && g_.ui != nullptr) g_.ui->Beep();
  // A failed read leaves status default-constructed, so Form6_Load builds the grid from empty data
  // and the window still opens; only the message tells the user what happened.
  CheckedStatusData status;
  try {
    status = ReadCheckedStatus(g_);
  } catch (const std::exception& e) {
    // The message goes through g_.ui, so without it the failure passes without a report.
    if (g_.ui != nullptr) {
      g_.ui->MsgBox(std::string("チェック済み情報を読み込めませんでした。\r") + e.what(), run::Buttons::Ok,
                    run::Icon::Critical, kForm6Caption);
    }
  }
  // grid_ is kept as a member because Command1_Click hands it back to Form6_Command1_Click and
  // Grid() exposes it.
  grid_ = Form6_Load(status);
  Text1->setText(Q(grid_.institution));
  FillGrid();

  // FillGrid has already settled the column widths, so the window starts wide enough for all
  // columns plus 40 pixels for frame and margins, and never narrower than 640: columns summing to
  // 900 pixels give a 940 by 560 window.
  int width = 0;
  for (int c = 0; c < MSFlexGrid1->columnCount(); ++c) width += MSFlexGrid1->columnWidth(c);
  resize(std::max(width + 40, 640), 560);
}

// clear() drops the items but keeps the counts, so the row and column counts are set again from
// grid_ each time.
void Form6::FillGrid() {
  MSFlexGrid1->clear();
  MSFlexGrid1->setRowCount(grid_.rows);
  MSFlexGrid1->setColumnCount(grid_.cols);
  for (int c = 0; c < grid_.cols; ++c) {
    // Pixels uses integer division: at 96 dots per inch a 1440-twip column gets 96 pixels, and a
    // 1000-twip one gets 66 (96000 / 1440 = 66.67, truncated).
    MSFlexGrid1->setColumnWidth(c, Pixels(*this, grid_.widths[static_cast<std::size_t>(c)]));
  }
  // Row 0 and column 0 are the grid's fixed heading row and column. The
  // design's widths are the least each column gets: a column whose texts
  // are wider in this font grows to show them whole.
  const QBrush fixed = palette().brush(QPalette::Button);
  for (int r = 0; r < grid_.rows; ++r) {
    for (int c = 0; c < grid_.cols; ++c) {
      // Each cell gets a fresh item, and setItem hands its ownership to the table.
      auto* item = new QTableWidgetItem(Q(grid_.Text(r, c)));
      if (r == 0 || c == 0) item->setBackground(fixed);
      if (r == 0) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
      }
      MSFlexGrid1->setItem(r, c, item);
    }
  }
  // The design width is read back before resizeColumnToContents, so a column can grow to fit its
  // text but is set back to the design width when its contents are narrower.
  for (int c = 0; c < grid_.cols; ++c) {
    const int design = MSFlexGrid1->columnWidth(c);
    MSFlexGrid1->resizeColumnToContents(c);
    if (MSFlexGrid1->columnWidth(c) < design) MSFlexGrid1->setColumnWidth(c, design);
  }
  MSFlexGrid1->resizeRowsToContents();
}

// The shared logic sets gAnswer first. The cells are then blanked in place rather than removed,
// and answered comes last, so a waiting caller resumes only after the state is set.
void Form6::Command1_Click() {
  Form6_Command1_Click(g_, grid_);
  for (int r = 0; r < MSFlexGrid1->rowCount(); ++r) {
    for (int c = 0; c < MSFlexGrid1->columnCount(); ++c) {
      if (auto* item = MSFlexGrid1->item(r, c)) item->setText(QString());
    }
  }
  emit answered();
}

void Form6::closeEvent(QCloseEvent* event) {
  // An empty gAnswer means the end button has not answered yet, so closing answers in its place. A
  // close after the button was pressed does not emit answered a second time.
  if (g_.gAnswer.empty()) Command1_Click();
  event->accept();
}

// The window is built with beep false because the front end sounds the beep itself. The callback
// may be empty, which the lambda checks. The window is the connection's context, so the callback
// stops with it.
std::unique_ptr<QWidget> MakeStatusWindow(run::RunState& g, std::function<void()> answered) {
  auto window = std::make_unique<Form6>(g, nullptr, false);
  QObject::connect(window.get(), &Form6::answered, window.get(), [done = std::move(answered)] {
    if (done) done();
  });
  return window;
}

void ShowCheckedStatus(run::RunState& g, QWidget* parent) {
  // The QPointer turns null if the window is destroyed during the wait; the destroyed connection
  // below also quits the loop in that case.
  QPointer<Form6> window = new Form6(g, parent);
  // gAnswer is emptied so that the checks below wait for this window's answer rather than an
  // earlier one.
  g.gAnswer.clear();
  QEventLoop loop;
  QObject::connect(window, &Form6::answered, &loop, &QEventLoop::quit);
  QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  window->show();
  window->raise();
  window->activateWindow();
  // This is checked before exec because an answer given before the loop starts would never quit
  // it.
  if (g.gAnswer.empty()) loop.exec();
  if (g.gAnswer.empty()) g.gAnswer = run::answer::kStatusDone;  // the application quit during the wait
  // When the window is already gone the QPointer is null, and deleting null does nothing.
  delete window.data();
}

}  // namespace tally::ui
