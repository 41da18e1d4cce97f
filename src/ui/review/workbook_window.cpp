// The workbook window (see workbook_window.h).
#include "ui/review/workbook_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "run/interaction.h"
#include "run/numeric.h"
#include "run/xl_app.h"
#include "ui/review/qt_text.h"
#include "workbook/cell_ref.h"
#include "workbook/workbook.h"

namespace tally::ui {
namespace {

// The least extent shown, and the margin beyond the used range.
constexpr int kMinRows = 60;
// A worked extent: a sheet whose used range ends at row 100, column 30, with the active cell at
// A1, shows 120 rows and 35 columns; an empty sheet with the active cell at A1 keeps 60 by 26.
constexpr int kMinCols = 26;
constexpr int kRowMargin = 20;
constexpr int kColMargin = 5;

}  // namespace

// refuse_ may be empty; RefuseLocked and setData test it before each call, so a model built
// without one refuses silently.
WorkbookModel::WorkbookModel(Refuse refuse, QObject* parent) : SheetModel(parent), refuse_(std::move(refuse)) {}

// Static: the address depends only on the index's row and column, so ShowCurrentCell reaches it
// without a model instance.
std::string WorkbookModel::Address(const QModelIndex& index) { return workbook::CellRefText(RefOf(index)); }

bool WorkbookModel::Readable() const {
  // sheet_ counts from 1 and is checked against SheetsCount, which keeps every Book().At(sheet_ -
  // 1) below in range; no workbook, or a closed one, reads as nothing.
  return app_ != nullptr && !app_->IsClosed() && sheet_ >= 1 && sheet_ <= app_->SheetsCount();
}

std::pair<int, int> WorkbookModel::Extent() const {
  int rows = kMinRows;
  int cols = kMinCols;
  // Nothing readable gives a 0 by 0 model, so the view shows no cells rather than the minimum
  // extent.
  if (!Readable()) return {0, 0};
  const workbook::Workbook& book = app_->Book();
  const workbook::Sheet& sheet = book.At(sheet_ - 1);
  // The used range's second corner sets the extent, plus the margin, so the user can type just
  // past the last used cell.
  if (const auto used = sheet.UsedRange()) {
    rows = std::max(rows, static_cast<int>(used->second.row) + kRowMargin);
    cols = std::max(cols, static_cast<int>(used->second.col) + kColMargin);
  }
  // The active cell is included so that a cell the run selects outside the used range still has a
  // valid index for FollowSelection.
  const workbook::CellRef active = sheet.ActiveCell();
  rows = std::max(rows, static_cast<int>(active.row) + kRowMargin);
  cols = std::max(cols, static_cast<int>(active.col) + kColMargin);
  // The margins never push the extent past the workbook's own last row or column.
  return {std::min(rows, static_cast<int>(workbook::kMaxRows)), std::min(cols, static_cast<int>(workbook::kMaxCols))};
}

void WorkbookModel::SetApp(run::XlApp* app) {
  // The extent is read between begin and end of the reset, so views never hold indexes of the old
  // workbook's size.
  beginResetModel();
  app_ = app;
  sheet_ = 1;
  const auto [rows, cols] = Extent();
  SetExtent(rows, cols);
  endResetModel();
}

void WorkbookModel::SetSheet(int sheet) {
  // Returning on the same sheet spares FollowSelection, which calls this on every refresh, a reset
  // of the view.
  if (sheet == sheet_) return;
  beginResetModel();
  sheet_ = sheet;
  const auto [rows, cols] = Extent();
  SetExtent(rows, cols);
  endResetModel();
}

void WorkbookModel::Refresh() {
  const auto [rows, cols] = Extent();
  // A changed row or column count needs a full reset; otherwise one dataChanged over the whole
  // extent repaints every cell and keeps the current cell.
  if (rows != Rows() || cols != Cols()) {
    beginResetModel();
    SetExtent(rows, cols);
    endResetModel();
    return;
  }
  // With the 0 by 0 extent of an unreadable sheet there is nothing to repaint, and index(-1, -1)
  // would be invalid.
  if (rows > 0 && cols > 0) emit dataChanged(index(0, 0), index(rows - 1, cols - 1));
}

const workbook::Sheet* WorkbookModel::Shown() const { return Readable() ? &app_->Book().At(sheet_ - 1) : nullptr; }

QVariant WorkbookModel::data(const QModelIndex& index, int role) const {
  // Only the edit role is answered here: the value as the run reads it, numbers through NumberText
  // and other values through CStr; every other role goes to SheetModel.
  if (role != Qt::EditRole) return SheetModel::data(index, role);
  if (!index.isValid() || !Readable()) return {};
  try {
    const run::Variant v = app_->Value(sheet_, Address(index));
    if (v.IsNumber()) return Q(run::NumberText(v.Number()));
    return Q(run::CStr(v));
  } catch (const run::XlError&) {
    return {};
  } catch (const workbook::Error&) {
    return {};
  }
}

Qt::ItemFlags WorkbookModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // A locked cell opens no editor: the window refuses the typing at once.
  if (index.isValid() && Readable() && !IsLockedCell(index)) f |= Qt::ItemIsEditable;
  return f;
}

