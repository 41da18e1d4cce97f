// Reading and writing a sheet's XML (see sheet_io.h).
//
// Reading walks the parsed part once and keeps only what the engine needs:
// cells (value, format, whether a formula), row and column formats, the
// selection and the protection. Writing an opened sheet re-reads its
// original part and changes, in place, only the cells that were written,
// the protection element and the dimension; everything else of the part
// (column widths, merged cells, conditional formats, drawings ...) is kept.
#include "workbook/sheet_io.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "workbook/error.h"
#include "workbook/xml.h"

namespace workbook {

namespace {

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

std::string Prefix(pugi::xml_node root) {
  const std::string_view name = root.name();
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

bool ParseUint(std::string_view s, std::uint32_t& out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Whether an element's qualified name is pfx + local.
inline bool NameIs(const char* name, const std::string& pfx, const char* local) {
  if (pfx.empty()) {  // the usual case, compared inline
    for (; *local != '\0'; ++name, ++local)
      if (*name != *local) return false;
    return *name == '\0';
  }
  {
    if (std::strncmp(name, pfx.data(), pfx.size()) != 0) return false;
    name += pfx.size();
  }
  return std::strcmp(name, local) == 0;
}

// "B12" as written in a cell's r attribute into out; the general parser for
// the rest. False for what is not an address on the sheet.
bool FastCellRef(const char* s, CellRef& out) {
  std::uint32_t col = 0, row = 0;
  int letters = 0, digits = 0;
  const char* p = s;
  while (*p >= 'A' && *p <= 'Z' && letters < 3) col = col * 26 + static_cast<std::uint32_t>(*p++ - 'A' + 1), ++letters;
  while (*p >= '0' && *p <= '9' && digits < 7) row = row * 10 + static_cast<std::uint32_t>(*p++ - '0'), ++digits;
  if (*p == '\0' && letters > 0 && digits > 0 && row >= 1 && row <= kMaxRows && col <= kMaxCols) {
    out.row = row;
    out.col = col;
    return true;
  }
  const auto parsed = ParseCellRef(s);
  if (parsed) out = *parsed;
  return parsed.has_value();
}

bool ParseDouble(std::string_view s, double& out) {
  // Most values are whole numbers of a few digits: read those directly.
  if (!s.empty() && s.size() <= 15) {
    std::uint64_t v = 0;
    std::size_t i = s[0] == '-' ? 1 : 0;
    const std::size_t first = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (i == s.size() && i > first) {
      out = s[0] == '-' ? -static_cast<double>(v) : static_cast<double>(v);
      return true;
    }
  }
  while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// Days from 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Reads n digits at s[i] into out.
bool Digits(std::string_view s, std::size_t& i, std::size_t n, unsigned& out) {
  out = 0;
  if (s.size() - i < n) return false;
  for (std::size_t k = 0; k < n; ++k, ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

// The serial number of an ISO 8601 date, date and time, or time of day
// ("2021-01-01", "2021-01-01T10:10:10.5", "10:10:10", an optional "Z"), in
// the workbook's date system. False for anything else.
bool IsoSerial(std::string_view text, bool date1904, double& out) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  std::size_t i = 0;
  double days = 0;
  bool has_date = false;
  if (text.size() >= 10 && text[4] == '-') {
    unsigned y = 0, m = 0, d = 0;
    if (!Digits(text, i, 4, y) || text[i++] != '-' || !Digits(text, i, 2, m) || i >= text.size() || text[i++] != '-' ||
        !Digits(text, i, 2, d))
      return false;
    static constexpr std::array<unsigned, 12> kMonthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1]) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m == 2 && d == 29 && !leap) return false;
    const long long from_epoch = DaysFromCivil(y, m, d);
    if (date1904) {
      days = static_cast<double>(from_epoch - DaysFromCivil(1904, 1, 1));
    } else {
      // Serial 1 is 1900-01-01; the spreadsheet counts a 1900-02-29 (serial
      // 60) that never was, so later dates are one further on.
      days = static_cast<double>(from_epoch - DaysFromCivil(1899, 12, 31));
      if (days >= 60) days += 1;
    }
    if (days < 0) return false;
    has_date = true;
    if (i == text.size()) {
      out = days;
      return true;
    }
    if (text[i] != 'T' && text[i] != ' ') return false;
    ++i;
  }
  unsigned h = 0, mi = 0, sec = 0;
  if (!Digits(text, i, 2, h) || i >= text.size() || text[i++] != ':' || !Digits(text, i, 2, mi)) return false;
  double fraction = 0;
  if (i < text.size() && text[i] == ':') {
    ++i;
    if (!Digits(text, i, 2, sec)) return false;
    if (i < text.size() && text[i] == '.') {
      ++i;
      double scale = 0.1;
      const std::size_t start = i;
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) fraction += (text[i] - '0') * scale;
      if (i == start) return false;
    }
  }
  if (i != text.size() || h > 24 || mi > 59 || sec > 59) return false;
  out = days + (h * 3600.0 + mi * 60.0 + sec + fraction) / 86400.0;
  return has_date || out < 1.0 + 1e-12;
}

// True for a value element without content ("<v/>", "<v></v>", spaces).
bool Blank(const char* text) {
  for (; *text != '\0'; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  return true;
}

}  // namespace

std::string ItemText(pugi::xml_node item) {
  std::string out;
  for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
    const std::string_view n = LocalName(c.name());
    if (n == "t") {
      out += c.child_value();
    } else if (n == "r") {
      out += Child(c, "t").child_value();
    }
  }
  return DecodeXString(out);
}

namespace {

// "A1:L20" (or "A1") into two corners.
bool ParseRange(std::string_view s, CellRef& a, CellRef& b) {
  const std::size_t colon = s.find(':');
  const auto first = ParseCellRef(s.substr(0, colon));
  if (!first) return false;
  a = b = *first;
  if (colon == std::string_view::npos) return true;
  const auto second = ParseCellRef(s.substr(colon + 1));
  if (!second) return false;
  b = *second;
  return true;
}

std::string RangeText(CellRef a, CellRef b) { return a == b ? CellRefText(a) : CellRefText(a) + ":" + CellRefText(b); }

}  // namespace

std::string NumberXml(double v) {
  if (!std::isfinite(v)) throw Error(ErrorKind::Unsupported, "a number that is not finite cannot be written");
  std::array<char, 32> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  std::string s(buf.data(), r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

// --- reading ------------------------------------------------------------------------

namespace {

// Where the content of <sheetData> lies in a worksheet part (UTF-8 only),
// for reading its rows in pieces cut after a "</row>". A cut that falls
// anywhere but between two rows (inside a comment, a CDATA section, a
// nested element, a second sheetData) leaves a piece unbalanced, so its
// parse fails and the part is read whole instead: the pieces never change
// what is read, only how fast.
struct RowsSpan {
  std::size_t begin = 0, end = 0;  // the element's content
  std::string pfx;
};

// raw.find(pattern, from) by the C library's substring search (the
// standard one compares at every '<' of a document made of tags).
std::size_t Find(std::string_view raw, std::string_view pattern, std::size_t from = 0) {
  if (from > raw.size()) return std::string_view::npos;
  const void* at = memmem(raw.data() + from, raw.size() - from, pattern.data(), pattern.size());
  return at == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(at) - raw.data());
}

std::optional<RowsSpan> FindRows(std::string_view raw) {
  if (raw.size() < 2 || static_cast<unsigned char>(raw[0]) >= 0xFE || raw[0] == '\0' || raw[1] == '\0')
    return std::nullopt;
  const std::string_view head = raw.substr(0, std::min<std::size_t>(raw.size(), 200));
  const std::size_t enc = head.find("encoding=");
  if (enc != std::string_view::npos) {
    const std::string_view e = head.substr(enc + 10, 5);
    if (e != "UTF-8" && e != "utf-8") return std::nullopt;
  }
  // The root element's name gives the prefix.
  std::size_t lt = 0;
  for (;;) {
    lt = raw.find('<', lt);
    if (lt == std::string_view::npos || lt + 1 >= raw.size()) return std::nullopt;
    if (raw[lt + 1] != '?' && raw[lt + 1] != '!') break;
    ++lt;
  }
  const std::size_t name_end = raw.find_first_of(" \t\r\n>/", lt);
  const std::string_view root = raw.substr(lt + 1, name_end - lt - 1);
  const std::size_t colon = root.find(':');
  RowsSpan span;
  span.pfx = colon == std::string_view::npos ? "" : std::string(root.substr(0, colon + 1));
  const std::string open = "<" + span.pfx + "sheetData>";
  const std::string close = "</" + span.pfx + "sheetData>";
  const std::size_t o = Find(raw, open);
  const std::size_t c = raw.rfind(close);  // near the end: found at once
  if (o == std::string_view::npos || c == std::string_view::npos || c < o + open.size()) return std::nullopt;
  span.begin = o + open.size();
  span.end = c;
  return span;
}

}  // namespace

// The state of reading one sheet's rows: the sheet filled, the names its
// elements carry, where it is named in messages, and the row being read.
struct SheetIo::Loader {
  Sheet& sheet;
  BookContext& book;
  const std::string& pfx;
  const std::string& where;
  std::vector<Sheet::Cell>& cells;
  bool sorted = true;  // the cells came in order, each position once
  std::uint32_t row_num = 0;

  void ReadColumnStyles(pugi::xml_node root);
  void ReadRows(pugi::xml_node parent);
  // Reads the rows between begin and end of xml in pieces of about
  // piece_bytes, each cut after a "</row>"; throws RetryWhole when a piece
  // does not parse.
  void ReadRowsInPieces(std::string& xml, std::size_t begin, std::size_t end, std::size_t piece_bytes);
  void ReadRowHead(pugi::xml_node row);
  //! Reads one <c> after the cell in column prev_col; returns its column.
  std::uint32_t ReadCell(pugi::xml_node c, std::uint32_t prev_col);
  //! Fills cell's value from its type attribute t and its <v> or <is>.
  void ReadValue(Sheet::Cell& cell, CellRef ref, std::string_view t, pugi::xml_node v, pugi::xml_node is);
  // Out of order or repeated cells: orders them, the last of a position wins.
  void OrderCells();
};

namespace {

// The active cell of the sheet's view: the active pane's selection's, else
// the first selection's.
std::optional<CellRef> ActiveCellOf(pugi::xml_node root) {
  const pugi::xml_node view = Child(Child(root, "sheetViews"), "sheetView");
  if (!view) return std::nullopt;
  const std::string_view pane = Attr(Child(view, "pane"), "activePane").value();
  pugi::xml_node chosen;
  for (pugi::xml_node s = Child(view, "selection"); s; s = NextSibling(s, "selection")) {
    if (!chosen) chosen = s;
    if (!pane.empty() && pane == Attr(s, "pane").value()) {
      chosen = s;
      break;
    }
  }
  return ParseCellRef(Attr(chosen, "activeCell").value());
}

void ReadProtection(pugi::xml_node prot, const std::string& where, SheetProtection& p) {
  p.on = BoolAttr(prot, "sheet", false);
  p.format_cells = BoolAttr(prot, "formatCells", true);
  for (pugi::xml_attribute a = prot.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view n = a.name();
    if (n == "password") {
      std::uint32_t h = 0;
      const std::string_view hv = a.value();
      const auto r = std::from_chars(hv.data(), hv.data() + hv.size(), h, 16);
      if (r.ec != std::errc() || r.ptr != hv.data() + hv.size() || h > 0xFFFF) {
        throw Error(ErrorKind::Corrupt,
                    where + ": the protection's password hash \"" + std::string(hv) + "\" is not four hex digits");
      }
      if (h != 0) p.legacy = static_cast<std::uint16_t>(h);
    } else if (n == "algorithmName") {
      p.algorithm = a.value();
    } else if (n == "hashValue") {
      p.hash = a.value();
    } else if (n == "saltValue") {
      p.salt = a.value();
    } else if (n == "spinCount") {
      if (!ParseUint(a.value(), p.spin) || p.spin > 10000000) {
        throw Error(ErrorKind::Corrupt, where + ": the protection's spin count is not usable");
      }
    } else if (n != "sheet") {
      p.extra.emplace_back(a.name(), a.value());
    }
  }
  if (p.algorithm.empty() || p.hash.empty()) p.algorithm.clear();
}

}  // namespace

void SheetIo::Loader::ReadColumnStyles(pugi::xml_node root) {
  for (pugi::xml_node c = Child(Child(root, "cols"), "col"); c; c = NextSibling(c, "col")) {
    std::uint32_t min = 0, max = 0, style = 0;
    if (!ParseUint(Attr(c, "min").value(), min) || !ParseUint(Attr(c, "max").value(), max)) continue;
    if (!ParseUint(Attr(c, "style").value(), style) || style == 0) continue;
    sheet.col_styles_.push_back(Sheet::ColStyle{min, std::min(max, kMaxCols), style});
  }
}

void SheetIo::Loader::ReadRows(pugi::xml_node parent) {
  for (pugi::xml_node row = parent.first_child(); row; row = row.next_sibling()) {
    if (!NameIs(row.name(), pfx, "row")) continue;
    ReadRowHead(row);
    std::uint32_t col = 0;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
      if (NameIs(c.name(), pfx, "c")) col = ReadCell(c, col);
    }
  }
}

void SheetIo::Loader::ReadRowsInPieces(std::string& xml, std::size_t begin, std::size_t end, std::size_t piece_bytes) {
  const std::string row_end = "</" + pfx + "row>";
  std::size_t at = begin;
  while (at < end) {
    std::size_t stop = end;
    if (stop - at > piece_bytes) {
      const std::size_t e = Find(xml, row_end, at + piece_bytes);
      if (e != std::string::npos && e + row_end.size() < end) stop = e + row_end.size();
    }
    pugi::xml_document piece;
    if (!piece.load_buffer_inplace(xml.data() + at, stop - at, kReadFlags | pugi::parse_fragment,
                                   pugi::encoding_utf8)) {
      throw RetryWhole{};  // the part is read whole, for a precise message
    }
    ReadRows(piece);
    at = stop;
  }
}

void SheetIo::Loader::ReadRowHead(pugi::xml_node row) {
  const pugi::xml_attribute ra = row.attribute("r");
  if (ra) {
    if (!ParseUint(ra.value(), row_num) || row_num < 1 || row_num > kMaxRows) {
      throw Error(ErrorKind::Corrupt, where + " has a row numbered \"" + std::string(ra.value()) + "\"");
    }
  } else if (++row_num > kMaxRows) {
    throw Error(ErrorKind::Corrupt, where + " has more rows than a sheet can hold");
  }
  if (BoolAttr(row, "customFormat", false)) {
    std::uint32_t s = 0;
    if (ParseUint(row.attribute("s").value(), s)) sheet.row_styles_[row_num] = s;
  }
}

std::uint32_t SheetIo::Loader::ReadCell(pugi::xml_node c, std::uint32_t prev_col) {
  // One pass over the attributes and one over the children.
  const char* r = nullptr;
  const char* style = nullptr;
  std::string_view t;
  for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    if (n[0] == '\0' || n[1] != '\0') continue;
    if (n[0] == 'r')
      r = a.value();
    else if (n[0] == 's')
      style = a.value();
    else if (n[0] == 't')
      t = a.value();
  }
  pugi::xml_node v, is;
  // Filled in place: building it aside and copying it costs more here.
  const std::uint64_t prev_key = cells.empty() ? 0 : cells.back().key;
  Sheet::Cell& cell = cells.emplace_back();
  for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling()) {
    const char* n = k.name();
    if (NameIs(n, pfx, "v"))
      v = k;
    else if (NameIs(n, pfx, "f")) {
      cell.formula = true;
      CellRef a{}, b{};
      if (std::string_view(k.attribute("t").value()) == "array" && ParseRange(k.attribute("ref").value(), a, b) &&
          !(a == b)) {
        sheet.arrays_.emplace_back(a, b);
      }
    } else if (NameIs(n, pfx, "is"))
      is = k;
  }
  CellRef ref{row_num, prev_col + 1};
  if (r != nullptr) {
    if (!FastCellRef(r, ref)) throw Error(ErrorKind::Corrupt, where + " has a cell at \"" + std::string(r) + "\"");
  } else if (ref.col > kMaxCols) {
    throw Error(ErrorKind::Corrupt, where + " row " + std::to_string(row_num) + " has more cells than a row can hold");
  }
  cell.key = ref.Key();
  if (style != nullptr && !ParseUint(style, cell.xf)) cell.xf = 0;
  ReadValue(cell, ref, t, v, is);
  if (cells.size() > 1 && prev_key >= cell.key) sorted = false;
  return ref.col;
}

