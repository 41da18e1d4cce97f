// The check calculator (see check_calculator.h).
#include "ui/tools/check_calculator.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

namespace tally::tools {

// Commas are dropped wherever they stand ("1,2,3" reads 123); strings containing e, E, n or N are
// refused, which keeps exponents and from_chars' "inf" and "nan" out.
std::optional<double> ParseAmount(std::string_view text) {
  std::string plain;
  for (const char ch : text) {
    if (ch != ',') plain += ch;
  }
  if (plain.empty() || plain.find_first_of("eEnN") != std::string::npos) return std::nullopt;
  const char* first = plain.data();
  const char* last = first + plain.size();
  // from_chars takes no leading plus sign, so it is skipped here; a minus is left to from_chars.
  if (*first == '+') ++first;
  double value = 0.0;
  const auto [end, error] = std::from_chars(first, last, value);
  // Trailing text such as "12abc" leaves end short of last and is refused.
  if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<Term> ParseTerm(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  const char key = text.front();
  if (key != 'F' && key != 'f' && key != 'D' && key != 'd') return std::nullopt;
  const auto amount = ParseAmount(text.substr(1));
  if (!amount) return std::nullopt;
  // The letter alone gives the sign and the amount is made positive: "D-60" and "D60" both become
  // a subtracted 60.
  return Term{key == 'F' || key == 'f', std::fabs(*amount)};
}

double Total(const std::vector<Term>& terms) {
  double total = 0.0;
  // Worked total: F100, D30 and D-60 give 100 - 30 - 60 = 10.
  for (const Term& t : terms) total += t.add ? t.amount : -t.amount;
  return total;
}

std::string FormatAmount(double value) {
  // to_chars writes a decimal point whatever the user's locale (printf
  // would write that locale's decimal comma into the tape).
  char buffer[400];
  // From 1e15 up, 15 significant digits in general form, without digit groups.
  if (std::fabs(value) >= 1e15) {
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
  }
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  std::string text(buffer, r.ptr);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A tiny negative such as -0.0000001 rounds to "-0" and is shown as "0".
  if (text == "-0") text = "0";
  const bool negative = text.front() == '-';
  const std::size_t digits_begin = negative ? 1 : 0;
  std::size_t point = text.find('.');
  if (point == std::string::npos) point = text.size();
  // Commas go in from the point leftward: "-1234567" gets one at 5 and then at 2, giving
  // "-1,234,567"; the sign is never separated from its digits.
  for (std::size_t i = point; i > digits_begin + 3; i -= 3) text.insert(i - 3, ",");
  return text;
}

CalcWindow::CalcWindow(const QStringList& arguments) {
  setObjectName(QStringLiteral("CheckCalculator"));
  setWindowTitle(QStringLiteral("検算電卓"));
  tape_ = new QListWidget(this);
  tape_->setObjectName(QStringLiteral("Tape"));
  total_ = new QLabel(this);
  total_->setObjectName(QStringLiteral("Total"));
  QFont big = total_->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  total_->setFont(big);
  total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("Note"));
  note_->setWordWrap(true);
  entry_ = new QLineEdit(this);
  entry_->setObjectName(QStringLiteral("Entry"));
  entry_->setPlaceholderText(QStringLiteral("数値を入力して Enter（F…: 加算、D…: 減算）"));
  auto* plus = new QPushButton(QStringLiteral("＋ (F)"), this);
  plus->setObjectName(QStringLiteral("Add"));
  auto* minus = new QPushButton(QStringLiteral("－ (D)"), this);
  minus->setObjectName(QStringLiteral("Subtract"));
  auto* clear = new QPushButton(QStringLiteral("クリア"), this);
  clear->setObjectName(QStringLiteral("Clear"));

  tape_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* keys = new QHBoxLayout;
  keys->addWidget(plus);
  keys->addWidget(minus);
  keys->addWidget(clear);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tape_, 1);
  layout->addWidget(total_);
  layout->addWidget(note_);
  layout->addWidget(entry_);
  layout->addLayout(keys);
  resize(360, 420);

  QStringList passed_over;
  // Arguments are read in order; those that are not terms are collected and shown together in the
  // note.
  for (const QString& argument : arguments) {
    if (const auto term = ParseTerm(argument.toStdString())) {
      Add(*term);
    } else {
      passed_over << argument;
    }
  }
  if (!passed_over.isEmpty()) note_->setText(QStringLiteral("読めない項目: ") + passed_over.join(QStringLiteral(" ")));
  ShowTotal();

  connect(entry_, &QLineEdit::returnPressed, this, [this] { Enter(true); });
  connect(plus, &QPushButton::clicked, this, [this] { Enter(true); });
  connect(minus, &QPushButton::clicked, this, [this] { Enter(false); });
  connect(clear, &QPushButton::clicked, this, [this] {
    terms_.clear();
    tape_->clear();
    note_->clear();
    ShowTotal();
    entry_->setFocus();
  });
  // The entry field has the cursor from the start (and the window's focus
  // goes to it), so that typed numbers are never lost.
  setFocusProxy(entry_);
  entry_->setFocus();
}

// Add does not update the total; each caller calls ShowTotal afterwards.
void CalcWindow::Add(const Term& term) {
  terms_.push_back(term);
  auto* item = new QListWidgetItem(QString::fromUtf8(term.add ? "＋ " : "－ ") +
                                   QString::fromStdString(FormatAmount(term.amount)));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  tape_->addItem(item);
  tape_->scrollToBottom();
}

void CalcWindow::ShowTotal() {
  total_->setText(QStringLiteral("合計  ") + QString::fromStdString(FormatAmount(Total(terms_))));
}

void CalcWindow::Enter(bool add) {
  entry_->setFocus();
  const std::string text = entry_->text().trimmed().toStdString();
  if (text.empty()) return;
  std::optional<Term> term = ParseTerm(text);
  if (!term) {
    // A plain number takes the button's sign, and a negative number flips it: "-60" with ＋
    // subtracts 60, with － adds 60.
    if (const auto amount = ParseAmount(text)) {
      term = Term{add, std::fabs(*amount)};
      if (*amount < 0) term->add = !add;
    }
  }
  if (!term) {
    // The unreadable entry is left in the field so it can be corrected.
    note_->setText(QStringLiteral("数値ではありません: ") + entry_->text());
    return;
  }
  note_->clear();
  Add(*term);
  ShowTotal();
  entry_->clear();
}

}  // namespace tally::tools
