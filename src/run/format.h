// Formatting numbers with the system's patterns: "#,##0.##" for every value
// the program displays, "#0.000000", "##0.0", "#0" in the checks' arithmetic.
// The patterns are read by the workbook engine's number-format renderer, the
// same one that gives a cell's displayed text, so a value looks the same in
// the workbook window, the error list and the reports.
//
// "#,##0.##" renders a whole number without a decimal point: 1234 -> "1,234",
// 1234.5 -> "1,234.5", 0.125 -> "0.13", -1234 -> "-1,234".
#pragma once

#include <string>
#include <string_view>

#include "run/variant.h"

namespace tally::run {

//! The number formatted with the pattern (rounding half away from zero on
//! the 15-significant-digit decimal, as the spreadsheet does).
std::string Format(double value, std::string_view pattern);
//! A value formatted for display: "" for a blank value, a text as it is, a
//! number with the pattern.
std::string FormatValue(const Variant& value, std::string_view pattern);

//! The display pattern of values.
inline constexpr std::string_view kValuePattern = "#,##0.##";

}  // namespace tally::run