void SheetIo::Loader::ReadValue(Sheet::Cell& cell, CellRef ref, std::string_view t, pugi::xml_node v,
                                pugi::xml_node is) {
  const char* vtext = v.child_value();
  const auto bad = [&](const std::string& what) {
    return Error(ErrorKind::Corrupt, where + " cell " + CellRefText(ref) + " " + what);
  };
  if (t != "inlineStr" && t != "str" && Blank(vtext)) {
    // No value: an empty cell, as every reader takes it ("<v/>" of a
    // formula not yet calculated, of a shared string or a number). A
    // formula's text result may be the empty text.
  } else if (t.empty() || t == "n") {
    if (v) {
      if (!ParseDouble(vtext, cell.number)) throw bad("holds \"" + std::string(vtext) + "\", which is not a number");
      cell.type = CellType::Number;
    }
  } else if (t == "s") {
    std::uint32_t idx = 0;
    if (!ParseUint(vtext, idx)) throw bad("names the shared string \"" + std::string(vtext) + "\"");
    if (idx >= book.shared_count) {
      throw bad("refers to shared string " + std::to_string(idx) + ", but the workbook has " +
                std::to_string(book.shared_count));
    }
    cell.type = CellType::Text;
    cell.text = idx;
  } else if (t == "d") {
    // An ISO 8601 date and time: the serial number the date formats show.
    if (!IsoSerial(vtext, book.date1904, cell.number))
      throw bad("holds \"" + std::string(vtext) + "\", which is not an ISO 8601 date");
    cell.type = CellType::Number;
  } else if (t == "str" || t == "inlineStr") {
    book.strings.push_back(t == "inlineStr" ? ItemText(is) : DecodeXString(vtext));
    cell.type = CellType::Text;
    cell.text = static_cast<std::uint32_t>(book.strings.size() - 1);
  } else if (t == "b") {
    cell.type = CellType::Boolean;
    cell.number = std::string_view(vtext) == "1" || std::string_view(vtext) == "true" ? 1.0 : 0.0;
  } else if (t == "e") {
    book.strings.emplace_back(vtext);
    cell.type = CellType::Error;
    cell.text = static_cast<std::uint32_t>(book.strings.size() - 1);
  } else {
    throw bad("has the unknown type \"" + std::string(t) + "\"");
  }
}

