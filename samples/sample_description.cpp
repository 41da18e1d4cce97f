// Reading the sample workbooks' descriptions and the planted faults (see
// sample_description.h).
#include "sample_description.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>

namespace samples {
namespace {

namespace fs = std::filesystem;
using workbook::CellRef;

// Where a line came from, for messages.
struct Where {
  // The file name and the 1-based line number of the line being read; Fail prefixes them to every
  // message, e.g. "QTRV002001.txt:7: a sheet needs a name".
  std::string file;
  int line = 0;
  // Throws and never returns, so a caller can write "if (bad) where.Fail(...)" and carry on as if
  // the check passed.
  [[noreturn]] void Fail(const std::string& what) const {
    throw DescriptionError(file + ":" + std::to_string(line) + ": " + what);
  }
};

// Reads every line at once, before any is parsed; a file that cannot be opened throws before
// anything is read.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DescriptionError(file.string() + ": cannot be read");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Strips one carriage return per line, so CRLF files give the same lines as LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The words of a line: separated by blanks; a word in double quotes may hold
// blanks and keeps its quotes (so that Parse can tell a quoted text). A '#'
// outside quotes starts a comment.
std::vector<std::string> Words(const std::string& line, const Where& where) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    // A '#' starts a comment only where a word would start. Inside an unquoted word such as a#b
    // the loop below runs on to the next blank, and inside quotes the quoted branch skips over it.
    if (line[i] == '#') break;
    if (line[i] == '"') {
      // The word runs to the next quote, blanks included. A quote directly followed by non-blanks,
      // as in "ab"cd, ends the word at the closing quote, and cd becomes the next word.
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) where.Fail("a quoted text without its closing quote");
      // Both quotes are kept, so "0.00" in quotes is pushed as six characters and Parse strips
      // them later.
      words.push_back(line.substr(i, close - i + 1));
      i = close + 1;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A number in plain ASCII: [-]digits[.digits].
std::optional<double> PlainNumber(const std::string& word) {
  // An optional leading minus, then at least one digit. So "-", ".5", "+1", "1e3" and "5." are all
  // rejected by the shape checks below before from_chars sees them.
  std::size_t i = word.empty() || word[0] != '-' ? 0 : 1;
  const std::size_t digits_start = i;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
  if (i == digits_start) return std::nullopt;
  if (i < word.size() && word[i] == '.') {
    const std::size_t frac = ++i;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
    if (i == frac) return std::nullopt;
  }
  if (i != word.size()) return std::nullopt;
  double value = 0;
  // The shape is already known to be valid. from_chars still reports an error for a digit string
  // too large for a double, and that also gives nullopt.
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// The order matters. "." is an empty value before anything else. A quoted word becomes its inner
// text even when it reads as a number, so "0000" in quotes stays a text. Then comes a plain
// number, and anything else is kept as text exactly as written.
Value Parse(const std::string& word) {
  if (word == ".") return std::monostate{};
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return word.substr(1, word.size() - 2);
  if (const auto n = PlainNumber(word)) return *n;
  return word;
}

// Turns an address such as D18 into a CellRef, failing with the line's location when ParseCellRef
// rejects it.
CellRef Cell(const std::string& text, const Where& where) {
  const auto ref = workbook::ParseCellRef(text);
  if (!ref) where.Fail("\"" + text + "\" is not a cell address");
  return *ref;
}

// A single address is a one-cell range: "E3" gives first == last == E3, while "D18:G22" gives the
// corners D18 and G22. A backward range such as G22:D18 fails instead of being swapped. The
// inclusive row and column loops in ReadBook and the containment test in ApplyFaults rely on first
// being top-left.
Range RangeOf(const std::string& text, const Where& where) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    const CellRef c = Cell(text, where);
    return {c, c};
  }
  Range r{Cell(text.substr(0, colon), where), Cell(text.substr(colon + 1), where)};
  if (r.first.row > r.last.row || r.first.col > r.last.col) where.Fail("the range " + text + " runs backwards");
  return r;
}

// The column number of a column's letters ("B" -> 2).
std::uint32_t Column(const std::string& letters, const Where& where) {
  // Borrows the cell-address parser by appending row 1: "B" becomes "B1", and the column of that
  // address is returned.
  const auto ref = workbook::ParseCellRef(letters + "1");
  if (!ref) where.Fail("\"" + letters + "\" is not a column");
  return ref->col;
}

std::uint32_t RowNumber(const std::string& text, const Where& where) {
  const auto n = PlainNumber(text);
  // A row must be a whole number from 1 to kMaxRows. "5" passes, while "0", "-3" and "5.5" fail;
  // 5.5 differs from its cast, 5. The comparison with the cast is reached only once the value is
  // within that range.
  if (!n || *n < 1 || *n > workbook::kMaxRows || *n != static_cast<std::uint32_t>(*n)) {
    where.Fail("\"" + text + "\" is not a row number");
  }
  return static_cast<std::uint32_t>(*n);
}

// The rest of a line after its first n words (for a title with blanks).
std::string RestAfter(const std::string& line, int n) {
  // Skips n words by blanks alone, ignoring the quoting and comments that Words applies. A title
  // therefore keeps its quotes and any '#'. For "identity 002001 ２．利益の内訳" with n = 2, the result
  // is "２．利益の内訳", with trailing blanks trimmed.
  std::size_t i = 0;
  for (int w = 0; w < n; ++w) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::string rest = line.substr(i);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  return rest;
}

// A later value for the same cell replaces the earlier one. This is how a later row line, cell
// line or fault line overwrites a cell.
void Put(SheetDesc& sheet, CellRef ref, Value value) { sheet.cells[ref.Key()] = std::move(value); }

void Identity(SheetDesc& sheet, const std::string& digits, const std::string& title, const Institution& inst,
              const Where& where) {
  // Exactly six ASCII digits. They are stored as a text in A4, so leading zeros such as 002001
  // survive.
  if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    where.Fail("identity needs the six digits of the sheet identifier, not \"" + digits + "\"");
  }
  // Only fixed literal addresses are passed, so the parse result is dereferenced without a check.
  auto at = [&](const char* a) { return *workbook::ParseCellRef(a); };
  Put(sheet, at("A1"), std::string("決算状況表"));
  Put(sheet, at("A2"), title);
  Put(sheet, at("A3"), std::string("QTRV"));
  Put(sheet, at("A4"), digits);
  Put(sheet, at("A5"), inst.period);
  Put(sheet, at("D3"), std::string("金融機関コード"));
  Put(sheet, at("E3"), inst.code);
  // Only E3 gets a number format here; it overwrites any format line given earlier for E3.
  sheet.formats[at("E3").Key()] = inst.code_format;
  Put(sheet, at("D4"), std::string("金融機関名"));
  Put(sheet, at("E4"), inst.name);
  Put(sheet, at("A14"), std::string("チェック結果"));
  // Adds E3:E4 as one range, on top of the sheet's own unlock lines.
  sheet.unlocked.push_back({at("E3"), at("E4")});
}

}  // namespace

