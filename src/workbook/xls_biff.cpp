// Legacy .xls workbooks read into the engine's model (see xls_biff.h).
//
// Reading goes in two steps. The records are read into a small book model
// (XlsBook: formats, cell formats, strings, sheets with their cells), every
// length and index checked against its record; then that model is written as
// the parts of an xlsx package (workbook, styles, shared strings, one part per
// sheet) and handed to Workbook::FromBytes. The XF indexes of the file are
// the cell format indexes of the package, one for one.
#include "workbook/xls_biff.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "text/utf8.h"
#include "workbook/cell_ref.h"
#include "workbook/error.h"
#include "workbook/number_format.h"
#include "workbook/package_parts.h"
#include "workbook/workbook.h"
#include "workbook/xls_cfb.h"
#include "workbook/xls_formula.h"
#include "workbook/xml.h"

namespace workbook {

namespace {

// Record types.
constexpr std::uint16_t kFormula = 0x0006, kEof = 0x000A, kProtect = 0x0012, kPassword = 0x0013, kExternSheet = 0x0017,
                        kDateMode = 0x0022, kFilePass = 0x002F, kContinue = 0x003C, kWindow1 = 0x003D,
                        kColInfo = 0x007D, kBoundSheet = 0x0085, kMulRk = 0x00BD, kMulBlank = 0x00BE, kRString = 0x00D6,
                        kXf = 0x00E0, kMergeCells = 0x00E5, kSst = 0x00FC, kLabelSst = 0x00FD, kSupBook = 0x01AE,
                        kBlank = 0x0201, kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207,
                        kRow = 0x0208, kArray = 0x0221, kRk = 0x027E, kFormat = 0x041E, kShrFmla = 0x04BC,
                        kBof = 0x0809, kTable = 0x0236;
// FORMULA under the record types of older versions, which some writers
// still give it in a 97 workbook (the layout is the same).
constexpr std::uint16_t kFormula3 = 0x0206, kFormula4 = 0x0406;
// Older BOF record types (BIFF2 to BIFF4).
constexpr std::uint16_t kOldBofs[] = {0x0009, 0x0209, 0x0409};

constexpr std::uint32_t kMaxXlsCols = 256;
constexpr std::uint32_t kMaxXlsRows = 65536;

//! A record that contradicts its length or an index out of range.
struct Bad {
  std::string what;
};

// --- bytes -------------------------------------------------------------------------

//! Reads little-endian values from record pieces: the record's own data and
//! the data of the CONTINUE records that follow it. Plain reads run across
//! the pieces; characters of a string start each new piece with a flags byte
//! that says whether they are compressed (one byte) or UTF-16.
class Pieces {
 public:
  explicit Pieces(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}
  explicit Pieces(std::string_view one) : pieces_{one} {}

  std::uint8_t U8() {
    Settle();
    if (piece_ >= pieces_.size()) throw Bad{"the record ends early"};
    return static_cast<std::uint8_t>(pieces_[piece_][at_++]);
  }
  std::uint16_t U16() {
    const std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(lo | U8() << 8);
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    return lo | static_cast<std::uint32_t>(U16()) << 16;
  }
  void Skip(std::uint64_t n) {
    while (n > 0) {
      Settle();
      if (piece_ >= pieces_.size()) throw Bad{"the record ends early"};
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, pieces_[piece_].size() - at_));
      at_ += take;
      n -= take;
    }
  }
  //! count characters of a string whose flags byte said high (UTF-16) or
  //! not. Where the characters go on in the next piece, that piece begins
  //! with its own flags byte (a byte left over at a piece's end is dropped).
  //! A string that the record ends before its count gives the characters
  //! there are (as the spreadsheet program and other readers take it), and
  //! Truncated() says so.
  std::u16string Chars(std::uint32_t count, bool high) {
    std::u16string out;
    out.reserve(std::min<std::uint32_t>(count, 8224));
    while (count > 0) {
      if (piece_ >= pieces_.size()) {
        truncated_ = true;
        break;
      }
      const std::string_view p = pieces_[piece_];
      const std::size_t width = high ? 2 : 1;
      const std::size_t fit = std::min<std::size_t>(count, (p.size() - std::min(at_, p.size())) / width);
      if (fit == 0) {
        at_ = p.size();
        if (piece_ + 1 >= pieces_.size() || pieces_[piece_ + 1].empty()) {
          truncated_ = true;
          break;
        }
        ++piece_;
        at_ = 0;
        high = (static_cast<std::uint8_t>(pieces_[piece_][at_++]) & 1) != 0;
        continue;
      }
      for (std::size_t i = 0; i < fit; ++i) {
        const auto b0 = static_cast<unsigned char>(p[at_]);
        out +=
            high ? static_cast<char16_t>(b0 | static_cast<unsigned char>(p[at_ + 1]) << 8) : static_cast<char16_t>(b0);
        at_ += width;
      }
      count -= static_cast<std::uint32_t>(fit);
    }
    return out;
  }
  bool AtEnd() {
    Settle();
    return piece_ >= pieces_.size();
  }
  bool Truncated() const { return truncated_; }
  //! Skips n bytes, or up to the end of the last piece when fewer remain.
  void SkipAtMost(std::uint64_t n) {
    while (n > 0) {
      Settle();
      if (piece_ >= pieces_.size()) return;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, pieces_[piece_].size() - at_));
      at_ += take;
      n -= take;
    }
  }

 private:
  // Moves past exhausted pieces (for plain reads).
  void Settle() {
    while (piece_ < pieces_.size() && at_ >= pieces_[piece_].size()) {
      ++piece_;
      at_ = 0;
    }
  }
  std::vector<std::string_view> pieces_;
  std::size_t piece_ = 0;
  std::size_t at_ = 0;
  bool truncated_ = false;
};