void SheetIo::Loader::OrderCells() {
  if (!sorted) {
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Sheet::Cell& a, const Sheet::Cell& b) { return a.key < b.key; });
    std::vector<Sheet::Cell> unique;
    unique.reserve(cells.size());
    for (const Sheet::Cell& c : cells) {
      if (!unique.empty() && unique.back().key == c.key)
        unique.back() = c;
      else
        unique.push_back(c);
    }
    cells = std::move(unique);
  }
  if (cells.capacity() > cells.size() * 2 + 64) cells.shrink_to_fit();
}

void SheetIo::Load(Sheet& sheet, std::string xml, std::size_t piece_bytes) {
  BookContext& book = *sheet.book_;
  const std::size_t xml_size = xml.size();
  const std::optional<RowsSpan> span = piece_bytes > 0 ? FindRows(xml) : std::nullopt;
  // With pieces, the part without its rows is parsed first (and checked as
  // a whole: declaration, document type, structure); the rows follow.
  std::string outer;
  pugi::xml_document doc;
  if (span) {
    outer.reserve(span->begin + xml.size() - span->end);
    outer.append(xml, 0, span->begin).append(xml, span->end, std::string::npos);
    try {
      ParseXml(doc, outer, book.label, sheet.part_);
    } catch (const Error&) {
      throw RetryWhole{};  // the whole part gives the precise message
    }
  } else {
    ParseXml(doc, xml, book.label, sheet.part_);
  }
  const pugi::xml_node root = doc.document_element();
  const std::string where = book.label + ": sheet \"" + sheet.name_ + "\"";
  if (LocalName(root.name()) != "worksheet") {
    sheet.kind_ = SheetKind::Other;
    return;
  }
  const std::string pfx = Prefix(root);
  if (span && span->pfx != pfx) throw RetryWhole{};

  if (const std::optional<CellRef> active = ActiveCellOf(root)) sheet.active_ = *active;

  Loader loader{sheet, book, pfx, where, sheet.cells_};
  loader.ReadColumnStyles(root);
  sheet.cells_.reserve(std::min<std::size_t>(xml_size / 24, 1u << 22));  // a cell takes some 30 bytes of XML
  if (span)
    loader.ReadRowsInPieces(xml, span->begin, span->end, piece_bytes);
  else
    loader.ReadRows(Child(root, "sheetData"));
  loader.OrderCells();

  if (const pugi::xml_node prot = Child(root, "sheetProtection")) {
    ReadProtection(prot, where, sheet.protection_);
    sheet.prefers_sha512_ = !sheet.protection_.algorithm.empty();
  }
}

