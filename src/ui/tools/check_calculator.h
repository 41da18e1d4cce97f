// The check calculator (tallyscope-calc): a tape of terms, each added ("F")
// or subtracted ("D"), and their total.
//
// The error detail view starts it with the terms of the rule on display as
// arguments, "F<number>" for a term added and "D<number>" for a term
// subtracted, so the total is the rule's weighted sum: the amount the
// finding is off by. The letter gives the term's sign and the number its
// amount, so "D-60" and "D60" both subtract 60 (the detail view writes a
// negative term with its minus sign). The user can add terms in the same
// way: a number and Enter (or "＋") adds it, "－" subtracts it, and a typed
// "F…" or "D…" is taken as a term.
//
// The program tallyscope-calc is this window and its main(); the tests build
// the window directly.
#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace tally::tools {

//! One term of the tape.
struct Term {
  bool add = true;      //!< "F" adds, "D" subtracts
  double amount = 0.0;  //!< the amount, never negative
};

//! A number as typed: an optional sign, digits with optional "," group
//! separators, an optional decimal part. nullopt for anything else.
std::optional<double> ParseAmount(std::string_view text);

//! "F<number>" or "D<number>" (either letter case); nullopt for anything else.
std::optional<Term> ParseTerm(std::string_view text);

//! The sum of the terms, each with its sign.
double Total(const std::vector<Term>& terms);

//! An amount for display: digit groups, up to six decimals without trailing
//! zeros ("1,234.5", "-60", "0.3").
std::string FormatAmount(double value);

class CalcWindow : public QWidget {
 public:
  //! The window with the terms of the arguments; arguments that are not
  //! terms are listed as passed over.
  explicit CalcWindow(const QStringList& arguments);

  const std::vector<Term>& Terms() const { return terms_; }

 private:
  void Add(const Term& term);
  void ShowTotal();
  // The entry as a term: a typed "F…"/"D…" keeps its letter, a number takes add's.
  void Enter(bool add);

  std::vector<Term> terms_;
  QListWidget* tape_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* note_ = nullptr;
  QLineEdit* entry_ = nullptr;
};

}  // namespace tally::tools
