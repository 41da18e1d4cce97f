// A read-only view of a workbook file: one tab per sheet, each cell as the
// spreadsheet displays it (the workbook engine's text under the cell's
// number format), with column letters and row numbers as headings. The
// related-information window shows the other table's recorded workbook in
// it. A file that is gone or cannot be read leaves a message in the view.
#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>

namespace workbook {
class Workbook;
}  // namespace workbook

class QLabel;
class QStackedLayout;
class QTabWidget;

namespace tally::ui {

class WorkbookView : public QWidget {
  Q_OBJECT
 public:
  explicit WorkbookView(QWidget* parent = nullptr);
  ~WorkbookView() override;

  //! Shows the workbook file. Returns false, leaving a message naming the
  //! file in the view, when it does not exist or cannot be read.
  bool Open(const std::filesystem::path& file);
  //! Shows only a message (no workbook).
  void ShowMessage(const QString& message);

  //! The message on display ("" while a workbook is shown).
  QString Message() const;
  //! The number of sheet tabs shown.
  int SheetCount() const;
  //! The name of tab n (from 0) and the text shown in its cell (row, col from 1).
  QString SheetName(int n) const;
  QString CellText(int n, int row, int col) const;

 private:
  std::unique_ptr<workbook::Workbook> book_;
  QStackedLayout* stack_;
  QTabWidget* tabs_;
  QLabel* message_;
};

}  // namespace tally::ui