// A linear search by exact name. The pointer points into sheets and stays valid only until that
// vector grows.
SheetDesc* BookDesc::Find(const std::string& sheet) {
  for (auto& s : sheets) {
    if (s.name == sheet) return &s;
  }
  return nullptr;
}

Institution ReadInstitution(const fs::path& file) {
  Institution inst;
  // Needed because code defaults to 0, and a code of 0 could not otherwise be told from a missing
  // code line.
  bool has_code = false;
  const auto lines = ReadLines(file);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Where where{file.string(), static_cast<int>(i + 1)};
    const auto words = Words(lines[i], where);
    if (words.empty()) continue;
    // Each key takes exactly one word. A name with blanks must be quoted, and the quotes then stay
    // in the value, because only Words runs here, not Parse.
    if (words.size() != 2) where.Fail("expected \"key value\"");
    const std::string& key = words[0];
    const std::string& value = words[1];
    // A repeated key takes the value of its last line.
    if (key == "code") {
      const auto n = PlainNumber(value);
      if (!n) where.Fail("the institution code must be a number");
      inst.code = *n;
      has_code = true;
    } else if (key == "code_format") {
      inst.code_format = value;
    } else if (key == "name") {
      inst.name = value;
    } else if (key == "period") {
      inst.period = value;
    } else if (key == "sheet_password") {
      inst.sheet_password = value;
    } else {
      where.Fail("unknown key \"" + key + "\"");
    }
  }
  // code_format and sheet_password may be left out; code_format then keeps its default "0000".
  if (!has_code || inst.name.empty() || inst.period.empty()) {
    throw DescriptionError(file.string() + ": code, name and period are required");
  }
  return inst;
}

