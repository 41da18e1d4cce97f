// Number formats: compiling a format code into sections of tokens and
// rendering numbers and texts with them (see number_format.h).
#include "workbook/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "text/c_number.h"

namespace workbook {

namespace {

// --- decimal arithmetic on the 15-significant-digit form -------------------

// A non-negative decimal: value = 0.digits x 10^exp10. digits has no leading
// or trailing zeros; empty digits is zero.
struct Dec {
  std::string digits;
  int exp10 = 0;
  bool IsZero() const { return digits.empty(); }
};

void Normalize(Dec& d) {
  std::size_t lead = 0;
  while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
  d.digits.erase(0, lead);
  d.exp10 -= static_cast<int>(lead);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exp10 = 0;
}

// |value| rounded to 15 significant digits (the correctly rounded decimal of
// the binary value, as the spreadsheet holds it).
Dec ToDec(double value) {
  Dec d;
  value = std::fabs(value);
  if (value == 0.0 || !std::isfinite(value)) return d;
  if (value < 1e15 && value == std::floor(value)) {
    // A whole number of at most 15 digits is its own decimal.
    d.digits = std::to_string(static_cast<std::uint64_t>(value));
    d.exp10 = static_cast<int>(d.digits.size());
    Normalize(d);
    return d;
  }
  std::array<char, 40> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size() - 1, value, std::chars_format::scientific, 14);
  *r.ptr = '\0';
  // d.dddddddddddddde[+-]XX
  const std::string_view s(buf.data());
  const std::size_t e = s.find('e');
  d.digits.reserve(15);
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] != '.') d.digits += s[i];
  d.exp10 = std::atoi(buf.data() + e + 1) + 1;
  Normalize(d);
  return d;
}

// d rounded half away from zero to `keep` significant digits.
Dec RoundSig(Dec d, int keep) {
  if (keep < 0) return Dec{};
  if (static_cast<std::size_t>(keep) >= d.digits.size()) return d;
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.exp10 += 1;
    } else {
      d.digits[static_cast<std::size_t>(i)] += 1;
    }
  }
  Normalize(d);
  return d;
}

// d rounded half away from zero to `decimals` places after the point.
Dec RoundDecimals(const Dec& d, int decimals) {
  if (d.IsZero()) return d;
  return RoundSig(d, d.exp10 + decimals);
}

// The digits before the point ("" for a value below 1).
std::string IntDigits(const Dec& d) {
  if (d.exp10 <= 0) return {};
  std::string s = d.digits.substr(0, std::min<std::size_t>(d.digits.size(), static_cast<std::size_t>(d.exp10)));
  s.append(static_cast<std::size_t>(d.exp10) - s.size(), '0');
  return s;
}

// The first n digits after the point.
std::string FracDigits(const Dec& d, int n) {
  std::string s;
  s.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const int pos = d.exp10 + i;  // index into digits
    if (pos >= 0 && static_cast<std::size_t>(pos) < d.digits.size())
      s += d.digits[static_cast<std::size_t>(pos)];
    else
      s += '0';
  }
  return s;
}

std::string ExponentText(int e) {
  std::string s = e < 0 ? "E-" : "E+";
  const std::string digits = std::to_string(std::abs(e));
  if (digits.size() < 2) s += '0';
  return s + digits;
}

// --- tokens -----------------------------------------------------------------

enum class Tok {
  Literal,
  Zero,      // 0
  Hash,      // #
  Question,  // ?
  Point,
  Comma,  // resolved into grouping or scaling
  Percent,
  Exp,   // E+ / E-
  Text,  // @
  General,
  Year,
  Month,
  MonthName,
  Day,
  DayName,
  JaDayName,  // aaa / aaaa
  Hour,
  Minute,
  Second,
  SubSecond,
  AmPm,
  ElapsedHours,
  ElapsedMinutes,
  ElapsedSeconds,
  EraName,
  EraYear,
};

struct Token {
  Tok kind = Tok::Literal;
  std::string text;   // literal text; AM/PM spelling
  int n = 0;          // run length (yy=2, mmm=3 ...), digits of a sub-second
  bool plus = false;  // E+ rather than E-
};

bool IsDigitTok(Tok k) { return k == Tok::Zero || k == Tok::Hash || k == Tok::Question; }

enum class CondOp { None, Lt, Le, Gt, Ge, Eq, Ne };

// Length in bytes of the UTF-8 character starting at s[i] (1 for a stray byte).
std::size_t CharLen(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 1;
  if (c >= 0xF0)
    n = 4;
  else if (c >= 0xE0)
    n = 3;
  else if (c >= 0xC0)
    n = 2;
  return std::min(n, s.size() - i);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (Lower(s[i + k]) != Lower(word[k])) return false;
  return true;
}

constexpr std::string_view kJaGeneral = "G/\xE6\xA8\x99\xE6\xBA\x96";  // G/標準

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Splits a code into sections at ';' outside quotes, brackets and escapes.
std::vector<std::string_view> SplitSections(std::string_view code) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool quoted = false;
  bool bracket = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
    } else if (bracket) {
      if (c == ']') bracket = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      if (i + 1 < code.size()) i += CharLen(code, i + 1);
    } else if (c == ';') {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(code.substr(start));
  return out;
}

}  // namespace

// --- sections -----------------------------------------------------------------

struct NumberFormat::Section {
  std::vector<Token> tokens;
  CondOp op = CondOp::None;
  double cond = 0.0;
  bool general = false;   // holds a General token
  bool date = false;      // holds date/time tokens
  bool text = false;      // holds @
  bool fraction = false;  // a fraction (rendered as General)
  bool has_ampm = false;
  // Number layout, resolved after tokenising.
  int percent = 0;
  int scale = 0;  // thousands scaling commas
  bool grouping = false;
  int int_placeholders = 0;
  int frac_placeholders = 0;
  bool int_has_hash = false;
  bool has_exp = false;
  int exp_digits = 0;
  int subsecond = 0;
  // Numerals: [DBNum1] kanji, [DBNum2] formal kanji, [DBNum3] full-width
  // digits (0: ASCII digits); native digits from a locale tag ([$-3000401]),
  // as the first digit's code point (0: none).
  int dbnum = 0;
  char32_t native_zero = 0;
  bool arabic_separators = false;  // the native digits' own decimal point and grouping