std::uint16_t U16(std::string_view b, std::size_t at) {
  if (at + 2 > b.size()) throw Bad{"the record is shorter than its fields"};
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}
double F64(std::string_view b, std::size_t at) {
  if (at + 8 > b.size()) throw Bad{"the record is shorter than its fields"};
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

//! UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    text::AppendUtf8(out, cp);
  }
  return out;
}

//! A BIFF8 string: a character count (16 bits, or 8 for the short form), a
//! flags byte (bit 0 UTF-16, bit 2 phonetic data, bit 3 rich text runs), the
//! run count and phonetic size when flagged, the characters, then the runs
//! and the phonetic data, which are skipped.
std::string ReadString(Pieces& in, bool short_count) {
  const std::uint32_t count = short_count ? in.U8() : in.U16();
  const std::uint8_t flags = in.U8();
  const std::uint32_t runs = (flags & 0x08) != 0 ? in.U16() : 0;
  const std::uint32_t ext = (flags & 0x04) != 0 ? in.U32() : 0;
  std::string text = Utf8(in.Chars(count, (flags & 0x01) != 0));
  if (in.Truncated()) return text;  // nothing of the string follows
  // The formatting runs and phonetic data are not needed: where a writer
  // counted more of them than the record holds, the record's end ends them.
  in.SkipAtMost(4ull * runs + ext);
  return text;
}

// --- records -----------------------------------------------------------------------

struct Record {
  std::uint16_t type = 0;
  std::string_view data;
  std::size_t offset = 0;  // of the header in the stream
};

class RecordStream {
 public:
  explicit RecordStream(std::string_view s, std::size_t at = 0) : s_(s), at_(at) {}
  //! The next record, or nullopt at the end of the stream. A header or body
  //! cut short by the end of the stream is Bad.
  std::optional<Record> Next() {
    if (at_ >= s_.size()) return std::nullopt;
    if (s_.size() - at_ < 4) throw Bad{"the last record is cut short"};
    Record r;
    r.type = U16(s_, at_);
    const std::size_t len = U16(s_, at_ + 2);
    if (s_.size() - at_ - 4 < len) throw Bad{"a record runs past the end of the stream"};
    r.data = s_.substr(at_ + 4, len);
    r.offset = at_;
    at_ += 4 + len;
    return r;
  }
  //! The record's data and that of the CONTINUE records right after it.
  std::vector<std::string_view> WithContinues(const Record& r) {
    std::vector<std::string_view> pieces{r.data};
    while (at_ + 4 <= s_.size() && U16(s_, at_) == kContinue) pieces.push_back(Next()->data);
    return pieces;
  }

 private:
  std::string_view s_;
  std::size_t at_;
};

// --- the book model ------------------------------------------------------------------

enum class Kind : std::uint8_t { Blank, Number, Text, Boolean, Error };

constexpr std::uint32_t kNoFormula = 0xFFFFFFFF;

struct XlsCell {
  std::uint32_t row = 0, col = 0;  // 0-based
  std::uint16_t xf = 0;
  Kind kind = Kind::Blank;
  double number = 0;                   // Number, Boolean
  std::uint32_t text = 0;              // Text: index into XlsBook::strings
  std::uint32_t formula = kNoFormula;  // index of the tokens in XlsSheet::formulas
  std::uint8_t error = 0;              // Error: the BIFF error code
  bool awaits_string = false;          // a formula whose text result follows in a STRING record
  std::uint64_t Key() const { return static_cast<std::uint64_t>(row) << 16 | col; }
};

struct SharedFormula {
  std::uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  std::string rgce;
};

enum class SheetType { Worksheet, Chart, Macro };

struct XlsSheet {
  std::string name;
  SheetType type = SheetType::Worksheet;
  std::uint32_t offset = 0;
  bool hidden = false;
  std::vector<XlsCell> cells;
  struct Col {
    std::uint32_t first, last;
    std::uint16_t xf, width;
    bool hidden;
  };
  std::vector<Col> cols;
  std::map<std::uint32_t, std::uint16_t> row_xf;     // 0-based row -> XF
  std::vector<std::array<std::uint32_t, 4>> merges;  // first row, last row, first col, last col (0-based)
  std::map<std::uint64_t, SharedFormula> shared;     // by the key of the range's first cell
  std::vector<std::string> formulas;                 // the tokens of the formula cells
  bool protect = false;
  std::uint16_t password = 0;
};

struct XlsXf {
  std::uint16_t format = 0;
  bool locked = true;
  bool hidden = false;
};

struct XlsBook {
  bool date1904 = false;
  std::map<std::uint16_t, std::string> formats;
  std::vector<XlsXf> xfs;
  std::vector<std::string> strings;  // the SST, then inline texts
  std::vector<XlsSheet> sheets;
  std::uint16_t active_tab = 0;
  xls::FormulaContext formula_context;
};

double RkNumber(std::uint32_t rk) {
  double v = 0;
  if ((rk & 2) != 0) {
    v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) != 0 ? v / 100 : v;
}

class BookReader {
 public:
  BookReader(std::string_view stream, const std::string& label) : stream_(stream), label_(label) {}

