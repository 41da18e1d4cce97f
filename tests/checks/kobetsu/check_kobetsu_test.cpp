// The table-specific checks against workbooks written by libxlsxwriter: the
// messages (text, icon, title, button) and references of table 7, the
// rewritten names and readings and the capital thresholds of table 13.
#include "checks/single/check_kobetsu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "run/interaction.h"
#include "run/state.h"
#include "run/xl_app.h"
#include "support/recording_ui.h"
#include "support/support.h"
#include "support/xlsx_fixture.h"

namespace {

using tally::run::Buttons;
using tally::run::Icon;
using tally::run::MsgResult;

// Records the message boxes with the workbook's active cell at each.
class MessageRecorder : public tally::test::RecordingUi {
 public:
  // The workbook's active cell at each message box, in the order the boxes came.
  std::vector<std::string> active_cells;
  // Not owned; it is set once the workbook is open. While it is null, "" is recorded.
  const tally::run::XlApp* xl = nullptr;

  MsgResult MsgBox(std::string_view text, Buttons buttons, Icon icon, std::string_view title) override {
    // The cell is taken before the base class records the box, so each entry pairs with that box.
    active_cells.push_back(xl ? xl->ActiveCell() : "");
    return RecordingUi::MsgBox(text, buttons, icon, title);
  }
};

// The cells of one worksheet: address -> number or text.
using Cell = std::variant<double, std::string>;
using SheetCells = std::map<std::string, Cell>;

struct SheetSpec {
  SheetCells cells;
  // When set, the worksheet is locked with an empty password.
  bool protect = false;
};

// Writes a workbook with one worksheet per spec (sheet n is specs[n-1]).
void WriteBook(const std::filesystem::path& file, const std::vector<SheetSpec>& specs) {
  tally::test::XlsxFixture f;
  for (std::size_t n = 0; n < specs.size(); ++n) {
    // Worksheets are named Sheet1, Sheet2 and so on, so sheet numbers in the checks match
    // positions in specs.
    auto& sheet = f.Sheet("Sheet" + std::to_string(n + 1));
    for (const auto& [address, value] : specs[n].cells) {
      if (const auto* d = std::get_if<double>(&value)) {
        sheet.Number(address, *d);
      } else {
        sheet.Text(address, std::get<std::string>(value));
      }
    }
    // Protection is applied after the cells are written, so the values themselves still go in.
    if (specs[n].protect) sheet.Protect("");
  }
  f.Write(file);
}

// Runs Check_Kobetsu on a workbook for one (table, sheet, area).
struct KobetsuRun {
  // Members are destroyed in reverse order: the run state and its workbook first, then the
  // recorder, then the folder.
  tally::test::TempDir dir;
  MessageRecorder ui;
  tally::run::RunState g;