  bool Matches(double v) const {
    switch (op) {
      case CondOp::None:
        return true;
      case CondOp::Lt:
        return v < cond;
      case CondOp::Le:
        return v <= cond;
      case CondOp::Gt:
        return v > cond;
      case CondOp::Ge:
        return v >= cond;
      case CondOp::Eq:
        return v == cond;
      case CondOp::Ne:
        return v != cond;
    }
    return true;
  }
  // A condition that selects negative numbers only: the section shows them
  // without a sign, as the default negative section does.
  bool ForNegatives() const { return (op == CondOp::Lt || op == CondOp::Le) && cond <= 0.0; }
};

namespace {

using Section = NumberFormat::Section;

void AddLiteral(Section& s, std::string_view text) {
  if (text.empty()) return;
  if (!s.tokens.empty() && s.tokens.back().kind == Tok::Literal) {
    s.tokens.back().text += text;
  } else {
    s.tokens.push_back(Token{Tok::Literal, std::string(text), 0, false});
  }
}

// The native digits of a language (the low ten bits of a locale id), as the
// code point of its zero, or 0 for a language without its own digits here.
char32_t NativeZero(std::uint32_t language) {
  switch (language) {
    case 0x01:  // Arabic
      return 0x0660;
    case 0x20:  // Urdu
    case 0x29:  // Persian
      return 0x06F0;
    case 0x39:  // Hindi
    case 0x4E:  // Marathi
    case 0x61:  // Nepali
      return 0x0966;
    case 0x45:  // Bengali
      return 0x09E6;
    case 0x49:  // Tamil
      return 0x0BE6;
    case 0x1E:  // Thai
      return 0x0E50;
    case 0x54:  // Lao
      return 0x0ED0;
    case 0x53:  // Khmer
      return 0x17E0;
    default:
      return 0;
  }
}

// The locale part of a currency bracket ("411", "3000401"): a numeral shape
// of 2 or 3 in the top byte asks for the language's native digits.
void ReadLocale(Section& s, std::string_view hex) {
  std::uint32_t id = 0;
  const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), id, 16);
  if (r.ec != std::errc() || r.ptr != hex.data() + hex.size()) return;
  const std::uint32_t shape = id >> 24;
  if (shape != 2 && shape != 3) return;
  const std::uint32_t language = id & 0x3FF;
  s.native_zero = NativeZero(language);
  s.arabic_separators = language == 0x01 || language == 0x20 || language == 0x29;
}

