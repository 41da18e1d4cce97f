// End to end: `tallyscope check` run as a process on copies of the sample
// institution the build lays out (build/sample-home, build/samples/). The
// typical request step by step (an error found, listed, explained, corrected
// and checked again; the workbook stamped, saved and recorded); the clean
// folder verifying table by table; every planted fault of samples/FAULTS.md
// found by its own check and by no other; and every inter-table rule of the
// sample's rule text firing when the figures it ties together disagree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/support.h"

namespace tally::e2e {
namespace {

// What the run shows for an area with n errors, at the end of a workbook
// with or without findings.
std::string ErrorQuestion(const std::string& sheet, int area, int n) {
  return "message " + sheet + "   Area " + std::to_string(area) + ": このシート内のエラー数：　" + std::to_string(n) +
         " 回\r\rエラーを表示・訂正する場合は「ＯＫ」、チェックを終了する場合は「キャンセル」 [ok]";
}
std::string Totals(int errors, int warnings) {
  return "message 全シートのエラー、警告トータル: このファイル全体のエラー総数は、 " + std::to_string(errors) +
         " です。\r警告(Warning)総数は、 " + std::to_string(warnings) +
         " です。\r訂正後に再度チェックプログラムを実行してください。";
}
const std::string kNoFindings =
    "message エラー状況:        エラー、警告(Warning)はありません。提出可能です。\r"
    "念のため、このファイルを上書き保存することをおすすめします。";
std::string CrossFinding(const std::string& tail, const std::string& values) {
  return "inter_table 他の表との相違点: 他の表の数字と整合性がありません。" + tail + " " + values;
}

std::vector<std::string> Workbooks(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".xlsx") files.push_back(e.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The end-to-end tests need the program and the sample; a build without them
// fails here with the command that makes them.
class SampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const fs::path& p : {Program(), SampleHome() / "VuzivarI.mdb", SampleSet("clean") / "QTRV002001.xlsx",
                              SampleSet("faults") / "QTRV002001.xlsx", MakeSamples()}) {
      ASSERT_TRUE(fs::exists(p)) << p << " is missing: cmake --build build --target tallyscope sample";
    }
    // The tests start from the home as the build laid it out; a run made
    // directly on it (instead of on a copy) leaves results and kept values.
    ASSERT_EQ(Query(SampleHome(), "UWYI555134.mdb",
                    "SELECT (SELECT count(*) FROM Hyo_Kanri WHERE チェック結果 IS NOT NULL) + "
                    "(SELECT count(*) FROM sqlite_master WHERE name LIKE 'QTRV%');"),
              "0\n")
        << SampleHome() << " was used by a check; lay it out again: rm " << SampleSet("") / "sample-home.stamp"
        << " && cmake --build build --target sample";
  }
  test::TempDir tmp_;
};