BookDesc ReadBook(const fs::path& file, const Institution& inst) {
  BookDesc book;
  // sheet is the sheet that later lines write to. cols is the column list for row lines; it is
  // emptied with each new sheet, so a row line needs a cols line on its own sheet.
  SheetDesc* sheet = nullptr;
  std::vector<std::uint32_t> cols;
  const auto lines = ReadLines(file);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Where where{file.string(), static_cast<int>(i + 1)};
    const auto words = Words(lines[i], where);
    if (words.empty()) continue;
    const std::string& verb = words[0];
    if (verb == "workbook") {
      // The workbook line must come exactly once and before every other line; the second half of
      // this rule is checked below.
      if (!book.file.empty()) where.Fail("a second \"workbook\" line");
      if (words.size() != 2) where.Fail("expected \"workbook FILE.xlsx\"");
      book.file = words[1];
      continue;
    }
    if (book.file.empty()) where.Fail("the description must start with \"workbook FILE.xlsx\"");
    if (verb == "sheet") {
      // The name is the raw rest of the line, so it may hold blanks and keeps any quotes. A
      // trailing '# comment' becomes part of the name, while an unmatched quote still fails,
      // because Words has already run on the line.
      const std::string name = RestAfter(lines[i], 1);
      if (name.empty()) where.Fail("a sheet needs a name");
      if (book.Find(name) != nullptr) where.Fail("a second sheet named " + name);
      book.sheets.push_back(SheetDesc{name, {}, {}, {}, false});
      // The pointer is taken after push_back, because growing sheets may move every SheetDesc and
      // leave an older pointer dangling.
      sheet = &book.sheets.back();
      cols.clear();
      continue;
    }
    if (sheet == nullptr) where.Fail("\"" + verb + "\" before the first \"sheet\" line");
    if (verb == "identity") {
      if (words.size() < 3) where.Fail("expected \"identity DIGITS TITLE\"");
      Identity(*sheet, words[1], RestAfter(lines[i], 2), inst, where);
    } else if (verb == "protect") {
      if (words.size() != 1) where.Fail("\"protect\" takes nothing more");
      sheet->protect = true;
    } else if (verb == "unlock") {
      if (words.size() < 2) where.Fail("expected \"unlock RANGE...\"");
      // Each further word is one range; ranges are appended, and duplicates are kept.
      for (std::size_t w = 1; w < words.size(); ++w) sheet->unlocked.push_back(RangeOf(words[w], where));
    } else if (verb == "format") {
      if (words.size() != 3) where.Fail("expected \"format RANGE CODE\"");
      const Range r = RangeOf(words[1], where);
      const Value code = Parse(words[2]);
      // Parse decides the type. An unquoted 0000 reads as the number 0 and fails here, so a
      // numeric-looking code must be quoted. A code such as #,##0 must also be quoted, or Words
      // would take its '#' as a comment.
      if (!std::holds_alternative<std::string>(code)) where.Fail("a number format is a text such as 0000 or \"#,##0\"");
      for (std::uint32_t row = r.first.row; row <= r.last.row; ++row) {
        for (std::uint32_t col = r.first.col; col <= r.last.col; ++col) {
          // Every cell of the range gets the same code, replacing any earlier format there.
          sheet->formats[CellRef{row, col}.Key()] = std::get<std::string>(code);
        }
      }
    } else if (verb == "cell") {
      if (words.size() != 3) where.Fail("expected \"cell ADDRESS VALUE\"");
      // One value word only, so a text with blanks must be quoted. A "." stores an empty value,
      // for which make_samples' Write sets nothing.
      Put(*sheet, Cell(words[1], where), Parse(words[2]));
    } else if (verb == "cols") {
      if (words.size() < 2) where.Fail("expected \"cols LETTERS...\"");
      cols.clear();
      // A new cols line replaces the previous list rather than extending it.
      for (std::size_t w = 1; w < words.size(); ++w) cols.push_back(Column(words[w], where));
    } else if (verb == "row") {
      if (cols.empty()) where.Fail("a \"row\" line needs a \"cols\" line before it");
      if (words.size() < 2) where.Fail("expected \"row NUMBER VALUES...\"");
      const std::uint32_t row = RowNumber(words[1], where);
      // Fewer values than columns leave the last columns untouched; more values fail. With cols B
      // C D E F G, the line "row 5 1 業務収益 5840 5839 1 0.01" gives 6 values: B5 = 1, C5 = 業務収益, and
      // so on up to G5 = 0.01.
      if (words.size() - 2 > cols.size()) {
        where.Fail(std::to_string(words.size() - 2) + " values for " + std::to_string(cols.size()) + " columns");
      }
      for (std::size_t w = 2; w < words.size(); ++w) {
        const Value v = Parse(words[w]);
        // A "." skips its column, so any earlier value of that cell survives. A cell line with "."
        // instead stores the empty value over it.
        if (!std::holds_alternative<std::monostate>(v)) Put(*sheet, CellRef{row, cols[w - 2]}, v);
      }
    } else {
      where.Fail("unknown line \"" + verb + "\"");
    }
  }
  // This also catches an empty or comment-only file, and a workbook line with no sheet line after
  // it.
  if (book.file.empty() || book.sheets.empty()) {
    throw DescriptionError(file.string() + ": describes no workbook with sheets");
  }
  return book;
}