// Reads a bracket's content: condition, currency, elapsed time; others skipped.
void ReadBracket(Section& s, std::string_view inner) {
  if (inner.empty()) return;
  if (inner[0] == '$') {
    const std::size_t dash = inner.find('-');
    AddLiteral(s, inner.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
    if (dash != std::string_view::npos) ReadLocale(s, inner.substr(dash + 1));
    return;
  }
  if (inner.size() == 6 && StartsWithNoCase(inner, 0, "dbnum") && inner[5] >= '1' && inner[5] <= '3') {
    s.dbnum = inner[5] - '0';
    return;
  }
  if (inner[0] == '<' || inner[0] == '>' || inner[0] == '=') {
    std::size_t i = 0;
    CondOp op = CondOp::None;
    if (inner.substr(0, 2) == "<=")
      op = CondOp::Le, i = 2;
    else if (inner.substr(0, 2) == ">=")
      op = CondOp::Ge, i = 2;
    else if (inner.substr(0, 2) == "<>")
      op = CondOp::Ne, i = 2;
    else if (inner[0] == '<')
      op = CondOp::Lt, i = 1;
    else if (inner[0] == '>')
      op = CondOp::Gt, i = 1;
    else
      op = CondOp::Eq, i = 1;
    const std::string number(TrimSpaces(inner.substr(i)));
    char* end = nullptr;
    const double v = text::StrtodC(number.c_str(), &end);
    if (end != number.c_str()) {
      s.op = op;
      s.cond = v;
    }
    return;
  }
  const char c = Lower(inner[0]);
  const bool same = std::all_of(inner.begin(), inner.end(), [c](char x) { return Lower(x) == c; });
  if (same && (c == 'h' || c == 'm' || c == 's')) {
    const Tok k = c == 'h' ? Tok::ElapsedHours : c == 'm' ? Tok::ElapsedMinutes : Tok::ElapsedSeconds;
    s.tokens.push_back(Token{k, {}, static_cast<int>(inner.size()), false});
    s.date = true;
  }
  // Colours ([Red], [赤], [Color10]) and other brackets are skipped.
}

std::size_t RunLength(std::string_view code, std::size_t i, char lower) {
  std::size_t n = 0;
  while (i + n < code.size() && Lower(code[i + n]) == lower) ++n;
  return n;
}

// Reads a literal form at code[i]: a quoted text, an escaped character, a
// space as wide as a character (_x), a fill (*x, dropped), a bracket.
// Returns where the next token starts, or i when code[i] starts none of them.
std::size_t ReadLiteralPart(Section& s, std::string_view code, std::size_t i) {
  const char c = code[i];
  if (c == '"') {
    const std::size_t end = code.find('"', i + 1);
    const std::size_t stop = end == std::string_view::npos ? code.size() : end;
    AddLiteral(s, code.substr(i + 1, stop - i - 1));
    return stop + 1;
  }
  if (c == '\\') {
    if (i + 1 >= code.size()) return i + 1;
    const std::size_t n = CharLen(code, i + 1);
    AddLiteral(s, code.substr(i + 1, n));
    return i + 1 + n;
  }
  if (c == '_') {
    AddLiteral(s, " ");
    return i + 1 + (i + 1 < code.size() ? CharLen(code, i + 1) : 0);
  }
  if (c == '*') return i + 1 + (i + 1 < code.size() ? CharLen(code, i + 1) : 0);
  if (c == '[') {
    const std::size_t end = code.find(']', i + 1);
    const std::size_t stop = end == std::string_view::npos ? code.size() : end;
    ReadBracket(s, code.substr(i + 1, stop - i - 1));
    return stop + 1;
  }
  return i;
}

// Reads a number token at code[i]: General, a digit placeholder, a point
// (or the sub-second digits after a seconds token), a comma, a percent, an
// exponent, @, a fraction's slash. Returns where the next token starts, or
// i when code[i] starts none of them.
std::size_t ReadNumberPart(Section& s, std::string_view code, std::size_t i) {
  const char c = code[i];
  if (code.substr(i, kJaGeneral.size()) == kJaGeneral ||
      (Lower(c) == 'g' && code.substr(i + 1, kJaGeneral.size() - 1) == kJaGeneral.substr(1))) {
    s.tokens.push_back(Token{Tok::General, {}, 0, false});
    s.general = true;
    return i + kJaGeneral.size();
  }
  if (StartsWithNoCase(code, i, "general")) {
    s.tokens.push_back(Token{Tok::General, {}, 0, false});
    s.general = true;
    return i + 7;
  }
  if (c == '0' || c == '#' || c == '?') {
    const Tok k = c == '0' ? Tok::Zero : c == '#' ? Tok::Hash : Tok::Question;
    s.tokens.push_back(Token{k, {}, 0, false});
    return i + 1;
  }
  if (c == '.') {
    // "ss.000": sub-second digits after a seconds token.
    if (!s.tokens.empty() && s.tokens.back().kind == Tok::Second && i + 1 < code.size() && code[i + 1] == '0') {
      const std::size_t n = RunLength(code, i + 1, '0');
      s.tokens.push_back(Token{Tok::SubSecond, {}, static_cast<int>(std::min<std::size_t>(n, 3)), false});
      s.subsecond = static_cast<int>(std::min<std::size_t>(n, 3));
      return i + 1 + n;
    }
    s.tokens.push_back(Token{Tok::Point, {}, 0, false});
    return i + 1;
  }
  if (c == ',') {
    s.tokens.push_back(Token{Tok::Comma, {}, 0, false});
    return i + 1;
  }
  if (c == '%') {
    s.tokens.push_back(Token{Tok::Percent, {}, 0, false});
    ++s.percent;
    return i + 1;
  }
  if ((c == 'E' || c == 'e') && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
    s.tokens.push_back(Token{Tok::Exp, {}, 0, code[i + 1] == '+'});
    return i + 2;
  }
  if (c == '@') {
    s.tokens.push_back(Token{Tok::Text, {}, 0, false});
    s.text = true;
    return i + 1;
  }
  if (c == '/' && !s.tokens.empty() && IsDigitTok(s.tokens.back().kind) && i + 1 < code.size() &&
      (code[i + 1] == '?' || code[i + 1] == '#' || (code[i + 1] >= '0' && code[i + 1] <= '9'))) {
    s.fraction = true;
    AddLiteral(s, "/");
    return i + 1;
  }
  return i;
}

// Reads a date or time token at code[i]: AM/PM, A/P, a run of y, m, d, h,
// s, g, e or of three or more a. Returns where the next token starts, or i
// when code[i] starts none of them.
std::size_t ReadDateTimePart(Section& s, std::string_view code, std::size_t i) {
  if (StartsWithNoCase(code, i, "am/pm") || StartsWithNoCase(code, i, "a/p")) {
    const std::size_t n = code[i + 1] == '/' ? 3 : 5;
    s.tokens.push_back(Token{Tok::AmPm, std::string(code.substr(i, n)), 0, false});
    s.has_ampm = true;
    s.date = true;
    return i + n;
  }
  const char lc = Lower(code[i]);
  if (!(lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's' || lc == 'g' || lc == 'e' ||
        (lc == 'a' && RunLength(code, i, 'a') >= 3))) {
    return i;
  }
  const std::size_t n = RunLength(code, i, lc);
  Tok k = Tok::Year;
  switch (lc) {
    case 'y':
      k = Tok::Year;
      break;
    case 'm':
      k = n >= 3 ? Tok::MonthName : Tok::Month;
      break;
    case 'd':
      k = n >= 3 ? Tok::DayName : Tok::Day;
      break;
    case 'h':
      k = Tok::Hour;
      break;
    case 's':
      k = Tok::Second;
      break;
    case 'g':
      k = Tok::EraName;
      break;
    case 'e':
      k = Tok::EraYear;
      break;
    default:
      k = Tok::JaDayName;
      break;
  }
  s.tokens.push_back(Token{k, {}, static_cast<int>(n), false});
  s.date = true;
  return i + n;
}

// Cuts one section's code into tokens; anything not a token is literal text.
void Tokenize(Section& s, std::string_view code) {
  std::size_t i = 0;
  while (i < code.size()) {
    std::size_t next = ReadLiteralPart(s, code, i);
    if (next == i) next = ReadNumberPart(s, code, i);
    if (next == i) next = ReadDateTimePart(s, code, i);
    if (next == i) {
      next = i + CharLen(code, i);
      AddLiteral(s, code.substr(i, next - i));
    }
    i = next;
  }
}

// m and mm after an hour or before a second are minutes.
void ResolveMinutes(Section& s) {
  for (std::size_t k = 0; k < s.tokens.size(); ++k) {
    if (s.tokens[k].kind != Tok::Month) continue;
    bool minute = false;
    for (std::size_t j = k; j-- > 0;) {
      const Tok p = s.tokens[j].kind;
      if (p == Tok::Literal) continue;
      minute = p == Tok::Hour || p == Tok::ElapsedHours;
      break;
    }
    for (std::size_t j = k + 1; !minute && j < s.tokens.size(); ++j) {
      const Tok p = s.tokens[j].kind;
      if (p == Tok::Literal) continue;
      minute = p == Tok::Second || p == Tok::ElapsedSeconds;
      break;
    }
    if (minute) s.tokens[k].kind = Tok::Minute;
  }
}

// A comma between integer placeholders groups digits; commas right after
// the last digit placeholder (before or after the decimal point:
// "#,##0.0,,") scale by a thousand each; any other comma is literal.
void ResolveComma(Section& s, std::size_t k, bool after_point, bool after_exp) {
  bool digit_before = false;
  for (std::size_t j = k; j-- > 0;) {
    if (IsDigitTok(s.tokens[j].kind)) {
      digit_before = true;
      break;
    }
    if (s.tokens[j].kind != Tok::Comma) break;
  }
  bool digit_after = false;
  for (std::size_t j = k + 1; j < s.tokens.size(); ++j) {
    if (IsDigitTok(s.tokens[j].kind)) {
      digit_after = true;
      break;
    }
    if (s.tokens[j].kind != Tok::Comma) break;
  }
  Token& t = s.tokens[k];
  if (after_exp || !digit_before || (after_point && digit_after)) {
    t.kind = Tok::Literal;
    t.text = ",";
  } else if (digit_after) {
    s.grouping = true;
  } else {
    ++s.scale;
  }
}

// Number layout: integer and fraction placeholders, grouping and scaling
// commas, exponent digits; a second point or exponent is literal.
void ResolveNumberLayout(Section& s) {
  bool after_point = false;
  bool after_exp = false;
  for (std::size_t k = 0; k < s.tokens.size(); ++k) {
    Token& t = s.tokens[k];
    if (t.kind == Tok::Point && !after_exp) {
      if (after_point) {
        t.kind = Tok::Literal;
        t.text = ".";
      }
      after_point = true;
    } else if (t.kind == Tok::Exp) {
      if (after_exp) {
        t.kind = Tok::Literal;
        t.text = t.plus ? "E+" : "E-";
      } else {
        after_exp = true;
        s.has_exp = true;
      }
    } else if (IsDigitTok(t.kind)) {
      if (after_exp)
        ++s.exp_digits;
      else if (after_point)
        ++s.frac_placeholders;
      else {
        ++s.int_placeholders;
        if (t.kind == Tok::Hash) s.int_has_hash = true;
      }
    } else if (t.kind == Tok::Comma) {
      ResolveComma(s, k, after_point, after_exp);
    }
  }
  if (s.has_exp && s.exp_digits == 0) s.has_exp = false;
}

// Merges the literal runs made by resolved commas and points.
void MergeLiterals(Section& s) {
  std::vector<Token> merged;
  for (Token& t : s.tokens) {
    if (t.kind == Tok::Literal && !merged.empty() && merged.back().kind == Tok::Literal) {
      merged.back().text += t.text;
    } else {
      merged.push_back(std::move(t));
    }
  }
  s.tokens = std::move(merged);
}

Section Compile(std::string_view code) {
  Section s;
  Tokenize(s, code);
  if (s.date) {
    ResolveMinutes(s);
    return s;
  }
  ResolveNumberLayout(s);
  MergeLiterals(s);
  return s;
}

bool HasNumberTokens(const Section& s) {
  return std::any_of(s.tokens.begin(), s.tokens.end(),
                     [](const Token& t) { return IsDigitTok(t.kind) || t.kind == Tok::General; });
}

// --- dates ----------------------------------------------------------------------

struct DateParts {
  int year = 1900, month = 1, day = 0;
  int hour = 0, minute = 0, second = 0;
  int subsecond = 0;  // in units of 10^-digits seconds
  int weekday = 0;    // 0 = Sunday
  double serial_days = 0;
};

// Proleptic Gregorian date of a day count from 1970-01-01.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Splits a serial number (days from 1900-01-00, with the spreadsheet's
// fictitious 1900-02-29 as serial 60) into its parts. False when out of range.
bool SplitSerial(double serial, int subsecond_digits, DateParts& out) {
  if (!(serial >= 0.0) || serial >= 2958466.0) return false;
  long long per_second = 1;
  for (int i = 0; i < subsecond_digits; ++i) per_second *= 10;
  const long long per_day = 86400LL * per_second;
  const auto units = static_cast<long long>(std::floor(serial * static_cast<double>(per_day) + 0.5));
  const long long days = units / per_day;
  long long rest = units % per_day;
  out.serial_days = static_cast<double>(units) / static_cast<double>(per_day);
  out.subsecond = static_cast<int>(rest % per_second);
  rest /= per_second;
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  out.weekday = static_cast<int>((days + 6) % 7);
  if (days == 0) {
    out.year = 1900, out.month = 1, out.day = 0;
  } else if (days == 60) {
    out.year = 1900, out.month = 2, out.day = 29;
  } else {
    // Serial 25569 is 1970-01-01; serials below 60 are one day late because
    // of the fictitious leap day.
    const long long from_epoch = days - 25569 + (days < 60 ? 1 : 0);
    CivilFromDays(from_epoch, out.year, out.month, out.day);
  }
  return out.year <= 9999;
}

constexpr std::array<const char*, 12> kMonthShort = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kMonthLong = {"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};
constexpr std::array<const char*, 7> kDayShort = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kDayLong = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 7> kJaDay = {"\xE6\x97\xA5", "\xE6\x9C\x88", "\xE7\x81\xAB", "\xE6\xB0\xB4",
                                               "\xE6\x9C\xA8", "\xE9\x87\x91", "\xE5\x9C\x9F"};  // 日月火水木金土

struct Era {
  int y, m, d;  // first day
  const char* letter;
  const char* initial;
  const char* name;
};
// Japanese eras from Meiji on, latest first.
constexpr std::array<Era, 5> kEras = {{
    {2019, 5, 1, "R", "\xE4\xBB\xA4", "\xE4\xBB\xA4\xE5\x92\x8C"},    // 令和
    {1989, 1, 8, "H", "\xE5\xB9\xB3", "\xE5\xB9\xB3\xE6\x88\x90"},    // 平成
    {1926, 12, 25, "S", "\xE6\x98\xAD", "\xE6\x98\xAD\xE5\x92\x8C"},  // 昭和
    {1912, 7, 30, "T", "\xE5\xA4\xA7", "\xE5\xA4\xA7\xE6\xAD\xA3"},   // 大正
    {1868, 1, 1, "M", "\xE6\x98\x8E", "\xE6\x98\x8E\xE6\xB2\xBB"},    // 明治
}};

const Era& EraOf(const DateParts& p) {
  const long key = p.year * 10000L + p.month * 100L + p.day;
  for (const Era& e : kEras)
    if (key >= e.y * 10000L + e.m * 100L + e.d) return e;
  return kEras.back();
}

std::string Pad(long long v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

// --- numerals ---------------------------------------------------------------------
//
// [DBNum1] and [DBNum2] write the integer part of a number positionally in
// kanji (12323 -> 一万二千三百二十三; formal: 壱萬弐阡参百弐拾参), with 十 and
// 百 standing alone for a one and 千 keeping it (一千), the fraction digit by
// digit after "・"; [DBNum3] writes full-width digits. These are the forms
// the spreadsheet programs show for Japanese; the table of tests holds
// LibreOffice's renderings.

constexpr std::array<std::array<const char*, 10>, 2> kKanjiDigit = {{
    {"\xE3\x80\x87", "\xE4\xB8\x80", "\xE4\xBA\x8C", "\xE4\xB8\x89", "\xE5\x9B\x9B", "\xE4\xBA\x94", "\xE5\x85\xAD",
     "\xE4\xB8\x83", "\xE5\x85\xAB", "\xE4\xB9\x9D"},  // 〇一二三四五六七八九
    {"\xE9\x9B\xB6", "\xE5\xA3\xB1", "\xE5\xBC\x90", "\xE5\x8F\x82", "\xE5\x9B\x9B", "\xE4\xBC\x8D", "\xE5\x85\xAD",
     "\xE4\xB8\x83", "\xE5\x85\xAB", "\xE4\xB9\x9D"},  // 零壱弐参四伍六七八九
}};
constexpr std::array<std::array<const char*, 3>, 2> kKanjiUnit = {{
    {"\xE5\x8D\x81", "\xE7\x99\xBE", "\xE5\x8D\x83"},  // 十百千
    {"\xE6\x8B\xBE", "\xE7\x99\xBE", "\xE9\x98\xA1"},  // 拾百阡
}};
constexpr std::array<std::array<const char*, 5>, 2> kKanjiGroup = {{
    {"", "\xE4\xB8\x87", "\xE5\x84\x84", "\xE5\x85\x86", "\xE4\xBA\xAC"},  // 万億兆京
    {"", "\xE8\x90\xAC", "\xE5\x84\x84", "\xE5\x85\x86", "\xE4\xBA\xAC"},  // 萬億兆京
}};
constexpr std::string_view kKanjiPoint = "\xE3\x83\xBB";  // ・
constexpr std::string_view kWidePoint = "\xEF\xBC\x8E";   // ．
constexpr std::string_view kWideComma = "\xEF\xBC\x8C";   // ，
constexpr std::string_view kWideMinus = "\xEF\xBC\x8D";   // －
constexpr std::string_view kMinusSign = "\xE2\x88\x92";   // −
constexpr std::string_view kArabicPoint = "\xD9\xAB";     // ٫
constexpr std::string_view kArabicComma = "\xD9\xAC";     // ٬

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One ASCII digit as a numeral of the style (1, 2: kanji; 3: full-width).
std::string DigitOf(char c, int dbnum) {
  const auto d = static_cast<std::size_t>(c - '0');
  if (dbnum == 3) return std::string("\xEF\xBC") + static_cast<char>(0x90 + d);
  return kKanjiDigit[static_cast<std::size_t>(dbnum - 1)][d];
}

// Each digit of text as a numeral (the rest kept).
std::string DigitWise(std::string_view text, int dbnum) {
  std::string out;
  for (const char c : text) {
    if (IsDigit(c))
      out += DigitOf(c, dbnum);
    else
      out += c;
  }
  return out;
}

// Whole number digits (leading zeros allowed) in positional kanji.
std::string Positional(std::string_view digits, int dbnum) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.empty()) return {};
  if (dbnum == 3) return DigitWise(digits, 3);
  const auto style = static_cast<std::size_t>(dbnum - 1);
  const std::size_t groups = (digits.size() + 3) / 4;
  if (groups > kKanjiGroup[style].size()) return DigitWise(digits, dbnum);  // beyond 京: digit by digit
  if (digits == "0") return kKanjiDigit[style][0];
  std::string out;
  for (std::size_t g = groups; g-- > 0;) {
    // The four digits of group g (counted from the right), zero-padded.
    std::array<int, 4> d{};
    bool any = false;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t from_right = g * 4 + k;
      if (from_right < digits.size()) d[k] = digits[digits.size() - 1 - from_right] - '0';
      any = any || d[k] != 0;
    }
    if (!any) continue;
    for (std::size_t k = 3; k >= 1; --k) {
      if (d[k] == 0) continue;
      if (d[k] != 1 || k == 3) out += kKanjiDigit[style][static_cast<std::size_t>(d[k])];
      out += kKanjiUnit[style][k - 1];
    }
    if (d[0] != 0) out += kKanjiDigit[style][static_cast<std::size_t>(d[0])];
    out += kKanjiGroup[style][g];
  }
  return out;
}

