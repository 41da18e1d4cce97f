// The rule database checker (see rule_check.h).
//
// The checker walks the tables in the schema's order. AREA comes first and
// leaves, for the first record of each area, what the other tables need of
// it: its column letters, its matrix row count and its column numbers. The
// Retu_Mei names are indexed before anything is reported, since AREA needs
// them too.
//
// A list field is read in two steps. Its form (present, ending with a comma,
// not too long) is tested first, because Kanma_Split ends the program on a
// list without its trailing comma and Kanma_Count speaks up on an empty one.
// Then Kanma_Split gives the elements as the checks see them, tokens read: an
// element that is still not a number after that is unknown to the checks.
// The raw elements (the text between the commas) serve the messages and the
// stricter test of "ZT" tokens, which Kanma_Split reads loosely (any element
// beginning with ZT names the row of its last three characters' value).
#include "rulecheck/rule_check.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "checks/single/matrix.h"
#include "checks/single/rule_lists.h"
#include "db/engine.h"
#include "run/interaction.h"
#include "run/numeric.h"
#include "run/silent_interaction.h"
#include "run/state.h"
#include "run/variant.h"
#include "text/utf8.h"

namespace tally::db {
namespace {

using run::Variant;

// The columns each calculation keyword reads: A, B and the checked column C
// (the calculation checks find them by these report column numbers).
struct Calculation {
  std::string_view keyword;
  double a, b, c;
};
constexpr Calculation kCalculations[] = {
    {"ZOUGENRITU", 2, 3, 4},
    {"RIMAWARI", 5, 6, 7},
    {"SENBUNRITU", 42, 38, 43},
    {"KAKEME", 54, 55, 56},
};

const Calculation* CalculationOf(std::string_view word) {
  for (const Calculation& c : kCalculations) {
    if (c.keyword == word) return &c;
  }
  return nullptr;
}

// The front end of the checker's own run state: Kanma_Split and Kanma_Count
// speak only about lists the checker has already found faulty and never
// hands them, so nothing is ever shown.
using SilentUi = run::SilentInteraction;

const Variant& At(const RuleRow& row, std::size_t pos) {
  static const Variant kEmpty;
  return pos < row.size() ? row[pos] : kEmpty;
}

std::string Text(const RuleRow& row, std::size_t pos) { return run::CStr(At(row, pos)); }

// The number a field holds: a number, or a numeric text.
std::optional<double> NumberOf(const Variant& v) {
  if (v.IsNumber()) return v.Number();
  if (v.IsText()) return run::ParseNumeric(v.Text());
  return std::nullopt;
}

bool IsWhole(double d) { return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e9; }

std::optional<int> WholeOf(const Variant& v) {
  const auto d = NumberOf(v);
  if (!d || !IsWhole(*d)) return std::nullopt;
  return static_cast<int>(*d);
}

std::string Num(double d) { return run::NumberText(d); }

bool IsSheetId(std::string_view id) {
  return id.size() == 10 && id.substr(0, 4) == "QTRV" &&
         std::all_of(id.begin() + 4, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A column of a worksheet by its letters: one to three letters, A to XFD.
bool IsColumnLetters(std::string_view s) {
  if (s.empty() || s.size() > 3) return false;
  long col = 0;
  for (const char c : s) {
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (u < 'A' || u > 'Z') return false;
    col = col * 26 + (u - 'A' + 1);
  }
  return col <= 16384;
}

// A row code as the rules compare it: one decimal.
bool HasOneDecimalAtMost(double code) { return checks::RowCodeAsCompared(code, "##0.0") == code; }

// The key of a rule row: sheet identifier, sheet number, area number.
using Key = std::tuple<std::string, int, int>;

// The key of an AREA, Retu_Chk or Gyo_Chk row the loaders read (positions
// 0..3: rule number a number >= 0, sheet identifier, whole sheet and area
// numbers), or nullopt for a row they never read.
std::optional<Key> KeyOf(const RuleRow& row) {
  const auto rule_no = NumberOf(At(row, 0));
  if (!rule_no || *rule_no < 0) return std::nullopt;
  const auto s = WholeOf(At(row, 2));
  const auto a = WholeOf(At(row, 3));
  if (At(row, 1).IsEmpty() || !s || !a) return std::nullopt;
  return Key{Text(row, 1), *s, *a};
}

std::string AreaText(const Key& k) {
  return std::get<0>(k) + " Sheet_No " + std::to_string(std::get<1>(k)) + " Area_No " + std::to_string(std::get<2>(k));
}

// A row count not known (the area's row range does not read).
constexpr long kUnknown = -1;

// What the other tables need of an area's first AREA record.
struct AreaInfo {
  std::optional<std::size_t> columns;                         // number of column letters, when the list reads
  long rows = kUnknown;                                       // matrix row count, when the range reads
  std::optional<std::vector<std::optional<double>>> numbers;  // column numbers, when the list reads
  std::string numbers_text;                                   // the Col_Numbers field
  bool column_checked = true;  // a value column is marked 1 for the column checks (or the kinds do not read)
  //! Whether column number n is a column of the area.
  bool HasColumn(double n) const {
    return numbers && std::any_of(numbers->begin(), numbers->end(), [n](const auto& x) { return x && *x == n; });
  }
};

// The kinds of list elements.
enum class Kind {
  kRowCodes,         // numbers and tokens; row codes of one decimal
  kNumbers,          // numbers and tokens (coefficients, bounds)
  kRowCoefficients,  // numbers, tokens and the calculation keywords
  kColumnNumbers,    // whole numbers from 0
  kSheetRows,        // whole numbers from 1
  kLetters,          // column letters
  kKeyLetters,       // column letters, the first (the key column) may be empty
  kColumnKinds,      // 0 or 1
};

// A list field read: the raw elements and the elements as Kanma_Split gives them.
struct List {
  std::vector<std::string> raw;
  std::vector<std::string> value;
  std::size_t size() const { return raw.size(); }
};

class Checker {
 public:
  explicit Checker(const RuleTables& tables) : t_(tables) {
    g_.ui = &ui_;
    // Every row a "ZT" token can name (three digits), so that Kanma_Split
    // reads the token; whether the row exists in its area is tested apart.
    g_.gKey_Val.ReDim(999);
    for (long i = 1; i <= 999; ++i) g_.gKey_Val.at(i) = static_cast<double>(i);
    for (const RuleRow& row : t_.retu_mei) {
      const auto n = NumberOf(At(row, 0));
      if (n) names_.emplace(*n, Text(row, 1));  // emplace keeps the first, as Load_RetuMei does
    }
  }

  std::vector<RuleProblem> Run() {
    CheckArea();
    CheckRetuChk();
    CheckGyoChk();
    CheckRetuMei();
    CheckCross();
    CheckMulti();
    return std::move(out_);
  }

 private:
  // The row under examination.
  struct Where {
    std::string table;
    std::string rule;
  };

  void Add(const Where& w, std::string_view field, std::string ja, std::string en) {
    out_.push_back({w.table, w.rule, std::string(field), std::move(ja), std::move(en)});
  }

  // --- lists ---

  // Reads a list field. An empty field is a problem when `required`, else an
  // empty list; a field without its trailing comma or with more elements
  // than Kanma_Count counts is a problem, and gives nullopt.
  std::optional<List> ReadList(const Where& w, std::string_view field, const std::string& text, bool required) {
    if (text.empty()) {
      if (required) Add(w, field, "リストが空です。", "The list is empty.");
      return required ? std::nullopt : std::optional<List>(List{});
    }
    if (text::LastChar(text) != ",") {
      Add(w, field, "「" + text + "」の最後にカンマがありません（チェックはここでプログラムを終了します）。",
          "\"" + text + "\" does not end with a comma (the check ends the program there).");
      return std::nullopt;
    }
    const auto commas = static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
    if (commas > static_cast<std::size_t>(checks::kMaxListElements)) {
      Add(w, field,
          "要素が " + std::to_string(commas) + " 個あり、上限の " + std::to_string(checks::kMaxListElements) +
              " 個を超えています。",
          std::to_string(commas) + " elements, more than the " + std::to_string(checks::kMaxListElements) +
              " a list may hold.");
      return std::nullopt;
    }
    List list;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t p = text.find(',', pos);  // found: the text ends with ","
      list.raw.push_back(text.substr(pos, p - pos));
      pos = p + 1;
    }
    list.value.resize(static_cast<std::size_t>(checks::Kanma_Count(g_, text)));
    try {
      checks::Kanma_Split(g_, list.value, text);
    } catch (const run::SubscriptError&) {
      // A malformed "ZT" element (a negative row); read element by element so
      // that the others still count, the faulty one stays as it is written.
      for (std::size_t i = 0; i < list.raw.size(); ++i) {
        std::vector<std::string> one(1);
        try {
          checks::Kanma_Split(g_, one, list.raw[i] + ",");
          list.value[i] = one[0];
        } catch (const run::SubscriptError&) {
          list.value[i] = list.raw[i];
        }
      }
    }
    return list;
  }

  // Tests every element of a list of the given kind. `rows` is the matrix
  // row count of the rule's area, when known, for "ZT" tokens.
  void CheckElements(const Where& w, std::string_view field, const std::string& text, const List& list, Kind kind,
                     long rows = kUnknown) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string& raw = list.raw[i];
      const std::string& value = list.value[i];
      if (raw.empty()) {
        if (kind == Kind::kKeyLetters && i == 0) continue;  // no key column: the rows take codes 0.1, 0.2, ...
        Add(w, field, "「" + text + "」の " + std::to_string(i + 1) + " 番目の要素が空です。",
            "Element " + std::to_string(i + 1) + " of \"" + text + "\" is empty.");
        continue;
      }
      switch (kind) {
        case Kind::kLetters:
        case Kind::kKeyLetters:
          if (!IsColumnLetters(raw)) {
            Add(w, field, "「" + raw + "」は列の文字（A から XFD）ではありません。",
                "\"" + raw + "\" is not a column letter (A to XFD).");
          }
          break;
        case Kind::kColumnKinds:
          if (raw != "0" && raw != "1") {
            Add(w, field, "「" + raw + "」は 0 でも 1 でもありません（1 の列だけが列チェックの対象です）。",
                "\"" + raw + "\" is neither 0 nor 1 (only columns marked 1 are column-checked).");
          }
          break;
        case Kind::kColumnNumbers:
        case Kind::kSheetRows: {
          const auto d = run::ParseNumeric(raw);
          const double least = kind == Kind::kColumnNumbers ? 0 : 1;
          if (!d || !IsWhole(*d) || *d < least) {
            if (kind == Kind::kColumnNumbers) {
              Add(w, field, "「" + raw + "」は列番号（0 以上の整数）ではありません。",
                  "\"" + raw + "\" is not a column number (a whole number from 0).");
            } else {
              Add(w, field, "「" + raw + "」は行番号（1 以上の整数）ではありません。",
                  "\"" + raw + "\" is not a row number (a whole number from 1).");
            }
          }
          break;
        }
        case Kind::kRowCodes:
        case Kind::kNumbers:
        case Kind::kRowCoefficients:
          CheckToken(w, field, raw, value, kind, rows);
          break;
      }
    }
  }