// --- formulas -------------------------------------------------------------------------

std::string ShiftFormula(std::string_view f, int rows, int cols) {
  std::string out;
  out.reserve(f.size() + 8);
  std::size_t i = 0;
  const auto is_name_char = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (i < f.size()) {
    const char c = f[i];
    if (c == '"' || c == '\'' || c == '[') {
      // Strings, quoted sheet names and structured references are copied as they are.
      const char close = c == '[' ? ']' : c;
      std::size_t j = i + 1;
      while (j < f.size()) {
        if (f[j] == close) {
          if (close != ']' && j + 1 < f.size() && f[j + 1] == close) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      const std::size_t end = std::min(j + 1, f.size());
      out.append(f.substr(i, end - i));
      i = end;
      continue;
    }
    if (i > 0 && is_name_char(f[i - 1])) {
      out += c;
      ++i;
      continue;
    }
    // [$]letters[$]digits not followed by a name character or "(".
    std::size_t j = i;
    const bool abs_col = j < f.size() && f[j] == '$';
    if (abs_col) ++j;
    const std::size_t col_start = j;
    while (j < f.size() && ((f[j] >= 'A' && f[j] <= 'Z') || (f[j] >= 'a' && f[j] <= 'z')) && j - col_start < 3) ++j;
    const std::size_t col_end = j;
    const bool abs_row = j < f.size() && f[j] == '$';
    if (abs_row) ++j;
    const std::size_t row_start = j;
    while (j < f.size() && f[j] >= '0' && f[j] <= '9' && j - row_start < 7) ++j;
    const bool ref_shape =
        col_end > col_start && j > row_start && (j >= f.size() || (!is_name_char(f[j]) && f[j] != '(' && f[j] != '$'));
    const auto ref = ref_shape ? ParseCellRef(std::string(f.substr(col_start, col_end - col_start)) +
                                              std::string(f.substr(row_start, j - row_start)))
                               : std::nullopt;
    if (!ref) {
      out += c;
      ++i;
      continue;
    }
    const long long row = static_cast<long long>(ref->row) + (abs_row ? 0 : rows);
    const long long col = static_cast<long long>(ref->col) + (abs_col ? 0 : cols);
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols) {
      out += "#REF!";
    } else {
      if (abs_col) out += '$';
      out += ColumnLetters(static_cast<std::uint32_t>(col));
      if (abs_row) out += '$';
      out += std::to_string(row);
    }
    i = j;
  }
  return out;
}

// --- writing an opened sheet ---------------------------------------------------------

namespace {

// The worksheet elements that come before sheetProtection, in schema order.
constexpr std::array<std::string_view, 8> kBeforeProtection = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr", "sheetProtection"};

pugi::xml_node LastOf(pugi::xml_node root, std::size_t count) {
  pugi::xml_node last;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view n = LocalName(c.name());
    for (std::size_t k = 0; k < count; ++k)
      if (n == kBeforeProtection[k]) last = c;
  }
  return last;
}

}  // namespace