  KobetsuRun(const std::vector<SheetSpec>& specs, const std::string& hyo_id, int sheet, int area) {
    const auto file = dir / "book.xlsx";
    WriteBook(file, specs);
    g.ui = &ui;
    g.gXlApp.reset();  // released before it is opened again, as the driver does
    // The recorder only learns the workbook after it is open; boxes shown before that would record
    // "".
    g.gXlApp = tally::run::XlApp::Open(file, &ui);
    ui.xl = g.gXlApp.get();
    g.gHyo_ID = hyo_id;
    g.gSheet_No = sheet;
    g.gArea_No = area;
    // The check runs inside the constructor, so every test reads only its results.
    tally::checks::Check_Kobetsu(g);
  }
  tally::run::XlApp& xl() { return *g.gXlApp; }
};

const std::string kLimit = "当期末累積限度額の計算を確認してください。";
const std::string kLimitA = "当期末累積限度額(A)の計算を確認してください。";
const std::string kPeriod = "期中繰入額基準の計算を確認してください。";
const std::string kBasis = "累積限度額基準の計算を確認してください。";
const std::string kProvision = "繰入額(G)は、期中繰入額基準、累積限度額基準の少ない額。ただし当該額が０以下の時は０。";
std::string Ref(const std::string& message, const std::string& reference) {
  return message + "\r（参考値）　" + reference;
}

// Worksheet 4 of table 7 with every figure right:
//   limit 34 = 3,000,000 x .0384 + 1,000,000 x .0048 + 937,500 x .0096 (/ 10000) = 12.9 -> 12
//   limit 33 = 1,000,000 x .0384 / 10000 = 3.84 -> 3
//   X = L13 - L14 - L15 - L16 = 12 - 5 - 1 - 0 = 6;  G = min(L40, L42) = 3
SheetCells Table7Sheet4() {
  // L37 holds the limit of 12, L40 the period basis of 3, L42 the basis of 6, and L19 G of 3.
  return {{"D34", 3000000.0}, {"I34", 1000000.0}, {"L34", 937500.0}, {"D33", 1000000.0}, {"L13", 12.0}, {"L14", 5.0},
          {"L15", 1.0},       {"L16", 0.0},       {"L37", 12.0},     {"L40", 3.0},       {"L42", 6.0},  {"L19", 3.0}};
}

// Worksheet 5 of table 7 with every figure right:
//   limit 29 = Fix(15,000,000 x .0064 / 10000) + Fix(37,500 x 1.2 / 10000) = 9 + 4 = 13
//     (14 if the terms were added before truncating)
//   limit 28 = Fix(5,000,000 x .0064 / 10000) = 3
//   X = 13 - 2.5 = 10.5 -> 10;  G = min(L37, L39) = 3
SheetCells Table7Sheet5() {
  // L33 holds the limit of 13, L37 the period basis of 3, L39 the basis of 10, and L19 G of 3.
  return {{"D29", 15000000.0}, {"L29", 37500.0}, {"D28", 5000000.0}, {"L13", 13.0}, {"L14", 2.5},
          {"L33", 13.0},       {"L37", 3.0},     {"L39", 10.0},      {"L19", 3.0}};
}

struct Table7Case {
  const char* name;
  int sheet;
  SheetCells changes;
  // changes overwrite cells of the right base sheet, and messages are the expected texts in the
  // order shown.
  std::vector<std::string> messages;
};

// Lets GoogleTest print a case by its name instead of its bytes.
void PrintTo(const Table7Case& c, std::ostream* os) { *os << c.name; }

class Table7 : public testing::TestWithParam<Table7Case> {};

TEST_P(Table7, MessagesAndReferences) {
  const Table7Case& c = GetParam();
  SheetCells cells = c.sheet == 4 ? Table7Sheet4() : Table7Sheet5();
  for (const auto& [address, value] : c.changes) cells[address] = value;
  std::vector<SheetSpec> specs(5);
  // Five worksheets are written and only the case's sheet has cells, so any other sheet reads as
  // empty.
  specs[static_cast<std::size_t>(c.sheet - 1)].cells = cells;

  KobetsuRun run(specs, "QTRV007000", c.sheet, 1);

  // Every message, whatever its text, must be an exclamation box with OK and the default title.
  EXPECT_EQ(run.ui.Texts(), c.messages);
  for (const auto& box : run.ui.msgs) {
    EXPECT_EQ(box.icon, Icon::Exclamation);
    EXPECT_EQ(box.buttons, Buttons::Ok);
    EXPECT_EQ(box.title, tally::run::kDefaultTitle);
  }
}

// Sheet 4's basis may be 2 away from X = 6 (8 or 4 pass) but not 3 (9 fails with reference 6).
// Text in L37 reads as 0, which gives both limit messages with reference 12. A negative period
// basis still has to leave G at 0; G at −5 adds the provision message. On sheet 5, each term is
// truncated before adding, so 14 is wrong and the reference is 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, Table7,
    testing::Values(
        Table7Case{"sheet4_all_right", 4, {}, {}},
        Table7Case{"sheet4_limit_truncated_not_rounded", 4, {{"L37", 13.0}, {"L13", 13.0}}, {Ref(kLimit, "12")}},
        Table7Case{"sheet4_A_differs_from_limit", 4, {{"L13", 12.5}, {"L14", 5.5}}, {Ref(kLimitA, "12")}},
        Table7Case{"sheet4_period_basis", 4, {{"L40", 4.0}, {"L19", 4.0}}, {Ref(kPeriod, "3")}},
        Table7Case{"sheet4_basis_off_by_2_passes", 4, {{"L42", 8.0}}, {}},
        Table7Case{"sheet4_basis_off_by_minus_2_passes", 4, {{"L42", 4.0}}, {}},
        Table7Case{"sheet4_basis_off_by_3", 4, {{"L42", 9.0}}, {Ref(kBasis, "6")}},
        Table7Case{
            "sheet4_G_is_the_smaller_basis", 4, {{"L42", 4.0}, {"L40", 5.0}, {"D33", 1400000.0}, {"L19", 4.0}}, {}},
        Table7Case{"sheet4_G_wrong", 4, {{"L19", 6.0}}, {kProvision}},
        Table7Case{"sheet4_negative_G_becomes_0",
                   4,
                   {{"L40", -5.0}, {"L42", 10.0}, {"L19", 0.0}},
                   {Ref(kPeriod, "3"), Ref(kBasis, "6")}},
        Table7Case{"sheet4_negative_G_needs_0",
                   4,
                   {{"L40", -5.0}, {"L42", 10.0}, {"L19", -5.0}},
                   {Ref(kPeriod, "3"), Ref(kBasis, "6"), kProvision}},
        Table7Case{"sheet4_text_reads_as_0", 4, {{"L37", std::string("abc")}}, {Ref(kLimit, "12"), Ref(kLimitA, "12")}},
        Table7Case{"sheet5_all_right", 5, {}, {}},
        Table7Case{"sheet5_terms_truncated_before_adding",
                   5,
                   {{"L33", 14.0}, {"L13", 14.0}, {"L14", 3.5}},
                   {Ref(kLimitA, "13")}},
        Table7Case{"sheet5_A_differs_from_limit", 5, {{"L13", 14.0}, {"L14", 3.5}}, {Ref(kLimitA, "14")}},
        Table7Case{"sheet5_period_basis", 5, {{"L37", 2.0}, {"L19", 2.0}}, {Ref(kPeriod, "3")}},
        Table7Case{"sheet5_basis_truncated_X_within_2", 5, {{"L39", 8.0}}, {}},
        Table7Case{"sheet5_basis_off_by_3", 5, {{"L39", 13.0}}, {Ref(kBasis, "10")}},
        Table7Case{"sheet5_G_from_the_basis", 5, {{"L37", 9.0}, {"D28", 15000000.0}, {"L39", 8.7}, {"L19", 8.0}}, {}},
        Table7Case{"sheet5_G_wrong", 5, {{"L37", 9.0}, {"D28", 15000000.0}, {"L39", 8.7}, {"L19", 9.0}}, {kProvision}}),
    [](const testing::TestParamInfo<Table7Case>& p) { return std::string(p.param.name); });