  // One element of a list of numbers and tokens.
  void CheckToken(const Where& w, std::string_view field, const std::string& raw, const std::string& value, Kind kind,
                  long rows) {
    if (raw.starts_with("ZT")) {
      const bool three_digits = raw.size() == 5 && IsDigit(raw[2]) && IsDigit(raw[3]) && IsDigit(raw[4]);
      if (!three_digits) {
        Add(w, field, "「" + raw + "」は ZT と3桁の数字（ZT001 など）になっていません。",
            "\"" + raw + "\" is not ZT followed by three digits (as ZT001).");
        return;
      }
      const long n = std::stol(raw.substr(2));
      if (n == 0 || (rows != kUnknown && n > rows)) {
        const std::string range = rows != kUnknown ? "（1〜" + std::to_string(rows) + "）" : "";
        const std::string range_en = rows != kUnknown ? " (1 to " + std::to_string(rows) + ")" : "";
        Add(w, field, "「" + raw + "」の行 " + std::to_string(n) + " はエリアの行" + range + "にありません。",
            "\"" + raw + "\" names row " + std::to_string(n) + ", which is not a row of the area" + range_en + ".");
      }
      return;
    }
    if (run::IsNumericText(value)) {
      const auto d = run::ParseNumeric(raw);
      if (kind == Kind::kRowCodes && d && !HasOneDecimalAtMost(*d)) {
        Add(w, field, "行コード「" + raw + "」は小数第1位までで比べるため、どの行にも一致しません。",
            "Row code \"" + raw + "\" never matches a row: row codes are compared to one decimal.");
      }
      return;
    }
    if (kind == Kind::kRowCoefficients && CalculationOf(value) != nullptr) return;
    if (kind == Kind::kRowCoefficients) {
      Add(w, field,
          "「" + raw +
              "」は数値でも Max、Min、ZT と3桁の数字でも、計算キーワード（ZOUGENRITU、RIMAWARI、SENBUNRITU、"
              "KAKEME）でもありません。",
          "\"" + raw +
              "\" is neither a number, nor Max, Min or ZT and three digits, nor a calculation keyword (ZOUGENRITU, "
              "RIMAWARI, SENBUNRITU, KAKEME).");
    } else {
      Add(w, field, "「" + raw + "」は数値でも Max、Min、ZT と3桁の数字でもありません。",
          "\"" + raw + "\" is neither a number nor Max, Min or ZT and three digits.");
    }
  }