// The typical request: table 2's cover carries a 当期 figure with two digits
// transposed (fault 1). The row check finds it, the user opens the error
// list, reads the detail of D18, types the right figure; the area is checked
// again clean, and the workbook is stamped, saved and recorded "Verified".
TEST_F(SampleTest, TypicalRequestCorrectsTheFigureAndRecordsVerified) {
  const fs::path home = CopyHome(tmp_.path());
  const fs::path book =
      CopyWorkbooks(SampleSet("faults"), {"QTRV002001.xlsx"}, tmp_.path(), "books") / "QTRV002001.xlsx";
  const CheckRun run =
      RunCheck(home, book, {}, {"0", "ok", "detail D18", "HENKOU D18 6080", "OWARI", "yes"}, tmp_.path());

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.summary,
            std::vector<std::string>{book.string() +
                                     ": QTRV002001  errors 0  warnings 0  inter-department 0  Verified (saved)"});
  const std::vector<std::string> steps = {
      R"({"kind":"prompt","window":"Form7","file":"QTRV002001.xlsx","answer":"0"})",
      R"({"kind":"message","title":"表紙   Area 1","text":"このシート内のエラー数：　1 回\r\rエラーを表示・訂正する場合は「ＯＫ」、チェックを終了する場合は「キャンセル」","icon":"critical","buttons":"okcancel","answer":"ok"})",
      R"({"kind":"error_list","sheet":"表紙","sheet_no":1,"area":1,"headings":["科目名","当期","前期","増減額","増減率"],)"
      R"("items":["経常収益","業務収益","資金運用収益","うち貸出金利息","うち有価証券利息配当金"],)"
      R"("cells":[["6,800","6,111","-31","-0.5"],["5,840","5,839","1","0.01"],["4,960","5,031","-71","-1.41"],)"
      R"(["3,620","3,730","-110","-2.94"],["1,110","1,060","50","4.71"]],)"
      R"("levels":[[1,1,1],[1,2,1],[1,3,1],[1,4,1]],"answer":"HENKOU D18 6080"})",
      R"({"kind":"detail","rule_kind":"Gyo_Chk","rule":1,"reason":"(エラー理由）   当期と前期の差が増減額と一致しません。",)"
      R"("note":"(注意)   増減額は当期から前期を差し引いた額です。","formula":"(計算式)  当期－前期－増減額＝０",)"
      R"("reference":"（参考値）  6,080"})",
      R"({"kind":"message","title":"エラー状況","text":"       エラー、警告(Warning)はありません。提出可能です。\r念のため、このファイルを上書き保存することをおすすめします。","icon":"information","buttons":"ok"})",
      R"({"kind":"notice","window":"Form4","text":"          しばらくお待ちください。\rデータをプログラム中に保存しています。\r\r"})",
  };
  ASSERT_EQ(run.transcript_lines.size(), steps.size() + 3);
  EXPECT_TRUE(
      SameLines({run.transcript_lines.begin(), run.transcript_lines.begin() + static_cast<long>(steps.size())}, steps));

  // The checked-status list shows the row just recorded; the save question
  // was answered yes.
  const Json& status = run.records[steps.size()];
  ASSERT_EQ(Str(status, "kind"), "status_list");
  EXPECT_EQ(Str(status, "institution"), "みなと中央銀行");
  const Json& rows = Field(status, "rows");
  const auto row = std::find_if(rows.begin(), rows.end(), [](const Json& r) { return Str(r.at(0)) == "QTRV002001"; });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ(Str(row->at(2)), "Verified");
  EXPECT_EQ(Str(row->at(7)), book.string());
  EXPECT_EQ(run.transcript_lines[steps.size() + 1],
            R"({"kind":"save","file":")" + book.string() + R"(","answer":"yes"})");
  // Last, the workbook's outcome: checked, recorded and saved.
  const Json& outcome = run.records.back();
  EXPECT_EQ(Str(outcome, "kind"), "outcome");
  EXPECT_EQ(Str(outcome, "outcome"), "Verified (saved)");
  EXPECT_EQ(Str(outcome, "save"), "saved");
  EXPECT_TRUE(Field(outcome, "recorded").get<bool>());

  // The results database, read by the sqlcipher shell.
  EXPECT_EQ(
      Query(home, "UWYI555134.mdb",
            "SELECT 表の番号, チェック結果, 表内, Warning, 部門間 FROM Hyo_Kanri WHERE チェック結果 IS NOT NULL;"),
      "QTRV002001|Verified|0|0|0\n");

  // The saved workbook, read back by openpyxl: the stamp in A15 of a sheet
  // protected again with the sheet password (legacy hash of "Tarmin"), the
  // corrected figure a number, the input cells still unlocked.
  EXPECT_EQ(
      Python(
          "import openpyxl\n"
          "ws = openpyxl.load_workbook('" +
          book.string() +
          "').worksheets[0]\n"
          "print(ws['A15'].value, ws.protection.sheet, ws.protection.password, repr(ws['D18'].value),\n"
          "      ws['D18'].protection.locked, ws['E3'].value, ws['E3'].number_format, ws['A15'].protection.locked)\n"),
      "Verified001 True DC81 6080 False 123 0000 True\n");
}