// The state of writing a sheet's changes into its parsed original part.
struct SheetIo::Patcher {
  // A shared formula whose first cell was overwritten.
  struct SharedMaster {
    std::string si;
    std::string formula;
    CellRef at;
  };

  const Sheet& sheet;
  bool* formula_removed;
  pugi::xml_node root;
  const std::string pfx;
  const std::string n_row, n_c, n_f;
  pugi::xml_node data;                           // <sheetData>
  std::map<std::uint32_t, pugi::xml_node> rows;  // by number
  std::set<std::uint32_t> rows_numbered;         // rows whose cells all carry their address
  std::vector<SharedMaster> masters;
  CellRef lo{kMaxRows, kMaxCols}, hi{1, 1};  // the cells given a value
  bool any_value = false;

  Patcher(const Sheet& s, pugi::xml_node r, bool* removed)
      : sheet(s),
        formula_removed(removed),
        root(r),
        pfx(Prefix(r)),
        n_row(pfx + "row"),
        n_c(pfx + "c"),
        n_f(pfx + "f") {
    FindOrAddSheetData();
    IndexRows();
  }

  void FindOrAddSheetData();
  // Rows by number, with every row's number written out.
  void IndexRows();
  //! Writes the cell at key as the sheet holds it: its value and format, or
  //! no element at all when it holds nothing the row or column does not give.
  void WriteCell(std::uint64_t key);
  //! The row numbered row_num, added in its place unless drop (then null).
  pugi::xml_node RowFor(std::uint32_t row_num, bool drop);
  // Writes out the address of every cell of the row.
  void NumberCells(pugi::xml_node row, std::uint32_t row_num);
  //! The cell at ref in row, added in its place unless drop (then null).
  pugi::xml_node CellFor(pugi::xml_node row, CellRef ref, bool drop);
  // Removes the cell's content and its type and format attributes; notes
  // an overwritten formula.
  void ClearCell(pugi::xml_node c, CellRef ref);
  void WriteValue(pugi::xml_node c, const Sheet::Cell& cell);
  // A shared formula whose first cell was overwritten moves to the next
  // cell of its group, so the others keep their formula.
  void MoveSharedMaster(const SharedMaster& m);
  // The dimension grows to hold the cells written.
  void GrowDimension();
  void WriteProtection();
};