  // A tolerance or range field: "D" (when `d_allowed`) or exactly two bounds.
  void CheckBounds(const Where& w, std::string_view field, const std::string& text, long rows, bool d_allowed = true) {
    if (d_allowed && text == "D") return;
    const auto list = ReadList(w, field, text, true);
    if (!list) return;
    if (list->size() != 2) {
      if (d_allowed) {
        Add(w, field, "許容範囲「" + text + "」は D でも、下限と上限の2つ（それぞれカンマ付き）でもありません。",
            "Tolerance \"" + text + "\" is neither D nor two bounds, lower and upper, each followed by a comma.");
      } else {
        Add(w, field, "範囲「" + text + "」は下限と上限の2つ（それぞれカンマ付き）になっていません。",
            "Range \"" + text + "\" is not two bounds, lower and upper, each followed by a comma.");
      }
      return;
    }
    CheckElements(w, field, text, *list, Kind::kNumbers, rows);
    const auto lower = run::ParseNumeric(list->value[0]);
    const auto upper = run::ParseNumeric(list->value[1]);
    const bool rows_named = list->raw[0].starts_with("ZT") || list->raw[1].starts_with("ZT");
    if (lower && upper && !rows_named && *lower > *upper) {
      Add(w, field, "下限 " + list->raw[0] + " が上限 " + list->raw[1] + " より大きく、どの値も通りません。",
          "The lower bound " + list->raw[0] + " is above the upper bound " + list->raw[1] + "; nothing can pass.");
    }
  }

  // The area of a key, when an AREA record defines it.
  const AreaInfo* AreaOf(const Key& key) const {
    const auto it = areas_.find(key);
    return it == areas_.end() ? nullptr : &it->second;
  }

  bool Named(double column) const { return names_.contains(column); }

  void NeedName(const Where& w, std::string_view field, double column) {
    if (!Named(column)) {
      Add(w, field, "列番号 " + Num(column) + " に Retu_Mei の名前がありません。",
          "Column " + Num(column) + " has no name in Retu_Mei.");
    }
  }

  // --- AREA ---

