// The calculation checks (see toku_calc.h).
//
// The bands and references truncate computed quotients with Fix (toward
// zero) or Int (toward minus infinity), each where the check names it. A
// quotient whose exact value is a whole number can come out a few units in
// the last place below it (51 / 200 x 10000 is exactly 2550, but other
// amounts give 2549.9999999999995), and truncating that would cut a whole
// step off a bound. Whole is therefore decided first: a quotient within a
// relative 1e-14 of a whole number is taken as that number. With amounts
// below 10^7 no exact quotient of these checks lies that close to a whole
// number without being one; with larger ones a band can at worst widen by
// one step of 0.01.
#include "checks/single/toku_calc.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "run/numeric.h"
#include "run/vb_array.h"
#include "run/xl_app.h"
#include "text/utf8.h"

namespace tally::checks {
namespace {

// A computed quotient with binary noise at a whole number removed.
double Snap(double x) {
  const double whole = std::nearbyint(x);
  return std::fabs(x - whole) <= 1e-14 * std::max(1.0, std::fabs(x)) ? whole : x;
}
double FixQ(double x) { return run::Fix(Snap(x)); }
double IntQ(double x) { return run::Int(Snap(x)); }

// The matrix columns of the check's three column numbers; 0 (the key column,
// which holds no values) where a number is not in the area.
struct Columns {
  long a = 0;
  long b = 0;
  long c = 0;
};

Columns FindColumns(const run::RunState& g, double a, double b, double c) {
  Columns cols;
  for (long i = 1; i <= g.gData.UBound(1); ++i) {
    const run::Variant number = g.gData.at(i, 0);
    bool ok = false;
    const double d = run::ToDouble(number, &ok);
    if (!ok || number.IsBlank()) continue;
    if (d == a) cols.a = i;
    if (d == b) cols.b = i;
    if (d == c) cols.c = i;
  }
  return cols;
}

void Recreate(run::RunState& g, int n) {
  g.gCalc_Err.ReDim(n, g.gData.UBound(2));
  g.gCalc_Val.ReDim(n, g.gData.UBound(2));
}

// Records a finding of rule k on row r, with its reference value if there is one.
void Record(run::RunState& g, int k, long r, std::optional<double> reference) {
  g.gCalc_Err.at(k, r) = 1;
  ++g.gErr_Count;
  if (reference) g.gCalc_Val.at(k, r) = *reference;
}

// What distinguishes the three ratio checks.
struct Ratio {
  double a_no, b_no, c_no;  // column numbers of the base, the amount and the ratio
  double scale;             // 100 (%), 1000 (per mille), 100 x gNen_Kansan (annual %)
  bool sign_reference;      // the sign finding carries the reference
  bool select_outside;      // a ratio outside its band is selected in the workbook
  double (*reference)(const run::RunState& g, double a, double b);
};

void CheckRatio(run::RunState& g, int n, int k, const Ratio& ratio) {
  const Columns cols = FindColumns(g, ratio.a_no, ratio.b_no, ratio.c_no);
  Recreate(g, n);
  for (long r = 1; r <= g.gRow_Count; ++r) {
    const run::Variant va = g.gData.get(cols.a, r);
    const run::Variant vc = g.gData.get(cols.c, r);
    const double a = run::ToDouble(va);
    const double b = run::ToDouble(g.gData.get(cols.b, r));
    const double c = run::ToDouble(vc);
    // With no base the ratio has no value: a finding without reference.
    const auto reference = a == 0 ? std::nullopt : std::optional<double>(ratio.reference(g, a, b));

    if (va.IsBlank() && !vc.IsBlank()) Record(g, k, r, std::nullopt);

    double lower = -9999999;
    double upper = 9999999;
    if (a != 0) {
      lower = IntQ(std::fabs(b) / (std::fabs(a) + 1) * ratio.scale * 100) / 100;
      upper = IntQ((std::fabs(b) + 1) / std::fabs(a) * ratio.scale * 100) / 100;
    }
    if (lower <= std::fabs(c) && std::fabs(c) <= upper) {
      if (a > 0 && b > 0 && c < 0) Record(g, k, r, ratio.sign_reference ? reference : std::nullopt);
      continue;
    }
    Record(g, k, r, reference);
    if (ratio.select_outside && g.gXlApp) {
      try {
        g.gXlApp->Select(g.gSheet_No, g.gCell_Adr.get(cols.c, r));
      } catch (const run::XlError&) {
        // Showing the cell is a courtesy; the finding stands.
      }
    }
  }
}

double GrowthReference(const run::RunState&, double a, double b) { return FixQ(b / a * 10000) / 100; }
double YieldReference(const run::RunState& g, double a, double b) { return IntQ(b * g.gNen_Kansan / a * 10000) / 100; }
double PerMilleReference(const run::RunState&, double a, double b) { return FixQ(b / a * 100000) / 100; }

// The annualisation factor: a half-year report (A5 ending in "H001") counts
// its yields over 183 of 365 days.
double NenKansan(const run::RunState& g) {
  if (!g.gXlApp) return 1.0;
  try {
    return text::Right(g.gXlApp->Text(1, "A5"), 4) == "H001" ? 365.0 / 183.0 : 1.0;
  } catch (const run::XlError&) {
    return 1.0;
  }
}

}  // namespace

void Calc_Zougenritu(run::RunState& g, int n, int k) {
  CheckRatio(g, n, k, Ratio{2, 3, 4, 100, true, false, GrowthReference});
}

void Calc_Rimawari(run::RunState& g, int n, int k) {
  g.gNen_Kansan = NenKansan(g);
  CheckRatio(g, n, k, Ratio{5, 6, 7, 100 * g.gNen_Kansan, false, true, YieldReference});
}

void Calc_Senbunritu(run::RunState& g, int n, int k) {
  CheckRatio(g, n, k, Ratio{42, 38, 43, 1000, true, false, PerMilleReference});
}

void Calc_Kakeme(run::RunState& g, int n, int k) {
  const Columns cols = FindColumns(g, 54, 55, 56);
  Recreate(g, n);
  for (long r = 1; r <= g.gRow_Count; ++r) {
    const run::Variant va = g.gData.get(cols.a, r);
    if (va.IsBlank()) continue;
    const double a = run::ToDouble(va);
    const double b = run::ToDouble(g.gData.get(cols.b, r));
    const double c = run::ToDouble(g.gData.get(cols.c, r));
    const double lower = FixQ(a * b / 100);
    const double upper = FixQ(a * (b + 1) / 100);
    if (c < lower || c > upper) Record(g, k, r, lower);
  }
}

}  // namespace tally::checks
