// One sheet of a workbook: cell access and changes (see sheet.h). Reading
// and writing the sheet's XML is in sheet_io.cpp.
#include "workbook/sheet.h"

#include <algorithm>
#include <cmath>

#include "workbook/error.h"
#include "workbook/protection.h"

namespace workbook {

namespace {

// Indexed by whether a boolean cell's number is non-zero.
constexpr std::string_view kBooleanText[] = {"FALSE", "TRUE"};

std::string HashText(std::uint16_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Four upper-case hex digits, most significant first, filled from the right and zero-padded:
  // 0x00A1 gives "00A1".
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[static_cast<std::size_t>(i)] = kHex[v & 0xF];
    v = static_cast<std::uint16_t>(v >> 4);
  }
  return s;
}

}  // namespace

Sheet::Sheet(BookContext* book, std::string name, SheetKind kind, std::string part)
    : book_(book), name_(std::move(name)), kind_(kind), part_(std::move(part)) {}

std::string Sheet::Where(CellRef ref) const {
  return book_->label + ": sheet \"" + name_ + "\" cell " + CellRefText(ref);
}

const Sheet::Cell* Sheet::Find(CellRef ref) const {
  // cells_ is kept sorted by key, because FindOrInsert inserts at the lower bound. That lets two
  // neighbours prove a miss. hint_ is only a starting guess and may be stale after inserts; a
  // wrong guess falls through to the binary search.
  const std::uint64_t key = ref.Key();
  // Row-by-row reading asks for the cell at or right after the last one.
  for (std::size_t i = hint_; i < cells_.size() && i < hint_ + 2; ++i) {
    if (cells_[i].key == key) {
      hint_ = i;
      return &cells_[i];
    }
    if (cells_[i].key > key) {
      if (i > 0 && cells_[i - 1].key < key) return nullptr;  // between two stored cells
      break;
    }
  }
  const auto it =
      std::lower_bound(cells_.begin(), cells_.end(), key, [](const Cell& c, std::uint64_t k) { return c.key < k; });
  // The hint is left at the match or insertion point, so the next lookup starts its quick check
  // there.
  hint_ = static_cast<std::size_t>(it - cells_.begin());
  return it != cells_.end() && it->key == key ? &*it : nullptr;
}

Sheet::Cell& Sheet::FindOrInsert(CellRef ref) {
  const std::uint64_t key = ref.Key();
  auto it =
      std::lower_bound(cells_.begin(), cells_.end(), key, [](const Cell& c, std::uint64_t k) { return c.key < k; });
  if (it != cells_.end() && it->key == key) return *it;
  Cell c;
  c.key = key;
  // A new cell takes the style an absent cell there would show, so inserting it does not change
  // its look. The vector insert shifts later cells, so references from earlier calls must not be
  // kept across it.
  c.xf = DefaultXf(ref);
  return *cells_.insert(it, c);
}

// A row style wins over column styles. Among column ranges, the first one containing the column
// wins. The result is 0 when neither applies.
std::uint32_t Sheet::DefaultXf(CellRef ref) const {
  const auto row = row_styles_.find(ref.row);
  if (row != row_styles_.end()) return row->second;
  for (const ColStyle& c : col_styles_)
    if (ref.col >= c.min && ref.col <= c.max) return c.xf;
  return 0;
}

std::uint32_t Sheet::XfOf(CellRef ref) const {
  const Cell* c = Find(ref);
  return c != nullptr ? c->xf : DefaultXf(ref);
}

CellValue Sheet::Value(CellRef ref) const {
  CellValue v;
  const Cell* c = Find(ref);
  // An absent cell gives a default CellValue. A boolean carries both its number and "TRUE" or
  // "FALSE"; text and errors are looked up by index in the book's string table.
  if (c == nullptr) return v;
  v.type = c->type;
  switch (c->type) {
    case CellType::Empty:
      break;
    case CellType::Number:
      v.number = c->number;
      break;
    case CellType::Boolean:
      v.number = c->number;
      v.text = kBooleanText[c->number != 0.0 ? 1 : 0];
      break;
    case CellType::Text:
    case CellType::Error:
      v.text = book_->strings[c->text];
      break;
  }
  return v;
}

void Sheet::ReadBlock(const std::vector<std::uint32_t>& rows, const std::vector<std::uint32_t>& cols,
                      std::vector<BlockCell>& out) const {
  // out is row-major: rows[r], cols[c] lands at r * cols.size() + c. So rows {1,2} and cols
  // {3,4,5} give six entries, with row 2, column 4 at index 4. Absent cells stay default but still
  // get text_format from their default style.
  out.assign(rows.size() * cols.size(), BlockCell{});
  std::size_t i = 0;
  for (const std::uint32_t row : rows) {
    for (const std::uint32_t col : cols) {
      BlockCell& b = out[i++];
      const CellRef ref{row, col};
      const Cell* c = Find(ref);
      b.text_format = book_->styles.Format(c != nullptr ? c->xf : DefaultXf(ref)).IsText();
      if (c == nullptr) continue;
      b.value.type = c->type;
      switch (c->type) {
        case CellType::Empty:
          break;
        case CellType::Number:
          b.value.number = c->number;
          break;
        case CellType::Boolean:
          b.value.number = c->number;
          b.value.text = kBooleanText[c->number != 0.0 ? 1 : 0];
          break;
        case CellType::Text:
        case CellType::Error:
          b.value.text = book_->strings[c->text];
          break;
      }
    }
  }
}