  XlsBook Read() {
    std::string where = "the workbook globals";
    try {
      ReadGlobals();
      for (std::size_t i = 0; i < book_.sheets.size(); ++i) {
        where = "sheet \"" + book_.sheets[i].name + "\"";
        ReadSheet(book_.sheets[i]);
      }
    } catch (const Bad& b) {
      throw Error(ErrorKind::Corrupt, label_ + ": " + where + " cannot be read (" + b.what + ")");
    }
    return std::move(book_);
  }

 private:
  void CheckBof(const Record& r, std::uint16_t want_type, const std::string& what) {
    if (std::find(std::begin(kOldBofs), std::end(kOldBofs), r.type) != std::end(kOldBofs)) {
      throw Error(ErrorKind::Unsupported, label_ +
                                              ": the workbook is in an old spreadsheet format (before Excel 97); "
                                              "save it as .xls (97-2003) or .xlsx and open it again");
    }
    if (r.type != kBof) throw Bad{what + " does not begin with a BOF record"};
    const std::uint16_t version = U16(r.data, 0);
    if (version != 0x0600) {
      throw Error(ErrorKind::Unsupported,
                  label_ + ": the workbook is in an old spreadsheet format (BIFF version " +
                      std::to_string(version >> 8) +
                      ", before Excel 97); save it as .xls (97-2003) or .xlsx and open it again");
    }
    if (want_type != 0 && U16(r.data, 2) != want_type) throw Bad{what + " is not a workbook globals substream"};
  }

  void ReadGlobals() {
    RecordStream rs(stream_);
    const auto bof = rs.Next();
    if (!bof) throw Bad{"the workbook stream is empty"};
    CheckBof(*bof, 0x0005, "the workbook stream");
    std::vector<bool> supbook_internal;
    bool ended = false;
    while (const auto r = rs.Next()) {
      const std::string_view d = r->data;
      switch (r->type) {
        case kEof:
          ended = true;
          break;
        case kFilePass:
          throw Error(ErrorKind::Unsupported,
                      label_ +
                          ": the workbook is encrypted (it has a password to open); remove the password in the "
                          "spreadsheet program, save it and open it again");
        case kDateMode:
          book_.date1904 = U16(d, 0) != 0;
          break;
        case kWindow1:
          book_.active_tab = U16(d, 10);
          break;
        case kFormat: {
          Pieces in(d);
          const std::uint16_t id = in.U16();
          book_.formats[id] = ReadString(in, false);
          break;
        }
        case kXf: {
          const std::uint16_t prot = U16(d, 4);
          book_.xfs.push_back(XlsXf{U16(d, 2), (prot & 1) != 0, (prot & 2) != 0});
          break;
        }
        case kBoundSheet: {
          if (d.size() < 8) throw Bad{"a sheet entry is too short"};
          XlsSheet s;
          s.offset = U32(d, 0);
          s.hidden = (static_cast<std::uint8_t>(d[4]) & 3) != 0;
          const auto dt = static_cast<std::uint8_t>(d[5]);
          s.type = dt == 2 ? SheetType::Chart : dt == 0 ? SheetType::Worksheet : SheetType::Macro;
          Pieces in(d.substr(6));
          s.name = ReadString(in, true);
          book_.sheets.push_back(std::move(s));
          break;
        }
        case kSst:
          ReadSst(rs.WithContinues(*r));
          break;
        case kSupBook:
          // The workbook's own sheets are named by a SUPBOOK of 4 bytes ending in 0x0401.
          supbook_internal.push_back(d.size() == 4 && U16(d, 2) == 0x0401);
          break;
        case kExternSheet: {
          Pieces in(rs.WithContinues(*r));
          const std::uint16_t n = in.U16();
          for (std::uint16_t i = 0; i < n; ++i) {
            xls::ExternSheet x;
            const std::uint16_t sup = in.U16();
            x.first = in.U16();
            x.last = in.U16();
            x.internal = sup < supbook_internal.size() && supbook_internal[sup];
            book_.formula_context.extern_sheets.push_back(x);
          }
          break;
        }
        default:
          break;
      }
      if (ended) break;
    }
    if (!ended) throw Bad{"the workbook globals have no end record"};
    if (book_.sheets.empty()) throw Error(ErrorKind::Corrupt, label_ + ": the workbook has no sheets");
    for (const XlsSheet& s : book_.sheets) book_.formula_context.sheet_names.push_back(s.name);
  }

  void ReadSst(std::vector<std::string_view> pieces) {
    Pieces in(std::move(pieces));
    in.U32();  // total count of uses
    const std::uint32_t unique = in.U32();
    book_.strings.reserve(std::min<std::uint32_t>(unique, static_cast<std::uint32_t>(stream_.size() / 3)));
    for (std::uint32_t i = 0; i < unique; ++i) {
      // Some writers count more strings than they write: stop at the end.
      if (in.AtEnd()) break;
      book_.strings.push_back(ReadString(in, false));
    }
    shared_count_ = book_.strings.size();
  }

  XlsCell& Cell(XlsSheet& s, std::string_view d, Kind kind) {
    XlsCell c;
    c.row = U16(d, 0);
    c.col = U16(d, 2);
    c.xf = U16(d, 4);
    c.kind = kind;
    Place(s, c);
    return s.cells.back();
  }

