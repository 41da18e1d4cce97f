// A synthetic institution for the benchmarks: report workbooks shaped like the
// settlement status report and a rule text with every rule kind, made from a
// seed, so that every run measures exactly the same work.
//
// Each workbook has the cover (worksheet 1, the identification block, sheet
// protection) and Shape::sheets data worksheets with Shape::areas areas each.
// An area has a header row, then rows coded 1..n: blocks of four lines and
// their subtotal, the last row the grand total of the subtotals. Its value
// columns are 当期, 前期, 増減額, 増減率 and then amount triples (a, b, a+b).
// The data is clean: every rule the text states holds, so a check walks
// every area, every rule and every inter-table lookup without stopping at
// an error list.
//
// The rule text holds, per area, the column rules (each subtotal and the
// grand total add up; each line does not exceed its subtotal), the row rules
// (the change and its rate, each amount triple, a lower bound), and across
// the tables the cross-table pairs and multi-table groups, each emitted only
// after the generator has verified it on the data it wrote.
//
// Everything is a function of the shape and the seed (a splitmix64 stream,
// not the standard distributions, whose results differ between libraries).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "workbook/cell_ref.h"
#include "workbook/workbook.h"

namespace bench {

//! The dimensions of a synthetic institution.
struct Shape {
  int tables = 21;    //!< workbooks (at most 21)
  int sheets = 5;     //!< data worksheets per workbook, after the cover
  int areas = 10;     //!< areas per data worksheet (at most 10)
  int rows_min = 40;  //!< rows per area, drawn in [rows_min, rows_max]
  int rows_max = 80;
  int cols_min = 6;  //!< value columns per area, drawn in [cols_min, cols_max]
  int cols_max = 12;
  int across = 1;          //!< areas side by side (keeps a tall sheet within row 999)
  int cross_rules = 300;   //!< cross-table pairs wanted (fewer when the data has fewer)
  int multi_groups = 150;  //!< multi-table groups wanted
  std::uint64_t seed = 20240601;
};

//! The institution every synthetic workbook belongs to.
inline constexpr double kCode = 123;
inline constexpr const char* kName = "みなと中央銀行";
inline constexpr const char* kPeriod = "2001H002";

//! How many rules of each kind a rule text holds.
struct RuleCounts {
  int areas = 0, column = 0, row = 0, cross = 0, multi_groups = 0, multi_members = 0;
};

// One area of one data worksheet.
struct AreaData {
  int rows = 0;
  std::uint32_t top = 0;                    // sheet row of code 1
  std::uint32_t key_col = 0;                // the key column; item names follow, then values
  std::vector<int> numbers;                 // report column number of each value column
  std::vector<std::vector<double>> values;  // [row 0..rows-1][value column]
  std::vector<std::string> items;
};

struct TableData {
  std::string hyo;  // "QTRV001001"
  std::string title;
  int all_sheet = 2, domestic_sheet = 3, international_sheet = 4;
  std::vector<std::string> sheet_names;       // data worksheets (workbook sheets 2..)
  std::vector<std::vector<AreaData>> sheets;  // [data sheet][area]
};

class SyntheticInstitution {
 public:
  explicit SyntheticInstitution(const Shape& shape) : shape_(shape), state_(shape.seed) { Build(); }

  const std::vector<TableData>& Tables() const { return tables_; }
  const RuleCounts& Counts() const { return counts_; }
  const std::string& RuleText() const { return rules_; }

  //! Writes every workbook into folder (made when missing) as QTRVnnnnnn.xlsx.
  void WriteWorkbooks(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    for (const TableData& t : tables_) WriteWorkbook(t, folder / (t.hyo + ".xlsx"));
  }

