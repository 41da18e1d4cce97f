// The inter-table check view (FormQ): draws one inter-table finding
// (ui::InterTableView) and hands the user's answer to the waiting check.
//
// "チェック続行" answers "Next", "チェック終了" and the close box "Final_End";
// the close box (and Escape) asks "チェックを中止しますか？" first, and
// "いいえ" keeps the view. Enter presses the focused button, else
// "チェック続行". Table button i stands beside line i, whichever are hidden.
// The table buttons "左表表示" open the related-information window (FormS)
// of table gQ_Tables(index) through a factory the desktop program sets; at
// most one is open, and every answer closes it. "アドバイス" opens the
// advice tip gAdvice_No.
#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

#include "run/state.h"
#include "ui/formq.h"

namespace tally::ui {

class Waiter;

//! Makes the related-information window (FormS) for table gQ_Tables(gQ_TableIdx),
//! loaded and not yet shown. The view shows it and deletes it when it closes
//! another or answers (a window that deletes itself on closing is fine too).
using RelatedWindowFactory = std::function<std::unique_ptr<QWidget>(run::RunState& g)>;

class FormQWindow : public QWidget {
  Q_OBJECT

 public:
  //! The view of the finding record that FormQ_Load took; show() it afterwards.
  FormQWindow(run::RunState& g, Waiter& waiter, RelatedWindowFactory related, const InterTableView& view);
  ~FormQWindow() override;

  //! The unload requested by the program once the answer is known: clears
  //! the finding record (unless the close box already did) and closes the
  //! related-information window.
  void Unload();
  //! The related-information window on display, if any.
  QWidget* Related() const { return related_.data(); }
  //! A fault that ended the program inside a handler (rethrown by QtUi).
  std::exception_ptr Failure() const { return failure_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowTable(int index);
  void CloseRelated();

  run::RunState& g_;
  Waiter& waiter_;
  RelatedWindowFactory related_factory_;
  QPointer<QWidget> related_;
  std::exception_ptr failure_;
  bool unloaded_ = false;
};

//! The related-information window used when the desktop program sets no
//! factory: the table's sheet identifier and a close button.
std::unique_ptr<QWidget> MakePlainRelatedWindow(run::RunState& g);

}  // namespace tally::ui