std::string Sheet::Text(CellRef ref) const {
  const Cell* c = Find(ref);
  if (c == nullptr) return {};
  switch (c->type) {
    case CellType::Empty:
      return {};
    // Numbers are rendered through the cell's number format using the book's date1904 setting.
    // Text goes through the format's text handling, while booleans and errors come back as stored.
    case CellType::Number: {
      RenderOptions o;
      o.date1904 = book_->date1904;
      return book_->styles.Format(c->xf).Format(c->number, o);
    }
    case CellType::Text:
      return book_->styles.Format(c->xf).FormatText(book_->strings[c->text]);
    case CellType::Boolean:
      return std::string(kBooleanText[c->number != 0.0 ? 1 : 0]);
    case CellType::Error:
      return book_->strings[c->text];
  }
  return {};
}

std::string Sheet::FormatCode(CellRef ref) const { return book_->styles.FormatCode(XfOf(ref)); }

bool Sheet::IsTextFormatted(CellRef ref) const { return book_->styles.Format(XfOf(ref)).IsText(); }

bool Sheet::IsLocked(CellRef ref) const { return book_->styles.Locked(XfOf(ref)); }

bool Sheet::HasFormula(CellRef ref) const {
  const Cell* c = Find(ref);
  return c != nullptr && c->formula;
}

// Checks run in this order, so a locked array cell on a protected sheet reports the protection,
// not the array.
void Sheet::CheckWritable(CellRef ref) const {
  if (kind_ != SheetKind::Worksheet) {
    throw Error(ErrorKind::Unsupported, Where(ref) + ": the sheet is not a worksheet and has no cells");
  }
  if (protection_.on && IsLocked(ref)) {
    throw Error(ErrorKind::Protected, Where(ref) + " is locked on a protected sheet");
  }
  if (const auto range = ArrayRangeAt(ref)) {
    throw Error(ErrorKind::Unsupported, Where(ref) + " is part of the array formula of " + CellRefText(range->first) +
                                            ":" + CellRefText(range->second) + ", whose cells change only together");
  }
}

// Scans the stored array ranges in order and returns the first whose rectangle, corners included,
// contains ref.
std::optional<std::pair<CellRef, CellRef>> Sheet::ArrayRangeAt(CellRef ref) const {
  for (const auto& [a, b] : arrays_) {
    if (ref.row >= a.row && ref.row <= b.row && ref.col >= a.col && ref.col <= b.col) return std::make_pair(a, b);
  }
  return std::nullopt;
}

void Sheet::CheckFormattable(CellRef ref) const {
  if (kind_ != SheetKind::Worksheet) {
    throw Error(ErrorKind::Unsupported, Where(ref) + ": the sheet is not a worksheet and has no cells");
  }
  // Unlike writes, format changes are refused for every cell, locked or not, whenever format_cells
  // is set on an active protection.
  if (protection_.on && protection_.format_cells) {
    throw Error(ErrorKind::Protected, Where(ref) + ": cell formats cannot be changed on a protected sheet");
  }
}

void Sheet::SetNumber(CellRef ref, double value) {
  CheckWritable(ref);
  // Checked before FindOrInsert, so NaN or infinity leaves no new cell behind.
  if (!std::isfinite(value)) {
    throw Error(ErrorKind::Unsupported, Where(ref) + ": the number is out of range (" + std::to_string(value) +
                                            ") and cannot be written into a workbook");
  }
  Cell& c = FindOrInsert(ref);
  c.type = CellType::Number;
  c.number = value;
  c.formula = false;
  // Each change records the key in touched_ and bumps revision_. Clearing formula turns a formula
  // cell into a plain value.
  touched_.insert(c.key);
  ++revision_;
}

void Sheet::SetText(CellRef ref, std::string_view text) {
  CheckWritable(ref);
  // Each call appends a new string-table entry, even for repeated text, and the cell points at
  // that last index.
  book_->strings.emplace_back(text);
  Cell& c = FindOrInsert(ref);
  c.type = CellType::Text;
  c.text = static_cast<std::uint32_t>(book_->strings.size() - 1);
  c.formula = false;
  touched_.insert(c.key);
  ++revision_;
}

