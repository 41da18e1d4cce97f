// The checked-status window Form6: the institution's report tables with the
// result of their last check (the grid logic is ui/form6.h, shared with the
// headless front end).
//
// The grid is the system's 40-row grid: row 0 holds the field names of
// Hyo_Kanri as its heading row, record r is row r + 1; column widths come
// from the twips of the grid's design, widened where a column's texts need
// more room in the font on screen. The window is modeless; whoever shows
// it waits until gAnswer is set ("OWARI", by the end button or by closing
// the window) and then deletes it (ShowCheckedStatus does both).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "run/state.h"
#include "ui/form6.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tally::ui {

class Form6 : public QWidget {
  Q_OBJECT
 public:
  //! Form load: the beep (g.ui; left out with beep false, for a caller that
  //! sounds it itself), then the results database gData_DB is read into the
  //! grid. A database that cannot be read is reported (g.ui) and the grid
  //! stays empty. The window is not shown yet.
  explicit Form6(run::RunState& g, QWidget* parent = nullptr, bool beep = true);

  //! The grid as the shared logic built it.
  const StatusGrid& Grid() const { return grid_; }

  QLabel* Label1;
  QLineEdit* Text1;
  QTableWidget* MSFlexGrid1;
  QPushButton* Command1;

 signals:
  //! gAnswer was set to "OWARI": the waiting caller may go on.
  void answered();

 public slots:
  //! "表示の終了": gAnswer = "OWARI", the grid is cleared, answered().
  void Command1_Click();

 protected:
  //! Closing the window answers as its end button does, so that no caller
  //! waits for a window that is gone.
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillGrid();

  run::RunState& g_;
  StatusGrid grid_;
};

//! Form6 for the run's front end (the checked-status list after a recorded
//! check): loaded without its own beep (the front end sounds it), not shown;
//! answered is called once it has set gAnswer = "OWARI".
std::unique_ptr<QWidget> MakeStatusWindow(run::RunState& g, std::function<void()> answered);

//! Shows Form6 modeless over parent, empties gAnswer, waits (running the
//! event loop) until the window has answered, then deletes it. Returns with
//! g.gAnswer = "OWARI" (also when the application quits during the wait).
void ShowCheckedStatus(run::RunState& g, QWidget* parent = nullptr);

}  // namespace tally::ui
