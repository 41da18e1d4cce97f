// Cell and field values (see variant.h).
#include "run/variant.h"

#include <cmath>
#include <cstdio>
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
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", d);
  std::string s(buf);
  // "%G" keeps the exponent's sign and two digits (1E+20, 1.5E-07), as the
  // system prints them; the mantissa has no trailing zeros already.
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