  void CheckArea() {
    std::map<Key, std::string> first_id;
    for (const RuleRow& row : t_.area) {
      const auto key = KeyOf(row);
      if (!key) continue;
      const Where w{"AREA", "ID " + Text(row, 0) + " (" + AreaText(*key) + ")"};
      if (const auto it = first_id.find(*key); it != first_id.end()) {
        Add(w, "Hyo_ID/Sheet_No/Area_No",
            "同じエリアを先に ID " + it->second + " が定義しているため、この行は使われません（先の行が優先）。",
            "Shadowed: ID " + it->second + " defines the same area first, so this record is never used.");
        continue;
      }
      first_id.emplace(*key, Text(row, 0));
      AreaInfo& info = areas_[*key];
      CheckAreaKey(w, *key);

      const std::string letters_text = Text(row, 4);
      const auto letters = ReadList(w, "Col_Letters", letters_text, true);
      if (letters) {
        CheckElements(w, "Col_Letters", letters_text, *letters, Kind::kKeyLetters);
        info.columns = letters->size();
      }
      const auto [first_row, last_row] = ReadRowRange(w, Text(row, 5));
      CheckColumnKinds(w, Text(row, 6), letters, info);
      info.numbers_text = Text(row, 7);
      CheckColumnNumbers(w, letters, info);

      const std::string koumoku = Text(row, 8);
      if (const auto items = ReadList(w, "Koumoku_Cols", koumoku, true)) {
        CheckElements(w, "Koumoku_Cols", koumoku, *items, Kind::kLetters);
      }

      const std::string skip = Text(row, 9);
      const auto excluded = ReadList(w, "Skip_Rows", skip, false);
      if (excluded) {
        CheckElements(w, "Skip_Rows", skip, *excluded, Kind::kSheetRows);
        if (first_row > 0) CheckSkipRows(w, *excluded, first_row, last_row);
      }
      if (first_row > 0 && excluded) {
        info.rows = std::max(0L, last_row - first_row + 1 - static_cast<long>(excluded->size()));
      }
    }
  }

  // The table, sheet and area numbers of an area.
  void CheckAreaKey(const Where& w, const Key& key) {
    const std::string& id = std::get<0>(key);
    if (!IsSheetId(id)) {
      Add(w, "Hyo_ID", "「" + id + "」はシート識別子（QTRV と6桁の数字）ではないため、どの計表にも使われません。",
          "\"" + id + "\" is not a sheet identifier (QTRV and six digits); no report table uses it.");
    }
    if (std::get<1>(key) < 1) {
      Add(w, "Sheet_No", "シート番号 " + std::to_string(std::get<1>(key)) + " のシートはありません（1 から）。",
          "There is no sheet " + std::to_string(std::get<1>(key)) + "; sheets count from 1.");
    }
    if (std::get<2>(key) < 1 || std::get<2>(key) > 10) {
      Add(w, "Area_No", "エリア番号 " + std::to_string(std::get<2>(key)) + " は読まれません（1 から 10 まで）。",
          "Area " + std::to_string(std::get<2>(key)) + " is never read; areas run from 1 to 10.");
    }
  }

  //! The row range's first and last sheet row; the first is 0 when the
  //! range does not read (a problem).
  std::pair<long, long> ReadRowRange(const Where& w, const std::string& range) {
    long first_row = 0;
    long last_row = 0;
    if (range.size() == 6 && std::all_of(range.begin(), range.end(), IsDigit)) {
      first_row = std::stol(range.substr(0, 3));
      last_row = std::stol(range.substr(3, 3));
    }
    if (first_row < 1 || last_row < 1) {
      Add(w, "Row_Range", "行範囲「" + range + "」が2つの3桁の行番号（005020 など）として読めません。",
          "Row range \"" + range + "\" does not read as two three-digit row numbers (as 005020).");
      first_row = 0;
    } else if (first_row > last_row) {
      Add(w, "Row_Range",
          "行範囲「" + range + "」の最初の行 " + std::to_string(first_row) + " が最後の行 " + std::to_string(last_row) +
              " より後です。",
          "Row range \"" + range + "\": the first row " + std::to_string(first_row) + " comes after the last row " +
              std::to_string(last_row) + ".");
      first_row = 0;
    }
    return {first_row, last_row};
  }

  // The column kinds, one per column letter; notes in info whether a value
  // column is marked for the column checks.
  void CheckColumnKinds(const Where& w, const std::string& kinds_text, const std::optional<List>& letters,
                        AreaInfo& info) {
    const auto kinds = ReadList(w, "Col_Kinds", kinds_text, true);
    if (!kinds) return;
    CheckElements(w, "Col_Kinds", kinds_text, *kinds, Kind::kColumnKinds);
    info.column_checked = std::find(kinds->raw.begin() + 1, kinds->raw.end(), "1") != kinds->raw.end();
    if (letters && kinds->size() != letters->size()) {
      Add(w, "Col_Kinds",
          "列の種類が " + std::to_string(kinds->size()) + " 個、列が " + std::to_string(letters->size()) +
              " 個あります。",
          std::to_string(kinds->size()) + " column kinds for " + std::to_string(letters->size()) + " columns.");
    }
  }

  // The column numbers (info.numbers_text), one per column letter, each
  // value column named in Retu_Mei; fills info.numbers.
  void CheckColumnNumbers(const Where& w, const std::optional<List>& letters, AreaInfo& info) {
    const auto numbers = ReadList(w, "Col_Numbers", info.numbers_text, true);
    if (!numbers) return;
    CheckElements(w, "Col_Numbers", info.numbers_text, *numbers, Kind::kColumnNumbers);
    if (letters && numbers->size() != letters->size()) {
      Add(w, "Col_Numbers",
          "列番号が " + std::to_string(numbers->size()) + " 個、列が " + std::to_string(letters->size()) +
              " 個あります。",
          std::to_string(numbers->size()) + " column numbers for " + std::to_string(letters->size()) + " columns.");
    }
    info.numbers.emplace();
    for (std::size_t k = 0; k < numbers->size(); ++k) {
      const auto d = run::ParseNumeric(numbers->raw[k]);
      info.numbers->push_back(d && IsWhole(*d) && *d >= 0 ? d : std::nullopt);
      // The value columns are kept and shown under their Retu_Mei names.
      if (k >= 1 && info.numbers->back()) NeedName(w, "Col_Numbers", *info.numbers->back());
    }
  }