  //! Writes one table's workbook.
  static void WriteWorkbook(const TableData& t, const std::filesystem::path& file) {
    auto wb = workbook::Workbook::Create();
    workbook::Sheet& cover = wb->AddSheet("表紙");
    auto at = [](std::uint32_t row, std::uint32_t col) { return workbook::CellRef{row, col}; };
    cover.SetText(at(1, 1), "決算状況表");
    cover.SetText(at(2, 1), t.title);
    cover.SetText(at(3, 1), "QTRV");
    cover.SetText(at(4, 1), t.hyo.substr(4));
    cover.SetText(at(5, 1), kPeriod);
    cover.SetText(at(3, 4), "金融機関コード");
    cover.SetNumber(at(3, 5), kCode);
    cover.SetFormatCode(at(3, 5), "0000");
    cover.SetText(at(4, 4), "金融機関名");
    cover.SetText(at(4, 5), kName);
    cover.SetText(at(14, 1), "チェック結果");
    cover.SetLocked(at(3, 5), false);
    cover.SetLocked(at(4, 5), false);
    cover.Protect("Tarmin");
    for (std::size_t s = 0; s < t.sheets.size(); ++s) {
      workbook::Sheet& sheet = wb->AddSheet(t.sheet_names[s]);
      sheet.SetText(at(1, 1), t.title + "　" + t.sheet_names[s]);
      sheet.SetText(at(2, 1), "（単位：百万円、％）");
      for (const AreaData& a : t.sheets[s]) {
        sheet.SetText(at(a.top - 1, a.key_col), "コード");
        sheet.SetText(at(a.top - 1, a.key_col + 1), "科目");
        for (std::size_t c = 0; c < a.numbers.size(); ++c) {
          sheet.SetText(at(a.top - 1, a.key_col + 2 + static_cast<std::uint32_t>(c)), ColumnName(a.numbers[c]));
        }
        for (int r = 0; r < a.rows; ++r) {
          const std::uint32_t row = a.top + static_cast<std::uint32_t>(r);
          sheet.SetNumber(at(row, a.key_col), r + 1);
          sheet.SetText(at(row, a.key_col + 1), a.items[static_cast<std::size_t>(r)]);
          for (std::size_t c = 0; c < a.numbers.size(); ++c) {
            const auto col = a.key_col + 2 + static_cast<std::uint32_t>(c);
            sheet.SetNumber(at(row, col), a.values[static_cast<std::size_t>(r)][c]);
            sheet.SetFormatCode(at(row, col), a.numbers[c] == 4 ? "0.00" : "#,##0");
          }
        }
      }
    }
    wb->Save(file);
  }

  //! The name of a report column number of the synthetic areas.
  static std::string ColumnName(int number) {
    switch (number) {
      case 1:
        return "当期";
      case 2:
        return "前期";
      case 3:
        return "増減額";
      case 4:
        return "増減率";
      default:
        return "金額" + std::to_string(number - 10);
    }
  }

 private:
  // splitmix64: the same stream on every platform.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Between(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  // An anchor amount: a function of the position only, so that the first line
  // of an area carries the same figures in every table (the inter-table rules
  // compare those).
  static double Anchor(int sheet, int area, int col) {
    std::uint64_t z = 0x51ED270B0B5A3ull ^ (static_cast<std::uint64_t>(sheet) << 40) ^
                      (static_cast<std::uint64_t>(area) << 20) ^ static_cast<std::uint64_t>(col);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<double>(100 + (z ^ (z >> 31)) % 90000);
  }

  void Build();
  void FillArea(AreaData& a, int sheet, int area, bool anchored);
  void AreaRules(const TableData& t, int sheet, int area, const AreaData& a, int& rule_id);
  void InterTableRules();