  void Place(XlsSheet& s, XlsCell& c) {
    if (c.col >= kMaxXlsCols) throw Bad{"a cell lies in column " + std::to_string(c.col + 1) + ", beyond the sheet"};
    if (c.xf >= book_.xfs.size()) c.xf = 0;  // a format the file lacks shows as the default
    s.cells.push_back(std::move(c));
  }

  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  void ReadSheet(XlsSheet& s) {
    if (s.offset >= stream_.size()) throw Bad{"its records lie outside the workbook stream"};
    RecordStream rs(stream_, s.offset);
    const auto bof = rs.Next();
    if (!bof) throw Bad{"its records lie outside the workbook stream"};
    CheckBof(*bof, 0, "the sheet");
    if (s.type != SheetType::Worksheet) return;  // charts and macro sheets hold no cells here
    int depth = 0;                               // substreams nested in the sheet (embedded charts)
    std::size_t pending_string = kNone;
    while (const auto r = rs.Next()) {
      if (r->type == kBof) {
        ++depth;
        continue;
      }
      if (r->type == kEof) {
        if (depth == 0) return;
        --depth;
        continue;
      }
      if (depth == 0) ReadSheetRecord(s, rs, *r, pending_string);
    }
    throw Bad{"its records have no end record"};
  }

  // Reads one record of a worksheet's own substream into s.
  // pending_string: IN/OUT, the formula cell awaiting its STRING record
  // (kNone: none); it is kept only across the records that may come between
  // a formula and its STRING.
  void ReadSheetRecord(XlsSheet& s, RecordStream& rs, const Record& r, std::size_t& pending_string) {
    const std::string_view d = r.data;
    switch (r.type) {
      case kNumber:
        if (d.size() < 14) throw Bad{"a NUMBER record is too short"};
        Cell(s, d, Kind::Number).number = F64(d, 6);
        break;
      case kRk:
        if (d.size() < 10) throw Bad{"an RK record is too short"};
        Cell(s, d, Kind::Number).number = RkNumber(U32(d, 6));
        break;
      case kMulRk:
        ReadMulRk(s, d);
        break;
      case kBlank:
        Cell(s, d, Kind::Blank);
        break;
      case kMulBlank:
        ReadMulBlank(s, d);
        break;
      case kLabelSst:
        ReadLabelSst(s, d);
        break;
      case kLabel:
      case kRString:
        ReadLabel(s, rs, r);
        break;
      case kBoolErr:
        ReadBoolErr(s, d);
        break;
      case kFormula:
      case kFormula3:
      case kFormula4:
        ReadFormula(s, rs, r, pending_string);
        return;  // keeps pending_string for the STRING record
      case kString:
        ReadFormulaString(s, rs, r, pending_string);
        pending_string = kNone;
        return;
      case kShrFmla:
        ReadSharedFormula(s, d);
        return;
      case kArray:
      case kTable:
        return;  // an array or table formula's cells keep their values; a STRING may follow
      case kRow:
        ReadRowFormat(s, d);
        break;
      case kColInfo:
        ReadColInfo(s, d);
        break;
      case kMergeCells:
        ReadMergeCells(s, d);
        break;
      case kProtect:
        s.protect = U16(d, 0) != 0;
        break;
      case kPassword:
        s.password = U16(d, 0);
        break;
      default:
        break;
    }
    pending_string = kNone;
  }

  void ReadMulRk(XlsSheet& s, std::string_view d) {
    if (d.size() < 6 || (d.size() - 6) % 6 != 0) throw Bad{"a MULRK record has a wrong length"};
    const std::uint32_t row = U16(d, 0), first = U16(d, 2);
    for (std::size_t i = 0, at = 4; at + 6 <= d.size() - 2; ++i, at += 6) {
      XlsCell c;
      c.row = row;
      c.col = first + static_cast<std::uint32_t>(i);
      c.xf = U16(d, at);
      c.kind = Kind::Number;
      c.number = RkNumber(U32(d, at + 2));
      Place(s, c);
    }
  }

  void ReadMulBlank(XlsSheet& s, std::string_view d) {
    if (d.size() < 6 || d.size() % 2 != 0) throw Bad{"a MULBLANK record has a wrong length"};
    const std::uint32_t row = U16(d, 0), first = U16(d, 2);
    for (std::size_t i = 0, at = 4; at + 2 <= d.size() - 2; ++i, at += 2) {
      XlsCell c;
      c.row = row;
      c.col = first + static_cast<std::uint32_t>(i);
      c.xf = U16(d, at);
      Place(s, c);
    }
  }

  void ReadLabelSst(XlsSheet& s, std::string_view d) {
    const std::uint32_t index = U32(d, 6);
    if (index >= shared_count_) {
      throw Bad{"a cell refers to shared string " + std::to_string(index) + ", but the workbook has " +
                std::to_string(shared_count_)};
    }
    Cell(s, d, Kind::Text).text = index;
  }

  void ReadLabel(XlsSheet& s, RecordStream& rs, const Record& r) {
    const auto pieces = rs.WithContinues(r);
    Pieces in(pieces);
    in.Skip(6);
    std::string text = ReadString(in, false);
    book_.strings.push_back(std::move(text));
    Cell(s, r.data, Kind::Text).text = static_cast<std::uint32_t>(book_.strings.size() - 1);
  }

  void ReadBoolErr(XlsSheet& s, std::string_view d) {
    if (d.size() < 8) throw Bad{"a BOOLERR record is too short"};
    const auto v = static_cast<std::uint8_t>(d[6]);
    if (d[7] == 0) {
      Cell(s, d, Kind::Boolean).number = v != 0 ? 1 : 0;
    } else {
      Cell(s, d, Kind::Error).error = v;
    }
  }