void Sheet::Clear(CellRef ref) {
  CheckWritable(ref);
  auto it = std::lower_bound(cells_.begin(), cells_.end(), ref.Key(),
                             [](const Cell& c, std::uint64_t k) { return c.key < k; });
  // Clearing an absent cell does nothing, not even a revision bump. A present cell stays stored
  // with its style; only its value and formula flag are reset.
  if (it == cells_.end() || it->key != ref.Key()) return;
  it->type = CellType::Empty;
  it->number = 0.0;
  it->formula = false;
  touched_.insert(it->key);
  ++revision_;
}

void Sheet::SetFormatCode(CellRef ref, std::string_view code) {
  CheckFormattable(ref);
  // The new style is derived from the cell's current or default one, so its other attributes carry
  // over. The value is left alone.
  const std::uint32_t xf = book_->styles.WithFormat(XfOf(ref), code);
  Cell& c = FindOrInsert(ref);
  c.xf = xf;
  touched_.insert(c.key);
  ++revision_;
}

void Sheet::SetLocked(CellRef ref, bool locked) {
  CheckFormattable(ref);
  const std::uint32_t xf = book_->styles.WithLocked(XfOf(ref), locked);
  Cell& c = FindOrInsert(ref);
  c.xf = xf;
  touched_.insert(c.key);
  ++revision_;
}

void Sheet::Protect(std::string_view password) {
  SheetProtection p;
  p.on = true;
  // Only extra and format_cells carry over; every hash field is replaced. An empty password
  // protects the sheet with no hash.
  p.extra = protection_.extra;
  p.format_cells = protection_.format_cells;
  if (!password.empty()) {
    if (prefers_sha512_) {
      p.algorithm = "SHA-512";
      // An existing spin count is kept, else 100000 is used. The salt comes from Base64Encode, so
      // decoding it succeeds and the optional holds a value.
      p.spin = protection_.spin != 0 ? protection_.spin : 100000;
      p.salt = Base64Encode(RandomBytes(16));
      p.hash = *Sha512PasswordHash(password, p.salt, p.spin);
    } else {
      p.legacy = LegacyPasswordHash(password);
    }
  }
  protection_ = std::move(p);
  protection_changed_ = true;
}

void Sheet::Unprotect(std::string_view password) {
  if (!protection_.on) return;
  bool ok = true;
  // With neither an algorithm nor a legacy hash, ok stays true and any password unprotects. A salt
  // that is not valid base64 leaves h empty, so the password is refused.
  if (!protection_.algorithm.empty()) {
    if (protection_.algorithm != "SHA-512") {
      throw Error(ErrorKind::Unsupported, book_->label + ": sheet \"" + name_ + "\" is protected with the hash " +
                                              protection_.algorithm + ", which cannot be checked here");
    }
    const auto h = Sha512PasswordHash(password, protection_.salt, protection_.spin);
    ok = h && *h == protection_.hash;
  } else if (protection_.legacy) {
    ok = LegacyPasswordHash(password) == *protection_.legacy;
  }
  if (!ok) {
    throw Error(ErrorKind::WrongPassword,
                book_->label + ": sheet \"" + name_ + "\": the password does not match the sheet's protection");
  }
  // The hashes are dropped, but extra, format_cells and spin stay, so a later Protect reuses the
  // spin count.
  protection_.on = false;
  protection_.legacy.reset();
  protection_.algorithm.clear();
  protection_.hash.clear();
  protection_.salt.clear();
  protection_changed_ = true;
}

std::vector<CellRef> Sheet::FormulasWithoutValue() const {
  std::vector<CellRef> out;
  // Cells with the formula flag but no cached value, in key order.
  for (const Cell& c : cells_)
    if (c.formula && c.type == CellType::Empty) out.push_back(CellRef::FromKey(c.key));
  return out;
}

std::vector<CellRef> Sheet::StoredCells() const {
  std::vector<CellRef> out;
  out.reserve(cells_.size());
  // Includes cleared cells, which Clear keeps stored as Empty.
  for (const Cell& c : cells_) out.push_back(CellRef::FromKey(c.key));
  return out;
}

std::optional<std::pair<CellRef, CellRef>> Sheet::UsedRange() const {
  std::optional<std::pair<CellRef, CellRef>> r;
  for (const Cell& c : cells_) {
    // Empty cells are skipped, so cleared cells do not widen the range; the result is nullopt when
    // no cell holds a value. Cells at (row 5, col 2) and (row 2, col 4) give (2, 2) to (5, 4).
    if (c.type == CellType::Empty) continue;
    const CellRef p = CellRef::FromKey(c.key);
    if (!r) {
      r.emplace(p, p);
      continue;
    }
    r->first.row = std::min(r->first.row, p.row);
    r->first.col = std::min(r->first.col, p.col);
    r->second.row = std::max(r->second.row, p.row);
    r->second.col = std::max(r->second.col, p.col);
  }
  return r;
}

// Used by sheet_io.cpp to print the legacy hash.
std::string LegacyHashText(std::uint16_t v) { return HashText(v); }

}  // namespace workbook
