// The read-only workbook view (see workbook_view.h).
#include "ui/menu/workbook_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <system_error>

#include "ui/menu/qt_strings.h"
#include "ui/qt/sheet_model.h"
#include "workbook/error.h"
#include "workbook/workbook.h"

namespace tally::ui {
namespace {
using menu_text::Q;

// A sheet of the file on view, as far as its last used cell (at least 1 x 1).
class FileSheetModel : public SheetModel {
 public:
  // The extent comes from the second cell of the used range, taken as row and column counts from
  // 1: a sheet used as far as D12 shows 12 rows and 4 columns. A sheet with no used range, or a
  // zero coordinate, keeps 1 in that direction.
  FileSheetModel(const workbook::Sheet& sheet, QObject* parent) : SheetModel(parent), sheet_(sheet) {
    int rows = 1;
    int cols = 1;
    if (const auto used = sheet_.UsedRange()) {
      rows = static_cast<int>(std::max<std::uint32_t>(used->second.row, 1));
      cols = static_cast<int>(std::max<std::uint32_t>(used->second.col, 1));
    }
    SetExtent(rows, cols);
  }

 protected:
  // Never null here, so every valid index of this model reads this sheet.
  const workbook::Sheet* Shown() const override { return &sheet_; }

 private:
  // A reference into the workbook held by WorkbookView::book_; the page owning this model must be
  // deleted before that workbook is released.
  const workbook::Sheet& sheet_;
};

}  // namespace

// The stacked layout holds the message label first and the tabs second; the view starts on the
// empty message.
WorkbookView::WorkbookView(QWidget* parent) : QWidget(parent) {
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::South);
  message_ = new QLabel(this);
  message_->setObjectName("WorkbookViewMessage");
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  stack_ = new QStackedLayout(this);
  stack_->addWidget(message_);
  stack_->addWidget(tabs_);
  stack_->setCurrentWidget(message_);
}

WorkbookView::~WorkbookView() {
  // The models read the workbook's sheets: remove them before the workbook goes.
  while (tabs_->count() > 0) {
    // removeTab only detaches the page; deleting it also deletes its table's model, which is
    // parented to the table.
    QWidget* page = tabs_->widget(0);
    tabs_->removeTab(0);
    delete page;
  }
}

void WorkbookView::ShowMessage(const QString& message) {
  while (tabs_->count() > 0) {
    QWidget* page = tabs_->widget(0);
    tabs_->removeTab(0);
    delete page;
  }
  // The pages go first because each page's model still refers to a sheet of this workbook.
  book_.reset();
  message_->setText(message);
  stack_->setCurrentWidget(message_);
}

bool WorkbookView::Open(const std::filesystem::path& file) {
  const QString name = Q(file.string());
  std::error_code ec;
  // An error while testing (ec set) also makes exists false, so it is reported as a missing file.
  if (!std::filesystem::exists(file, ec)) {
    ShowMessage(QStringLiteral("ファイル「%1」は見つかりません。移動または削除された可能性があります。").arg(name));
    return false;
  }
  std::unique_ptr<workbook::Workbook> book;
  try {
    // A failure here goes through ShowMessage, so the workbook shown before is cleared too.
    book = workbook::Workbook::Open(file);
  } catch (const std::exception& e) {
    ShowMessage(QStringLiteral("ファイル「%1」を表示できません。\n%2").arg(name, Q(e.what())));
    return false;
  }
  // An empty message removes the previous workbook's pages before book_ is replaced.
  ShowMessage(QString());
  book_ = std::move(book);
  for (int n = 0; n < book_->SheetCount(); ++n) {
    const workbook::Sheet& sheet = book_->At(n);
    auto* table = new QTableView;
    table->setModel(new FileSheetModel(sheet, table));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    tabs_->addTab(table, Q(sheet.Name()));
  }
  // The active-sheet index is clamped to the tabs: an active sheet of 5 in a 3-sheet workbook
  // selects tab 2, and a workbook without sheets gives 0.
  tabs_->setCurrentIndex(std::clamp(book_->ActiveSheet(), 0, std::max(0, book_->SheetCount() - 1)));
  stack_->setCurrentWidget(tabs_);
  return true;
}

// While the tabs are on top this is empty, although the label keeps whatever text it last had.
QString WorkbookView::Message() const { return stack_->currentWidget() == message_ ? message_->text() : QString(); }

int WorkbookView::SheetCount() const { return tabs_->count(); }

QString WorkbookView::SheetName(int n) const { return tabs_->tabText(n); }

QString WorkbookView::CellText(int n, int row, int col) const {
  auto* table = qobject_cast<QTableView*>(tabs_->widget(n));
  if (table == nullptr) return {};
  // Row and column count from 1 while model indexes count from 0; a cell past the extent gives an
  // invalid index and an empty string.
  const QModelIndex index = table->model()->index(row - 1, col - 1);
  return index.isValid() ? table->model()->data(index).toString() : QString();
}

}  // namespace tally::ui