  // Excluded rows outside the row range or listed twice: each leaves one
  // of the area's last rows unread.
  void CheckSkipRows(const Where& w, const List& excluded, long first_row, long last_row) {
    std::set<double> seen;
    for (const std::string& e : excluded.raw) {
      const auto r = run::ParseNumeric(e);
      if (!r || !IsWhole(*r) || *r < 1) continue;  // reported by the element check
      if (*r < static_cast<double>(first_row) || *r > static_cast<double>(last_row)) {
        Add(w, "Skip_Rows",
            "除外行 " + e + " が行範囲 " + std::to_string(first_row) + "〜" + std::to_string(last_row) +
                " の外にあるため、エリアの最後の行が読まれません。",
            "Excluded row " + e + " lies outside the row range " + std::to_string(first_row) + " to " +
                std::to_string(last_row) + ", so the area's last rows are not read.");
      } else if (!seen.insert(*r).second) {
        Add(w, "Skip_Rows", "除外行 " + e + " が2回あるため、エリアの最後の行が読まれません。",
            "Excluded row " + e + " is listed twice, so the area's last rows are not read.");
      }
    }
  }

  // The area of a column or row rule; a problem when no AREA record defines it.
  const AreaInfo* RuleArea(const Where& w, const Key& key) {
    const AreaInfo* area = AreaOf(key);
    if (area == nullptr) {
      Add(w, "Hyo_ID/Sheet_No/Area_No", "このエリアを定義する AREA の行がないため、この規則は使われません。",
          "No AREA record defines this area, so the rule is never applied.");
    }
    return area;
  }

  // --- Retu_Chk ---

  void CheckRetuChk() {
    for (const RuleRow& row : t_.retu_chk) {
      const auto key = KeyOf(row);
      if (!key) continue;
      const Where w{"Retu_Chk", "ID " + Text(row, 0) + " (" + AreaText(*key) + ")"};
      const AreaInfo* area = RuleArea(w, *key);
      const long rows = area != nullptr ? area->rows : kUnknown;
      if (area != nullptr && !area->column_checked) {
        Add(w, "Hyo_ID/Sheet_No/Area_No",
            "エリアの Col_Kinds に 1 の列（列チェックの対象）がないため、この規則は使われません。",
            "The area's Col_Kinds mark no column 1 (for the column checks), so the rule is never applied.");
      }

      const std::string codes_text = Text(row, 5);
      const auto codes = ReadList(w, "Gyo_List", codes_text, true);
      if (codes) CheckElements(w, "Gyo_List", codes_text, *codes, Kind::kRowCodes, rows);

      const std::string coef = Text(row, 6);
      if (coef >= std::string_view("D")) {
        CheckHexCoefficients(w, coef, codes ? std::optional<std::size_t>(codes->size()) : std::nullopt);
      } else if (const auto list = ReadList(w, "Coef", coef, true)) {
        CheckElements(w, "Coef", coef, *list, Kind::kNumbers, rows);
        if (codes && list->size() != codes->size()) {
          Add(w, "Coef",
              "係数が " + std::to_string(list->size()) + " 個、行コードが " + std::to_string(codes->size()) +
                  " 個あります。",
              std::to_string(list->size()) + " coefficients for " + std::to_string(codes->size()) + " row codes.");
        }
      }

      CheckBounds(w, "Diff", Text(row, 7), rows);

      const std::string exempt = Text(row, 8);
      if (exempt != "G") {
        if (const auto list = ReadList(w, "Jogai", exempt, true)) {
          CheckElements(w, "Jogai", exempt, *list, Kind::kColumnNumbers);
          for (const std::string& e : list->raw) {
            const auto c = run::ParseNumeric(e);
            if (c && IsWhole(*c) && area != nullptr && area->numbers && !area->HasColumn(*c)) {
              Add(w, "Jogai", "除外列 " + e + " はこのエリアの列番号にありません。",
                  "Exempt column " + e + " is not a column of this area.");
            }
          }
        }
      }
    }
  }

  // A coefficient field in the "D" form: D and hexadecimal digits, each
  // naming a row code (from 0) that counts +1. `m` is the number of row codes.
  void CheckHexCoefficients(const Where& w, const std::string& coef, std::optional<std::size_t> m) {
    if (coef[0] != 'D') {
      Add(w, "Coef", "係数「" + coef + "」は D で始まりませんが、D の形（最初の行 +1、他は -1）として読まれます。",
          "Coefficients \"" + coef +
              "\" do not begin with D, yet are read in the D form (first row +1, the others -1).");
      return;
    }
    for (const char ch : coef.substr(1)) {
      int h = -1;
      if (ch >= '0' && ch <= '9') h = ch - '0';
      if (ch >= 'A' && ch <= 'F') h = ch - 'A' + 10;
      if (ch >= 'a' && ch <= 'f') h = ch - 'a' + 10;
      if (h < 0) {
        Add(w, "Coef", "係数「" + coef + "」の D の後に16進数字でない文字があります。",
            "Coefficients \"" + coef + "\" hold a character after the D that is not a hexadecimal digit.");
        return;
      }
      if (m && static_cast<std::size_t>(h) >= *m) {
        Add(w, "Coef",
            "係数「" + coef + "」の " + std::string(1, ch) + " は " + std::to_string(*m) +
                " 個の行コード（0 から数えます）の外を指しています。",
            "Digit " + std::string(1, ch) + " of \"" + coef + "\" points past the " + std::to_string(*m) +
                " row codes (counted from 0).");
      }
    }
  }

  // --- Gyo_Chk ---