std::vector<std::string> ApplyFaults(const fs::path& faults_file, std::vector<BookDesc>& books) {
  std::vector<std::string> changed;
  bool in_block = false;
  const auto lines = ReadLines(faults_file);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const Where where{faults_file.string(), static_cast<int>(i + 1)};
    // Any fence line closes an open block. A fence opens a block whose lines count only when it
    // reads exactly ```change. Other blocks, such as ```text, are skipped as if outside, and their
    // closing fence opens nothing.
    if (line.rfind("```", 0) == 0) {
      in_block = !in_block && line.substr(3) == "change";
      continue;
    }
    if (!in_block) continue;
    const auto words = Words(line, where);
    if (words.empty()) continue;
    // Exactly four words per change line. A text value with blanks must be quoted, as in a
    // description.
    if (words.size() != 4) where.Fail("expected \"WORKBOOK SHEET CELL VALUE\" or \"WORKBOOK SHEET clear RANGE\"");
    auto book = std::find_if(books.begin(), books.end(), [&](const BookDesc& b) { return b.file == words[0]; });
    if (book == books.end()) where.Fail("no workbook " + words[0] + " is described");
    SheetDesc* sheet = book->Find(words[1]);
    if (sheet == nullptr) where.Fail(words[0] + " has no sheet " + words[1]);
    if (words[2] == "clear") {
      const Range r = RangeOf(words[3], where);
      // Removes every stored cell inside the range, corners included. Formats and unlocked ranges
      // stay as they were.
      std::erase_if(sheet->cells, [&](const auto& cell) {
        const CellRef c = CellRef::FromKey(cell.first);
        return c.row >= r.first.row && c.row <= r.last.row && c.col >= r.first.col && c.col <= r.last.col;
      });
    } else {
      const Value v = Parse(words[3]);
      // A "." value deletes the cell from the map rather than storing an empty value. For the
      // writer this is the same as clearing that single cell.
      if (std::holds_alternative<std::monostate>(v)) {
        sheet->cells.erase(Cell(words[2], where).Key());
      } else {
        Put(*sheet, Cell(words[2], where), v);
      }
    }
    // Each changed book is listed once, in the order of its first change; make_samples prints the
    // count.
    if (std::find(changed.begin(), changed.end(), book->file) == changed.end()) changed.push_back(book->file);
  }
  // The changes have already been applied to books at this point, but the exception stops
  // make_samples before anything is written.
  if (in_block) throw DescriptionError(faults_file.string() + ": a ```change block is not closed");
  return changed;
}

}  // namespace samples
