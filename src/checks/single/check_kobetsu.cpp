// The table-specific checks (see check_kobetsu.h): fixed code for the two
// report tables whose rules the rule tables cannot express.
//
//   table 7 ("QTRV007000"), worksheets 4 and 5, area 1: the provision limits,
//     computed from amounts with fixed rates, against the figures entered;
//   table 13 ("QTRV013000"), worksheet 2, area 1: the borrower list, whose
//     names (column B) and kana readings (column C) are normalised in the
//     workbook, and whose total credit amounts (column G) are compared with
//     the institution's own capital (H4).
//
// The checks are advisory: every problem is shown at once in a message box
// (exclamation icon, the program's title, OK), nothing is counted in the
// findings. A statement that fails (a cell that cannot be read or written) is
// skipped and the check goes on; a cell whose value is not a number reads as
// 0, the value an unread figure starts with.
#include "checks/single/check_kobetsu.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

#include "run/format.h"
#include "run/interaction.h"
#include "run/numeric.h"
#include "run/variant.h"
#include "run/xl_app.h"
#include "text/convert.h"
#include "text/utf8.h"

namespace tally::checks {
namespace {

using run::Fix;
using run::RunState;
using run::XlApp;

constexpr std::string_view kTable7 = "QTRV007000";
constexpr std::string_view kTable13 = "QTRV013000";

// Table 7's messages.
constexpr std::string_view kMsgLimit = "当期末累積限度額の計算を確認してください。";
constexpr std::string_view kMsgLimitA = "当期末累積限度額(A)の計算を確認してください。";
constexpr std::string_view kMsgPeriod = "期中繰入額基準の計算を確認してください。";
constexpr std::string_view kMsgBasis = "累積限度額基準の計算を確認してください。";
constexpr std::string_view kMsgProvision =
    "繰入額(G)は、期中繰入額基準、累積限度額基準の少ない額。ただし当該額が０以下の時は０。";
constexpr std::string_view kReference = "（参考値）　";

// The number a cell of the given worksheet holds: 0 when the cell is blank,
// cannot be read or holds a text that is not a number.
double Num(const XlApp& xl, int sheet, std::string_view address) {
  double d = 0.0;
  run::Ignore([&] {
    bool ok = false;
    const double v = run::ToDouble(xl.Value(sheet, address), &ok);
    if (ok) d = v;
  });
  return d;
}

void Show(RunState& g, const std::string& text) {
  g.ui->MsgBox(text, run::Buttons::Ok, run::Icon::Exclamation, run::kDefaultTitle);
}

// A table 7 message with the figure the checked cell should hold.
void ShowWithReference(RunState& g, std::string_view message, double reference) {
  Show(g, std::string(message) + "\r" + std::string(kReference) + run::NumberText(reference));
}

// The figures of one table 7 worksheet that the common steps compare.
struct Table7Figures {
  double limit_cum;              // the cumulative limit computed from the amounts
  double limit_period;           // the period provision basis computed from the amounts
  double cum;                    // the cumulative limit entered
  double period;                 // the period provision basis entered
  double basis;                  // the cumulative limit basis entered
  std::string_view cum_message;  // the message when cum misses limit_cum
};

// The steps common to worksheets 4 and 5: the limits, (A), the two bases and
// the provision G, in this order.
void CheckTable7(RunState& g, int sheet, const Table7Figures& f) {
  const XlApp& xl = *g.gXlApp;
  const double l13 = Num(xl, sheet, "L13");
  const double x = l13 - Num(xl, sheet, "L14") - Num(xl, sheet, "L15") - Num(xl, sheet, "L16");

  if (f.cum != Fix(f.limit_cum)) ShowWithReference(g, f.cum_message, Fix(f.limit_cum));
  if (l13 != f.cum) ShowWithReference(g, kMsgLimitA, Fix(l13));
  if (f.period != Fix(f.limit_period)) ShowWithReference(g, kMsgPeriod, Fix(f.limit_period));
  if (std::fabs(f.basis - Fix(x)) > 2) ShowWithReference(g, kMsgBasis, Fix(x));

  // G: the smaller of the two bases, never below 0.
  double provision = f.period > f.basis ? Fix(f.basis) : Fix(f.period);
  if (provision < 0) provision = 0;
  if (Num(xl, sheet, "L19") != provision) Show(g, std::string(kMsgProvision));
}

void CheckTable7Sheet4(RunState& g) {
  const XlApp& xl = *g.gXlApp;
  constexpr int kSheet = 4;
  const auto limit = [&](int row) {
    const std::string r = std::to_string(row);
    return Num(xl, kSheet, "D" + r) * 0.0384 / 10000 + Num(xl, kSheet, "I" + r) * 0.0048 / 10000 +
           Num(xl, kSheet, "L" + r) * 0.0096 / 10000;
  };
  CheckTable7(g, kSheet,
              {.limit_cum = limit(34),
               .limit_period = limit(33),
               .cum = Num(xl, kSheet, "L37"),
               .period = Num(xl, kSheet, "L40"),
               .basis = Num(xl, kSheet, "L42"),
               .cum_message = kMsgLimit});
}

void CheckTable7Sheet5(RunState& g) {
  const XlApp& xl = *g.gXlApp;
  constexpr int kSheet = 5;
  // Each term is truncated before the terms are added.
  const auto limit = [&](int row) {
    const std::string r = std::to_string(row);
    return Fix(Num(xl, kSheet, "D" + r) * 0.0064 / 10000) + Fix(Num(xl, kSheet, "L" + r) * 1.2 / 10000);
  };
  CheckTable7(g, kSheet,
              {.limit_cum = limit(29),
               .limit_period = limit(28),
               .cum = Num(xl, kSheet, "L33"),
               .period = Num(xl, kSheet, "L37"),
               .basis = Num(xl, kSheet, "L39"),
               .cum_message = kMsgLimitA});
}

// Replaces the first occurrence of from in s by to.
std::string ReplaceFirst(std::string s, std::string_view from, std::string_view to) {
  if (const auto p = s.find(from); p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// Column C's reading in full-width katakana. A voiced or semi-voiced sound
// mark joins the kana before it where the two make one character (also a
// decomposed "カ" + U+3099); one that has no kana to join (a lone "ﾞ", or
// "ｱﾞ") becomes the spacing mark "゛" / "゜", as a full-width conversion
// writes it, instead of a combining mark, which no code page 932 text can
// hold. Nothing else of the text is touched.
std::string WideKatakana(std::string_view s) {
  const icu::UnicodeString in = icu::UnicodeString::fromUTF8(text::WidenToKatakana(s));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString out;
  for (int32_t i = 0; i < in.length(); i = in.moveIndex32(i, 1)) {
    const UChar32 c = in.char32At(i);
    if (c != 0x3099 && c != 0x309A) {
      out.append(c);
      continue;
    }
    const int32_t last = out.isEmpty() ? -1 : out.moveIndex32(out.length(), -1);
    const UChar32 joined = (U_SUCCESS(status) && last >= 0) ? nfc->composePair(out.char32At(last), c) : -1;
    if (joined >= 0) {
      out.truncate(last);
      out.append(joined);
    } else {
      out.append(static_cast<UChar32>(c == 0x3099 ? 0x309B : 0x309C));
    }
  }
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

// Selects the column head (B1 or C1) of worksheet 2 and rewrites the 120
// cells below it with fix applied to each cell's trimmed displayed text.
// Nothing is rewritten when the head cannot be selected (the cells are
// addressed from the active cell).
template <typename Fixer>
void RewriteColumn(XlApp& xl, std::string_view head, Fixer fix) {
  bool selected = false;
  run::Ignore([&] {
    xl.Select(2, head);
    selected = true;
  });
  if (!selected) return;
  for (int r = 1; r <= 120; ++r) {
    run::Ignore([&] {
      const std::string t = text::Trim(xl.OffsetText(r, 0));
      xl.SetOffsetValue(r, 0, run::Variant(fix(t)));
    });
  }
}

// A cell value as a 32-bit integer, rounding halves to even; 0 when it is not
// a number or does not fit.
std::int32_t ToLong(const XlApp& xl, int sheet, std::string_view address) {
  const double d = std::nearbyint(Num(xl, sheet, address));  // default mode: halves to even
  if (!(d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max())) return 0;
  return static_cast<std::int32_t>(d);
}

void CheckTable13(RunState& g) {
  XlApp& xl = *g.gXlApp;
  constexpr int kSheet = 2;

  // Names: trimmed, the company-type signs written out.
  RewriteColumn(xl, "B1", [](std::string t) {
    t = ReplaceFirst(std::move(t), "㈱", "（株）");
    return ReplaceFirst(std::move(t), "㈲", "（有）");
  });
  // Readings: trimmed, in full-width katakana.
  RewriteColumn(xl, "C1", [](const std::string& t) { return WideKatakana(t); });

  // Total credit amounts against the institution's own capital E.
  const double capital = ToLong(xl, kSheet, "H4");
  const double lower = capital * 0.01;
  const double upper = capital * 40 / 100;
  for (int r = 1; r <= 100; ++r) {
    const int row = 5 + r;
    const double v = Num(xl, kSheet, "G" + std::to_string(row));
    if (v == 0) continue;
    const std::string address = "$G$" + std::to_string(row);
    if (v < lower) {
      run::Ignore([&] { xl.Select(kSheet, address); });
      Show(g, "セル位置　" + address + "\r" + "総与信額　" + run::Format(lower, "#,###,###") + "百万円以下は記入不要");
    } else if (v > upper) {
      run::Ignore([&] { xl.Select(kSheet, address); });
      Show(g, "セル位置　" + address + "\r" + "総与信が自己資本の" + "40" + "％以上です。" + "\r" +
                  "念の為、金額を確認してください");
    }
  }
}

}  // namespace

void Check_Kobetsu(run::RunState& g) {
  if (!g.gXlApp || g.gArea_No != 1) return;
  if (g.gHyo_ID == kTable7 && g.gSheet_No == 4) {
    CheckTable7Sheet4(g);
  } else if (g.gHyo_ID == kTable7 && g.gSheet_No == 5) {
    CheckTable7Sheet5(g);
  } else if (g.gHyo_ID == kTable13 && g.gSheet_No == 2) {
    CheckTable13(g);
  }
}

}  // namespace tally::checks