  Shape shape_;
  std::uint64_t state_;
  std::vector<TableData> tables_;
  std::string rules_;
  RuleCounts counts_;
};

// The tables of the report, in the order a folder run checks them. Parts 2
// (…002, …102, …202) are checked with the rules of part 1, so they repeat its shape.
struct TableName {
  const char* hyo;
  const char* title;
  const char* part1;  // the table whose rules a second part uses, or ""
};
inline constexpr TableName kTableNames[] = {
    {"QTRV001001", "１．総括表", ""},
    {"QTRV001002", "１．総括表（２）", "QTRV001001"},
    {"QTRV002001", "２．利益の内訳", ""},
    {"QTRV002002", "２．利益の内訳（２）", "QTRV002001"},
    {"QTRV003001", "３．損失の内訳", ""},
    {"QTRV003002", "３．損失の内訳（２）", "QTRV003001"},
    {"QTRV004101", "４．主要勘定（１）資産", ""},
    {"QTRV004102", "４．主要勘定（１）資産（２）", "QTRV004101"},
    {"QTRV004201", "４．主要勘定（２）負債・資本", ""},
    {"QTRV004202", "４．主要勘定（２）負債・資本（２）", "QTRV004201"},
    {"QTRV005001", "５．商品有価証券・収支内訳表", ""},
    {"QTRV006001", "６．商品有価証券・主要勘定残高", ""},
    {"QTRV008000", "８．経費の内訳", ""},
    {"QTRV009000", "９．主要経営諸指標", ""},
    {"QTRV010000", "１０．有価証券等の状況", ""},
    {"QTRV011000", "１１．単体自己資本比率", ""},
    {"QTRV012000", "１２．主要勘定各店別内訳表", ""},
    {"QTRV014000", "１４．土地の含み損益", ""},
    {"QTRV101000", "連結　主要損益", ""},
    {"QTRV102000", "連結　主要勘定", ""},
    {"QTRV103000", "連結　自己資本比率", ""},
};

// The department worksheets (all offices, domestic, international) of the
// table families whose all-offices figures the department check compares.
inline std::tuple<int, int, int> Departments(const std::string& hyo) {
  const std::string family = hyo.substr(0, 8);
  if (family == "QTRV0020" || family == "QTRV0030" || family == "QTRV0041") return {2, 4, 5};
  if (family == "QTRV0042") return {2, 4, 6};
  if (family == "QTRV0050") return {2, 3, 5};
  return {2, 3, 4};
}

inline void SyntheticInstitution::Build() {
  const int tables = std::clamp(shape_.tables, 1, static_cast<int>(std::size(kTableNames)));
  std::map<std::string, std::size_t> by_hyo;
  for (int ti = 0; ti < tables; ++ti) {
    const TableName& name = kTableNames[ti];
    TableData t;
    t.hyo = name.hyo;
    t.title = name.title;
    const auto part1 = by_hyo.find(name.part1);
    // A part 2 repeats the areas of its part 1 (same rules); values differ
    // except the anchored first lines.
    const TableData* shape_of = part1 != by_hyo.end() ? &tables_[part1->second] : nullptr;
    std::tie(t.all_sheet, t.domestic_sheet, t.international_sheet) = Departments(t.hyo);
    const int sheets = std::max(shape_.sheets, std::max({t.all_sheet, t.domestic_sheet, t.international_sheet}) - 1);
    for (int s = 2; s <= sheets + 1; ++s) {
      std::string sheet_name = "部門" + std::to_string(s - 1);
      if (s == t.all_sheet) sheet_name = "全店";
      if (s == t.domestic_sheet) sheet_name = "国内";
      if (s == t.international_sheet) sheet_name = "国際";
      t.sheet_names.push_back(sheet_name);
    }
    t.sheets.resize(static_cast<std::size_t>(sheets));
    // The department sheets of a table share their layout: area a has the
    // same rows and columns on every sheet.
    std::vector<AreaData> layout(static_cast<std::size_t>(shape_.areas));
    for (int a = 1; a <= shape_.areas; ++a) {
      AreaData& area = layout[static_cast<std::size_t>(a - 1)];
      if (shape_of) {
        const AreaData& model = shape_of->sheets[0][static_cast<std::size_t>(a - 1)];
        area.rows = model.rows;
        area.numbers = model.numbers;
      } else {
        area.rows = std::max(6, Between(shape_.rows_min, shape_.rows_max));
        if ((area.rows - 1) % 5 == 1) ++area.rows;  // no subtotal without lines
        const int cols = std::max(6, Between(shape_.cols_min, shape_.cols_max));
        area.numbers = {1, 2, 3, 4};
        for (int c = 4; c < cols; ++c) area.numbers.push_back(11 + (c - 4));
      }
    }
    for (int s = 2; s <= sheets + 1; ++s) {
      if (s == t.all_sheet) continue;  // filled below, from the departments
      auto& areas = t.sheets[static_cast<std::size_t>(s - 2)];
      for (int a = 1; a <= shape_.areas; ++a) {
        AreaData area = layout[static_cast<std::size_t>(a - 1)];
        FillArea(area, s, a, true);
        areas.push_back(std::move(area));
      }
    }
    // All offices = domestic + international, line by line (the rate recomputed).
    std::vector<AreaData> all;
    const auto& dom = t.sheets[static_cast<std::size_t>(t.domestic_sheet - 2)];
    const auto& intl = t.sheets[static_cast<std::size_t>(t.international_sheet - 2)];
    for (int a = 0; a < shape_.areas; ++a) {
      AreaData area = dom[static_cast<std::size_t>(a)];
      const AreaData& other = intl[static_cast<std::size_t>(a)];
      for (int r = 0; r < area.rows; ++r) {
        auto& row = area.values[static_cast<std::size_t>(r)];
        const auto& add = other.values[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < row.size(); ++c) row[c] += add[c];
        const auto change = static_cast<long long>(row[2]);
        const auto before = static_cast<long long>(row[1]);
        row[3] = static_cast<double>(change * 10000 / before) / 100.0;
      }
      all.push_back(std::move(area));
    }
    t.sheets[static_cast<std::size_t>(t.all_sheet - 2)] = std::move(all);
    // Where the areas go: stacked (across 1) or side by side in bands.
    for (auto& areas : t.sheets) {
      std::uint32_t band_top = 5;
      for (std::size_t a = 0; a < areas.size(); a += static_cast<std::size_t>(shape_.across)) {
        std::uint32_t col = 2, tallest = 0;
        for (std::size_t k = a; k < std::min(areas.size(), a + static_cast<std::size_t>(shape_.across)); ++k) {
          areas[k].top = band_top + 1;
          areas[k].key_col = col;
          col += static_cast<std::uint32_t>(areas[k].numbers.size()) + 3;
          tallest = std::max(tallest, static_cast<std::uint32_t>(areas[k].rows));
        }
        band_top += tallest + 2;
      }
      // An area's rows are given with three digits each.
      if (band_top > 1000) throw std::invalid_argument("the areas reach beyond row 999: put more of them abreast");
    }
    by_hyo[t.hyo] = tables_.size();
    tables_.push_back(std::move(t));
  }

  rules_ = "-- A synthetic institution (seed " + std::to_string(shape_.seed) + ").\n";
  for (const TableData& t : tables_) {
    bool second_part = false;
    for (const TableName& n : kTableNames) second_part |= (t.hyo == n.hyo && *n.part1 != '\0');
    if (second_part) continue;
    int rule_id = 1;
    for (std::size_t s = 0; s < t.sheets.size(); ++s) {
      for (std::size_t a = 0; a < t.sheets[s].size(); ++a) {
        AreaRules(t, static_cast<int>(s) + 2, static_cast<int>(a) + 1, t.sheets[s][a], rule_id);
      }
    }
  }
  InterTableRules();
  for (int n = 1; n <= 4; ++n) {
    rules_ += "INSERT INTO Retu_Mei VALUES (" + std::to_string(n) + ", '" + ColumnName(n) + "');\n";
  }
  for (int n = 11; n <= 18; ++n) {
    rules_ += "INSERT INTO Retu_Mei VALUES (" + std::to_string(n) + ", '" + ColumnName(n) + "');\n";
  }
  rules_ += "INSERT INTO user VALUES (1, '0123', '" + std::string(kName) + "', '" + kPeriod + "', NULL);\n";
  rules_ += "INSERT INTO Version_Inf VALUES ('Corvel2002年3月期', '03');\n";
}

inline void SyntheticInstitution::FillArea(AreaData& a, int sheet, int area, bool anchored) {
  const std::size_t cols = a.numbers.size();
  a.values.assign(static_cast<std::size_t>(a.rows), std::vector<double>(cols, 0.0));
  a.items.assign(static_cast<std::size_t>(a.rows), std::string());
  const int last = a.rows - 1;  // the grand total
  std::vector<double> grand(cols, 0.0), block(cols, 0.0);
  int block_no = 1, line_no = 1;
  for (int r = 0; r < last; ++r) {
    auto& row = a.values[static_cast<std::size_t>(r)];
    const bool subtotal = (r % 5 == 4) || r == last - 1;
    if (subtotal) {
      row = block;
      for (std::size_t c = 0; c < cols; ++c) grand[c] += block[c];
      block.assign(cols, 0.0);
      a.items[static_cast<std::size_t>(r)] = "区分" + std::to_string(area) + "小計" + std::to_string(block_no++);
    } else {
      for (std::size_t c = 0; c < cols; ++c) {
        const int n = a.numbers[c];
        if (n == 3 || n == 4) continue;
        if (n >= 11 && (n - 11) % 3 == 2) continue;  // the sum of a triple
        row[c] = (anchored && r == 0) ? Anchor(sheet, area, static_cast<int>(c)) : Between(100, 90000);
      }
      for (std::size_t c = 0; c < cols; ++c) {
        const int n = a.numbers[c];
        if (n == 3) row[c] = row[0] - row[1];
        if (n >= 11 && (n - 11) % 3 == 2) row[c] = row[c - 2] + row[c - 1];
        block[c] += row[c];
      }
      a.items[static_cast<std::size_t>(r)] = "区分" + std::to_string(area) + "科目" + std::to_string(line_no++);
    }
  }
  a.values[static_cast<std::size_t>(last)] = grand;
  a.items[static_cast<std::size_t>(last)] = "区分" + std::to_string(area) + "合計";
  for (auto& row : a.values) {
    const auto change = static_cast<long long>(row[2]);
    const auto before = static_cast<long long>(row[1]);
    row[3] = static_cast<double>(change * 10000 / before) / 100.0;  // cut toward zero at 0.01
  }
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

inline void SyntheticInstitution::AreaRules(const TableData& t, int sheet, int area, const AreaData& a, int& rule_id) {
  std::string letters, kinds, numbers;
  const auto letter = [](std::uint32_t col) { return workbook::ColumnLetters(col); };
  letters = letter(a.key_col) + ",";
  kinds = "0,";
  numbers = "0,";
  for (std::size_t c = 0; c < a.numbers.size(); ++c) {
    const int n = a.numbers[c];
    letters += letter(a.key_col + 2 + static_cast<std::uint32_t>(c)) + ",";
    kinds += (n == 4 ? "0," : "1,");
    numbers += std::to_string(n) + ",";
  }
  char range[8];
  std::snprintf(range, sizeof range, "%03u%03u", a.top, a.top + static_cast<std::uint32_t>(a.rows) - 1);
  const std::string where = Quote(t.hyo) + ", " + std::to_string(sheet) + ", " + std::to_string(area);
  rules_ += "INSERT INTO AREA VALUES (" + std::to_string(counts_.areas + 1) + ", " + where + ", " + Quote(letters) +
            ", " + Quote(range) + ", " + Quote(kinds) + ", " + Quote(numbers) + ", " +
            Quote(letter(a.key_col + 1) + ",") + ", '');\n";
  ++counts_.areas;

  // Column rules: each subtotal and the grand total; every first line of a
  // block does not exceed its subtotal (the change column exempt).
  int code = 1;
  std::string grand_list = std::to_string(a.rows) + ",";
  int block_start = 1;
  for (int r = 1; r < a.rows; ++r) {
    const bool subtotal = (r % 5 == 0) || r == a.rows - 1;
    if (!subtotal) continue;
    std::string list = std::to_string(r) + ",";
    for (int k = block_start; k < r; ++k) list += std::to_string(k) + ",";
    rules_ += "INSERT INTO Retu_Chk VALUES (" + std::to_string(rule_id++) + ", " + where + ", '" +
              std::to_string(code++) + "', " + Quote(list) +
              ", 'D', 'D', 'G', NULL, '小計が内訳の合計と一致しません。', NULL, '小計＝各科目の合計');\n";
    rules_ += "INSERT INTO Retu_Chk VALUES (" + std::to_string(rule_id++) + ", " + where + ", '" +
              std::to_string(code++) + "', '" + std::to_string(r) + "," + std::to_string(block_start) +
              ",', '1,-1,', '0,Max,', '3,', NULL, '科目が小計を超えています。', NULL, '小計≧科目');\n";
    counts_.column += 2;
    grand_list += std::to_string(r) + ",";
    block_start = r + 1;
  }
  rules_ += "INSERT INTO Retu_Chk VALUES (" + std::to_string(rule_id++) + ", " + where + ", '" +
            std::to_string(code++) + "', " + Quote(grand_list) +
            ", 'D', 'D', 'G', NULL, '合計が小計の合計と一致しません。', NULL, '合計＝各小計の合計');\n";
  ++counts_.column;

  // Row rules: the change and its rate; each amount triple; amounts not
  // negative. A row rule has one coefficient per column of the area.
  const auto row_rule = [&](const std::vector<std::string>& coef, const std::string& tolerance,
                            const std::string& reason, const std::string& formula) {
    std::string coefs = "0,";
    for (const std::string& c : coef) coefs += c + ",";
    rules_ += "INSERT INTO Gyo_Chk VALUES (" + std::to_string(rule_id++) + ", " + where + ", " + Quote(numbers) + ", " +
              Quote(coefs) + ", " + Quote(tolerance) + ", '', NULL, " + Quote(reason) + ", NULL, " + Quote(formula) +
              ");\n";
    ++counts_.row;
  };
  std::vector<std::string> coef(a.numbers.size(), "0");
  coef[0] = "1", coef[1] = "-1", coef[2] = "-1", coef[3] = "ZOUGENRITU";
  row_rule(coef, "D", "当期と前期の差が増減額と一致しません。", "当期－前期－増減額＝０");
  for (std::size_t c = 4; c + 2 < a.numbers.size(); c += 3) {
    coef.assign(a.numbers.size(), "0");
    coef[c] = "1", coef[c + 1] = "1", coef[c + 2] = "-1";
    row_rule(coef, "D", "金額の合計が一致しません。", "金額ａ＋金額ｂ＝合計");
  }
  if (a.numbers.size() > 4) {
    coef.assign(a.numbers.size(), "0");
    coef[4] = "1";
    row_rule(coef, "0,Max,", "金額がマイナスです。", "金額≧０");
  }
}

inline void SyntheticInstitution::InterTableRules() {
  // The first line of an area, value column c, as (table, sheet, area) keys;
  // only first parts (a second part is kept under its first part's name).
  struct Cell {
    std::size_t table;
    int sheet, area;
    double value;
  };
  std::vector<std::size_t> first_parts;
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    bool second = false;
    for (const TableName& n : kTableNames) second |= (tables_[i].hyo == n.hyo && *n.part1 != '\0');
    if (!second) first_parts.push_back(i);
  }
  if (first_parts.size() < 2) return;
  const auto value = [&](std::size_t t, int sheet, int area, std::size_t col) {
    return tables_[t].sheets[static_cast<std::size_t>(sheet - 2)][static_cast<std::size_t>(area - 1)].values[0][col];
  };
  const auto caption = [&](std::size_t t, int sheet) {
    return tables_[t].title + "　" + tables_[t].sheet_names[static_cast<std::size_t>(sheet - 2)];
  };
  const int sheets = static_cast<int>(tables_[0].sheets.size());

  // Cross-table pairs: the 当期 of an area's first line in one table against
  // the same line of a later table, when the figures agree.
  int id = 1;
  for (int attempt = 0; attempt < shape_.cross_rules * 8 && counts_.cross < shape_.cross_rules; ++attempt) {
    const std::size_t i = static_cast<std::size_t>(Between(0, static_cast<int>(first_parts.size()) - 2));
    const std::size_t t1 = first_parts[i];
    const std::size_t t2 = first_parts[static_cast<std::size_t>(
        Between(static_cast<int>(i) + 1, static_cast<int>(first_parts.size()) - 1))];
    const int sheet = Between(2, std::min(sheets, static_cast<int>(tables_[t2].sheets.size())) + 1);
    const int area = Between(1, shape_.areas);
    if (value(t1, sheet, area, 0) != value(t2, sheet, area, 0)) continue;
    const std::string item = "区分" + std::to_string(area) + "科目1";
    rules_ += "INSERT INTO CrossCheck VALUES (" + std::to_string(id++) + ", " + Quote(tables_[t1].hyo) + ", " +
              std::to_string(sheet) + ", " + std::to_string(area) + ", 1, " + Quote(caption(t1, sheet)) + ", " +
              Quote(item) + ", 1, '', " + Quote(tables_[t2].hyo) + ", " + std::to_string(sheet) + ", " +
              std::to_string(area) + ", 1, " + Quote(caption(t2, sheet)) + ", " + Quote(item) + ", 1, '', '（" + item +
              "）', NULL, '両表の" + item + "は一致します', 0);\n";
    ++counts_.cross;
  }

  // Multi-table groups: all offices of one table = domestic of a second +
  // international of a third (their first lines carry the same anchors).
  for (int attempt = 0; attempt < shape_.multi_groups * 8 && counts_.multi_groups < shape_.multi_groups; ++attempt) {
    const std::size_t t1 = first_parts[static_cast<std::size_t>(Between(0, static_cast<int>(first_parts.size()) - 1))];
    const std::size_t t2 = first_parts[static_cast<std::size_t>(Between(0, static_cast<int>(first_parts.size()) - 1))];
    const std::size_t t3 = first_parts[static_cast<std::size_t>(Between(0, static_cast<int>(first_parts.size()) - 1))];
    const int area = Between(1, shape_.areas);
    const int s1 = tables_[t1].all_sheet, s2 = tables_[t1].domestic_sheet, s3 = tables_[t1].international_sheet;
    if (s2 - 2 >= static_cast<int>(tables_[t2].sheets.size()) || s3 - 2 >= static_cast<int>(tables_[t3].sheets.size()))
      continue;
    const int col = Between(0, 1);
    if (value(t1, s1, area, static_cast<std::size_t>(col)) !=
        value(t2, s2, area, static_cast<std::size_t>(col)) + value(t3, s3, area, static_cast<std::size_t>(col))) {
      continue;
    }
    const int group = ++counts_.multi_groups;
    const std::string item = "区分" + std::to_string(area) + "科目1";
    const std::tuple<std::size_t, int, int> members[] = {{t1, s1, 1}, {t2, s2, -1}, {t3, s3, -1}};
    int sub = 1;
    for (const auto& [t, s, coef] : members) {
      rules_ += "INSERT INTO Multi_Chk VALUES (" + std::to_string(group) + ", " + std::to_string(sub++) + ", " +
                Quote(tables_[t].hyo) + ", " + std::to_string(s) + ", " + std::to_string(area) + ", 1, " +
                Quote(caption(t, s)) + ", " + Quote(item) + ", " + std::to_string(col + 1) + ", " +
                std::to_string(coef) +
                ", 'D', '', '全店が国内と国際の合計と一致しません。', NULL, '全店＝国内＋国際', 0);\n";
      ++counts_.multi_members;
    }
  }
}

}  // namespace bench
