// A1 cell addresses: parsing and printing.
#include "workbook/cell_ref.h"

#include "workbook/error.h"

namespace workbook {

// Only spaces are trimmed, and a "$" is allowed before the letters and before the digits.
std::optional<CellRef> ParseCellRef(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  std::uint64_t col = 0;
  std::size_t letters = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    // Letters count in base 26 with no zero: "XFD" gives (24·26+6)·26+4 = 16384.
    col = col * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    // At most three letters and seven digits keep both numbers small before the range check.
    if (++letters > 3) return std::nullopt;
    ++i;
  }
  if (letters == 0) return std::nullopt;
  if (i < text.size() && text[i] == '$') ++i;
  std::uint64_t row = 0;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    row = row * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (++digits > 7) return std::nullopt;
    ++i;
  }
  // Trailing text rejects input such as "A1B".
  if (digits == 0 || i != text.size()) return std::nullopt;
  if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols) return std::nullopt;
  return CellRef{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)};
}

CellRef CellAt(std::string_view text) {
  const auto ref = ParseCellRef(text);
  if (!ref) throw Error(ErrorKind::BadAddress, "\"" + std::string(text) + "\" is not a cell address");
  return *ref;
}

std::string ColumnLetters(std::uint32_t col) {
  std::string s;
  while (col > 0) {
    // Subtracting 1 before each step supplies the missing zero digit: 28 gives r=1 ('B'), then col
    // 1 gives 'A', so the result is "AB".
    const std::uint32_t r = (col - 1) % 26;
    s.insert(s.begin(), static_cast<char>('A' + r));
    col = (col - 1) / 26;
  }
  return s;
}

std::string CellRefText(CellRef ref, bool absolute) {
  std::string s;
  if (absolute) s += '$';
  s += ColumnLetters(ref.col);
  if (absolute) s += '$';
  s += std::to_string(ref.row);
  return s;
}

}  // namespace workbook