// Worksheet 2 of table 13: names in B, readings in C, capital in H4 and
// total credit amounts from G6 down.
SheetCells Table13Sheet2(double capital) {
  // Names sit in B2 to B6, with B121 and B122 at the edge of the rewritten rows. Readings sit in
  // C2 to C7. Amounts run from G6, where G105 is the 100th row and G106 the 101st.
  SheetCells cells = {
      {"B2", std::string("  株式会社甲㈱ ")},
      {"B3", std::string("㈲乙㈱")},
      {"B4", std::string("㈱丙㈲")},
      {"B5", std::string("丁㈱戊㈱")},
      {"B6", std::string("　己 ")},
      {"B121", std::string(" 末 ")},
      {"B122", std::string(" 外 ")},
      {"C2", std::string(" ｶﾌﾞｼｷｶﾞｲｼｬ ")},
      {"C3", std::string("かぶしきがいしゃ")},
      {"C4", std::string("abc 1")},
      {"C5", std::string("ｱﾞﾊﾟ")},
      {"C6", std::string("コウ")},
      {"C7", std::string("か\u3099ﾞ")},  // a decomposed が, then a lone mark
      {"G6", 50.0},
      {"G7", 4001.0},
      {"G8", 0.0},
      {"G9", 100.0},
      {"G10", 4000.0},
      {"G11", -3.0},
      {"G105", 99.0},
      {"G106", 1.0},
  };
  // A capital of 0 leaves H4 empty rather than writing 0.
  if (capital != 0) cells["H4"] = capital;
  return cells;
}