void SheetIo::Patcher::FindOrAddSheetData() {
  data = Child(root, "sheetData");
  if (!data) {
    const pugi::xml_node after = LastOf(root, 5);
    data = after ? root.insert_child_after((pfx + "sheetData").c_str(), after)
                 : root.prepend_child((pfx + "sheetData").c_str());
  }
}

void SheetIo::Patcher::IndexRows() {
  std::uint32_t row_num = 0;
  for (pugi::xml_node row = data.child(n_row.c_str()); row; row = row.next_sibling(n_row.c_str())) {
    pugi::xml_attribute ra = row.attribute("r");
    std::uint32_t r = 0;
    if (ra && ParseUint(ra.value(), r))
      row_num = r;
    else {
      ++row_num;
      (ra ? ra : row.append_attribute("r")).set_value(std::to_string(row_num).c_str());
    }
    rows[row_num] = row;
  }
}

void SheetIo::Patcher::WriteCell(std::uint64_t key) {
  const CellRef ref = CellRef::FromKey(key);
  const Sheet::Cell* cell = sheet.Find(ref);
  const bool empty = cell == nullptr || cell->type == CellType::Empty;
  const std::uint32_t xf = cell != nullptr ? cell->xf : sheet.DefaultXf(ref);
  const bool drop = empty && xf == sheet.DefaultXf(ref);
  if (!empty) {
    any_value = true;
    lo.row = std::min(lo.row, ref.row), lo.col = std::min(lo.col, ref.col);
    hi.row = std::max(hi.row, ref.row), hi.col = std::max(hi.col, ref.col);
  }
  pugi::xml_node row = RowFor(ref.row, drop);
  if (!row) return;
  row.remove_attribute("spans");  // a hint that may no longer hold
  if (rows_numbered.insert(ref.row).second) NumberCells(row, ref.row);
  pugi::xml_node c = CellFor(row, ref, drop);
  if (!c) return;
  ClearCell(c, ref);
  if (drop) {
    row.remove_child(c);
    return;
  }
  if (xf != 0) c.append_attribute("s").set_value(std::to_string(xf).c_str());
  if (!empty) WriteValue(c, *cell);
}

pugi::xml_node SheetIo::Patcher::RowFor(std::uint32_t row_num, bool drop) {
  auto rit = rows.find(row_num);
  if (rit == rows.end()) {
    if (drop) return {};
    const auto next = rows.upper_bound(row_num);
    pugi::xml_node row =
        next != rows.end() ? data.insert_child_before(n_row.c_str(), next->second) : data.append_child(n_row.c_str());
    row.append_attribute("r").set_value(std::to_string(row_num).c_str());
    rit = rows.emplace(row_num, row).first;
  }
  return rit->second;
}

void SheetIo::Patcher::NumberCells(pugi::xml_node row, std::uint32_t row_num) {
  std::uint32_t col = 0;
  for (pugi::xml_node c = row.child(n_c.c_str()); c; c = c.next_sibling(n_c.c_str())) {
    pugi::xml_attribute r = c.attribute("r");
    const auto parsed = r ? ParseCellRef(r.value()) : std::nullopt;
    col = parsed ? parsed->col : col + 1;
    const std::string text = CellRefText(CellRef{row_num, col});
    (r ? r : c.prepend_attribute("r")).set_value(text.c_str());
  }
}

