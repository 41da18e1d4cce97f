// What "numeric" means for a text (see numeric.h).
#include "run/numeric.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/c_number.h"
#include "text/convert.h"
#include "text/utf8.h"

namespace tally::run {
namespace {

// Removes surrounding half-width spaces, ideographic spaces and tabs.
std::string_view StripSpaces(std::string_view s) {
  for (;;) {
    if (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
      s.remove_prefix(1);
    } else if (s.starts_with("\u3000")) {
      s.remove_prefix(3);
    } else {
      break;
    }
  }
  for (;;) {
    if (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
      s.remove_suffix(1);
    } else if (s.ends_with("\u3000")) {
      s.remove_suffix(3);
    } else {
      break;
    }
  }
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Up to this many digits a decimal's digits form an integer a double holds exactly.
constexpr std::size_t kExactDigits = 15;

bool IsAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::optional<double> ParseNumeric(std::string_view input) {
  std::string_view v = StripSpaces(input);
  std::string narrowed;
  if (!IsAscii(v)) {
    // Full-width digits and signs, and the minus sign, read as their ASCII forms.
    narrowed = text::ReplaceAll(text::NarrowAscii(v), "\u2212", "-");
    v = StripSpaces(narrowed);
  }
  if (v.empty()) return std::nullopt;

  // Build the plain form strtod reads, checking the grammar on the way.
  std::string plain;
  std::size_t i = 0;
  if (v[i] == '+' || v[i] == '-') plain += v[i++];
  std::size_t int_digits = 0;
  std::size_t group_len = 0;
  bool grouped = false;
  while (i < v.size() && (IsDigit(v[i]) || v[i] == ',')) {
    if (v[i] == ',') {
      // A separator needs digits before it, and the group before it must be
      // complete (the first group 1 to 3 digits, later ones exactly 3).
      if (int_digits == 0 || (grouped && group_len != 3) || (!grouped && group_len > 3)) return std::nullopt;
      grouped = true;
      group_len = 0;
    } else {
      plain += v[i];
      ++int_digits;
      ++group_len;
    }
    ++i;
  }
  if (grouped && group_len != 3) return std::nullopt;
  std::size_t frac_digits = 0;
  bool exponent = false;
  if (i < v.size() && v[i] == '.') {
    plain += v[i++];
    while (i < v.size() && IsDigit(v[i])) {
      plain += v[i++];
      ++frac_digits;
    }
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    exponent = true;
    plain += 'e';
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) plain += v[i++];
    std::size_t exp_digits = 0;
    while (i < v.size() && IsDigit(v[i])) {
      plain += v[i++];
      ++exp_digits;
    }
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != v.size()) return std::nullopt;

  if (!exponent && int_digits + frac_digits <= kExactDigits) {
    // The digits are an exact integer N and 10^f an exact power, so one
    // division gives the correctly rounded value of N / 10^f: what strtod
    // gives, without its cost (most texts read here are short numbers).
    std::uint64_t n = 0;
    for (const char c : plain) {
      if (IsDigit(c)) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    double d = static_cast<double>(n) / kExactPowersOfTen[frac_digits];
    if (plain[0] == '-') d = -d;
    return d == 0.0 ? 0.0 : d;
  }

  errno = 0;
  char* end = nullptr;
  const double d = text::StrtodC(plain.c_str(), &end);
  if (errno == ERANGE && std::isinf(d)) return std::nullopt;
  if (!std::isfinite(d)) return std::nullopt;
  return d == 0.0 ? 0.0 : d;  // no negative zero
}

double Fix(double d) { return std::trunc(d); }

double Int(double d) { return std::floor(d); }

double Val(std::string_view input) {
  std::string_view s = input;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The longest prefix that reads as a plain decimal number.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  std::size_t end = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t ed = 0;
    while (j < s.size() && IsDigit(s[j])) ++j, ++ed;
    if (ed > 0) end = j;
  }
  const std::string plain(s.substr(0, end));
  const double d = text::StrtodC(plain.c_str(), nullptr);
  return std::isfinite(d) ? d : 0.0;
}

}  // namespace tally::run
