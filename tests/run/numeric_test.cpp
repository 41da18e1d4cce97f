// The one definition of a numeric text, the two roundings, and the values
// cells hand over.
#include "run/numeric.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "run/state.h"
#include "run/variant.h"
#include "support/support.h"

namespace tally::run {
namespace {

// An expected value of nullopt means ParseNumeric must refuse the text; any other value is the
// number it must read.
struct NumericCase {
  const char* text;
  std::optional<double> expected;
};
// Brackets the text, so leading or trailing spaces and an empty text stay visible in failure
// output.
void PrintTo(const NumericCase& c, std::ostream* os) { *os << '[' << c.text << ']'; }

class ParseNumericTest : public testing::TestWithParam<NumericCase> {};

TEST_P(ParseNumericTest, ReadsTheNumberOrRefuses) {
  const auto& c = GetParam();
  const auto got = ParseNumeric(c.text);
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << "text: [" << c.text << "]";
  if (got) {
    // EXPECT_DOUBLE_EQ allows a few units in the last place. The bit-exact comparison against
    // strtod is done in ReadsEveryDecimalAsStrtodDoes.
    EXPECT_DOUBLE_EQ(*got, *c.expected) << "text: [" << c.text << "]";
  }
}

// Commas must group digits in threes: "1,234" reads, but "1,2", "1,23,456" and ",123" are refused.
// Spaces around the number are trimmed, yet "1 2" is refused. Overflow ("1e999"), inf, nan, a bare
// sign or point, and an exponent without digits are refused too.
INSTANTIATE_TEST_SUITE_P(Texts, ParseNumericTest,
                         testing::Values(NumericCase{"123", 123.0}, NumericCase{"-12.5", -12.5}, NumericCase{"+7", 7.0},
                                         NumericCase{".5", 0.5}, NumericCase{"5.", 5.0}, NumericCase{"1,234", 1234.0},
                                         NumericCase{"12,345,678.25", 12345678.25}, NumericCase{"1e3", 1000.0},
                                         NumericCase{"1.5E-2", 0.015}, NumericCase{"  42  ", 42.0},
                                         NumericCase{"\u3000４２\u3000", 42.0},     // full-width digits and spaces
                                         NumericCase{"－１，２３４．５", -1234.5},  // full-width minus, comma, point
                                         NumericCase{"\u2212"
                                                     "3",
                                                     -3.0},  // minus sign
                                         NumericCase{"", std::nullopt}, NumericCase{" ", std::nullopt},
                                         NumericCase{"-", std::nullopt}, NumericCase{".", std::nullopt},
                                         NumericCase{"abc", std::nullopt}, NumericCase{"12a", std::nullopt},
                                         NumericCase{"1,2", std::nullopt}, NumericCase{"1,23,456", std::nullopt},
                                         NumericCase{",123", std::nullopt}, NumericCase{"1e", std::nullopt},
                                         NumericCase{"1e999", std::nullopt}, NumericCase{"inf", std::nullopt},
                                         NumericCase{"nan", std::nullopt}, NumericCase{"(12)", std::nullopt},
                                         NumericCase{"12%", std::nullopt}, NumericCase{"\\12", std::nullopt},
                                         NumericCase{"1 2", std::nullopt}));

// A decimal text reads as the correctly rounded double of its value, bit
// for bit what the C library's strtod gives, for short texts and long ones
// (up to 18 digits, every place of the point, signs, leading zeros,
// exponents), and zero never carries a sign.
// A Qt program hands the C library the user's locale; in one with a decimal
// comma, numbers still read as the workbooks and databases write them (the
// long and exponent forms go through the C library, the short ones not).
TEST(ParseNumeric, ReadsTheSameInALocaleWithADecimalComma) {
  test::TempDir dir;
  // localedef compiles de_DE into the temporary folder, and LOCPATH then points the C library
  // there, so no system-wide locale is needed.
  const bool made =
      test::RunCommand("localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1") == 0;
  TALLYSCOPE_NEEDS_PEER(made, "localedef and the de_DE locale source (package locales)");
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  // The destructor puts LC_NUMERIC back to "C" and removes LOCPATH even when an ASSERT below ends
  // the test early, so later tests do not run with a decimal comma.
  struct Restore {
    ~Restore() {
      std::setlocale(LC_NUMERIC, "C");
      ::unsetenv("LOCPATH");
    }
  } restore;
  // These two checks confirm that the comma locale is really active; without them the expectations
  // below would pass without testing anything.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  // In this locale strtod would take "," as the decimal point, yet every text here must still read
  // "." as the point and "," as grouping.
  EXPECT_EQ(ParseNumeric("1.5e3"), 1500.0);
  EXPECT_EQ(ParseNumeric("-2.25E-2"), -0.0225);
  EXPECT_EQ(ParseNumeric("1234567890.1234567"), 1234567890.1234567);
  EXPECT_EQ(ParseNumeric("1,234,567,890.123456789"), 1234567890.123456789);
  EXPECT_EQ(ParseNumeric("0.5"), 0.5);
  // Val reads only the leading number, with its exponent, and ignores the trailing word: 2.5e2
  // gives 250.
  EXPECT_EQ(Val("2.5e2 yen"), 250.0);
  EXPECT_EQ(Val("12345678901234567.5"), 12345678901234567.5);
}

TEST(ParseNumeric, ReadsEveryDecimalAsStrtodDoes) {
  // A fixed seed makes the 20000 generated texts the same on every run, so a failure can be
  // reproduced.
  std::mt19937_64 random(20240601);
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "0.0",
                                    "-0.000",
                                    "000123",
                                    "0.1",
                                    "0.3",
                                    "2.675",
                                    "-1.005",
                                    "999999999999999",
                                    "1.00000000000001",
                                    "123456789012345",
                                    "1234567890123456",
                                    "0.000000000000001",
                                    "9007199254740993",
                                    "12345678901234.5",
                                    "4.35",
                                    "1e-7",
                                    "-2.5e3"};
  for (int k = 0; k < 20000; ++k) {
    // Each text has between 1 and 18 digits.
    const int digits = 1 + static_cast<int>(random() % 18);
    std::string t;
    // About one text in three gets a "+" or "-" sign.
    if (random() % 3 == 0) t += random() % 2 == 0 ? "-" : "+";
    const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 2)) - 1;  // -1: none
    for (int d = 0; d < digits; ++d) {
      if (d == point) t += '.';
      // Any digit may be 0, including the first, so leading zeros are covered.
      t += static_cast<char>('0' + random() % 10);
    }
    if (point == digits) t += '.';
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    const auto got = ParseNumeric(t);
    // Every generated text is a plain decimal and must be accepted.
    ASSERT_TRUE(got.has_value()) << t;
    double want = std::strtod(t.c_str(), nullptr);
    // -0.0 == 0.0 is true, so this turns strtod's negative zero into positive zero. The memcmp
    // below then requires ParseNumeric to give unsigned zero and the same bits as strtod for every
    // other value.
    if (want == 0.0) want = 0.0;
    EXPECT_EQ(std::memcmp(&*got, &want, sizeof want), 0) << t << ": " << *got << " / " << want;
  }
}