// Every clean workbook, checked in folder mode with the default answers,
// verifies without errors, warnings or inter-department findings; nothing
// but the "no errors" message is shown.
TEST_F(SampleTest, CleanFolderVerifiesEveryTable) {
  const fs::path home = CopyHome(tmp_.path());
  const std::vector<std::string> files = Workbooks(SampleSet("clean"));
  ASSERT_EQ(files.size(), 11u);
  const fs::path folder = CopyWorkbooks(SampleSet("clean"), files, tmp_.path(), "clean");
  const CheckRun run = RunCheck(home, folder / files.front(), {"--folder"}, {}, tmp_.path());

  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.summary.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(run.summary[i].rfind((folder / files[i]).string() + ": QTRV", 0), 0u) << run.summary[i];
    EXPECT_TRUE(run.summary[i].ends_with("  errors 0  warnings 0  inter-department 0  Verified")) << run.summary[i];
  }
  const auto findings = FindingsByWorkbook(run.records);
  for (const auto& f : files) EXPECT_TRUE(SameLines(findings.at(f), {kNoFindings})) << f;
  EXPECT_EQ(Str(run.records.back(), "kind"), "message");
  EXPECT_EQ(Str(run.records.back(), "title"), "終了");
}

// The rule database checker finds nothing in the sample's rule text that the
// checks would stumble on (rules on rows or columns an area lacks, lists
// without their commas, coefficient lists of the wrong length ...).
TEST_F(SampleTest, RuleCheckerFindsNoProblemInTheSampleRules) {
  std::string out;
  const int status = test::RunCommand(
      "'" + Program().string() + "' rules check '" + (SampleHome() / "VuzivarI.mdb").string() + "' 2>&1", &out);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "問題はありません。 / No problems found.\n");
}