void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A rendered number in the section's numerals. kinds tells, byte for byte,
// what out holds (see RenderDigits).
std::string Numerals(const Section& s, const std::string& out, const std::string& kinds) {
  if (s.dbnum == 0 && s.native_zero == 0) return out;
  std::string r;
  for (std::size_t i = 0; i < out.size();) {
    const char k = kinds[i];
    if (s.dbnum != 0) {
      if (k == 'i') {
        std::string digits;
        std::size_t j = i;
        for (; j < out.size() && kinds[j] == 'i'; ++j) {
          if (IsDigit(out[j])) {
            digits += out[j];
          } else if (s.dbnum == 3) {
            r += Positional(digits, 3);
            digits.clear();
            r += kWideComma;
          }
        }
        r += Positional(digits, s.dbnum);
        i = j;
        continue;
      }
      if (k == 'p') {
        r += s.dbnum == 3 ? kWidePoint : kKanjiPoint;
      } else if (k == 'f' && IsDigit(out[i])) {
        r += DigitOf(out[i], s.dbnum);
      } else {
        r += out[i];
      }
    } else {
      if (IsDigit(out[i])) {
        AppendCodePoint(r, s.native_zero + static_cast<char32_t>(out[i] - '0'));
      } else if (s.arabic_separators && k == 'p') {
        r += kArabicPoint;
      } else if (s.arabic_separators && k == 'i' && out[i] == ',') {
        r += kArabicComma;
      } else {
        r += out[i];
      }
    }
    ++i;
  }
  return r;
}

