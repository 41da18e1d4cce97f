// XML helpers of the workbook engine (see xml.h).
#include "workbook/xml.h"

#include <cstring>

#include "text/markup.h"
#include "text/utf8.h"
#include "workbook/error.h"

namespace workbook {

// Parses buffer in place, so the document's names and values may point into buffer's bytes;
// encoding_auto lets pugixml detect the encoding from the bytes. Each of the three failures below
// throws Error with ErrorKind::Corrupt, and each message starts with the file and part.
void ParseXml(pugi::xml_document& doc, std::string& buffer, const std::string& file, std::string_view part,
              unsigned flags) {
  const pugi::xml_parse_result r = doc.load_buffer_inplace(buffer.data(), buffer.size(), flags, pugi::encoding_auto);
  if (!r) {
    // r.offset is the byte position in buffer where the parser stopped, so the message ends like
    // "(description at byte 42)".
    throw Error(ErrorKind::Corrupt, file + ": part " + std::string(part) + " is not well-formed XML (" +
                                        r.description() + " at byte " + std::to_string(r.offset) + ")");
  }
  // Only the document's top-level children are walked. A doctype node appears there only when
  // flags include parse_doctype, as kReadFlags and kKeepFlags do.
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) {
      throw Error(ErrorKind::Corrupt, file + ": part " + std::string(part) +
                                          " carries a document type declaration, which a workbook never has");
    }
  }
  // Reached only after a successful parse; callers that use document_element() need a root element
  // to exist.
  if (!doc.document_element()) {
    throw Error(ErrorKind::Corrupt, file + ": part " + std::string(part) + " has no XML element");
  }
}

std::string_view LocalName(const char* name) {
  // strrchr finds the last colon, so "a:b:c" gives "c". A name with no colon is returned whole.
  // The view points into name's storage.
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? std::string_view(colon + 1) : std::string_view(name);
}

// Only element nodes count, and prefixes are ignored, so "x:row" and "row" both match "row". The
// first match in document order wins, and a pugi null node (false in a test) means none.
pugi::xml_node Child(pugi::xml_node node, std::string_view local) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
  return {};
}

// The search starts after node, never at node itself, so Child followed by repeated NextSibling
// walks every matching element once.
pugi::xml_node NextSibling(pugi::xml_node node, std::string_view local) {
  for (pugi::xml_node c = node.next_sibling(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
  return {};
}

// The first attribute in order whose local name matches wins; "r:id" and "id" both match "id".
pugi::xml_attribute Attr(pugi::xml_node node, std::string_view local) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (LocalName(a.name()) == local) return a;
  return {};
}

// The match is exact and case-sensitive, so "TRUE" or "yes" gives fallback, just as an absent
// attribute does.
bool BoolAttr(pugi::xml_node node, std::string_view local, bool fallback) {
  const pugi::xml_attribute a = Attr(node, local);
  if (!a) return fallback;
  const std::string_view v = a.value();
  if (v == "1" || v == "true") return true;
  if (v == "0" || v == "false") return false;
  return fallback;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether s[i..] is "_xHHHH_"; the code unit goes to *unit.
bool IsEscape(std::string_view s, std::size_t i, unsigned* unit) {
  // The i + 7 test guards all seven reads, so a call near the end of s just returns false.
  // "_x000D_" gives 0x0D; "_x00G1_" fails at 'G'.
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
  unsigned v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    const int h = HexValue(s[i + k]);
    if (h < 0) return false;
    v = v * 16 + static_cast<unsigned>(h);
  }
  *unit = v;
  return true;
}

}  // namespace

std::string DecodeXString(std::string_view s) {
  // Without "_x" no escape can occur, so s is copied unchanged.
  if (s.find("_x") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned unit = 0;
    if (IsEscape(s, i, &unit)) {
      // A surrogate pair is written as two escapes.
      unsigned low = 0;
      // An escaped high surrogate followed at once by an escaped low one becomes one code point.
      // For example, "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the pair
      // consumes 14 chars.
      if (unit >= 0xD800 && unit < 0xDC00 && IsEscape(s, i + 7, &low) && low >= 0xDC00 && low < 0xE000) {
        text::AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 14;
        continue;
      }
      // A lone surrogate half has no UTF-8 form, so it becomes U+FFFD.
      if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
      text::AppendUtf8(out, unit);
      i += 7;
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::string EncodeXString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    unsigned unit = 0;
    // Control bytes other than tab, LF and CR are escaped, so byte 0x01 becomes "_x0001_". A
    // literal "_xHHHH_" gets only its leading '_' escaped, as "_x005F_". DecodeXString then yields
    // '_' followed by the untouched "xHHHH_", which restores the text.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || IsEscape(s, i, &unit)) {
      const unsigned v = IsEscape(s, i, &unit) ? '_' : c;
      // Each value escaped here is below 0x100, so two fixed zeros precede its two hex digits.
      out += "_x00";
      out += kHex[(v >> 4) & 0xF];
      out += kHex[v & 0xF];
      out += '_';
      // The later iterations copy the remaining "xHHHH_" byte for byte.
      if (v == '_') continue;  // the rest of the sequence follows as it is
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string XmlEscape(std::string_view s) { return text::EscapeMarkup(s, text::Markup::Xml); }

// Only the first declaration node is looked at, and the function returns there. An existing
// encoding attribute is rewritten but never added. A document parsed without parse_declaration, as
// with kReadFlags, has no such node, so nothing changes.
void DeclareUtf8(pugi::xml_document& doc) {
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_declaration) continue;
    if (pugi::xml_attribute e = n.attribute("encoding")) e.set_value("UTF-8");
    return;
  }
}

}  // namespace workbook