  // Reads a formula cell: its tokens and its last calculated value.
  // pending_string: OUT, set to the cell's index when its text value follows
  // in a STRING record, else left as it was.
  void ReadFormula(XlsSheet& s, RecordStream& rs, const Record& r, std::size_t& pending_string) {
    const auto pieces = rs.WithContinues(r);
    std::string all;
    for (const auto p : pieces) all.append(p);
    if (all.size() < 22) throw Bad{"a FORMULA record is too short"};
    XlsCell& c = Cell(s, all, Kind::Number);
    const std::uint16_t cce = U16(all, 20);
    if (all.size() < 22u + cce) throw Bad{"a formula is longer than its record"};
    s.formulas.push_back(all.substr(22, cce));
    c.formula = static_cast<std::uint32_t>(s.formulas.size() - 1);
    if (U16(all, 12) != 0xFFFF) {
      c.number = F64(all, 6);
      return;
    }
    const auto type = static_cast<std::uint8_t>(all[6]);
    const auto value = static_cast<std::uint8_t>(all[8]);
    if (type == 0) {
      c.kind = Kind::Text;
      c.awaits_string = true;
      book_.strings.emplace_back();
      c.text = static_cast<std::uint32_t>(book_.strings.size() - 1);
      pending_string = s.cells.size() - 1;
      return;
    }
    if (type == 1) {
      c.kind = Kind::Boolean;
      c.number = value != 0 ? 1 : 0;
    } else if (type == 2) {
      c.kind = Kind::Error;
      c.error = value;
    } else {
      c.kind = Kind::Text;  // an empty text
      book_.strings.emplace_back();
      c.text = static_cast<std::uint32_t>(book_.strings.size() - 1);
    }
  }

  // A STRING record: the text value of the formula cell at pending_string.
  void ReadFormulaString(XlsSheet& s, RecordStream& rs, const Record& r, std::size_t pending_string) {
    Pieces in(rs.WithContinues(r));
    std::string text = ReadString(in, false);
    if (pending_string < s.cells.size()) {
      XlsCell& c = s.cells[pending_string];
      book_.strings[c.text] = std::move(text);
      c.awaits_string = false;
    }
  }

  void ReadSharedFormula(XlsSheet& s, std::string_view d) {
    if (d.size() < 10) throw Bad{"a SHRFMLA record is too short"};
    SharedFormula f;
    f.first_row = U16(d, 0);
    f.last_row = U16(d, 2);
    f.first_col = static_cast<std::uint8_t>(d[4]);
    f.last_col = static_cast<std::uint8_t>(d[5]);
    const std::uint16_t cce = U16(d, 8);
    if (d.size() < 10u + cce) throw Bad{"a shared formula is longer than its record"};
    f.rgce = std::string(d.substr(10, cce));
    s.shared[static_cast<std::uint64_t>(f.first_row) << 16 | f.first_col] = std::move(f);
  }

  void ReadRowFormat(XlsSheet& s, std::string_view d) {
    if (d.size() < 16) throw Bad{"a ROW record is too short"};
    const std::uint16_t flags = U16(d, 12);
    if ((flags & 0x80) != 0) s.row_xf[U16(d, 0)] = U16(d, 14) & 0x0FFF;
  }

  void ReadColInfo(XlsSheet& s, std::string_view d) {
    if (d.size() < 10) throw Bad{"a COLINFO record is too short"};
    const std::uint32_t first = U16(d, 0), last = U16(d, 2);
    if (first <= last && first < kMaxXlsCols) {
      s.cols.push_back(
          XlsSheet::Col{first, std::min(last, kMaxXlsCols - 1), U16(d, 6), U16(d, 4), (U16(d, 8) & 1) != 0});
    }
  }

  void ReadMergeCells(XlsSheet& s, std::string_view d) {
    Pieces in(d);
    const std::uint16_t n = in.U16();
    for (std::uint16_t i = 0; i < n; ++i) {
      std::array<std::uint32_t, 4> m{in.U16(), in.U16(), in.U16(), in.U16()};
      if (m[0] <= m[1] && m[2] <= m[3] && m[3] < kMaxXlsCols) s.merges.push_back(m);
    }
  }

  std::string_view stream_;
  const std::string& label_;
  XlsBook book_;
  std::size_t shared_count_ = 0;
};

// --- the xlsx package ------------------------------------------------------------------

constexpr std::string_view kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr std::string_view kDrawingMainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

std::string Text(std::string_view s) { return XmlEscape(EncodeXString(s)); }

//! Control characters cannot stand in an XML attribute; a sheet name with
//! one is shown with U+FFFD in its place.
std::string AttrText(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (static_cast<unsigned char>(c) < 0x20)
      out += "\xEF\xBF\xBD";
    else
      out += c;
  }
  return XmlEscape(out);
}