// Fix truncates toward zero and Int rounds down, so they differ only below zero: -12.5 gives -12
// and -13, and -0.1 gives 0 and -1.
TEST(Rounding, FixAndIntDifferForNegatives) {
  EXPECT_EQ(Fix(12.5), 12.0);
  EXPECT_EQ(Int(12.5), 12.0);
  EXPECT_EQ(Fix(-12.5), -12.0);
  EXPECT_EQ(Int(-12.5), -13.0);
  EXPECT_EQ(Fix(-0.1), 0.0);
  EXPECT_EQ(Int(-0.1), -1.0);
}

TEST(Val, ReadsTheLeadingNumber) {
  // A leading zero is read as part of the number: "012" gives 12. A text with no leading number,
  // including the empty one, gives 0.
  EXPECT_EQ(Val("012"), 12.0);
  EXPECT_EQ(Val("  7.5abc"), 7.5);
  EXPECT_EQ(Val("abc"), 0.0);
  EXPECT_EQ(Val(""), 0.0);
  EXPECT_EQ(Val("-3"), -3.0);
  EXPECT_EQ(Val("1e2x"), 100.0);
}

TEST(Variant, BlankEqualsEmptyTextAndZero) {
  // A default Variant is blank, and a blank counts as equal to "", as equal to zero, as numeric,
  // and as 0.0.
  const Variant empty;
  EXPECT_TRUE(empty.IsBlank());
  EXPECT_TRUE(LooseEquals(empty, ""));
  EXPECT_TRUE(LooseEqualsZero(empty));
  EXPECT_TRUE(IsNumeric(empty));
  EXPECT_EQ(ToDouble(empty), 0.0);

  // A number compares equal to a text that reads as the same number, but not to one with trailing
  // characters. Text compared with text is case-sensitive.
  EXPECT_TRUE(LooseEquals(Variant(3.0), "3"));
  EXPECT_FALSE(LooseEquals(Variant(3.0), "03x"));
  EXPECT_FALSE(LooseEquals(Variant("QTRV"), "qtrv"));
  bool ok = true;
  // A word converts to 0.0 and sets ok to false, which tells it apart from a real zero.
  EXPECT_EQ(ToDouble(Variant("word"), &ok), 0.0);
  EXPECT_FALSE(ok);
}

