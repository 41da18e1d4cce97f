// Escaping text for markup (see markup.h).
#include "text/markup.h"

#include "text/utf8.h"

namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at s[i] and advances i past it. A byte that does not
// start a well-formed sequence (overlong, surrogate, past U+10FFFF, cut
// short) gives U+FFFD and advances by one.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + static_cast<std::size_t>(extra) >= s.size()) {  // cut short
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

}  // namespace

std::string EscapeMarkup(std::string_view s, Markup markup) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t cp = NextCodePoint(s, i);
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\r':
        if (markup == Markup::Xml) {
          out += "&#13;";
        } else {
          out += '\n';
          if (i < s.size() && s[i] == '\n') ++i;
        }
        break;
      case '\n':
      case '\t':
        out += static_cast<char>(cp);
        break;
      default: {
        const bool c1 = cp >= 0x7F && cp <= 0x9F;
        if (cp < 0x20 || cp == kReplacement || (c1 && markup == Markup::Html) || cp == 0xFFFE || cp == 0xFFFF) {
          AppendUtf8(out, kReplacement);
        } else {
          out.append(s, start, i - start);  // a well-formed character as it stands
        }
      }
    }
  }
  return out;
}

}  // namespace text