  void CheckGyoChk() {
    for (const RuleRow& row : t_.gyo_chk) {
      const auto key = KeyOf(row);
      if (!key) continue;
      const Where w{"Gyo_Chk", "ID " + Text(row, 0) + " (" + AreaText(*key) + ")"};
      const AreaInfo* area = RuleArea(w, *key);
      const long rows = area != nullptr ? area->rows : kUnknown;

      const std::string columns_text = Text(row, 4);
      if (const auto columns = ReadList(w, "Retu_List", columns_text, true)) {
        CheckElements(w, "Retu_List", columns_text, *columns, Kind::kColumnNumbers);
        if (area != nullptr && area->numbers && !SameColumns(*columns, *area->numbers)) {
          Add(w, "Retu_List",
              "列番号「" + columns_text + "」がエリアの列番号「" + area->numbers_text + "」と違います。",
              "Column numbers \"" + columns_text + "\" differ from the area's \"" + area->numbers_text + "\".");
        }
      }

      const std::string coef_text = Text(row, 5);
      if (const auto coef = ReadList(w, "Coef", coef_text, true)) {
        CheckElements(w, "Coef", coef_text, *coef, Kind::kRowCoefficients, rows);
        if (area != nullptr && area->columns && coef->size() != *area->columns) {
          Add(w, "Coef",
              "係数が " + std::to_string(coef->size()) + " 個、エリアの列が " + std::to_string(*area->columns) +
                  " 個あります（キー列を含む）。",
              std::to_string(coef->size()) + " coefficients for the area's " + std::to_string(*area->columns) +
                  " columns (the key column included).");
        }
        CheckKeyword(w, *coef, area, area != nullptr && area->columns && coef->size() == *area->columns);
      }

      CheckBounds(w, "Diff", Text(row, 6), rows);

      const std::string excluded = Text(row, 7);
      if (const auto list = ReadList(w, "Jogai", excluded, false)) {
        CheckElements(w, "Jogai", excluded, *list, Kind::kRowCodes, rows);
      }
    }
  }

  static bool SameColumns(const List& list, const std::vector<std::optional<double>>& area) {
    if (list.size() != area.size()) return false;
    for (std::size_t k = 0; k < area.size(); ++k) {
      const auto d = run::ParseNumeric(list.raw[k]);
      if (!d || !area[k] || *d != *area[k]) return false;
    }
    return true;
  }

  // The calculation keyword of a row rule: at most one, in the place of the
  // column it checks, in an area with the columns its calculation reads.
  // `area` is null when no AREA record defines it; `fits` tells whether the
  // coefficients are one per column of the area (else the place is not judged).
  void CheckKeyword(const Where& w, const List& coef, const AreaInfo* area, bool fits) {
    // The row check's reading: the keyword is the last element that sorts at
    // or after "A"; the findings are marked in the last column holding it.
    std::string keyword;
    std::vector<std::string> words;
    for (const std::string& e : coef.value) {
      if (e >= std::string_view("A")) keyword = e;
      if (CalculationOf(e) != nullptr && std::find(words.begin(), words.end(), e) == words.end()) words.push_back(e);
    }
    const Calculation* calc = CalculationOf(keyword);
    if (calc == nullptr) return;  // none, or an unknown word (reported with the elements)
    if (words.size() > 1) {
      std::string all;
      for (const std::string& k : words) all += (all.empty() ? "" : ", ") + k;
      Add(w, "Coef", "計算キーワードが " + all + " とあります。使われるのは最後の " + keyword + " だけです。",
          "Calculation keywords " + all + ": only the last, " + keyword + ", is used.");
    }
    if (area == nullptr || !area->numbers) return;
    std::string missing, missing_ja;
    for (const double c : {calc->a, calc->b, calc->c}) {
      if (area->HasColumn(c)) continue;
      missing += (missing.empty() ? "" : ", ") + Num(c);
      missing_ja += (missing_ja.empty() ? "" : "、") + Num(c);
    }
    if (!missing.empty()) {
      Add(w, "Coef",
          keyword + " には列番号 " + Num(calc->a) + "、" + Num(calc->b) + "、" + Num(calc->c) +
              " が要りますが、エリアに列 " + missing_ja + " がありません。",
          keyword + " needs columns " + Num(calc->a) + ", " + Num(calc->b) + " and " + Num(calc->c) +
              "; the area has no column " + missing + ".");
      return;
    }
    if (!fits) return;
    std::size_t place = 0;
    for (std::size_t i = coef.value.size(); i-- > 1;) {
      if (coef.value[i] == keyword) {
        place = i;
        break;
      }
    }
    const auto& numbers = *area->numbers;
    if (place == 0 || place >= numbers.size() || !numbers[place] || *numbers[place] != calc->c) {
      const std::string where_ja = place == 0 ? "キー列" : "列番号 " + CellNumber(numbers, place) + " ";
      const std::string where_en = place == 0 ? "the key column" : "column " + CellNumber(numbers, place);
      Add(w, "Coef",
          keyword + " が" + where_ja + "の位置にあります。計算チェックの指摘はこの位置の列に示されるため、列番号 " +
              Num(calc->c) + " の位置に置きます。",
          keyword + " stands in the place of " + where_en +
              "; calculation findings are marked in the keyword's column, so it belongs in the place of column " +
              Num(calc->c) + ".");
    }
  }

  static std::string CellNumber(const std::vector<std::optional<double>>& numbers, std::size_t k) {
    return k < numbers.size() && numbers[k] ? Num(*numbers[k]) : "?";
  }

  // --- Retu_Mei ---