std::string Below(const std::string& address, const std::string& figure) {
  return "セル位置　" + address + "\r総与信額　" + figure + "百万円以下は記入不要";
}
std::string Above(const std::string& address) {
  return "セル位置　" + address + "\r総与信が自己資本の40％以上です。\r念の為、金額を確認してください";
}

TEST(Table13, NamesAreTrimmedAndCompanySignsWrittenOut) {
  // Names lose half-width spaces at both ends, while B6 keeps its leading full-width space. ㈱
  // becomes （株） and ㈲ becomes （有）, with B5's second ㈱ left as it was.
  KobetsuRun run({{}, {Table13Sheet2(10000)}}, "QTRV013000", 2, 1);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"B2", "株式会社甲（株）"}, {"B3", "（有）乙（株）"}, {"B4", "（株）丙（有）"},
      {"B5", "丁（株）戊㈱"},     {"B6", "　己"},           {"B121", "末"},
      {"B122", " 外 "},  // the 121st row below B1 is not rewritten
  };
  for (const auto& [address, text] : expected) {
    EXPECT_EQ(run.xl().Value(2, address), tally::run::Variant(text)) << address;
  }
}

TEST(Table13, ReadingsBecomeFullWidthKatakana) {
  KobetsuRun run({{}, {Table13Sheet2(10000)}}, "QTRV013000", 2, 1);
  // Half-width katakana and hiragana become full-width katakana, and ASCII letters, digits and the
  // space become full-width. ｱﾞ has no single voiced form and becomes ア゛. The decomposed か plus
  // mark in C7 becomes ガ, and the lone mark becomes ゛.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"C2", "カブシキガイシャ"},
      {"C3", "カブシキガイシャ"},
      {"C4", "ａｂｃ　１"},
      {"C5", "ア゛パ"},
      {"C6", "コウ"},
      {"C7", "ガ゛"},
  };
  for (const auto& [address, text] : expected) {
    EXPECT_EQ(run.xl().Value(2, address), tally::run::Variant(text)) << address;
  }
}

TEST(Table13, AmountsAgainstCapital) {
  KobetsuRun run({{}, {Table13Sheet2(10000)}}, "QTRV013000", 2, 1);
  // E = 10000: below 100 needs no entry, above 4000 is 40 % of the capital;
  // 0 is skipped, 100 and 4000 are on the bounds; G106 is past the 100 rows.
  EXPECT_EQ(run.ui.Texts(), (std::vector<std::string>{Below("$G$6", "100"), Above("$G$7"), Below("$G$11", "100"),
                                                      Below("$G$105", "100")}));
  // Each amount message is an exclamation box with OK and the default title.
  for (const auto& box : run.ui.msgs) {
    EXPECT_EQ(box.icon, Icon::Exclamation);
    EXPECT_EQ(box.buttons, Buttons::Ok);
    EXPECT_EQ(box.title, tally::run::kDefaultTitle);
  }
  // The active cell is moved to each amount before its box is shown.
  EXPECT_EQ(run.ui.active_cells, (std::vector<std::string>{"G6", "G7", "G11", "G105"}));
}

TEST(Table13, CapitalFiguresAreFormattedAndRoundedHalfToEven) {
  // 1 % of 1234568 is 12345.68, shown as "12,346".
  SheetCells cells = {{"H4", 1234567.5}, {"G6", 12345.0}};
  KobetsuRun run({{}, {cells}}, "QTRV013000", 2, 1);
  EXPECT_EQ(run.ui.Texts(), (std::vector<std::string>{Below("$G$6", "12,346")}));
  // 2.5 rounds to 2: 40 % is 0.8, so 1 is above it (3 would give 1.2).
  KobetsuRun even({{}, {{{"H4", 2.5}, {"G6", 1.0}}}}, "QTRV013000", 2, 1);
  EXPECT_EQ(even.ui.Texts(), (std::vector<std::string>{Above("$G$6")}));
}