// What each byte of a General rendering is, for Numerals: none of it when
// it is in scientific form.
std::string GeneralKinds(std::string_view general) {
  if (general.find('E') != std::string_view::npos) return std::string(general.size(), 'l');
  std::string kinds;
  char part = 'i';
  for (const char c : general) {
    if (c == '.') {
      kinds += 'p';
      part = 'f';
    } else {
      kinds += IsDigit(c) ? part : 'l';
    }
  }
  return kinds;
}

std::string RenderDate(const Section& s, double value, bool date1904) {
  DateParts p;
  const double serial = date1904 ? value + 1462.0 : value;
  if (!SplitSerial(serial, s.subsecond, p)) return FormatGeneral(value);
  if (date1904) p.serial_days -= 1462.0;  // elapsed time counts from the value itself
  std::string out;
  // A number of the date in the section's numerals: positional kanji, or
  // digit by digit for a year.
  const auto num = [&s](const std::string& digits, bool positional = true) {
    if (s.dbnum == 0) return digits;
    return positional ? Positional(digits, s.dbnum) : DigitWise(digits, s.dbnum);
  };
  for (const Token& t : s.tokens) {
    switch (t.kind) {
      case Tok::Literal:
        out += t.text;
        break;
      case Tok::Year:
        out += num(t.n <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4), false);
        break;
      case Tok::Month:
        out += num(t.n == 1 ? std::to_string(p.month) : Pad(p.month, 2));
        break;
      case Tok::MonthName:
        if (t.n == 3)
          out += kMonthShort[static_cast<std::size_t>(p.month - 1)];
        else if (t.n == 4)
          out += kMonthLong[static_cast<std::size_t>(p.month - 1)];
        else
          out += kMonthLong[static_cast<std::size_t>(p.month - 1)][0];
        break;
      case Tok::Day:
        out += num(t.n == 1 ? std::to_string(p.day) : Pad(p.day, 2));
        break;
      case Tok::DayName:
        out +=
            t.n == 3 ? kDayShort[static_cast<std::size_t>(p.weekday)] : kDayLong[static_cast<std::size_t>(p.weekday)];
        break;
      case Tok::JaDayName:
        out += kJaDay[static_cast<std::size_t>(p.weekday)];
        if (t.n >= 4) out += "\xE6\x9B\x9C\xE6\x97\xA5";  // 曜日
        break;
      case Tok::Hour: {
        int h = p.hour;
        if (s.has_ampm) h = h % 12 == 0 ? 12 : h % 12;
        out += num(t.n == 1 ? std::to_string(h) : Pad(h, 2));
        break;
      }
      case Tok::Minute:
        out += num(t.n == 1 ? std::to_string(p.minute) : Pad(p.minute, 2));
        break;
      case Tok::Second:
        out += num(t.n == 1 ? std::to_string(p.second) : Pad(p.second, 2));
        break;
      case Tok::SubSecond:
        out += "." + num(Pad(p.subsecond, t.n), false);
        break;
      case Tok::AmPm: {
        const bool pm = p.hour >= 12;
        if (t.text.size() == 3) {
          out += pm ? (t.text[2] == 'p' ? "p" : "P") : (t.text[0] == 'a' ? "a" : "A");
        } else {
          out += pm ? "PM" : "AM";
        }
        break;
      }
      case Tok::ElapsedHours:
        out += num(Pad(static_cast<long long>(std::floor(p.serial_days * 24.0 + 1e-9)), t.n));
        break;
      case Tok::ElapsedMinutes:
        out += num(Pad(static_cast<long long>(std::floor(p.serial_days * 1440.0 + 1e-9)), t.n));
        break;
      case Tok::ElapsedSeconds:
        out += num(Pad(static_cast<long long>(std::floor(p.serial_days * 86400.0 + 1e-9)), t.n));
        break;
      case Tok::EraName: {
        const Era& e = EraOf(p);
        out += t.n == 1 ? e.letter : t.n == 2 ? e.initial : e.name;
        break;
      }
      case Tok::EraYear: {
        const Era& e = EraOf(p);
        out += num(t.n >= 2 ? Pad(p.year - e.y + 1, 2) : std::to_string(p.year - e.y + 1));
        break;
      }
      case Tok::Comma:
        out += ',';
        break;
      case Tok::Point:
        out += '.';
        break;
      case Tok::Percent:
        out += '%';
        break;
      default:
        break;  // digit placeholders and the like mean nothing in a date
    }
  }
  return out;
}