TEST(Variant, NumberTextIsTheShortestDecimal) {
  // CStr gives the shortest text that round-trips: 0.1 + 0.2 prints "0.3", large values take the
  // "1E+20" form, a blank gives "", and text passes through unchanged.
  EXPECT_EQ(CStr(Variant(3.0)), "3");
  EXPECT_EQ(CStr(Variant(3.1)), "3.1");
  EXPECT_EQ(CStr(Variant(0.1 + 0.2)), "0.3");
  EXPECT_EQ(CStr(Variant(1234.5)), "1234.5");
  EXPECT_EQ(CStr(Variant(-0.5)), "-0.5");
  EXPECT_EQ(CStr(Variant(1e20)), "1E+20");
  EXPECT_EQ(CStr(Variant(7.0 + 0.1 + 0.1)), "7.2");
  EXPECT_EQ(CStr(Variant()), "");
  EXPECT_EQ(CStr(Variant("テキスト")), "テキスト");
}

// The C library's "%.15G" is the reference for the text of a number: values
// across every magnitude and digit count, including the switch points to the
// exponent form.
TEST(Variant, NumberTextIsPrintfsFifteenDigitForm) {
  // The same fixed seed keeps the value set reproducible.
  std::mt19937_64 rng(20240601);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  // These values sit at the points where %.15G changes form. Values from 1e15 up and below 1e-4
  // use the exponent form, while 999999999999999 and 0.0001234 stay plain. The smallest subnormal
  // and the largest double are included as well.
  std::vector<double> values = {1e15,    1e14,   999999999999999.0,      1e-5, 1e-4, 0.0001234, 123456789012345678.0,
                                -1.5e-7, 5e-324, 1.7976931348623157e308, 0.1,  2.5,  1e21};
  // For each decade from 1e-30 to 1e30 this adds 20 full-precision values and one with few digits.
  // For example, a mantissa of 3.14159265 becomes 3141593 / 100 = 31415.93 before it is scaled.
  for (int e = -30; e <= 30; ++e) {
    for (int k = 0; k < 20; ++k) values.push_back(mantissa(rng) * std::pow(10.0, e));
    values.push_back(std::round(mantissa(rng) * 1e6) / 100.0 * std::pow(10.0, e));
  }
  for (const double d : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15G", d);
    // Any zero, including -0.0 (which %.15G prints as "-0"), must give "0".
    EXPECT_EQ(NumberText(d), d == 0.0 ? std::string("0") : std::string(expected)) << "value " << expected;
  }
}

TEST(ClearGlobals, LeavesOneElementArraysAndKeepsIdentity) {
  // Every field is set away from its default first, so each expectation below shows what
  // Clear_Globals resets and what it keeps.
  RunState g;
  g.gHyo_ID = "QTRV002001";
  g.gKinyu_CD = "0123";
  g.gSheet_No = 3;
  g.gNext_Answer = "ON";
  g.gErr_Count = 5;
  g.gWarn_Count = 2;
  g.gBumon_Count = 1;
  g.gGyo_Err.ReDim(4, 40);
  g.gData.ReDim(12, 80);
  g.gAnswer = "HENKOU";
  g.gQ_Tables = {"QTRV001001"};
  g.gHozon_Clear = 1;

  Clear_Globals(g);

  EXPECT_EQ(g.gErr_Count, 0);
  EXPECT_EQ(g.gWarn_Count, 0);
  EXPECT_EQ(g.gBumon_Count, 0);
  EXPECT_EQ(g.gHozon_Clear, 0);
  // Arrays that were ReDim'd to larger sizes, and those never touched, all come back with exactly
  // one element.
  EXPECT_EQ(g.gGyo_Err.size(), 1u);
  EXPECT_EQ(g.gData.size(), 1u);
  EXPECT_EQ(g.gKey_Val.size(), 1u);
  EXPECT_EQ(g.gRetu_List.size(), 1u);
  EXPECT_EQ(g.gBumon_Data.size(), 1u);
  EXPECT_TRUE(g.gAnswer.empty());
  EXPECT_TRUE(g.gQ_Tables.empty());
  // Identity, position and the next-workbook answer stay.
  EXPECT_EQ(g.gHyo_ID, "QTRV002001");
  EXPECT_EQ(g.gKinyu_CD, "0123");
  EXPECT_EQ(g.gSheet_No, 3);
  EXPECT_EQ(g.gNext_Answer, "ON");
}

TEST(VbArray, IndexBeyondTheBoundsThrows) {
  // The bounds are inclusive, so (2, 3) is the last valid cell. at throws SubscriptError just past
  // a bound or below zero, while get returns 0 for any index outside the bounds. UBound reports
  // the upper bound of each dimension.
  Array2D<int> a(2, 3);
  EXPECT_NO_THROW(a.at(2, 3) = 1);
  EXPECT_THROW(a.at(3, 0), SubscriptError);
  EXPECT_THROW(a.at(0, -1), SubscriptError);
  EXPECT_EQ(a.get(9, 9), 0);
  EXPECT_EQ(a.UBound(1), 2);
  EXPECT_EQ(a.UBound(2), 3);
}

}  // namespace
}  // namespace tally::run