TEST(Table13, WithoutCapitalEveryPositiveAmountIsAbove40Percent) {
  // With H4 empty, every positive amount is above 40 %. −3 is still below, with an empty figure,
  // and G8's 0 is skipped.
  KobetsuRun run({{}, {Table13Sheet2(0)}}, "QTRV013000", 2, 1);
  EXPECT_EQ(run.ui.Texts(), (std::vector<std::string>{Above("$G$6"), Above("$G$7"), Above("$G$9"), Above("$G$10"),
                                                      Below("$G$11", ""), Above("$G$105")}));
}

TEST(Table13, LockedCellsAreSkippedAndTheAmountsStillChecked) {
  // The locked sheet keeps its names and readings as written. The amounts give the same four
  // messages as with capital 10000.
  KobetsuRun run({{}, {Table13Sheet2(10000), /*protect=*/true}}, "QTRV013000", 2, 1);
  EXPECT_EQ(run.xl().Value(2, "B2"), tally::run::Variant("  株式会社甲㈱ "));
  EXPECT_EQ(run.xl().Value(2, "C3"), tally::run::Variant("かぶしきがいしゃ"));
  EXPECT_EQ(run.ui.msgs.size(), 4u);
}

TEST(Table13, RewrittenCellsReadBackByOpenpyxl) {
  KobetsuRun run({{}, {Table13Sheet2(10000)}}, "QTRV013000", 2, 1);
  const auto out = run.dir / "out.xlsx";
  run.xl().SaveAs(out);
  std::string printed;
  // Needs /usr/bin/python3 with openpyxl. worksheets[1] is the second sheet, and the two cells
  // print one per line.
  ASSERT_EQ(tally::test::RunCommand("PYTHONIOENCODING=utf-8 /usr/bin/python3 -c \"import openpyxl,sys; "
                                    "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[1]; "
                                    "print(ws['B3'].value); print(ws['C2'].value)\" '" +
                                        out.string() + "'",
                                    &printed),
            0);
  EXPECT_EQ(printed, "（有）乙（株）\nカブシキガイシャ\n");
}

struct OtherCase {
  const char* name;
  const char* hyo_id;
  int sheet;
  int area;
};
void PrintTo(const OtherCase& c, std::ostream* os) { *os << c.name; }

class NotThisArea : public testing::TestWithParam<OtherCase> {};

// Sheets 2 and 3 carry table 13's data and sheets 4 and 5 table 7's, with L37 wrong. A run at any
// of these places would be seen as a message or a changed cell.
TEST_P(NotThisArea, NothingHappens) {
  const OtherCase& c = GetParam();
  SheetCells t7 = Table7Sheet4();
  t7["L37"] = 99.0;  // would give messages on worksheet 4
  SheetCells t13 = Table13Sheet2(10000);
  KobetsuRun run({{}, {t13}, {t13}, {t7}, {t7}}, c.hyo_id, c.sheet, c.area);
  EXPECT_TRUE(run.ui.msgs.empty());
  // No cell was rewritten, so table 13's names and readings were left alone.
  EXPECT_FALSE(run.xl().Changed());
}

INSTANTIATE_TEST_SUITE_P(Cases, NotThisArea,
                         testing::Values(OtherCase{"table7_area2", "QTRV007000", 4, 2},
                                         OtherCase{"table7_sheet3", "QTRV007000", 3, 1},
                                         OtherCase{"table13_sheet3", "QTRV013000", 3, 1},
                                         OtherCase{"table13_area2", "QTRV013000", 2, 2},
                                         OtherCase{"other_table_sheet2", "QTRV012000", 2, 1},
                                         OtherCase{"other_table_sheet4", "QTRV006000", 4, 1}),
                         [](const testing::TestParamInfo<OtherCase>& p) { return std::string(p.param.name); });

}  // namespace