pugi::xml_node SheetIo::Patcher::CellFor(pugi::xml_node row, CellRef ref, bool drop) {
  pugi::xml_node before;
  for (pugi::xml_node x = row.child(n_c.c_str()); x; x = x.next_sibling(n_c.c_str())) {
    const auto parsed = ParseCellRef(x.attribute("r").value());
    if (!parsed) continue;
    if (parsed->col == ref.col) return x;
    if (parsed->col > ref.col) {
      before = x;
      break;
    }
  }
  if (drop) return {};
  pugi::xml_node c = before ? row.insert_child_before(n_c.c_str(), before) : row.append_child(n_c.c_str());
  c.append_attribute("r").set_value(CellRefText(ref).c_str());
  return c;
}

void SheetIo::Patcher::ClearCell(pugi::xml_node c, CellRef ref) {
  if (const pugi::xml_node f = c.child(n_f.c_str())) {
    *formula_removed = true;
    if (std::string_view(f.attribute("t").value()) == "shared" && f.attribute("ref")) {
      masters.push_back(SharedMaster{f.attribute("si").value(), f.child_value(), ref});
    }
  }
  while (c.first_child()) c.remove_child(c.first_child());
  // Every occurrence goes: a cell that carried an attribute twice (which
  // the parser lets through) must not keep a stale type beside the new one.
  for (const char* name : {"t", "cm", "vm", "s"}) {
    while (c.remove_attribute(name)) {
    }
  }
}

void SheetIo::Patcher::WriteValue(pugi::xml_node c, const Sheet::Cell& cell) {
  if (cell.type == CellType::Number) {
    c.append_child((pfx + "v").c_str()).append_child(pugi::node_pcdata).set_value(NumberXml(cell.number).c_str());
  } else if (cell.type == CellType::Boolean) {
    c.append_attribute("t").set_value("b");
    c.append_child((pfx + "v").c_str()).append_child(pugi::node_pcdata).set_value(cell.number != 0.0 ? "1" : "0");
  } else {
    const std::string& text = sheet.book_->strings[cell.text];
    if (cell.type == CellType::Error) {
      c.append_attribute("t").set_value("e");
      c.append_child((pfx + "v").c_str()).append_child(pugi::node_pcdata).set_value(text.c_str());
    } else {
      c.append_attribute("t").set_value("inlineStr");
      pugi::xml_node t = c.append_child((pfx + "is").c_str()).append_child((pfx + "t").c_str());
      if (!text.empty() &&
          (text.front() == ' ' || text.back() == ' ' || text.find_first_of("\n\r\t") != std::string::npos)) {
        t.append_attribute("xml:space").set_value("preserve");
      }
      t.append_child(pugi::node_pcdata).set_value(EncodeXString(text).c_str());
    }
  }
}

void SheetIo::Patcher::MoveSharedMaster(const SharedMaster& m) {
  std::vector<std::pair<CellRef, pugi::xml_node>> members;
  for (pugi::xml_node row = data.child(n_row.c_str()); row; row = row.next_sibling(n_row.c_str())) {
    for (pugi::xml_node c = row.child(n_c.c_str()); c; c = c.next_sibling(n_c.c_str())) {
      const pugi::xml_node f = c.child(n_f.c_str());
      if (!f || std::string_view(f.attribute("t").value()) != "shared" || m.si != f.attribute("si").value()) continue;
      const auto at = ParseCellRef(c.attribute("r").value());
      if (at) members.emplace_back(*at, f);
    }
  }
  if (members.empty()) return;
  CellRef a = members.front().first, b = a;
  for (const auto& [at, f] : members) {
    a.row = std::min(a.row, at.row), a.col = std::min(a.col, at.col);
    b.row = std::max(b.row, at.row), b.col = std::max(b.col, at.col);
  }
  const CellRef first = members.front().first;
  pugi::xml_node f = members.front().second;
  while (f.first_child()) f.remove_child(f.first_child());
  f.append_child(pugi::node_pcdata)
      .set_value(ShiftFormula(m.formula, static_cast<int>(first.row) - static_cast<int>(m.at.row),
                              static_cast<int>(first.col) - static_cast<int>(m.at.col))
                     .c_str());
  (f.attribute("ref") ? f.attribute("ref") : f.append_attribute("ref")).set_value(RangeText(a, b).c_str());
}

void SheetIo::Patcher::GrowDimension() {
  if (!any_value) return;
  pugi::xml_node dim = Child(root, "dimension");
  CellRef a{}, b{};
  if (dim && ParseRange(dim.attribute("ref").value(), a, b)) {
    lo.row = std::min(lo.row, a.row), lo.col = std::min(lo.col, a.col);
    hi.row = std::max(hi.row, b.row), hi.col = std::max(hi.col, b.col);
    if (!(lo == a && hi == b)) dim.attribute("ref").set_value(RangeText(lo, hi).c_str());
  }
}

