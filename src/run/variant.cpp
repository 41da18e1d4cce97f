// Cell and field values (see variant.h).
#include "run/variant.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "run/numeric.h"

namespace tally::run {

const std::string& Variant::Text() const {
  static const std::string kEmpty;
  return IsText() ? std::get<std::string>(v_) : kEmpty;
}

std::string NumberText(double d) {
  if (!std::isfinite(d)) return "0";
  if (d == 0.0) return "0";
  // As printf's "%.15G": 15 significant digits, no trailing zeros, the
  // exponent with its sign and at least two digits (1E+20, 1.5E-07), as the
  // system prints them. to_chars gives the same digits without the locale
  // and the multi-precision arithmetic of printf.
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15).ptr;
  std::string s(buf, end);
  if (const auto e = s.find('e'); e != std::string::npos) s[e] = 'E';
  return s;
}

std::string CStr(const Variant& v) {
  if (v.IsNumber()) return NumberText(v.Number());
  return v.Text();
}

bool IsNumeric(const Variant& v) {
  if (v.IsEmpty() || v.IsNumber()) return true;
  return IsNumericText(v.Text());
}

double ToDouble(const Variant& v, bool* ok) {
  if (ok != nullptr) *ok = true;
  if (v.IsNumber()) return v.Number();
  if (v.IsEmpty()) return 0.0;
  if (const auto d = ParseNumeric(v.Text())) return *d;
  if (ok != nullptr) *ok = false;
  return 0.0;
}

bool LooseEquals(const Variant& v, std::string_view text) {
  if (v.IsEmpty()) return text.empty() || ParseNumeric(text) == 0.0;
  if (v.IsText()) return v.Text() == text;
  const auto d = ParseNumeric(text);
  return d.has_value() && *d == v.Number();
}

bool LooseEqualsZero(const Variant& v) {
  if (v.IsEmpty()) return true;
  if (v.IsNumber()) return v.Number() == 0.0;
  const auto d = ParseNumeric(v.Text());
  return d.has_value() && *d == 0.0;
}

}  // namespace tally::run