// --- numbers --------------------------------------------------------------------

// Renders |value| (already scaled) through the section's tokens. kinds gets
// one letter per output byte: 'i' integer digits and their grouping, 'p' the
// decimal point, 'f' fraction digits, 'l' anything else.
std::string RenderDigits(const Section& s, const Dec& mantissa, int exponent, const RenderOptions& options,
                         std::string& kinds) {
  const std::string int_digits = IntDigits(mantissa);
  const std::string frac_digits = FracDigits(mantissa, s.frac_placeholders);
  int last_nonzero = -1;
  for (int i = 0; i < static_cast<int>(frac_digits.size()); ++i)
    if (frac_digits[static_cast<std::size_t>(i)] != '0') last_nonzero = i;

  // Which integer digits each integer placeholder shows (left to right).
  std::vector<std::string> int_out(static_cast<std::size_t>(s.int_placeholders));
  const int n = s.int_placeholders;
  const int m = static_cast<int>(int_digits.size());
  std::size_t ph = 0;
  for (const Token& t : s.tokens) {
    if (t.kind == Tok::Point || t.kind == Tok::Exp) break;
    if (!IsDigitTok(t.kind)) continue;
    const int j = static_cast<int>(ph);
    const int k = m - (n - j);  // index into int_digits
    std::string& o = int_out[ph];
    if (k >= 0) {
      o = j == 0 ? int_digits.substr(0, static_cast<std::size_t>(k) + 1)
                 : std::string(1, int_digits[static_cast<std::size_t>(k)]);
    } else if (t.kind == Tok::Zero) {
      o = "0";
    } else if (t.kind == Tok::Question) {
      o = " ";
    }
    ++ph;
  }
  int total_digits = 0;
  for (const std::string& o : int_out)
    for (char c : o)
      if (c != ' ') ++total_digits;

  std::string out;
  const auto put = [&](std::string_view text, char kind) {
    out += text;
    kinds.append(text.size(), kind);
  };
  ph = 0;
  int emitted = 0;
  bool in_frac = false;
  bool in_exp = false;
  std::size_t frac_i = 0;
  bool wrote_exponent = false;
  for (std::size_t ti = 0; ti < s.tokens.size(); ++ti) {
    const Token& t = s.tokens[ti];
    switch (t.kind) {
      case Tok::Literal:
        put(t.text, 'l');
        break;
      case Tok::Percent:
        put("%", 'l');
        break;
      case Tok::Zero:
      case Tok::Hash:
      case Tok::Question:
        if (in_exp) {
          if (!wrote_exponent) {
            put(Pad(std::abs(exponent), s.exp_digits), 'l');
            wrote_exponent = true;
          }
        } else if (in_frac) {
          const int i = static_cast<int>(frac_i++);
          if (i <= last_nonzero)
            put(std::string_view(&frac_digits[static_cast<std::size_t>(i)], 1), 'f');
          else if (t.kind == Tok::Zero)
            put("0", 'f');
          else if (t.kind == Tok::Question)
            put(" ", 'l');
        } else {
          for (const char& c : int_out[ph]) {
            put(std::string_view(&c, 1), c == ' ' ? 'l' : 'i');
            if (c == ' ') continue;
            ++emitted;
            const int left = total_digits - emitted;
            if (s.grouping && left > 0 && left % 3 == 0) put(",", 'i');
          }
          ++ph;
        }
        break;
      case Tok::Point: {
        if (s.int_placeholders == 0) put(int_digits, 'i');  // ".00" still shows the integer digits
        in_frac = true;
        // A point that no digit follows is dropped on request ("#,##0.##").
        bool digit_follows = last_nonzero >= 0;
        for (std::size_t j = ti + 1; j < s.tokens.size() && s.tokens[j].kind != Tok::Exp; ++j)
          if (s.tokens[j].kind == Tok::Zero || s.tokens[j].kind == Tok::Question) digit_follows = true;
        if (digit_follows || !options.drop_bare_point) put(".", 'p');
        break;
      }
      case Tok::Exp:
        if (s.int_placeholders == 0 && !in_frac) put(int_digits, 'i');
        in_frac = false;
        in_exp = true;
        put("E", 'l');
        if (exponent < 0)
          put("-", 'l');
        else if (t.plus)
          put("+", 'l');
        break;
      default:
        break;  // @ and General cannot occur in a number section here
    }
  }
  return out;
}