// The faults folder, checked with the default answers (and --save): each
// workbook shows exactly the findings of its planted faults.
TEST_F(SampleTest, EveryPlantedFaultIsFoundByItsCheckAlone) {
  const fs::path home = CopyHome(tmp_.path());
  const std::vector<std::string> files = Workbooks(SampleSet("faults"));
  const fs::path folder = CopyWorkbooks(SampleSet("faults"), files, tmp_.path(), "faults");
  const CheckRun run = RunCheck(home, folder / files.front(), {"--folder", "--save"}, {}, tmp_.path());
  EXPECT_EQ(run.status, 1);

  const std::map<std::string, std::vector<std::string>> expected = {
      // 2: the growth rate of 特別利益 (row 2, column 増減率); 3: the empty 国内 sheet.
      {"QTRV001001.xlsx",
       {ErrorQuestion("全店", 3, 1), "error_list 全店 area 3 [[2,4,1]] -> Owari",
        "message Tallyscope: 国内のシートにデータがありません。\r"
        "国際業務部門、海外部門のない金融機関でも国内のシートに数値を記入してください。",
        Totals(1, 0)}},
      // 1: the row sum of 経常収益 on the cover.
      {"QTRV002001.xlsx",
       {ErrorQuestion("表紙", 1, 1), "error_list 表紙 area 1 [[1,1,1],[1,2,1],[1,3,1],[1,4,1]] -> Owari",
        Totals(1, 0)}},
      {"QTRV003001.xlsx", {kNoFindings}},
      // 5: the full-width number is read as the number it denotes, silently.
      {"QTRV004101.xlsx", {kNoFindings}},
      // 6: the stray word is erased with a message.
      {"QTRV004201.xlsx",
       {"message 消去します: D10　に数字以外のデータがあります。このセルの内容を消去します。\r", kNoFindings}},
      {"QTRV004202.xlsx", {kNoFindings}},
      {"QTRV005001.xlsx", {kNoFindings}},
      // 9: two lines swapped on the international sheet: 全店 ≠ 国内 + 国際 in
      // three columns of each line (shown after the totals, while keeping).
      {"QTRV006001.xlsx",
       {kNoFindings,
        "inter_table 部門間チェック: 全店、国内、国際の数値に不一致があります。\rコード 商品国債 ／ "
        "当期を確認してください。\r"
        "（注意）科目によっては、誤差があってもかまいません。 [\"1,500\",\"1,200\",\"100\",\"200\",\"\",\"\"]",
        "inter_table 部門間チェック: 全店、国内、国際の数値に不一致があります。\rコード 商品国債 ／ "
        "前期を確認してください。\r"
        "（注意）科目によっては、誤差があってもかまいません。 [\"1,250\",\"1,000\",\"120\",\"130\",\"\",\"\"]",
        "inter_table 部門間チェック: 全店、国内、国際の数値に不一致があります。\rコード 商品国債 ／ "
        "増減額を確認してください。\r"
        "（注意）科目によっては、誤差があってもかまいません。 [\"250\",\"200\",\"-20\",\"70\",\"\",\"\"]",
        "inter_table 部門間チェック: 全店、国内、国際の数値に不一致があります。\rコード 商品地方債 ／ "
        "当期を確認してください。\r"
        "（注意）科目によっては、誤差があってもかまいません。 [\"900\",\"800\",\"300\",\"-200\",\"\",\"\"]",
        "inter_table 部門間チェック: 全店、国内、国際の数値に不一致があります。\rコード 商品地方債 ／ "
        "前期を確認してください。\r"
        "（注意）科目によっては、誤差があってもかまいません。 [\"1,020\",\"900\",\"250\",\"-130\",\"\",\"\"]",
        "inter_table 部門間チェック: 全店、国内、国際の数値に不一致があります。\rコード 商品地方債 ／ "
        "増減額を確認してください。\r"
        "（注意）科目によっては、誤差があってもかまいません。 [\"-120\",\"-100\",\"50\",\"-70\",\"\",\"\"]"}},
      // 8: the provision limit, advisory: two messages, nothing counted.
      {"QTRV007000.xlsx",
       {"message Tallyscope: 当期末累積限度額の計算を確認してください。\r（参考値）　21",
        "message Tallyscope: 当期末累積限度額(A)の計算を確認してください。\r（参考値）　21", kNoFindings}},
      {"QTRV011000.xlsx", {kNoFindings}},
      // 4: borrower 3's loans against the total line (columns 貸出金 and 総与信額
      // of every line of the rule); 7: the own capital against table 11;
      // 10: the name and its reading are normalised, silently.
      {"QTRV013000.xlsx",
       {ErrorQuestion("大口与信先", 1, 2),
        "error_list 大口与信先 area 1 [[1,1,1],[1,3,1],[2,1,1],[2,3,1],[3,1,1],[3,3,1],[4,1,1],[4,3,1],[5,1,1],[5,3,1],"
        "[6,1,1],[6,3,1],[7,1,1],[7,3,1],[8,1,1],[8,3,1],[9,1,1],[9,3,1],[10,1,1],[10,3,1],[11,1,1],[11,3,1]] -> Owari",
        CrossFinding("（自己資本）", R"(["4,650","4,800","150","","",""])"), Totals(2, 1)}},
  };
  const auto findings = FindingsByWorkbook(run.records);
  ASSERT_EQ(findings.size(), expected.size());
  for (const auto& [file, want] : expected) EXPECT_TRUE(SameLines(findings.at(file), want)) << file;

  // The results: the summary line of every workbook, each saved as asked.
  std::vector<std::string> summary;
  for (const auto& [file, result] : std::vector<std::pair<std::string, std::string>>{
           {"QTRV001001.xlsx", "QTRV001001  errors 1  warnings 0  inter-department 0  Failed (saved)"},
           {"QTRV002001.xlsx", "QTRV002001  errors 1  warnings 0  inter-department 0  Failed (saved)"},
           {"QTRV003001.xlsx", "QTRV003001  errors 0  warnings 0  inter-department 0  Verified (saved)"},
           {"QTRV004101.xlsx", "QTRV004101  errors 0  warnings 0  inter-department 0  Verified (saved)"},
           {"QTRV004201.xlsx", "QTRV004201  errors 0  warnings 0  inter-department 0  Verified (saved)"},
           {"QTRV004202.xlsx", "QTRV004201  errors 0  warnings 0  inter-department 0  Verified (saved)"},
           {"QTRV005001.xlsx", "QTRV005001  errors 0  warnings 0  inter-department 0  Verified (saved)"},
           {"QTRV006001.xlsx", "QTRV006001  errors 0  warnings 0  inter-department 6  Verified (saved)"},
           {"QTRV007000.xlsx", "QTRV007000  errors 0  warnings 0  inter-department 0  Verified (saved)"},
           {"QTRV011000.xlsx", "QTRV011000  errors 0  warnings 0  inter-department 0  Verified (saved)"},
           {"QTRV013000.xlsx", "QTRV013000  errors 2  warnings 1  inter-department 0  Failed (saved)"}}) {
    summary.push_back((folder / file).string() + ": " + result);
  }
  EXPECT_TRUE(SameLines(run.summary, summary));

  // What the cleaning and the name normalisation left in the saved
  // workbooks (read by openpyxl), and the stamps.
  EXPECT_EQ(Python("import openpyxl\n"
                   "d = '" +
                   folder.string() +
                   "/'\n"
                   "b = openpyxl.load_workbook(d + 'QTRV004101.xlsx')['国内']['D8'].value\n"
                   "w = openpyxl.load_workbook(d + 'QTRV004201.xlsx')['国内']['D10'].value\n"
                   "s = openpyxl.load_workbook(d + 'QTRV013000.xlsx')['大口与信先']\n"
                   "print(repr(b), repr(w), s['B10'].value, s['C10'].value)\n"
                   "for f in ['QTRV001001', 'QTRV006001', 'QTRV013000']:\n"
                   "    print(f, openpyxl.load_workbook(d + f + '.xlsx').worksheets[0]['A15'].value)\n"),
            "35000 None 青葉商事（株） アオバショウジ\n"
            "QTRV001001 Failed001\nQTRV006001 Verified001\nQTRV013000 Failed001\n");
}

