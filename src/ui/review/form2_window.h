// The error list window (Form2): draws the error list's model (ui::Form2)
// and forwards the user's clicks to it.
//
// The grid shows the area with its column names as the column headings and
// its item names as the row headings ("科目名" in the corner), the values
// "#,##0.##" with their level colours, and one spare empty column at the
// right. Grid cell (r, c) of the model (r, c from 1) is table cell
// (r - 1, c - 1). A double-click or "エラー内容の表示" walks the findings of
// the current cell in the detail window (Form3Window), waiting inside this
// window's handler; the correction, next and close actions stop that walk.
//
// Keys: Enter on a grid cell walks its findings (as a double-click does);
// the arrow keys move the selection as clicks do and refill the correction
// box; Tab leaves the grid for the correction box and the buttons; Enter
// elsewhere presses the focused button, else "データ訂正実行"; Escape is the
// close box. Closing the window ends the run, so the close box and Escape
// ask "チェックを中止しますか？" first; "いいえ" leaves everything as it was.
//
// Every decision closes the model (Closed()); the window then hides and pokes
// the waiter, so that QtUi::ErrorList returns. A fault that ends the program
// inside a handler closes the window the same way and is kept in Failure(),
// which QtUi rethrows once the wait is over (an exception never crosses the
// event loop).
#pragma once

#include <QWidget>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "run/state.h"
#include "ui/form2.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tally::ui {

class Form3Window;
class Tools;
class Waiter;

class Form2Window : public QWidget {
  Q_OBJECT

 public:
  //! Revise_MDL: builds the model (which empties gAnswer and computes the
  //! levels) and fills the window; show() it afterwards.
  Form2Window(run::RunState& g, Waiter& waiter, const Tools& tools);
  ~Form2Window() override;

  //! The model on display.
  const Form2& Model() const { return form_; }
  //! The detail window (null before the first walk).
  Form3Window* Detail() const { return detail_.get(); }
  //! A fault that ended the program inside a handler (rethrown by QtUi).
  std::exception_ptr Failure() const { return failure_; }

  //! Walks the findings of grid cell (row, col) in the detail window and
  //! returns when the walk ends. During a walk, a second request stops the
  //! walk and starts the new one once it has ended.
  void ShowDetail(int row, int col);
  //! Makes the value cell with this address the selected cell, its text in
  //! the correction box, as a click on it does (nothing for another cell).
  void SelectCell(const std::string& address);
  //! An edit made in the workbook window (see Form2::TakeWorkbookEdit):
  //! true when it became the list's decision and the window went.
  bool TakeWorkbookEdit(int sheet, const std::string& address, const std::string& value);
  //! Closes the window without the question (the application is quitting):
  //! the close rule turns an empty answer into "Final_End".
  void CloseQuietly();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildGrid();
  void OnCellClicked(int table_row, int table_col);
  void OnCurrentChanged(int table_row, int table_col);
  void OnCorrection();
  void OnNext();
  //! Runs a handler; a fault that ends the program closes the window.
  template <typename F>
  void Guard(F&& handler);
  //! After a handler: the window goes once the model has closed.
  void AfterAction();

  run::RunState& g_;
  Waiter& waiter_;
  const Tools& tools_;
  Form2 form_;
  std::exception_ptr failure_;
  std::unique_ptr<Form3Window> detail_;
  bool walking_ = false;
  bool quiet_close_ = false;
  std::optional<std::pair<int, int>> pending_walk_;

  QLabel* label5_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QLineEdit* text1_ = nullptr;
};

}  // namespace tally::ui