// Exponent layout for a scientific section: the power of ten shown and the
// mantissa, rounded to the section's decimals.
void Scientific(const Section& s, const Dec& d, Dec& mantissa, int& exponent) {
  if (d.IsZero()) {
    mantissa = d;
    exponent = 0;
    return;
  }
  const int ip = std::max(s.int_placeholders, 1);
  const bool engineering = s.int_has_hash && s.int_placeholders > 1;
  int e = d.exp10 - 1;  // power of the leading digit
  for (int attempt = 0; attempt < 2; ++attempt) {
    int shown = 0;
    if (engineering) {
      shown = e - (((e % ip) + ip) % ip);
    } else {
      shown = e - (s.int_placeholders == 0 ? -1 : ip - 1);
    }
    Dec m = d;
    m.exp10 -= shown;
    m = RoundDecimals(m, s.frac_placeholders);
    const int int_len = std::max(m.exp10, 0);
    if (int_len > (s.int_placeholders == 0 ? 0 : ip) && attempt == 0) {
      e += 1;  // rounding carried into a new digit
      continue;
    }
    mantissa = m;
    exponent = shown;
    return;
  }
}

std::string RenderNumber(const Section& s, double value, bool negative_sign, const RenderOptions& options) {
  if (s.general) {
    // General with literals around it (G/標準"円"); the sign stays with the number.
    std::string out;
    std::string kinds;
    for (const Token& t : s.tokens) {
      if (t.kind == Tok::General) {
        const std::string g = FormatGeneral(negative_sign ? value : std::fabs(value));
        out += g;
        kinds += GeneralKinds(g);
      } else if (t.kind == Tok::Literal) {
        out += t.text;
        kinds.append(t.text.size(), 'l');
      }
    }
    return Numerals(s, out, kinds);
  }
  if (s.date) return RenderDate(s, value, options.date1904);
  if (s.fraction) return FormatGeneral(value);  // fractions are not rendered
  double a = std::fabs(value);
  for (int i = 0; i < s.percent; ++i) a *= 100.0;
  for (int i = 0; i < s.scale; ++i) a /= 1000.0;
  Dec d = ToDec(a);
  Dec mantissa;
  int exponent = 0;
  if (s.has_exp) {
    Scientific(s, d, mantissa, exponent);
  } else {
    mantissa = RoundDecimals(d, s.frac_placeholders);
  }
  std::string kinds;
  std::string out = RenderDigits(s, mantissa, exponent, options, kinds);
  // Numerals other than ASCII digits are not applied to a scientific form.
  if (!s.has_exp) out = Numerals(s, out, kinds);
  if (negative_sign && value < 0.0) {
    const bool kanji = s.dbnum != 0 && !s.has_exp;
    out.insert(0, !kanji ? std::string_view("-") : s.dbnum == 3 ? kWideMinus : kMinusSign);
  }
  return out;
}

}  // namespace

// --- the public face --------------------------------------------------------------