// Every inter-table rule of the sample's rule text is live: each case plants
// a disagreement between the figures a rule ties together (in the form of
// the fault file) and checks the tables involved in folder order; the rule's
// finding, and nothing else, appears where the rule is evaluated.
struct RuleCase {
  const char* name;
  std::vector<std::string> changes;                       // fault-file lines
  std::vector<std::string> tables;                        // the workbooks checked, in folder order
  std::map<std::string, std::vector<std::string>> shows;  // findings by workbook; the others show none
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class SampleRuleTest : public SampleTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(SampleRuleTest, InterTableRuleFindsTheDisagreement) {
  const RuleCase& c = GetParam();
  std::string faults = "```change\n";
  for (const auto& line : c.changes) faults += line + "\n";
  test::WriteFile(tmp_ / "faults.md", faults + "```\n");
  std::string descriptions;
  for (const auto& e : fs::directory_iterator(fs::path(TALLYSCOPE_SOURCE_DIR) / "samples" / "workbooks")) {
    descriptions += " '" + e.path().string() + "'";
  }
  const fs::path made = tmp_ / "made";
  ASSERT_EQ(test::RunCommand("'" + MakeSamples().string() +
                             "' --institution '" TALLYSCOPE_SOURCE_DIR "/samples/institution.txt' --faults '" +
                             (tmp_ / "faults.md").string() + "' --out '" + made.string() + "'" + descriptions +
                             " >/dev/null"),
            0);

  const fs::path home = CopyHome(tmp_.path());
  std::vector<std::string> files;
  for (const auto& t : c.tables) files.push_back(t + ".xlsx");
  const fs::path folder = CopyWorkbooks(made / "faults", files, tmp_.path(), "books");
  const CheckRun run = RunCheck(home, folder / files.front(), {"--folder"}, {}, tmp_.path());

  const auto findings = FindingsByWorkbook(run.records);
  ASSERT_EQ(findings.size(), files.size());
  for (const auto& f : files) {
    const auto shown = c.shows.find(f);
    EXPECT_TRUE(
        SameLines(findings.at(f), shown == c.shows.end() ? std::vector<std::string>{kNoFindings} : shown->second))
        << f;
  }
}

// The two sides of 経常利益 in table 1, kept consistent within its rows and
// columns (当期, 増減額 and 増減率 of 経常利益, 税引前当期純利益 and 当期純利益).
const std::vector<std::string> kKeijoRiekiPlus3 = {
    "QTRV001001.xlsx 全店 D20 1675", "QTRV001001.xlsx 全店 F20 80",  "QTRV001001.xlsx 全店 G20 5.01",
    "QTRV001001.xlsx 全店 D23 1667", "QTRV001001.xlsx 全店 F23 130", "QTRV001001.xlsx 全店 G23 8.45",
    "QTRV001001.xlsx 全店 D25 1287", "QTRV001001.xlsx 全店 F25 100", "QTRV001001.xlsx 全店 G25 8.42"};

INSTANTIATE_TEST_SUITE_P(
    Rules, SampleRuleTest,
    ::testing::Values(
        RuleCase{"CrossWithinTable2",
                 {"QTRV002001.xlsx 表紙 D20 4961"},
                 {"QTRV002001"},
                 {{"QTRV002001.xlsx",
                   {CrossFinding("（表紙の主要計数）", R"(["4,960","4,961","1","","",""])"), Totals(0, 1)}}}},
        RuleCase{
            "CrossTable41AndTable7",
            {"QTRV004101.xlsx 全店 D14 1281"},
            {"QTRV004101", "QTRV007000"},
            {{"QTRV007000.xlsx", {CrossFinding("（貸倒引当金）", R"(["1,280","1,281","1","","",""])"), Totals(0, 1)}}}},
        RuleCase{"CrossTable1AndTable42",
                 {"QTRV004201.xlsx 全店 D21 1285"},
                 {"QTRV001001", "QTRV004201"},
                 {{"QTRV004201.xlsx",
                   {CrossFinding("（当期純利益）", R"(["1,285","1,284","-1","","",""])"), Totals(0, 1)}}}},
        RuleCase{
            "CrossTable3AndTable42Yields",
            {"QTRV004201.xlsx 全店（利回り） E5 664"},
            {"QTRV003001", "QTRV004201"},
            {{"QTRV004201.xlsx", {CrossFinding("（資金調達費用）", R"(["664","663","-1","","",""])"), Totals(0, 1)}}}},
        RuleCase{"CrossWithinTable11",
                 {"QTRV011000.xlsx リスクアセット D14 50001"},
                 {"QTRV011000"},
                 {{"QTRV011000.xlsx",
                   {CrossFinding("（リスクアセット）", R"(["50,001","50,000","-1","","",""])"), Totals(0, 1)}}}},
        RuleCase{
            "MultiWithinTable1AndAcrossTables1To3",
            kKeijoRiekiPlus3,
            {"QTRV001001", "QTRV002001", "QTRV003001"},
            {{"QTRV001001.xlsx",
              {"inter_table 他の表との相違点: 経常利益が経常収益から経常費用を差し引いた額と一致しません。 "
               R"(["1,675","6,080","4,408","-3","",""])",
               Totals(0, 1)}},
             {"QTRV003001.xlsx",
              {"inter_table 他の表との相違点: 総括表の経常利益が利益の内訳と損失の内訳から計算した額と一致しません。 "
               R"(["4,408","1,675","6,080","3","",""])",
               Totals(0, 1)}}}},
        RuleCase{"MultiSpecialCapitalRatio",
                 {"QTRV011000.xlsx リスクアセット D15 9.70"},
                 {"QTRV011000"},
                 {{"QTRV011000.xlsx",
                   {"inter_table 他の表との相違点: 自己資本比率の計算が合いません。 "
                    R"(["4,800","100","50,000","49,484.5","",""])",
                    Totals(0, 1)}}}},
        RuleCase{"BreakdownAgainstTable1",
                 {"QTRV001001.xlsx 全店 G8 -11.77"},
                 {"QTRV001001", "QTRV002001"},
                 {{"QTRV002001.xlsx",
                   {"inter_table 他の表との比較: 総括表のその他経常収益に誤りがあるかもしれません。 "
                    R"(["-11.76","-11.77","0.01","","",""])",
                    Totals(0, 1)}}}}),
    [](const ::testing::TestParamInfo<RuleCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tally::e2e