bool WorkbookModel::IsLockedCell(const QModelIndex& index) const {
  if (!index.isValid() || !Readable()) return false;
  const workbook::Sheet& sheet = app_->Book().At(sheet_ - 1);
  // Both conditions are needed: locked cells of an unprotected sheet stay editable.
  return sheet.IsProtected() && sheet.IsLocked(RefOf(index));
}

void WorkbookModel::RefuseLocked(const QModelIndex& index) const {
  if (!refuse_) return;
  refuse_(
      "変更しようとしているセルは保護されているシート上にあります。\r"
      "このセル (" +
      Address(index) + ") は変更できません。");
}

// Returning false leaves the view's cell as it was; the text is written through SetValue so
// conversion follows the run's own rules.
bool WorkbookModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !Readable()) return false;
  const std::string address = Address(index);
  if (IsLockedCell(index)) {
    RefuseLocked(index);
    return false;
  }
  const int sheet = sheet_;
  std::string old_text;
  std::string new_text;
  try {
    // The displayed text is read before and after the write, so the edited callback fires only on
    // a visible change: typing "1" into a cell that shows "1" writes but tells no one.
    old_text = app_->Text(sheet, address);
    app_->SetValue(sheet, address, run::Variant(U8(value.toString())));
    new_text = app_->Text(sheet, address);
  } catch (const run::XlToldError&) {
    return false;  // the facade has said why
  } catch (const run::XlError& e) {
    if (refuse_) refuse_("セル " + address + " に書き込めませんでした。\r" + e.what());
    return false;
  }
  emit dataChanged(index, index);
  if (edited_ && old_text != new_text) edited_(sheet, address, old_text, new_text);
  return true;
}

WorkbookWindow::WorkbookWindow(WorkbookModel::Refuse refuse) {
  setObjectName(QStringLiteral("WorkbookWindow"));
  setWindowTitle(Q(run::kDefaultTitle));

  model_ = new WorkbookModel(std::move(refuse), this);
  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("Cells"));
  view_->setModel(model_);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->horizontalHeader()->setDefaultSectionSize(90);
  view_->verticalHeader()->setDefaultSectionSize(22);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("SheetTabs"));
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setExpanding(false);

  address_ = new QLabel(this);
  address_->setObjectName(QStringLiteral("CellAddress"));
  address_->setMinimumWidth(70);
  content_ = new QLineEdit(this);
  content_->setObjectName(QStringLiteral("CellContent"));
  content_->setReadOnly(true);

  auto* bar = new QHBoxLayout;
  bar->addWidget(address_);
  bar->addWidget(content_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(view_, 1);
  layout->addWidget(tabs_);
  resize(960, 640);

  // A single-shot timer with interval 0 fires once control is back in the event loop, that is when
  // the run next waits; many ScheduleRefresh calls in a row end in one Refresh.
  refresh_.setSingleShot(true);
  refresh_.setInterval(0);
  connect(&refresh_, &QTimer::timeout, this, &WorkbookWindow::Refresh);
  // Tabs count from 0 and sheets from 1; index -1, given when the last tab goes, is ignored.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) model_->SetSheet(index + 1);
    ShowCurrentCell();
  });
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowCurrentCell(); });
  // The filter sees keys before the view, which lets a locked cell's keys be refused and
  // swallowed.
  view_->installEventFilter(this);
  // A locked cell has no editable flag, so the view opens no editor on a double-click; this
  // handler supplies the refusal.
  connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (model_->IsLockedCell(index)) model_->RefuseLocked(index);
  });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    // The selection model is kept across resets; follow it again.
    ShowCurrentCell();
  });
}