std::optional<std::string_view> BuiltinFormatCode(std::uint32_t id) {
  // The Japanese locale's built-in codes (ids 5-8, 14, 22, 27-36, 50-58 differ
  // from the English ones).
  switch (id) {
    case 0:
      return "General";
    case 1:
      return "0";
    case 2:
      return "0.00";
    case 3:
      return "#,##0";
    case 4:
      return "#,##0.00";
    case 5:
      return "\"\xC2\xA5\"#,##0;\"\xC2\xA5\"\\-#,##0";
    case 6:
      return "\"\xC2\xA5\"#,##0;[Red]\"\xC2\xA5\"\\-#,##0";
    case 7:
      return "\"\xC2\xA5\"#,##0.00;\"\xC2\xA5\"\\-#,##0.00";
    case 8:
      return "\"\xC2\xA5\"#,##0.00;[Red]\"\xC2\xA5\"\\-#,##0.00";
    case 9:
      return "0%";
    case 10:
      return "0.00%";
    case 11:
      return "0.00E+00";
    case 12:
      return "# ?/?";
    case 13:
      return "# ?"
             "?/?"
             "?";  // split: "??/" would read as a trigraph
    case 14:
      return "yyyy/m/d";
    case 15:
      return "d-mmm-yy";
    case 16:
      return "d-mmm";
    case 17:
      return "mmm-yy";
    case 18:
      return "h:mm AM/PM";
    case 19:
      return "h:mm:ss AM/PM";
    case 20:
      return "h:mm";
    case 21:
      return "h:mm:ss";
    case 22:
      return "yyyy/m/d h:mm";
    case 27:
      return "[$-411]ge.m.d";
    case 28:
      return "[$-411]ggge\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    case 29:
      return "[$-411]ggge\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    case 30:
      return "m/d/yy";
    case 31:
      return "yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    case 32:
      return "h\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"";
    case 33:
      return "h\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"ss\"\xE7\xA7\x92\"";
    case 34:
      return "yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"";
    case 35:
      return "m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    case 36:
      return "[$-411]ge.m.d";
    case 37:
      return "#,##0_);(#,##0)";
    case 38:
      return "#,##0_);[Red](#,##0)";
    case 39:
      return "#,##0.00_);(#,##0.00)";
    case 40:
      return "#,##0.00_);[Red](#,##0.00)";
    case 41:
      return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42:
      return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43:
      return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44:
      return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
    case 45:
      return "mm:ss";
    case 46:
      return "[h]:mm:ss";
    case 47:
      return "mm:ss.0";
    case 48:
      return "##0.0E+0";
    case 49:
      return "@";
    case 50:
      return "[$-411]ge.m.d";
    case 51:
      return "[$-411]ggge\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    case 52:
      return "yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"";
    case 53:
      return "m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    case 54:
      return "[$-411]ggge\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    case 55:
      return "yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"";
    case 56:
      return "m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    case 57:
      return "[$-411]ge.m.d";
    case 58:
      return "[$-411]ggge\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    default:
      return std::nullopt;
  }
}

bool IsGeneralCode(std::string_view code) {
  code = TrimSpaces(code);
  if (code.empty()) return true;
  if (code.size() == 7 && StartsWithNoCase(code, 0, "general")) return true;
  return code.size() == kJaGeneral.size() && Lower(code[0]) == 'g' && code.substr(1) == kJaGeneral.substr(1);
}

std::string FormatGeneral(double value) {
  if (value == 0.0 || !std::isfinite(value)) return "0";
  const std::string sign = value < 0 ? "-" : "";
  const Dec d = ToDec(value);
  const int e = d.exp10 - 1;  // power of the leading digit
  if (e >= -5 + 1 && e <= 10) {
    const int int_len = std::max(e + 1, 1);
    const int decimals = 10 - int_len;
    const Dec r = RoundDecimals(d, std::max(decimals, 0));
    if (r.exp10 <= 11) {
      std::string s = IntDigits(r);
      if (s.empty()) s = "0";
      std::string frac = FracDigits(r, std::max(decimals, 0));
      while (!frac.empty() && frac.back() == '0') frac.pop_back();
      if (!frac.empty()) s += "." + frac;
      return sign + s;
    }
  }
  const Dec r = RoundSig(d, 6);
  std::string s(1, r.digits[0]);
  if (r.digits.size() > 1) s += "." + r.digits.substr(1);
  return sign + s + ExponentText(r.exp10 - 1);
}

NumberFormat::NumberFormat(std::string_view code) {
  if (IsGeneralCode(code)) {
    is_general_ = true;
    return;
  }
  is_text_ = code == "@";
  for (std::string_view part : SplitSections(code)) sections_.push_back(Compile(part));
  if (sections_.size() > 4) sections_.resize(4);
}

NumberFormat::~NumberFormat() = default;
NumberFormat::NumberFormat(NumberFormat&&) noexcept = default;
NumberFormat& NumberFormat::operator=(NumberFormat&&) noexcept = default;

bool NumberFormat::IsDate() const { return !sections_.empty() && sections_[0].date; }

std::string NumberFormat::Format(double value, const RenderOptions& options) const {
  if (!std::isfinite(value)) return "#NUM!";
  if (is_general_) return FormatGeneral(value);
  // The sections that format numbers: all but a text section.
  std::vector<const Section*> num;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (i == 3) break;  // the fourth section is for texts
    if (s.text && !HasNumberTokens(s) && !s.date) continue;
    num.push_back(&s);
  }
  if (num.empty()) return FormatGeneral(value);

  const bool conditional = std::any_of(num.begin(), num.end(), [](const Section* s) { return s->op != CondOp::None; });
  const Section* chosen = nullptr;
  bool sign = false;
  if (conditional) {
    for (const Section* s : num) {
      if (s->op != CondOp::None && s->Matches(value)) {
        chosen = s;
        break;
      }
    }
    if (chosen == nullptr) {
      // The first section without a condition takes the rest.
      for (const Section* s : num)
        if (s->op == CondOp::None) {
          chosen = s;
          break;
        }
    }
    if (chosen == nullptr) return FormatGeneral(value);
    sign = !chosen->ForNegatives();
  } else if (num.size() == 1) {
    chosen = num[0];
    sign = true;
  } else if (value > 0.0 || (value == 0.0 && num.size() == 2)) {
    chosen = num[0];
  } else if (value < 0.0) {
    chosen = num[1];
  } else {
    chosen = num[2];
  }
  if (chosen->tokens.empty()) return {};
  if (chosen->date) return RenderDate(*chosen, value, options.date1904);
  return RenderNumber(*chosen, value, sign, options);
}

std::string NumberFormat::FormatText(std::string_view text) const {
  const Section* text_section = nullptr;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].text || i == 3) {
      text_section = &sections_[i];
      if (sections_[i].text) break;
    }
  }
  if (text_section == nullptr) return std::string(text);
  std::string out;
  for (const Token& t : text_section->tokens) {
    if (t.kind == Tok::Text)
      out += text;
    else if (t.kind == Tok::Literal)
      out += t.text;
  }
  return out;
}

}  // namespace workbook
