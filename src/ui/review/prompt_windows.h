// The run's prompts: Form7 (one workbook or the whole folder), Form8 (the
// next workbook of the folder) and Form4 (the wait notice while kept data are
// saved). Form7 and Form8 write their answer and poke the waiter; a prompt
// closed with its close box (or Escape) answers as its most cautious button
// does, so that the run never waits for an answer that cannot come: Form7
// "0" (only the chosen workbook), Form8 "END" once the clerk has confirmed
// "チェックを中止しますか？" ("いいえ" keeps the prompt). Enter presses the
// focused button, else "一枚だけチェックする" or "チェックする".
#pragma once

#include <QWidget>
#include <string>
#include <string_view>

class QLabel;

namespace tally::ui {

class Waiter;

//! A prompt that answers with one of its buttons.
class PromptWindow : public QWidget {
  Q_OBJECT

 public:
  //! The answer given ("" while the prompt waits).
  const std::string& Answer() const { return answer_; }

 protected:
  //! close_answer: the answer of the close box (and Escape); close_ends_run:
  //! that answer ends the run, so closing asks "チェックを中止しますか？" first.
  PromptWindow(Waiter& waiter, std::string close_answer, bool close_ends_run);
  //! A button's answer: stored, the waiter poked.
  void Answer(std::string answer);
  void closeEvent(QCloseEvent* event) override;

 private:
  Waiter& waiter_;
  std::string close_answer_;
  bool close_ends_run_ = false;
  std::string answer_;
};

//! Form7: "1" (すべてチェックする), "0" (一枚だけチェックする, or the close box).
class Form7Window : public PromptWindow {
  Q_OBJECT
 public:
  Form7Window(Waiter& waiter, std::string_view file_name);
};

//! Form8: "ON" (チェックする), "OFF" (チェックしない), "END" (終了, or the close box).
class Form8Window : public PromptWindow {
  Q_OBJECT
 public:
  Form8Window(Waiter& waiter, std::string_view file_name);
};

//! Form4: the wait notice; it has no buttons and goes when the run closes it.
class Form4Window : public QWidget {
  Q_OBJECT
 public:
  explicit Form4Window(std::string_view text);
};

}  // namespace tally::ui