void WorkbookWindow::SetApp(run::XlApp* app) {
  // Stopping the timer keeps a refresh scheduled for the previous workbook from running on this
  // one.
  refresh_.stop();
  app_ = app;
  // Clearing what was seen makes FollowSelection move to the run's cell even when it has the same
  // sheet and address as before.
  seen_sheet_ = 0;
  seen_cell_.clear();
  {
    // With the tab signals blocked, removing and adding tabs does not call SetSheet on a model
    // still pointing at the old workbook.
    const QSignalBlocker block(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    if (app_ != nullptr && !app_->IsClosed()) {
      for (int i = 1; i <= app_->SheetsCount(); ++i) tabs_->addTab(Q(app_->SheetName(i)));
    }
  }
  model_->SetApp(app_);
  if (app_ == nullptr) {
    setWindowTitle(Q(run::kDefaultTitle));
    hide();
    return;
  }
  setWindowTitle(QStringLiteral("%1 - %2").arg(Q(run::kDefaultTitle), QFileInfo(Q(app_->Path().string())).fileName()));
  // FollowSelection runs after show so scrollTo works on the laid-out viewport.
  show();  // laid out first, so that the run's cell is scrolled into the real view
  FollowSelection();
}

void WorkbookWindow::closeEvent(QCloseEvent* event) {
  if (app_ != nullptr && !app_->IsClosed()) {
    // While the run holds the workbook the close box does nothing; the window is hidden through
    // SetApp(nullptr).
    event->ignore();  // the run still holds the workbook
    return;
  }
  event->accept();
}

bool WorkbookWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  // Typing, F2 or Delete on a locked cell: refused now, not at the next click.
  const auto* key = static_cast<QKeyEvent*>(event);
  const QModelIndex current = view_->currentIndex();
  // (A locked cell never opens an editor, so these keys are the view's own.)
  if (!model_->IsLockedCell(current)) return false;
  // Alt and Meta count with Control, so shortcuts such as Ctrl+C pass through to the view.
  const bool ctrl = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
  // A key is typing when its first character is printable: "a" or "5" is refused, while arrow keys
  // carry no text and pass.
  const bool typing = !ctrl && !key->text().isEmpty() && key->text().at(0).isPrint();
  if (!typing && key->key() != Qt::Key_F2 && key->key() != Qt::Key_Delete && key->key() != Qt::Key_Backspace) {
    return false;
  }
  model_->RefuseLocked(current);
  return true;
}

void WorkbookWindow::ScheduleRefresh() {
  // Without a workbook nothing is scheduled; a running timer is not restarted, so the redraw is
  // not put off again.
  if (app_ != nullptr && !refresh_.isActive()) refresh_.start();
}

void WorkbookWindow::Refresh() {
  if (app_ == nullptr || app_->IsClosed()) return;
  model_->Refresh();
  FollowSelection();
  ShowCurrentCell();
}

void WorkbookWindow::FollowSelection() {
  if (app_ == nullptr || app_->IsClosed()) return;
  const int sheet = app_->ActiveSheet();
  const std::string cell = app_->ActiveCell();
  // Only a changed run selection moves the tab and the view; otherwise every refresh would pull
  // the user's current cell back to the run's.
  if (sheet == seen_sheet_ && cell == seen_cell_) return;
  seen_sheet_ = sheet;
  seen_cell_ = cell;
  // Setting the tab already calls SetSheet through currentChanged; the call below then returns at
  // once, and covers the case where the tab did not change.
  tabs_->setCurrentIndex(sheet - 1);
  model_->SetSheet(sheet);
  if (const auto ref = workbook::ParseCellRef(cell)) {
    // Cell references count from 1, model rows and columns from 0: "C5" becomes index(4, 2); a
    // reference beyond the extent gives an invalid index and nothing moves.
    const QModelIndex index = model_->index(static_cast<int>(ref->row) - 1, static_cast<int>(ref->col) - 1);
    if (index.isValid()) {
      view_->setCurrentIndex(index);
      view_->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
  }
}

void WorkbookWindow::ShowCurrentCell() {
  const QModelIndex index = view_->currentIndex();
  // With no current cell or no workbook the address bar is blanked rather than left showing a
  // stale cell.
  if (!index.isValid() || app_ == nullptr) {
    address_->clear();
    content_->clear();
    return;
  }
  address_->setText(Q(WorkbookModel::Address(index)));
  content_->setText(model_->data(index, Qt::EditRole).toString());
}

}  // namespace tally::ui