void SheetIo::Patcher::WriteProtection() {
  for (pugi::xml_node p = Child(root, "sheetProtection"); p; p = Child(root, "sheetProtection")) root.remove_child(p);
  const SheetProtection& p = sheet.protection_;
  if (!p.on) return;
  const pugi::xml_node after = LastOf(root, 7);
  pugi::xml_node e = after ? root.insert_child_after((pfx + "sheetProtection").c_str(), after)
                           : root.prepend_child((pfx + "sheetProtection").c_str());
  if (p.legacy) e.append_attribute("password").set_value(LegacyHashText(*p.legacy).c_str());
  if (!p.algorithm.empty()) {
    e.append_attribute("algorithmName").set_value(p.algorithm.c_str());
    e.append_attribute("hashValue").set_value(p.hash.c_str());
    e.append_attribute("saltValue").set_value(p.salt.c_str());
    e.append_attribute("spinCount").set_value(std::to_string(p.spin).c_str());
  }
  e.append_attribute("sheet").set_value("1");
  for (const auto& [n, v] : p.extra) e.append_attribute(n.c_str()).set_value(v.c_str());
  if (p.extra.empty()) {
    e.append_attribute("objects").set_value("1");
    e.append_attribute("scenarios").set_value("1");
  }
}

std::string SheetIo::Patch(const Sheet& sheet, std::string original, bool* formula_removed) {
  const BookContext& book = *sheet.book_;
  pugi::xml_document doc;
  ParseXml(doc, original, book.label, sheet.part_, kKeepFlags);
  Patcher patcher(sheet, doc.document_element(), formula_removed);
  for (const std::uint64_t key : sheet.touched_) patcher.WriteCell(key);
  for (const Patcher::SharedMaster& m : patcher.masters) patcher.MoveSharedMaster(m);
  patcher.GrowDimension();
  if (sheet.protection_changed_) patcher.WriteProtection();

  DeclareUtf8(doc);
  StringWriter w;
  doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(w.out);
}

// --- writing a sheet made in memory ---------------------------------------------------

std::string SheetIo::Fresh(const Sheet& sheet, bool tab_selected) {
  const BookContext& book = *sheet.book_;
  std::string x;
  x.reserve(256 + sheet.cells_.size() * 40);
  x += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  x += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  const auto used = sheet.UsedRange();
  x += "<dimension ref=\"" + (used ? RangeText(used->first, used->second) : std::string("A1")) + "\"/>";
  x += "<sheetViews><sheetView workbookViewId=\"0\"";
  if (tab_selected) x += " tabSelected=\"1\"";
  const std::string active = CellRefText(sheet.active_);
  x += "><selection activeCell=\"" + active + "\" sqref=\"" + active + "\"/></sheetView></sheetViews>";
  x += "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
  std::uint32_t open_row = 0;
  for (const Sheet::Cell& c : sheet.cells_) {
    const CellRef ref = CellRef::FromKey(c.key);
    if (c.type == CellType::Empty && c.xf == 0) continue;
    if (ref.row != open_row) {
      if (open_row != 0) x += "</row>";
      x += "<row r=\"" + std::to_string(ref.row) + "\">";
      open_row = ref.row;
    }
    x += "<c r=\"" + CellRefText(ref) + "\"";
    if (c.xf != 0) x += " s=\"" + std::to_string(c.xf) + "\"";
    switch (c.type) {
      case CellType::Empty:
        x += "/>";
        break;
      case CellType::Number:
        x += "><v>" + NumberXml(c.number) + "</v></c>";
        break;
      case CellType::Boolean:
        x += std::string(" t=\"b\"><v>") + (c.number != 0.0 ? "1" : "0") + "</v></c>";
        break;
      case CellType::Error:
        x += " t=\"e\"><v>" + XmlEscape(book.strings[c.text]) + "</v></c>";
        break;
      case CellType::Text: {
        const std::string& t = book.strings[c.text];
        x += " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + XmlEscape(EncodeXString(t)) + "</t></is></c>";
        break;
      }
    }
  }
  if (open_row != 0) x += "</row>";
  x += "</sheetData>";
  const SheetProtection& p = sheet.protection_;
  if (p.on) {
    x += "<sheetProtection";
    if (p.legacy) x += " password=\"" + LegacyHashText(*p.legacy) + "\"";
    if (!p.algorithm.empty()) {
      x += " algorithmName=\"" + XmlEscape(p.algorithm) + "\" hashValue=\"" + XmlEscape(p.hash) + "\" saltValue=\"" +
           XmlEscape(p.salt) + "\" spinCount=\"" + std::to_string(p.spin) + "\"";
    }
    x += " sheet=\"1\"";
    for (const auto& [n, v] : p.extra) x += " " + n + "=\"" + XmlEscape(v) + "\"";
    if (p.extra.empty()) x += " objects=\"1\" scenarios=\"1\"";
    x += "/>";
  }
  x += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
  x += "</worksheet>";
  return x;
}

}  // namespace workbook
