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
    EXPECT_EQ(NumberFormat(c.format).Format(c.value), c.shown) << c.value << " with [" << c.format << "]";
  }
}

TEST(NumberFormat, RendersTextsThroughTheTextSection) {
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
    EXPECT_EQ(NumberFormat(c.format).FormatText(c.text), c.shown) << c.text << " with [" << c.format << "]";
  }
}

TEST(NumberFormat, KnowsGeneralTextAndDates) {
  EXPECT_TRUE(NumberFormat("G/標準").IsGeneral());
  EXPECT_TRUE(NumberFormat("G/標準 ").IsGeneral());
  EXPECT_TRUE(NumberFormat("general").IsGeneral());
  EXPECT_FALSE(NumberFormat("G/標準\"円\"").IsGeneral());
  EXPECT_TRUE(NumberFormat("@").IsText());
  EXPECT_FALSE(NumberFormat("\"x\"@").IsText());
  EXPECT_TRUE(NumberFormat("yyyy/m/d").IsDate());
  EXPECT_FALSE(NumberFormat("#,##0").IsDate());
  // Codes that make no sense render, never fail.
  for (const char* odd : {"[", "\"", "\\", "_", "*", ";;;;;", "0.0.0", "E+", "[>]0", "[h", "yyyyyyyy", "0/"}) {
    EXPECT_NO_THROW(NumberFormat(odd).Format(-12.5)) << odd;
  }
}

TEST(NumberFormat, BuiltinIdsGiveTheirCodes) {
  EXPECT_EQ(workbook::BuiltinFormatCode(0), "General");
  EXPECT_EQ(workbook::BuiltinFormatCode(3), "#,##0");
  EXPECT_EQ(workbook::BuiltinFormatCode(49), "@");
  EXPECT_FALSE(workbook::BuiltinFormatCode(23).has_value());
  EXPECT_FALSE(workbook::BuiltinFormatCode(164).has_value());
  // Every built-in code renders.
  for (std::uint32_t id = 0; id < 60; ++id) {
    if (const auto code = workbook::BuiltinFormatCode(id)) {
      EXPECT_FALSE(NumberFormat(*code).Format(45000.25).empty()) << id;
    }
  }
  EXPECT_EQ(NumberFormat(*workbook::BuiltinFormatCode(14)).Format(45000), "2023/3/15");
  EXPECT_EQ(NumberFormat(*workbook::BuiltinFormatCode(38)).Format(-1234), "(1,234)");
  EXPECT_EQ(NumberFormat(*workbook::BuiltinFormatCode(5)).Format(-1234), "¥-1,234");
}

TEST(Format, ProgramPatterns) {
  using tally::run::Format;
  EXPECT_EQ(Format(1234, "#,##0.##"), "1,234");
  EXPECT_EQ(Format(1234.5, "#,##0.##"), "1,234.5");
  EXPECT_EQ(Format(0.125, "#,##0.##"), "0.13");
  EXPECT_EQ(Format(-1234, "#,##0.##"), "-1,234");
  EXPECT_EQ(Format(0.004, "#,##0.##"), "0");
  EXPECT_EQ(Format(1e14, "#,##0.##"), "100,000,000,000,000");
  EXPECT_EQ(Format(12.345, "#0.000000"), "12.345000");
  EXPECT_EQ(Format(12.345 * 100, "#0"), "1235");
  EXPECT_EQ(Format(7.15, "##0.0"), "7.2");
  EXPECT_EQ(Format(0, "##0.0"), "0.0");
  EXPECT_EQ(Format(0, "#,###,###"), "");
  EXPECT_EQ(Format(12345678, "#,###,###"), "12,345,678");
  EXPECT_EQ(tally::run::FormatValue(tally::run::Variant(), tally::run::kValuePattern), "");
  EXPECT_EQ(tally::run::FormatValue(tally::run::Variant("－"), tally::run::kValuePattern), "－");
  EXPECT_EQ(tally::run::FormatValue(tally::run::Variant(2500.0), tally::run::kValuePattern), "2,500");
}

TEST(FormatGeneral, ShowsAtMostElevenCharacters) {
  for (double v : {1.0 / 7, 1e10 / 7, 123.456789012345, 0.000123456789, 9.87654321e-5, 1e15 / 3}) {
    const std::string s = FormatGeneral(v);
    EXPECT_LE(s.size(), 11u) << v << " -> " << s;
    EXPECT_NEAR(std::stod(s), v, std::fabs(v) * 1e-5) << s;
  }
}

}  // namespace