  void CheckRetuMei() {
    std::set<double> seen;
    for (const RuleRow& row : t_.retu_mei) {
      const auto n = NumberOf(At(row, 0));
      if (!n) continue;  // the column is an INTEGER: a rule text cannot leave it without a number
      const Where w{"Retu_Mei", "Retu_No " + Num(*n)};
      const std::string name = Text(row, 1);
      if (!seen.insert(*n).second) {
        Add(w, "Retu_No", "列番号 " + Num(*n) + " の名前は先の行にあるため、この「" + name + "」は使われません。",
            "Column " + Num(*n) + " is named by an earlier row, so \"" + name + "\" is never used.");
      } else if (name.empty()) {
        Add(w, "Retu_Name", "列番号 " + Num(*n) + " の名前が空のため、この列の値は保存されません。",
            "Column " + Num(*n) + " has an empty name, so its values are not kept.");
      }
    }
  }

  // --- CrossCheck and Multi_Chk: a cell of an area ---

  // The area, row code and column of a cell named by a cross-table side or a
  // multi-table member. `side` names the area's fields in messages.
  void CheckCell(const Where& w, const Key& key, std::string_view area_field, std::string_view code_field,
                 const Variant& code, std::string_view column_field, const Variant& column) {
    const AreaInfo* area = AreaOf(key);
    if (area == nullptr) {
      Add(w, area_field, "エリア（" + AreaText(key) + "）を定義する AREA の行がありません。",
          "No AREA record defines the area (" + AreaText(key) + ").");
    }
    const auto c = NumberOf(code);
    if (!code.IsBlank() && !c) {
      Add(w, code_field, "行コード「" + run::CStr(code) + "」が数値ではありません。",
          "Row code \"" + run::CStr(code) + "\" is not a number.");
    } else if (c && !HasOneDecimalAtMost(*c)) {
      Add(w, code_field, "行コード " + Num(*c) + " は小数第1位までで比べるため、どの行にも一致しません。",
          "Row code " + Num(*c) + " never matches a row: row codes are compared to one decimal.");
    }
    const auto n = NumberOf(column);
    if (!n || !IsWhole(*n)) {
      Add(w, column_field, "列番号「" + run::CStr(column) + "」が整数ではありません。",
          "Column number \"" + run::CStr(column) + "\" is not a whole number.");
      return;
    }
    if (area != nullptr && area->numbers && !area->HasColumn(*n)) {
      Add(w, column_field, "列番号 " + Num(*n) + " はエリア（" + AreaText(key) + "）の列にありません。",
          "Column " + Num(*n) + " is not a column of the area (" + AreaText(key) + ").");
    }
    NeedName(w, column_field, *n);
  }

  // The key of a cell's area (its sheet and area numbers as whole numbers).
  static Key CellKey(const RuleRow& row, std::size_t hyo, std::size_t sheet, std::size_t area) {
    return Key{Text(row, hyo), WholeOf(At(row, sheet)).value_or(0), WholeOf(At(row, area)).value_or(0)};
  }

  // --- CrossCheck ---

  void CheckCross() {
    for (const RuleRow& row : t_.cross) {
      const auto id = NumberOf(At(row, 0));
      if (!id || *id < 0) continue;
      const Where w{"CrossCheck", "ID " + Text(row, 0)};
      for (const std::size_t base : {std::size_t{1}, std::size_t{9}}) {
        const std::string s = base == 1 ? "1" : "2";
        CheckCell(w, CellKey(row, base, base + 1, base + 2), "Hyo_ID" + s + "/Sheet_No" + s + "/Area_No" + s,
                  "Code" + s, At(row, base + 3), "Retu" + s, At(row, base + 6));
        const std::string blank = Text(row, base + 7);
        if (!blank.empty() && blank != "B") {
          Add(w, "Blank" + s, "空欄フラグ「" + blank + "」は B でも空でもありません。",
              "Blank flag \"" + blank + "\" is neither B nor empty.");
        }
      }
    }
  }

  // --- Multi_Chk ---

  void CheckMulti() {
    // The groups, with their members in table order.
    std::map<double, std::vector<const RuleRow*>> groups;
    std::vector<double> order;
    for (const RuleRow& row : t_.multi) {
      const auto main_no = NumberOf(At(row, 0));
      if (!main_no || *main_no < 0) continue;
      if (!groups.contains(*main_no)) order.push_back(*main_no);
      groups[*main_no].push_back(&row);
    }
    for (const double main_no : order) CheckGroup(main_no, groups[main_no]);
  }

