// The calculation checks: bands, sign tests, references and their
// truncations (Fix toward zero, Int toward minus infinity), per check.
#include "checks/single/toku_calc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/single/fixture.h"

namespace tally::test {
namespace {

using CalcFn = void (*)(run::RunState&, int, int);

// One check on one row: a, b and c go to the columns numbered a_no, b_no and c_no; reference is
// the value expected in gCalc_Val(1, 1), 0 where the check sets none.
struct CalcCase {
  const char* name;
  run::Variant a, b, c;  // the row's values in the check's columns A, B, C
  int findings;          // gErr_Count after the check
  double reference;      // gCalc_Val(1, 1)
};

class CalcTest : public CheckTest {
 protected:
  // Runs `fn` on a one-row area whose columns carry the numbers a_no, b_no, c_no.
  void RunCases(CalcFn fn, const std::string& a_no, const std::string& b_no, const std::string& c_no,
                const std::vector<CalcCase>& cases) {
    // gErr_Count is reset per case because the checks add to it; gCalc_Err(1, 1) is expected as 1
    // exactly when the case has findings.
    for (const CalcCase& c : cases) {
      SCOPED_TRACE(c.name);
      // The empty first column number stands for the key column, so the three value columns come
      // after it.
      PutMatrix({1}, {"", a_no, b_no, c_no}, {{c.a, c.b, c.c}});
      g.gErr_Count = 0;
      fn(g, 1, 1);
      EXPECT_EQ(g.gErr_Count, c.findings);
      EXPECT_EQ(g.gCalc_Err.at(1, 1), c.findings > 0 ? 1 : 0);
      EXPECT_DOUBLE_EQ(g.gCalc_Val.at(1, 1), c.reference);
    }
  }
};

// The rate is b / a x 100: 50 of 200 gives 25, with the band [24.87, 25.5]; -1 of 300 gives
// -0.333, cut toward zero to -0.33.
TEST_F(CalcTest, GrowthRate) {
  RunCases(checks::Calc_Zougenritu, "2", "3", "4",
           {
               {"within [24.87, 25.5]", 200, 50, 25.0, 0, 0},
               {"upper bound itself", 200, 50, 25.5, 0, 0},
               {"above the band", 200, 50, 26, 1, 25},
               {"below the band", 200, 50, 24.86, 1, 25},
               {"negative rate of a rise", 200, 50, -25, 1, 25},
               {"rate of a fall is not sign-tested", 200, -50, 25, 0, 0},
               {"no base, a rate", kBlank, 50, 5, 1, 0},
               {"no base, no rate", kBlank, 50, kBlank, 0, 0},
               {"rate left empty", 200, 50, kBlank, 1, 25},
               {"exact upper bound 23/5 x 100 = 460 despite binary noise", 5, 22, 460, 0, 0},
               {"reference 57/25 x 100 = 228 despite binary noise", 25, 57, 300, 1, 228},
               {"negative reference truncates toward zero", 300, -1, 5, 1, -0.33},
               {"zero base, huge rate: a finding without reference", 0, 5, 1e8, 1, 0},
               {"no base, huge rate: counted twice", kBlank, 5, 1e8, 2, 0},
           });
}

// Per mille: 7 of 3000 is 2.333, so the reference 2.33 is reported when the given rate falls
// outside the band.
TEST_F(CalcTest, PerMilleRate) {
  RunCases(checks::Calc_Senbunritu, "42", "38", "43",
           {
               {"within [2.33, 2.66]", 3000, 7, 2.33, 0, 0},
               {"below the band", 3000, 7, 2.3, 1, 2.33},
               {"negative rate of a provision", 3000, 7, -2.4, 1, 2.33},
               {"no base", kBlank, 7, 2.3, 1, 0},
           });
}

// Unlike the growth rate, -1 of 300 gives -0.34 here, rounded toward minus infinity.
TEST_F(CalcTest, YieldOfAFullYear) {
  RunCases(checks::Calc_Rimawari, "5", "6", "7",
           {
               {"within the band", 200, 50, 25, 0, 0},
               {"outside the band", 200, 50, 26, 1, 25},
               {"negative yield of a return: no reference", 200, 50, -25, 1, 0},
               {"negative reference rounds toward minus infinity", 300, -1, 5, 1, -0.34},
           });
  EXPECT_EQ(g.gNen_Kansan, 1.0);
}

// 20% of 1234 is 246.8, so 246 and 247 pass and the reference is 246.
TEST_F(CalcTest, RiskAsset) {
  RunCases(checks::Calc_Kakeme, "54", "55", "56",
           {
               {"lower bound", 20, 1234, 246, 0, 0},
               {"upper bound", 20, 1234, 247, 0, 0},
               {"above", 20, 1234, 248, 1, 246},
               {"below", 20, 1234, 245, 1, 246},
               {"sign counts", 20, 1234, -246, 1, 246},
               {"no weight: row skipped", kBlank, 1234, 999, 0, 0},
               {"no amount", 20, kBlank, 1, 1, 0},
           });
}

TEST_F(CalcTest, MissingColumnsReadAsEmpty) {
  // No column 2: the base is empty, so a rate is a finding and the band is wide.
  PutMatrix({1, 2}, {"", "3", "4"}, {{50, 25}, {50, kBlank}});
  checks::Calc_Zougenritu(g, 1, 1);
  EXPECT_EQ(g.gCalc_Err.at(1, 1), 1);
  EXPECT_EQ(g.gCalc_Err.at(1, 2), 0);
  EXPECT_EQ(g.gErr_Count, 1);
  // No column 54: every row is skipped.
  PutMatrix({1}, {"", "55", "56"}, {{1234, 999}});
  checks::Calc_Kakeme(g, 1, 1);
  EXPECT_EQ(g.gCalc_Err.at(1, 1), 0);
}

// Row 1 fails in the first call and row 2 in the second; afterwards the mark at (1, 1) is gone,
// gCalc_Err spans 2 by 2, and gErr_Count, not reset between calls, is 2.
TEST_F(CalcTest, EachCallKeepsOnlyItsOwnMarks) {
  PutMatrix({1, 2}, {"", "2", "3", "4"}, {{200, 50, 26}, {200, 50, 25}});
  checks::Calc_Zougenritu(g, 2, 1);
  ASSERT_EQ(g.gCalc_Err.at(1, 1), 1);
  PutMatrix({1, 2}, {"", "2", "3", "4"}, {{200, 50, 25}, {200, 50, 26}});
  checks::Calc_Zougenritu(g, 2, 2);
  EXPECT_EQ(g.gCalc_Err.at(1, 1), 0);
  EXPECT_EQ(g.gCalc_Err.at(2, 2), 1);
  EXPECT_EQ(g.gCalc_Err.UBound(1), 2);
  EXPECT_EQ(g.gCalc_Err.UBound(2), 2);
  EXPECT_EQ(g.gErr_Count, 2);
}

}  // namespace
}  // namespace tally::test
