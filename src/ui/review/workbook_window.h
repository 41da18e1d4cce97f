// The workbook window: the workbook under check, shown as the spreadsheet
// program showed it while the run held it.
//
// Sheets are tabs; cells show their displayed text (XlApp::Text) and right
// align numbers; the unlocked cells of a protected sheet (the input cells of
// a report) are tinted. When the run selects a cell (Select, Activate) its
// sheet becomes the current tab and the cell the current cell, scrolled into
// view. Changes made by the run arrive through Interaction::WorkbookChanged,
// which only schedules a refresh: the window redraws when the run next waits
// (a check writes many cells in a row; one redraw serves them all).
//
// The user may edit cells while the run waits. An edit is written through
// XlApp::SetValue, so a number typed into a cell is stored as that number,
// and an empty text empties the cell; every edit is told to the edited
// callback (the front end decides whether the run checks it). A locked cell
// of a protected sheet cannot be edited: typing into it, F2 or a
// double-click is refused with a message at once, and the key is swallowed.
//
// The window belongs to the run while it holds the workbook: its close box
// does nothing then, and the window goes when the run releases the workbook.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "ui/qt/sheet_model.h"

class QLabel;
class QLineEdit;
class QTabBar;
class QTableView;

namespace tally::run {
class XlApp;
}

namespace tally::ui {

//! The cells of one sheet of the held workbook, editable where the sheet
//! allows it.
class WorkbookModel : public SheetModel {
  Q_OBJECT

 public:
  //! Shows a refusal or failure of an edit to the user.
  using Refuse = std::function<void(const std::string& message)>;

  //! Told of an edit once it is written: worksheet, address, the displayed
  //! text before and after.
  using Edited = std::function<void(int sheet, const std::string& address, const std::string& old_text,
                                    const std::string& new_text)>;

  WorkbookModel(Refuse refuse, QObject* parent);
  void SetEdited(Edited edited) { edited_ = std::move(edited); }
  //! True for a locked cell of a protected sheet (not editable).
  bool IsLockedCell(const QModelIndex& index) const;
  //! Shows the refusal of an edit of the locked cell at index.
  void RefuseLocked(const QModelIndex& index) const;

  //! The workbook (null: nothing) and the sheet shown (from 1).
  void SetApp(run::XlApp* app);
  void SetSheet(int sheet);
  int Sheet() const { return sheet_; }
  //! Re-reads the sheet's extent and every cell.
  void Refresh();

  //! The A1 address of a model index.
  static std::string Address(const QModelIndex& index);

  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  //! The extent shown: the used range and the active cell, with a margin.
  std::pair<int, int> Extent() const;
  bool Readable() const;
  const workbook::Sheet* Shown() const override;

  Refuse refuse_;
  Edited edited_;
  run::XlApp* app_ = nullptr;
  int sheet_ = 1;
};

class WorkbookWindow : public QWidget {
  Q_OBJECT

 public:
  //! refuse shows the message of a refused edit (a message box of the front end).
  explicit WorkbookWindow(WorkbookModel::Refuse refuse);

  //! Interaction::WorkbookShown: shows the workbook, or hides the window
  //! and lets go of it (nullptr).
  void SetApp(run::XlApp* app);
  //! Interaction::WorkbookChanged: a refresh once the run yields.
  void ScheduleRefresh();
  //! Redraws now and follows the run's selection.
  void Refresh();

  run::XlApp* App() const { return app_; }
  WorkbookModel* Model() const { return model_; }
  QTableView* View() const { return view_; }
  QTabBar* Tabs() const { return tabs_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FollowSelection();
  void ShowCurrentCell();

  run::XlApp* app_ = nullptr;
  WorkbookModel* model_ = nullptr;
  QTableView* view_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QLabel* address_ = nullptr;
  QLineEdit* content_ = nullptr;
  QTimer refresh_;
  int seen_sheet_ = 0;
  std::string seen_cell_;
};

}  // namespace tally::ui