  void CheckGroup(double main_no, const std::vector<const RuleRow*>& members) {
    const bool special =
        std::any_of(members.begin(), members.end(), [](const RuleRow* r) { return Text(*r, 2) == "Tokusyu"; });
    std::set<double> levels;
    for (const RuleRow* r : members) levels.insert(NumberOf(At(*r, 1)).value_or(0));
    const double last_level = levels.empty() ? 0 : *levels.rbegin();

    for (const RuleRow* r : members) {
      const RuleRow& row = *r;
      const std::string hyo = Text(row, 2);
      const Key key = CellKey(row, 2, 3, 4);
      const Where w{"Multi_Chk", "Main_No " + Num(main_no) + " Sub_No " + Text(row, 1) + " (" + AreaText(key) + ")"};
      const std::string flag = Text(row, 11);
      if (hyo == "Tokusyu") {
        if (!run::IsNumericText(flag)) {
          Add(w, "Flag", "Tokusyu の Flag「" + flag + "」が10の累乗の指数（数値）ではありません。",
              "The Tokusyu member's Flag \"" + flag + "\" is not a number (the power of ten).");
        }
      } else if (hyo == "SubTotal") {
        if (!special) {
          Add(w, "Hyo_ID", "SubTotal の行は Tokusyu のあるグループでしか使えません。このグループはチェックされません。",
              "A SubTotal line belongs in a group with a Tokusyu member; this group is never checked.");
        }
      } else {
        CheckCell(w, key, "Hyo_ID/Sheet_No/Area_No", "CODE", At(row, 5), "Retu", At(row, 8));
        if (!flag.empty() && flag != "B" && flag != "Z" && flag != "*") {
          Add(w, "Flag", "Flag「" + flag + "」は B、Z、* のどれでもありません。",
              "Flag \"" + flag + "\" is none of B, Z and *.");
        }
      }
      const Variant& coef = At(row, 9);
      if (!NumberOf(coef)) {
        Add(w, "Coef", "係数「" + run::CStr(coef) + "」が数値ではないため、0 として扱われます。",
            "Coefficient \"" + run::CStr(coef) + "\" is not a number and counts as 0.");
      }
      const Variant& range = At(row, 10);
      if (!special) {
        CheckBounds(w, "Hani", run::CStr(range), kUnknown);
      } else if (!run::IsNumeric(range)) {
        // A special group reads each level's rounding allowance here; the
        // last level may carry a range instead.
        if (NumberOf(At(row, 1)).value_or(0) == last_level) {
          CheckBounds(w, "Hani", run::CStr(range), kUnknown, false);
        } else {
          Add(w, "Hani", "Hani「" + run::CStr(range) + "」が丸めの幅（数値）ではありません。",
              "Hani \"" + run::CStr(range) + "\" is not a rounding allowance (a number).");
        }
      }
    }

    if (!special) return;
    const Where w{"Multi_Chk", "Main_No " + Num(main_no)};
    std::string list;
    for (const double l : levels) list += (list.empty() ? "" : ", ") + Num(l);
    bool contiguous = true;
    double expected = 1;
    for (const double l : levels) contiguous = contiguous && l == expected++;
    if (!contiguous) {
      Add(w, "Sub_No", "特殊グループの段階（Sub_No）が 1 から順に続いていません（" + list + "）。",
          "The special group's levels (Sub_No) do not run 1, 2, 3 ... without a gap (" + list + ").");
    } else if (levels.size() > 6) {
      Add(w, "Sub_No", "特殊グループの段階が " + std::to_string(levels.size()) + " あり、上限の 6 を超えています。",
          std::to_string(levels.size()) + " levels, more than the 6 a special group may hold.");
    }
  }

  const RuleTables& t_;
  SilentUi ui_;
  run::RunState g_;
  std::vector<RuleProblem> out_;
  std::map<Key, AreaInfo> areas_;
  std::map<double, std::string> names_;
};

}  // namespace

std::vector<RuleProblem> CheckRuleTables(const RuleTables& tables) {
  std::vector<RuleProblem> problems;
  // Without a single area every workbook would pass with nothing checked.
  if (tables.area.empty()) {
    problems.push_back({"AREA", "-", "-",
                        "チェックルールが一つもありません（AREA が空です）。どの計表もチェックされません。",
                        "the database holds no rules (AREA is empty): no table would be checked"});
  }
  std::vector<RuleProblem> more = Checker(tables).Run();
  problems.insert(problems.end(), more.begin(), more.end());
  return problems;
}

std::vector<RuleProblem> CheckRuleDatabase(const std::filesystem::path& db_file, const std::string& password) {
  // The tables are read by the run's own loader, from a run state whose home
  // is the database's folder.
  run::RunState g;
  SilentUi ui;
  g.ui = &ui;
  const std::filesystem::path folder = db_file.parent_path();
  g.settings.home = folder.empty() ? std::filesystem::path(".") : folder;
  g.settings.rules_file = db_file.filename().string();
  g.settings.db_password = password;
  if (!std::filesystem::is_regular_file(db_file)) {
    throw DbError("The rule database \"" + db_file.string() + "\" does not exist.");
  }
  // Triggers and views would run on (or stand in for) what the run reads and
  // writes; the run refuses such a database, and so the tables are not read.
  std::vector<RuleProblem> foreign;
  for (const std::string& object : ForeignSchemaObjects(db_file, password)) {
    foreign.push_back(RuleProblem{"sqlite_master", object, "type",
                                  "このシステムが作らないスキーマ要素（トリガーまたはビュー）です。削除してください。",
                                  "a schema object this system never makes (a trigger or a view); remove it"});
  }
  if (!foreign.empty()) return foreign;
  return CheckRuleTables(Rules(g));
}

std::string FormatRuleProblem(const RuleProblem& p) {
  return p.table + " " + p.rule + " " + p.field + ": " + p.ja + " / " + p.en;
}

int RunRulesCheck(const std::filesystem::path& db_file, const std::string& password, std::ostream& out,
                  std::ostream& err) {
  std::vector<RuleProblem> problems;
  try {
    problems = CheckRuleDatabase(db_file, password);
  } catch (const std::exception& e) {
    err << "tallyscope rules check: " << e.what() << "\n";
    return 2;
  }
  for (const RuleProblem& p : problems) out << FormatRuleProblem(p) << "\n";
  if (problems.empty()) {
    out << "問題はありません。 / No problems found.\n";
    return 0;
  }
  out << problems.size() << " 件の問題があります。 / " << problems.size()
      << (problems.size() == 1 ? " problem found.\n" : " problems found.\n");
  return 1;
}

int RunRulesCheck(const std::filesystem::path& db_file, const std::string& password, std::ostream& out) {
  return RunRulesCheck(db_file, password, out, std::cerr);
}

}  // namespace tally::db
