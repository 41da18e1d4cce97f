// The keyboard and placement habits of a dialog, for our windows that are
// plain top-level widgets (they are modeless, so they are no QDialog).
//
// WindowKeys gives a window what a clerk expects of every window:
//   Enter / Return   presses the focused push button of the window, else its
//                    default button (shown as the default); a key taken by
//                    the focused control (a grid's own Enter) never gets here
//   Escape           runs the window's escape action: closing it, or, where
//                    closing ends the run, asking first (the window's close
//                    handler asks)
// OwnAndPlace makes a window belong to the window it was opened from (it
// stays above it and goes with it) and places it over that window's middle,
// inside the screen.
//
// Header-only: the menu windows and the review windows both use it.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <utility>

namespace tally::ui {

class WindowKeys : public QObject {
 public:
  //! Installs the keys on window (which owns the filter). default_button
  //! may be null (Enter then presses only a focused button); escape may be
  //! empty (Escape then does nothing).
  WindowKeys(QWidget* window, QPushButton* default_button, std::function<void()> escape)
      : QObject(window), window_(window), default_(default_button), escape_(std::move(escape)) {
    if (default_button != nullptr) default_button->setDefault(true);
    window->installEventFilter(this);
  }

  //! Installs the keys with close() as the escape action.
  static WindowKeys* Closing(QWidget* window, QPushButton* default_button) {
    return new WindowKeys(window, default_button, [window] { window->close(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        QPushButton* target = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (target == nullptr || target->window() != window_) target = default_.data();
        if (target == nullptr || !target->isVisible() || !target->isEnabled()) return false;
        target->click();
        return true;
      }
      case Qt::Key_Escape:
        if (!escape_) return false;
        escape_();
        return true;
      default:
        return false;
    }
  }

 private:
  QWidget* window_;
  QPointer<QPushButton> default_;
  std::function<void()> escape_;
};

//! Moves window over the middle of owner (a null or hidden owner: the middle
//! of the screen), kept inside the screen's available area.
inline void PlaceOver(QWidget* window, const QWidget* owner) {
  QScreen* screen = owner != nullptr && owner->isVisible() ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect over = owner != nullptr && owner->isVisible() ? owner->frameGeometry() : area;
  QRect target(QPoint(0, 0), window->size());
  target.moveCenter(over.center());
  if (target.right() > area.right()) target.moveRight(area.right());
  if (target.bottom() > area.bottom()) target.moveBottom(area.bottom());
  if (target.left() < area.left()) target.moveLeft(area.left());
  if (target.top() < area.top()) target.moveTop(area.top());
  window->move(target.topLeft());
}

//! Makes window belong to owner (it stays above owner and is deleted with
//! it) and places it over owner. A null owner only places the window.
inline void OwnAndPlace(QWidget* window, QWidget* owner) {
  if (owner != nullptr && owner != window && window->parentWidget() != owner) {
    window->setParent(owner, window->windowFlags() | Qt::Window);
  }
  PlaceOver(window, owner);
}

}  // namespace tally::ui