void AppendNumber(std::string& out, double v) {
  if (!std::isfinite(v)) v = 0;  // BIFF has no such numbers; a damaged one reads as 0
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

class PackageWriter {
 public:
  PackageWriter(XlsBook& book, const std::string& label, const Limits& limits)
      : book_(book), label_(label), limits_(limits) {}

  std::string Build() {
    std::vector<std::pair<std::string, std::string>> parts;
    std::string types =
        std::string(kContentTypesHead) +
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    std::string wb = std::string(kXmlHead) + "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" +
                     std::string(kRelNs) + "\">";
    if (book_.date1904) wb += "<workbookPr date1904=\"1\"/>";
    const std::size_t active = book_.active_tab < book_.sheets.size() ? book_.active_tab : 0;
    wb += "<bookViews><workbookView activeTab=\"" + std::to_string(active) + "\"/></bookViews><sheets>";
    std::string rels = std::string(kXmlHead) + "<Relationships xmlns=\"" + std::string(kPackageRelNs) + "\">";
    std::vector<std::pair<std::string, std::string>> sheet_parts;
    std::map<std::string, int> names;
    for (std::size_t i = 0; i < book_.sheets.size(); ++i) {
      const XlsSheet& s = book_.sheets[i];
      const std::string n = std::to_string(i + 1);
      const bool chart = s.type == SheetType::Chart;
      const std::string part = chart ? "chartsheets/sheet" + n + ".xml" : "worksheets/sheet" + n + ".xml";
      types += "<Override PartName=\"/xl/" + part + "\" ContentType=\"application/vnd.openxmlformats-officedocument." +
               (chart ? "spreadsheetml.chartsheet+xml\"/>" : "spreadsheetml.worksheet+xml\"/>");
      std::string name = s.name.empty() ? "Sheet" + n : s.name;
      if (names[name]++ > 0) name += " (" + n + ")";  // two sheets of one name cannot be told apart
      wb += "<sheet name=\"" + AttrText(name) + "\" sheetId=\"" + n + "\"" + (s.hidden ? " state=\"hidden\"" : "") +
            " r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(kRelNs) +
              (chart ? "/chartsheet" : "/worksheet") + "\" Target=\"" + part + "\"/>";
      sheet_parts.emplace_back("xl/" + part, chart ? ChartSheet() : Worksheet(book_.sheets[i]));
      if (chart) {
        // A chart sheet must have a drawing. The chart itself is not carried
        // over: the sheet keeps its place and name, with an empty drawing.
        const std::string drawing = "drawings/drawing" + n + ".xml";
        types += "<Override PartName=\"/xl/" + drawing +
                 "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
        sheet_parts.emplace_back("xl/chartsheets/_rels/sheet" + n + ".xml.rels",
                                 std::string(kXmlHead) +
                                     "<Relationships "
                                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                     "<Relationship Id=\"rId1\" Type=\"" +
                                     std::string(kRelNs) + "/drawing\" Target=\"../" + drawing +
                                     "\"/></Relationships>");
        sheet_parts.emplace_back("xl/" + drawing, std::string(kXmlHead) + "<xdr:wsDr xmlns:xdr=\"" +
                                                      std::string(kDrawingNs) + "\" xmlns:a=\"" +
                                                      std::string(kDrawingMainNs) + "\"/>");
      }
    }
    wb += "</sheets></workbook>";
    const std::string m = std::to_string(book_.sheets.size() + 1);
    rels += "<Relationship Id=\"rId" + m + "\" Type=\"" + std::string(kRelNs) + "/styles\" Target=\"styles.xml\"/>";
    rels += "<Relationship Id=\"rId" + m + "s\" Type=\"" + std::string(kRelNs) +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    types += "</Types>";
    parts.emplace_back("[Content_Types].xml", std::move(types));
    parts.emplace_back("_rels/.rels", std::string(kRootRels));
    parts.emplace_back("xl/workbook.xml", std::move(wb));
    parts.emplace_back("xl/_rels/workbook.xml.rels", std::move(rels));
    parts.emplace_back("xl/styles.xml", StylesPart());
    parts.emplace_back("xl/sharedStrings.xml", SharedStrings());
    for (auto& p : sheet_parts) parts.push_back(std::move(p));
    return Package::Build(parts, label_);
  }

 private:
  void CheckSize(const std::string& part, const std::string& what) const {
    if (part.size() > limits_.max_part_size) {
      throw Error(ErrorKind::TooLarge, label_ + ": " + what + " is too large to hold (over " +
                                           std::to_string(limits_.max_part_size >> 20) + " MiB as a workbook part)");
    }
  }

  std::string StylesPart() const {
    std::string x = std::string(kXmlHead) + "<styleSheet xmlns=\"" + std::string(kMainNs) + "\">";
    if (!book_.formats.empty()) {
      x += "<numFmts count=\"" + std::to_string(book_.formats.size()) + "\">";
      for (const auto& [id, code] : book_.formats)
        x += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + AttrText(code) + "\"/>";
      x += "</numFmts>";
    }
    x +=
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"ＭＳ Ｐゴシック\"/><family val=\"3\"/><charset "
        "val=\"128\"/>"
        "</font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
        "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
        "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs>";
    std::vector<XlsXf> xfs = book_.xfs;
    if (xfs.empty()) xfs.push_back(XlsXf{});
    x += "<cellXfs count=\"" + std::to_string(xfs.size()) + "\">";
    for (const XlsXf& xf : xfs) {
      // A format id that names no format (65535 in some files) shows as
      // General, and is written so.
      const std::uint16_t format = book_.formats.count(xf.format) != 0 || BuiltinFormatCode(xf.format) ? xf.format : 0;
      x += "<xf numFmtId=\"" + std::to_string(format) +
           "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyProtection=\"1\">"
           "<protection locked=\"" +
           (xf.locked ? "1" : "0") + "\" hidden=\"" + (xf.hidden ? "1" : "0") + "\"/></xf>";
    }
    x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
    return x;
  }

  std::string SharedStrings() const {
    std::string x = std::string(kXmlHead) + "<sst xmlns=\"" + std::string(kMainNs) + "\" uniqueCount=\"" +
                    std::to_string(book_.strings.size()) + "\">";
    for (const std::string& s : book_.strings) {
      x += "<si><t xml:space=\"preserve\">";
      x += Text(s);
      x += "</t></si>";
      CheckSize(x, "the workbook's texts");
    }
    x += "</sst>";
    return x;
  }

  static std::string ChartSheet() {
    return std::string(kXmlHead) + "<chartsheet xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" +
           std::string(kRelNs) +
           "\"><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><drawing r:id=\"rId1\"/></chartsheet>";
  }

  std::string Worksheet(XlsSheet& s) const {
    // Cells in row order; of two records for one cell the later wins.
    // (Files list their cells in order: then nothing is sorted or copied.)
    const auto by_key = [](const XlsCell& a, const XlsCell& b) { return a.Key() < b.Key(); };
    const auto same_key = [](const XlsCell& a, const XlsCell& b) { return a.Key() == b.Key(); };
    if (!std::is_sorted(s.cells.begin(), s.cells.end(), by_key)) {
      std::stable_sort(s.cells.begin(), s.cells.end(), by_key);
    }
    if (std::adjacent_find(s.cells.begin(), s.cells.end(), same_key) != s.cells.end()) {
      std::vector<XlsCell> unique;
      unique.reserve(s.cells.size());
      for (const XlsCell& c : s.cells) {
        if (!unique.empty() && unique.back().Key() == c.Key())
          unique.back() = c;
        else
          unique.push_back(c);
      }
      s.cells = std::move(unique);
    }
    const std::vector<XlsCell>& cells = s.cells;

    const std::string what = "sheet \"" + s.name + "\"";
    std::string x = std::string(kXmlHead) + "<worksheet xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" +
                    std::string(kRelNs) + "\">";
    if (!s.cols.empty()) {
      x += "<cols>";
      std::sort(s.cols.begin(), s.cols.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      std::uint32_t next = 0;
      for (const auto& c : s.cols) {
        if (c.first < next) continue;  // overlapping ranges: the first one holds
        x += "<col min=\"" + std::to_string(c.first + 1) + "\" max=\"" + std::to_string(c.last + 1) + "\" width=\"";
        AppendNumber(x, c.width / 256.0);
        x += "\" customWidth=\"1\"";
        if (c.xf != 0 && c.xf < book_.xfs.size()) x += " style=\"" + std::to_string(c.xf) + "\"";
        if (c.hidden) x += " hidden=\"1\"";
        x += "/>";
        next = c.last + 1;
      }
      x += "</cols>";
    }
    x += "<sheetData>";
    // Rows in order: those with cells, and those that only carry a format.
    std::size_t i = 0;
    auto fx = s.row_xf.begin();
    while (i < cells.size() || fx != s.row_xf.end()) {
      const std::uint32_t r =
          std::min(i < cells.size() ? cells[i].row : kMaxXlsRows, fx != s.row_xf.end() ? fx->first : kMaxXlsRows);
      x += "<row r=\"" + std::to_string(r + 1) + "\"";
      if (fx != s.row_xf.end() && fx->first == r) {
        if (fx->second < book_.xfs.size()) x += " s=\"" + std::to_string(fx->second) + "\" customFormat=\"1\"";
        ++fx;
      }
      x += ">";
      for (; i < cells.size() && cells[i].row == r; ++i) {
        AppendCell(x, s, cells[i]);
        if (x.size() > limits_.max_part_size) CheckSize(x, what);
      }
      x += "</row>";
    }
    x += "</sheetData>";
    if (s.protect) {
      x += "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\"";
      if (s.password != 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", s.password);
        x += " password=\"" + std::string(hex) + "\"";
      }
      x += "/>";
    }
    if (!s.merges.empty()) {
      x += "<mergeCells count=\"" + std::to_string(s.merges.size()) + "\">";
      for (const auto& m : s.merges) {
        x += "<mergeCell ref=\"" + CellRefText(CellRef{m[0] + 1, m[2] + 1}) + ":" +
             CellRefText(CellRef{m[1] + 1, m[3] + 1}) + "\"/>";
      }
      x += "</mergeCells>";
    }
    x += "</worksheet>";
    CheckSize(x, what);
    return x;
  }

  //! One cell element: value, type, format and formula text.
  void AppendCell(std::string& x, const XlsSheet& s, const XlsCell& c) const {
    x += "<c r=\"" + ColumnLetters(c.col + 1) + std::to_string(c.row + 1) + "\"";
    if (c.xf != 0) x += " s=\"" + std::to_string(c.xf) + "\"";
    std::optional<std::string> formula;
    if (c.formula != kNoFormula) formula = Formula(s, c);
    switch (c.kind) {
      case Kind::Blank:
        x += "/>";
        break;
      case Kind::Number:
        x += ">";
        if (formula) x += "<f>" + Text(*formula) + "</f>";
        x += "<v>";
        AppendNumber(x, c.number);
        x += "</v></c>";
        break;
      case Kind::Boolean:
        x += " t=\"b\">";
        if (formula) x += "<f>" + Text(*formula) + "</f>";
        x += c.number != 0 ? "<v>1</v></c>" : "<v>0</v></c>";
        break;
      case Kind::Error:
        x += " t=\"e\">";
        if (formula) x += "<f>" + Text(*formula) + "</f>";
        x += "<v>" + std::string(xls::ErrorText(c.error).value_or("#N/A")) + "</v></c>";
        break;
      case Kind::Text:
        if (formula) {
          x += " t=\"str\"><f>" + Text(*formula) + "</f><v>" + Text(book_.strings[c.text]) + "</v></c>";
        } else {
          x += " t=\"s\"><v>" + std::to_string(c.text) + "</v></c>";
        }
        break;
    }
  }

  //! The formula text of a cell: its own tokens, or those of the shared
  //! formula its single ptgExp token points to.
  std::optional<std::string> Formula(const XlsSheet& s, const XlsCell& c) const {
    std::string_view rgce = s.formulas[c.formula];
    if (rgce.size() == 5 && rgce[0] == 0x01) {
      const std::uint64_t key = static_cast<std::uint64_t>(U16(rgce, 1)) << 16 | U16(rgce, 3);
      const auto f = s.shared.find(key);
      if (f == s.shared.end()) return std::nullopt;  // an array or table formula, or a lost one
      const SharedFormula& sf = f->second;
      if (c.row < sf.first_row || c.row > sf.last_row || c.col < sf.first_col || c.col > sf.last_col) {
        return std::nullopt;
      }
      rgce = sf.rgce;
    }
    return xls::FormulaText(rgce, c.row, c.col, book_.formula_context);
  }

  XlsBook& book_;
  const std::string& label_;
  Limits limits_;
};

}  // namespace

bool LooksLikeXls(std::string_view bytes) { return CompoundFile::HasSignature(bytes); }

namespace {

[[noreturn]] void RefuseEncryptedPackage(const std::string& label) {
  throw Error(ErrorKind::Unsupported,
              label +
                  ": the workbook is an encrypted xlsx workbook (it has a password to open); remove the "
                  "password in the spreadsheet program, save it and open it again");
}

[[noreturn]] void RefuseOldBiff(const std::string& label) {
  throw Error(ErrorKind::Unsupported, label +
                                          ": the workbook is in an old spreadsheet format (a BIFF2 to BIFF4 "
                                          "workbook of before Excel 97); save it as .xlsx in the spreadsheet "
                                          "program and open it again");
}

// A bare BIFF stream of the old formats: it begins with their BOF record,
// whose length is a few bytes.
bool HasEncryptedPackage(const CompoundFile& cfb) {
  for (const std::string& name : cfb.RootStreams())
    if (name == "EncryptedPackage") return true;
  return false;
}

bool IsBareOldBiff(std::string_view bytes) {
  if (bytes.size() < 8) return false;
  const std::uint16_t type = U16(bytes, 0), length = U16(bytes, 2);
  return std::find(std::begin(kOldBofs), std::end(kOldBofs), type) != std::end(kOldBofs) && length >= 4 && length <= 16;
}

}  // namespace

void RefuseOtherFormats(std::string_view bytes, const std::string& label) {
  if (IsBareOldBiff(bytes)) RefuseOldBiff(label);
  if (!CompoundFile::HasSignature(bytes)) return;
  std::optional<CompoundFile> cfb;
  try {
    cfb.emplace(std::string(bytes), label);
  } catch (const Error&) {
    return;  // not a container to say more of: the caller's own message holds
  }
  if (HasEncryptedPackage(*cfb)) RefuseEncryptedPackage(label);
}

std::string XlsToXlsxPackage(std::string bytes, const std::string& label, const Limits& limits) {
  if (bytes.size() > limits.max_file_size) {
    throw Error(ErrorKind::TooLarge,
                label + ": the file is larger than " + std::to_string(limits.max_file_size >> 20) + " MiB");
  }
  if (IsBareOldBiff(bytes)) RefuseOldBiff(label);
  const CompoundFile cfb(std::move(bytes), label);
  auto stream = cfb.ReadStream("Workbook", limits.max_part_size);
  if (!stream) {
    if (HasEncryptedPackage(cfb)) RefuseEncryptedPackage(label);
    if (cfb.ReadStream("Book", limits.max_part_size)) {
      throw Error(ErrorKind::Unsupported, label +
                                              ": the workbook is in an old spreadsheet format (Excel 5.0/95); "
                                              "save it as .xls (97-2003) or .xlsx and open it again");
    }
    throw Error(ErrorKind::NotWorkbook, label + ": not a spreadsheet workbook (the file has no Workbook stream)");
  }
  XlsBook book = BookReader(*stream, label).Read();
  stream.reset();
  return PackageWriter(book, label, limits).Build();
}

std::unique_ptr<Workbook> XlsFromBytes(std::string bytes, const std::string& label, const Limits& limits) {
  std::string package = XlsToXlsxPackage(std::move(bytes), label, limits);
  // The package is ours, made within the limits above; its parts compress
  // far better than a file's usually do.
  Limits own = limits;
  own.max_ratio = std::numeric_limits<std::uint64_t>::max();
  own.max_file_size = std::numeric_limits<std::uint64_t>::max();
  own.max_total_inflated = std::numeric_limits<std::uint64_t>::max();
  return Workbook::FromBytes(std::move(package), label, own);
}

std::unique_ptr<Workbook> OpenXls(const std::filesystem::path& file, const Limits& limits) {
  std::string bytes = ReadFileWithin(file, limits);
  return XlsFromBytes(std::move(bytes), file.string(), limits);
}

}  // namespace workbook
