// The number-format renderer: displayed texts of numbers and texts, and the
// program's own Format patterns.
#include "workbook/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "run/format.h"

namespace {

using workbook::FormatGeneral;
using workbook::NumberFormat;

// One rendering check: a value, a format code, and the exact text expected. An empty text means
// the chosen section displays nothing.
struct Case {
  double value;
  const char* format;
  const char* shown;
};

// Each row: value, format code, displayed text.
const Case kCases[] = {
    // General and its Japanese name
    {0, "General", "0"},
    {-1.5, "General", "-1.5"},
    {1.0 / 3, "General", "0.333333333"},
    {2.0 / 3, "General", "0.666666667"},
    {0.1 + 0.2, "General", "0.3"},
    {12345678901, "General", "12345678901"},
    {123456789012, "General", "1.23457E+11"},
    {99999999999.6, "General", "1E+11"},
    {1e20, "General", "1E+20"},
    {0.0001, "General", "0.0001"},
    {0.00001, "General", "1E-05"},
    {-0.000012345, "General", "-1.2345E-05"},
    {1234567.891, "General", "1234567.891"},
    {123.456, "G/標準", "123.456"},
    {123.456, " G/標準 ", "123.456"},
    {5, "G/標準\"円\"", "5円"},
    {-5, "G/標準\"円\"", "-5円"},
    // zero padding, grouping, decimals, rounding half away from zero on 15 digits
    {123, "0000", "0123"},
    {12345, "0000", "12345"},
    {1234.5, "#,##0", "1,235"},
    {1234.5, "#,##0.00", "1,234.50"},
    {-1234.5, "#,##0.00", "-1,234.50"},
    {1234567, "#,##0", "1,234,567"},
    {0, "#,##0", "0"},
    {0, "#,###", ""},
    {0.35, "0.0", "0.4"},
    {2.675, "0.00", "2.68"},
    {1.005, "0.00", "1.01"},
    {2.5, "0", "3"},
    {-2.5, "0", "-3"},
    {1234, "#,##0.##", "1,234."},
    {1234.5, "#,##0.##", "1,234.5"},
    {0.125, "#,##0.##", "0.13"},
    {1.5, "0.0#", "1.5"},
    {1.255, "0.0#", "1.26"},
    {1.5, ".00", "1.50"},
    {0.5, "#.0", ".5"},
    {1234567, "000-0000", "123-4567"},
    {1234567, "#,##0,", "1,235"},
    {1234567890, "#,##0,,", "1,235"},
    // scaling commas after the decimal point
    {123456789, "#,##0.0,,", "123.5"},
    {1021.02, "[>999]#.000,\"K\"", "1.021K"},
    {1021.02, "#.000,\"K\"", "1.021K"},
    {1.5, "0.0,0", "1.5,0"},
    {12.345, "#0.000000", "12.345000"},
    // sections, conditions, literals, escapes, padding
    {5, "0\"件\"", "5件"},
    {-5, "#,##0;▲#,##0", "▲5"},
    {0, "#,##0;-#,##0;\"ゼロ\"", "ゼロ"},
    {0, "#,##0;-#,##0", "0"},
    {5, "0_)", "5 "},
    {-5, "0_);(0)", "(5)"},
    {-5, "0;", ""},
    {-5, "0;;", ""},
    {5, "\\$0.00", "$5.00"},
    {5, "[Red]0.00", "5.00"},
    {-5, "0;[赤]\\-0", "-5"},
    {1234, "[$¥-411]#,##0", "¥1,234"},
    {1234, "[$-411]#,##0", "1,234"},
    {150, "[>100]\"big\";\"small\"", "big"},
    {50, "[>100]\"big\";\"small\"", "small"},
    {-50, "[<0]0;0", "50"},
    {1234.5, "* #,##0", "1,235"},
    // percent and scientific
    {0.1234, "0.0%", "12.3%"},
    {0.5, "0%", "50%"},
    {12345, "0.00E+00", "1.23E+04"},
    {0.00012, "0.00E+00", "1.20E-04"},
    {9.999, "0.00E+00", "1.00E+01"},
    {12345, "##0.0E+0", "12.3E+3"},
    {0, "0.00E+00", "0.00E+00"},
    // text format and text sections with numbers
    {12, "@", "12"},
    {12, "0;-0;0;\"T:\"@", "12"},
    // dates and times (serials of the 1900 system)
    {45000, "yyyy/m/d", "2023/3/15"},
    {45000, "yyyy/mm/dd", "2023/03/15"},
    {45000, "d-mmm-yy", "15-Mar-23"},
    {45000, "mmmm d, yyyy", "March 15, 2023"},
    {45000, "ddd", "Wed"},
    {45000, "aaa", "水"},
    {45000, "aaaa", "水曜日"},
    {45000, "[$-411]ggge\"年\"m\"月\"d\"日\"", "令和5年3月15日"},
    {32000, "[$-411]ge.m.d", "S62.8.11"},
    {45000.5, "h:mm", "12:00"},
    {45000.5, "h:mm AM/PM", "12:00 PM"},
    {0.75, "hh:mm:ss", "18:00:00"},
    {1.5, "[h]:mm", "36:00"},
    {10.632060185185185, "[hh]:mm:ss", "255:10:10"},
    {0.0000115741, "mm:ss.0", "00:01.0"},
    {60, "yyyy-mm-dd", "1900-02-29"},
    {61, "yyyy-mm-dd", "1900-03-01"},
    {59, "yyyy-mm-dd", "1900-02-28"},
    {-1, "yyyy-mm-dd", "-1"},
    // fractions are not rendered: General instead
    {1.5, "# ?/?", "1.5"},
};

TEST(NumberFormat, RendersNumbersAsTheSpreadsheetShowsThem) {
  for (const Case& c : kCases) {
    // The brackets in the message make leading and trailing spaces visible, as in " G/標準 ".
    EXPECT_EQ(NumberFormat(c.format).Format(c.value), c.shown) << c.value << " with [" << c.format << "]";
  }
}

TEST(NumberFormat, ElapsedTimeIsTheSameInBothDateSystems) {
  // A date moves by the 1904 system's 1,462 days; a duration does not.
  workbook::RenderOptions in1904;
  in1904.date1904 = true;
  // 10.632060185185185 days is 240 hours, plus 0.632060185185185 × 24 ≈ 15.1694 hours, so 255
  // hours. The 0.1694 hour leaves 10 minutes and 10 seconds. No date offset may enter here.
  EXPECT_EQ(NumberFormat("[hh]:mm:ss").Format(10.632060185185185, in1904), "255:10:10");
  EXPECT_EQ(NumberFormat("[h]:mm").Format(1.5, in1904), "36:00");
  // Half a day is 720 minutes when minutes are the elapsed unit.
  EXPECT_EQ(NumberFormat("[mm]:ss").Format(0.5, in1904), "720:00");
  // Only the date pattern moves: serial 0 is the base day of the 1904 system.
  EXPECT_EQ(NumberFormat("yyyy/m/d").Format(0, in1904), "1904/1/1");
}

// Kanji numerals and full-width digits. Every expected text here is what
// LibreOffice 7.4 shows "as shown" for the Japanese locale ([$-411]), read
// from a workbook with these formats converted to CSV; the minus sign of a
// number section is its U+2212 (full-width for [DBNum3]), General keeps "-".
TEST(NumberFormat, RendersKanjiNumeralsAndFullWidthDigits) {
  // The digit styles combine with the rest of the code. Under 0, 1.5 rounds to 2 before
  // conversion; under 0%, 12 becomes 1200 first; the scientific code keeps ASCII digits.
  const Case cases[] = {
      {0, "[DBNum1][$-411]General", "〇"},
      {10, "[DBNum1][$-411]General", "十"},
      {101, "[DBNum1][$-411]General", "百一"},
      {110, "[DBNum1][$-411]General", "百十"},
      {1000, "[DBNum1][$-411]General", "一千"},
      {1010, "[DBNum1][$-411]General", "一千十"},
      {10000, "[DBNum1][$-411]General", "一万"},
      {12323, "[DBNum1][$-411]General", "一万二千三百二十三"},
      {100000, "[DBNum1][$-411]General", "十万"},
      {123456789, "[DBNum1][$-411]General", "一億二千三百四十五万六千七百八十九"},
      {1000000000000, "[DBNum1][$-411]0", "一兆"},
      {-12323, "[DBNum1][$-411]General", "-一万二千三百二十三"},
      {123.45, "[DBNum1][$-411]General", "百二十三・四五"},
      {0.25, "[DBNum1][$-411]General", "〇・二五"},
      {-0.5, "[DBNum1][$-411]General", "-〇・五"},
      {0, "[DBNum1][$-411]0", "〇"},
      {-5, "[DBNum1][$-411]0", "−五"},
      {1.5, "[DBNum1][$-411]0", "二"},
      {12323, "[DBNum1][$-411]#,##0", "一万二千三百二十三"},
      {-0.5, "[DBNum1][$-411]0.00", "−〇・五〇"},
      {123.45, "[DBNum1][$-411]0.00", "百二十三・四五"},
      {7, "[DBNum1][$-411]00000", "七"},
      {12, "[DBNum1][$-411]0%", "一千二百%"},
      {12, "[DBNum1][$-411]0\"円\"", "十二円"},
      {-5, "[DBNum1][$-411]#,##0;[Red]-#,##0", "-5"},
      {12345, "[DBNum1][$-411]0.00E+00", "1.23E+04"},
      {3.14159, "[DBNum1][$-411]h:mm", "三:二十三"},
      {45000, "[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", "二〇二三年三月十五日"},
      {0, "[DBNum2][$-411]General", "零"},
      {10, "[DBNum2][$-411]General", "拾"},
      {1000, "[DBNum2][$-411]General", "壱阡"},
      {12323, "[DBNum2][$-411]General", "壱萬弐阡参百弐拾参"},
      {-12323, "[DBNum2][$-411]General", "-壱萬弐阡参百弐拾参"},
      {1.05, "[DBNum2][$-411]General", "壱・零伍"},
      {123456789, "[DBNum2][$-411]0", "壱億弐阡参百四拾伍萬六阡七百八拾九"},
      {-5, "[DBNum2][$-411]0", "−伍"},
      {2.675, "[DBNum2][$-411]0.00", "弐・六八"},
      {1000000, "[DBNum2][$-411]#,##0", "百萬"},
      {0, "[DBNum3][$-411]General", "０"},
      {12323, "[DBNum3][$-411]General", "１２３２３"},
      {-12323, "[DBNum3][$-411]General", "-１２３２３"},
      {123.45, "[DBNum3][$-411]General", "１２３．４５"},
      {-5, "[DBNum3][$-411]0", "－５"},
      {12323, "[DBNum3][$-411]#,##0", "１２，３２３"},
      {-12323, "[DBNum3][$-411]#,##0", "－１２，３２３"},
      {-0.5, "[DBNum3][$-411]0.00", "－０．５０"},
      {45000, "[DBNum3][$-411]yyyy/m/d", "２０２３/３/１５"},
      // The spreadsheet program shows a Chinese-tagged [DBNum1] the same way.
      {12323, "[DBNum1][$-804]General", "一万二千三百二十三"},
  };
  for (const Case& c : cases) {
    // Same loop as the main table, so a failure names the value and the code.
    EXPECT_EQ(NumberFormat(c.format).Format(c.value), c.shown) << c.value << " with [" << c.format << "]";
  }
}

// Native digits asked for by a locale tag's numeral shape; expected texts
// from LibreOffice 7.4 as above.
TEST(NumberFormat, RendersNativeDigits) {
  // The leading digits of the locale tag choose the native digit set, with its own grouping and
  // decimal marks. [$-411] has none and keeps ASCII. The x1 case shows that digits inside a quoted
  // literal are converted too.
  const Case cases[] = {
      {123, "[$-3000401]0", "١٢٣"},
      {1.5, "[$-3000401]General", "١٫٥"},
      {-5, "[$-3000401]0", "-٥"},
      {1234.5, "[$-3000401]#,##0.00", "١٬٢٣٤٫٥٠"},
      {1234.5, "[$-3000429]#,##0.00", "۱٬۲۳۴٫۵۰"},
      {1234.5, "[$-3000439]0.0", "१२३४.५"},
      {-5, "[$-300041E]0.0", "-๕.๐"},
      {1234.5, "[$-2000401]0", "١٢٣٥"},
      {1234.5, "[$-3000401]0\"x1\"", "١٢٣٥x١"},
      {1234.5, "[$-411]0", "1235"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberFormat(c.format).Format(c.value), c.shown) << c.value << " with [" << c.format << "]";
  }
}

TEST(NumberFormat, RendersTextsThroughTheTextSection) {
  // A text value, a format code, and the text that FormatText must show for it.
  struct TextCase {
    const char* format;
    const char* text;
    const char* shown;
  };
  const TextCase cases[] = {
      {"General", "決算", "決算"},    {"@", " a ", " a "},  {"\"<\"@\">\"", "abc", "<abc>"},
      {"0;-0;0;\"T:\"@", "x", "T:x"}, {"0;-0;0", "x", "x"}, {"0.00", "12", "12"},
  };
  for (const TextCase& c : cases) {
    // With no text section the text shows unchanged, as "0;-0;0" gives "x"; a numeric code such as
    // "0.00" leaves "12" as the text, not reformatted as a number.
    EXPECT_EQ(NumberFormat(c.format).FormatText(c.text), c.shown) << c.text << " with [" << c.format << "]";
  }
}

TEST(NumberFormat, KnowsGeneralTextAndDates) {
  // IsGeneral allows the localised name, a trailing space and lower case.
  EXPECT_TRUE(NumberFormat("G/標準").IsGeneral());
  EXPECT_TRUE(NumberFormat("G/標準 ").IsGeneral());
  EXPECT_TRUE(NumberFormat("general").IsGeneral());
  // General followed by a literal is no longer plain General.
  EXPECT_FALSE(NumberFormat("G/標準\"円\"").IsGeneral());
  EXPECT_TRUE(NumberFormat("@").IsText());
  // IsText holds only for a bare @; a literal beside it turns it false.
  EXPECT_FALSE(NumberFormat("\"x\"@").IsText());
  EXPECT_TRUE(NumberFormat("yyyy/m/d").IsDate());
  EXPECT_FALSE(NumberFormat("#,##0").IsDate());
  // Codes that make no sense render, never fail.
  for (const char* odd : {"[", "\"", "\\", "_", "*", ";;;;;", "0.0.0", "E+", "[>]0", "[h", "yyyyyyyy", "0/"}) {
    // Only the absence of a throw is checked; the rendered text of these codes is not.
    EXPECT_NO_THROW(NumberFormat(odd).Format(-12.5)) << odd;
  }
}

TEST(NumberFormat, BuiltinIdsGiveTheirCodes) {
  EXPECT_EQ(workbook::BuiltinFormatCode(0), "General");
  EXPECT_EQ(workbook::BuiltinFormatCode(3), "#,##0");
  EXPECT_EQ(workbook::BuiltinFormatCode(49), "@");
  // Ids 23 and 164 have no built-in code, so the optional is empty.
  EXPECT_FALSE(workbook::BuiltinFormatCode(23).has_value());
  EXPECT_FALSE(workbook::BuiltinFormatCode(164).has_value());
  // Every built-in code renders.
  for (std::uint32_t id = 0; id < 60; ++id) {
    // Ids with no code are skipped; every id that has one must render 45000.25 to a non-empty
    // text.
    if (const auto code = workbook::BuiltinFormatCode(id)) {
      EXPECT_FALSE(NumberFormat(*code).Format(45000.25).empty()) << id;
    }
  }
  EXPECT_EQ(NumberFormat(*workbook::BuiltinFormatCode(14)).Format(45000), "2023/3/15");
  // Id 38 shows a negative in parentheses instead of with a minus.
  EXPECT_EQ(NumberFormat(*workbook::BuiltinFormatCode(38)).Format(-1234), "(1,234)");
  // 37-40 pad a positive number by the width of the negative's ")".
  EXPECT_EQ(NumberFormat(*workbook::BuiltinFormatCode(37)).Format(1234), "1,234 ");
  EXPECT_EQ(NumberFormat(*workbook::BuiltinFormatCode(39)).Format(3.61), "3.61 ");
  // A negative under 40 gets the parentheses in place of the padding space.
  EXPECT_EQ(NumberFormat(*workbook::BuiltinFormatCode(40)).Format(-57.86), "(57.86)");
  // Id 5 puts the currency sign before the minus.
  EXPECT_EQ(NumberFormat(*workbook::BuiltinFormatCode(5)).Format(-1234), "¥-1,234");
}

TEST(Format, ProgramPatterns) {
  using tally::run::Format;
  // The program's own renderer, separate from NumberFormat. On 1234, "#,##0.##" drops the bare
  // decimal point that NumberFormat keeps as "1,234.".
  EXPECT_EQ(Format(1234, "#,##0.##"), "1,234");
  EXPECT_EQ(Format(1234.5, "#,##0.##"), "1,234.5");
  EXPECT_EQ(Format(0.125, "#,##0.##"), "0.13");
  EXPECT_EQ(Format(-1234, "#,##0.##"), "-1,234");
  // 0.004 rounds to zero at two optional decimals and shows "0", because the integer part ends in
  // a 0 placeholder.
  EXPECT_EQ(Format(0.004, "#,##0.##"), "0");
  EXPECT_EQ(Format(1e14, "#,##0.##"), "100,000,000,000,000");
  EXPECT_EQ(Format(12.345, "#0.000000"), "12.345000");
  // The product is formatted with no decimals, and the half rounds up to 1235.
  EXPECT_EQ(Format(12.345 * 100, "#0"), "1235");
  EXPECT_EQ(Format(7.15, "##0.0"), "7.2");
  EXPECT_EQ(Format(0, "##0.0"), "0.0");
  // A code made only of # shows nothing for zero.
  EXPECT_EQ(Format(0, "#,###,###"), "");
  EXPECT_EQ(Format(12345678, "#,###,###"), "12,345,678");
  // kValuePattern: an empty Variant gives an empty text, a text passes through unchanged, and
  // 2500.0 is grouped with no decimals.
  EXPECT_EQ(tally::run::FormatValue(tally::run::Variant(), tally::run::kValuePattern), "");
  EXPECT_EQ(tally::run::FormatValue(tally::run::Variant("－"), tally::run::kValuePattern), "－");
  EXPECT_EQ(tally::run::FormatValue(tally::run::Variant(2500.0), tally::run::kValuePattern), "2,500");
}

TEST(FormatGeneral, ShowsAtMostElevenCharacters) {
  // Values that need more than eleven characters at full precision: repeating fractions, small and
  // large magnitudes.
  for (double v : {1.0 / 7, 1e10 / 7, 123.456789012345, 0.000123456789, 9.87654321e-5, 1e15 / 3}) {
    const std::string s = FormatGeneral(v);
    EXPECT_LE(s.size(), 11u) << v << " -> " << s;
    // The text, read back, must stay within a relative 1e-5 of the value, so the eleven-character
    // limit has to be met by rounding digits away, not by losing the leading digits or the
    // exponent.
    EXPECT_NEAR(std::stod(s), v, std::fabs(v) * 1e-5) << s;
  }
}

}  // namespace
