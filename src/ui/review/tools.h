// The small programs the review windows start: the memo pad, the check
// calculator and the platform's calculator.
//
// Our memo pad (tallyscope-memo) and check calculator (tallyscope-calc) lie
// beside the running program. The check calculator receives the rule's terms
// as its arguments, each "F<number>" (a term added) or "D<number>" (a term
// subtracted), and shows them with their total; nothing is typed into
// whichever window happens to be active. The ordinary calculator is the
// platform's (the first of gnome-calculator, kcalc, galculator, xcalc found
// on the PATH), else our own. A program that cannot be started is passed
// over silently, as the buttons have always done.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace tally::ui {

//! Starts a program detached from ours; returns whether it started.
using StartProgram = std::function<bool(const QString& program, const QStringList& arguments)>;

//! QProcess::startDetached.
bool StartDetached(const QString& program, const QStringList& arguments);

//! The platform's calculator: the full path of the first of gnome-calculator,
//! kcalc, galculator, xcalc found on the PATH, or "" when none is.
QString PlatformCalculator();

class Tools {
 public:
  //! program_dir: the folder of the running program, where our tools lie.
  explicit Tools(QString program_dir, StartProgram start = StartDetached);

  //! "メモ帳": the memo pad.
  void Memo() const;
  //! "検算電卓": the check calculator with the terms of the rule on display
  //! (none for a calculation finding).
  void CheckCalculator(const std::vector<std::string>& terms) const;
  //! "普通電卓": the platform's calculator, else our calculator without terms.
  void Calculator() const;

  //! Our tools' paths.
  QString MemoProgram() const;
  QString CalcProgram() const;

 private:
  QString dir_;
  StartProgram start_;
};

}  // namespace tally::ui
