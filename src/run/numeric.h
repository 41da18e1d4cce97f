// What "numeric" means for a text, defined once for the whole system.
//
// A cell text, a rule field or a typed correction is numeric when, after
// surrounding half- and full-width spaces are removed and full-width digits,
// signs, points, commas and exponent letters are read as their half-width
// forms, it is:
//   [sign] digits-with-optional-groups [. digits] [exponent]
//   [sign] . digits [exponent]
// where sign is + or - (also the full-width minus "－" and the minus sign
// U+2212), digit groups are separated by
// "," (each group after the first of exactly three digits, as 12,345,678),
// and the exponent is E or e, an optional sign and digits. A currency sign is
// not accepted, nor a percent sign, nor parentheses, nor an empty text, nor a
// lone sign or point. Infinity and NaN words are not numbers. A value beyond
// the double range is not a number.
#pragma once

#include <optional>
#include <string_view>

namespace tally::run {

//! The number a text denotes under the rule above, or nullopt.
std::optional<double> ParseNumeric(std::string_view text);
//! ParseNumeric(text).has_value().
inline bool IsNumericText(std::string_view text) { return ParseNumeric(text).has_value(); }

//! Fix: truncation toward zero.
double Fix(double d);
//! Int: rounding toward minus infinity.
double Int(double d);
//! The value of a text as the system reads list elements and row numbers
//! (Val): the longest numeric prefix after leading spaces, 0 when none.
double Val(std::string_view text);

}  // namespace tally::run
