// Character-level access to UTF-8 text (see utf8.h).
#include "text/utf8.h"

namespace text {
namespace {

// Length in bytes of the character that starts at s[i]; a byte that does not
// start a well-formed sequence counts as a character of one byte.
std::size_t CharLen(std::string_view s, std::size_t i) {
  // The lead byte alone picks the length. C0, C1 and F5 to FF are refused as lead bytes. Only the
  // continuation bytes are checked after it.
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = 1;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
  } else {
    return 1;
  }
  // A sequence cut short by the end of s counts as one byte. For example, a trailing "\xE3\x81"
  // makes two characters of one byte each.
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

std::size_t Length(std::string_view s) {
  std::size_t count = 0;
  // Each step advances at least one byte, so the loop always ends. "aあ" (1 + 3 bytes) gives 2.
  for (std::size_t i = 0; i < s.size(); i += CharLen(s, i)) ++count;
  return count;
}

std::size_t ByteOffset(std::string_view s, std::size_t pos) {
  std::size_t i = 0;
  // Positions are 1-based, and 0 acts as 1. On "aあb", pos 3 steps past "a" and "あ" to offset 4.
  for (std::size_t k = 1; k < pos && i < s.size(); ++k) i += CharLen(s, i);
  return i < s.size() ? i : s.size();
}

std::string Left(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) i += CharLen(s, i);
  return std::string(s.substr(0, i));
}

std::string Right(std::string_view s, std::size_t n) {
  const std::size_t len = Length(s);
  // The wanted tail starts at character len - n + 1. For "abcd" with n = 1 that is position 4,
  // offset 3, giving "d".
  if (n >= len) return std::string(s);
  return std::string(s.substr(ByteOffset(s, len - n + 1)));
}

std::string Mid(std::string_view s, std::size_t start, std::size_t n) {
  if (start == 0) start = 1;
  const std::size_t from = ByteOffset(s, start);
  // A start past the last character gives an empty result. The Left call below is never reached
  // then.
  if (from >= s.size()) return {};
  const std::string_view rest = s.substr(from);
  if (n == std::string_view::npos) return std::string(rest);
  return Left(rest, n);
}

std::string FirstChar(std::string_view s) { return Left(s, 1); }

std::string LastChar(std::string_view s) { return Right(s, 1); }

bool IsValid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = CharLen(s, i);
    // A one-byte step over a byte of 0x80 or more is a stray continuation byte or a broken lead
    // byte.
    if (n == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
    i += n;
  }
  return true;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty from would match at every position without ever advancing, so s is returned as it is.
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // The search resumes after the inserted text, so replacements are never rescanned. "aaa" with
    // from "aa" is replaced once.
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string Trim(std::string_view s) {
  // Only U+0020 is trimmed; tabs and the ideographic space stay.
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

void AppendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 gives C3 A9: 0xC0 | 0x03, then 0x80 | 0x29.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace text
