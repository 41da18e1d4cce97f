// The findings report of a run: recorded from the windows' own logic while
// the headless front end answers, compared with the transcript of the same
// run, and read back by an XML reader nobody here wrote (pugixml).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "report_support.h"
#include "support/support.h"
#include "support/xlsx_fixture.h"

namespace tally::report_test {
namespace {

// The planted faults, answered as a clerk would: look at the details,
// correct the all-offices figure, leave the domestic sheet for later.
constexpr const char* kAnswers =
    "0\n"     // this workbook only
    "Next\n"  // 全店: the cover disagrees (cross-table)
    "ok\n"    // 全店: show the errors
    "detail D11\n"
    "HENKOU D11 200\n"  // corrected; the area is checked again
    "Next\n"            // 全店 again: the cover still disagrees
    "ok\n"              // 国内: show the errors
    "detail F10\n"
    "detail G12\n"
    "Owari\n"
    "Next\n";  // the inter-department finding

class ReportTest : public testing::Test {
 protected:
  void SetUp() override {
    MakeHome(home_.path());
    fs::create_directory(books_);
  }

  CheckRun Check(const std::string& answers, bool faults = true, bool record = true) {
    const fs::path file = books_ / "t6.xlsx";
    WriteBook(file, faults);
    return CheckWithReport(home_.path(), file, answers, ui::HeadlessOptions{}, record);
  }

  test::TempDir home_;
  fs::path books_ = home_ / "books";
};

std::vector<std::string> Texts(const std::vector<pugi::xml_node>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(TextOf(n));
  return out;
}

// The findings of an area section by their rule ("Retu_Chk 1"): the cells each lists.
std::map<std::string, std::vector<std::string>> FindingCells(pugi::xml_node area) {
  std::map<std::string, std::vector<std::string>> out;
  for (pugi::xml_node f : WithClass(area, "finding")) {
    out[TextOf(WithClass(f, "rule").at(0))] = Texts(WithClass(f, "addr"));
  }
  return out;
}

TEST_F(ReportTest, ShowsEveryFindingOfTheRunOnceWithItsLevelColour) {
  const CheckRun run = Check(kAnswers);
  ASSERT_FALSE(run.stopped);
  ASSERT_EQ(run.summary.workbooks.size(), 1u);
  EXPECT_EQ(run.summary.workbooks[0].result, run::WorkbookResult::Failed);
  ExpectReportShowsTranscript(run);

  pugi::xml_document doc;
  ASSERT_TRUE(LoadReport(run.html, doc));

  // 全店 was corrected: only the cross-table warning is left, once, though
  // the view showed it on both checks of the area.
  const pugi::xml_node all = AreaSection(doc, 1, 2, 1);
  ASSERT_TRUE(all);
  EXPECT_TRUE(WithClass(all, "grid").empty());
  EXPECT_TRUE(WithClass(all, "finding").empty());
  ASSERT_EQ(WithClass(all, "inter").size(), 1u);
  EXPECT_EQ(TextOf(WithClass(all, "message").at(0)), "他の表の数字と整合性がありません。（表紙の合計 & 全店の合計）");

  // 国内: every finding with the cells it belongs to, in grid order.
  const pugi::xml_node domestic = AreaSection(doc, 1, 3, 1);
  ASSERT_TRUE(domestic);
  EXPECT_EQ(FindingCells(domestic), (std::map<std::string, std::vector<std::string>>{
                                        {"Retu_Chk 1", {"F10", "F11", "F12"}},
                                        {"Gyo_Chk 1", {"D10", "E10", "F10", "G10"}},
                                        {"Calc_Chk 1", {"G10", "G12"}},
                                    }));
  // Each cell's level is the number of findings that list it.
  std::map<std::string, int> listed;
  for (pugi::xml_node addr : WithClass(domestic, "addr")) ++listed[TextOf(addr)];
  for (pugi::xml_node sw : WithClass(domestic, "sw")) {
    const std::string address = TextOf(sw.next_sibling("span"));
    EXPECT_TRUE(HasClass(sw, "L" + std::to_string(listed[address])))
        << address << ": " << sw.attribute("class").value();
  }
  // The growth rate's reference is the rate the amounts give.
  for (pugi::xml_node f : WithClass(domestic, "finding")) {
    if (TextOf(WithClass(f, "rule").at(0)) != "Calc_Chk 1") continue;
    EXPECT_EQ(Texts(WithClass(f, "ref")), (std::vector<std::string>{"（参考値）  31.94", "（参考値）  25"}));
  }

  // Rule and workbook texts are text, never markup.
  EXPECT_TRUE(doc.select_nodes("//script").empty());
  const auto headings = Texts(WithClass(domestic, "item"));
  EXPECT_NE(std::find(headings.begin(), headings.end(), kMarkupItem), headings.end());
  const auto reasons = Texts(WithClass(domestic, "reason"));
  EXPECT_NE(std::find(reasons.begin(), reasons.end(), "(エラー理由）   当期と前期の差が<増減額>と一致しません。"),
            reasons.end());

  // The inter-department finding, at the end of the workbook.
  const auto bumon = WithClass(doc.document_element(), "bumon");
  ASSERT_EQ(bumon.size(), 1u);
  ASSERT_EQ(WithClass(bumon[0], "inter").size(), 1u);
  EXPECT_EQ(TextOf(WithClass(bumon[0], "kind").at(0)), ui::kBumonTitle);
}

TEST_F(ReportTest, EachFindingShowsItsOwnLinesNotThoseLeftByThePreviousOne) {
  // The detail view keeps a line that a finding does not set: on F10 the row
  // rule (no note) still shows the column rule's note. The report shows
  // each finding with the lines it sets itself.
  const CheckRun run = Check(kAnswers);
  // "detail F10": the column rule (reference 36), then the row rule.
  const auto& t = run.transcript;
  const auto f10 = std::find_if(t.begin(), t.end(), [](const Json& r) {
    return Str(r, "kind") == "detail" && Str(r, "rule_kind") == "Retu_Chk" && Str(r, "reference") == "（参考値）  36";
  });
  ASSERT_TRUE(f10 != t.end() && std::next(f10) != t.end());
  const Json& second = *std::next(f10);
  EXPECT_EQ(Str(second, "rule_kind"), "Gyo_Chk");
  EXPECT_EQ(Str(second, "note"), "(注意)  内訳の記入漏れ & 重複に注意");

  pugi::xml_document doc;
  ASSERT_TRUE(LoadReport(run.html, doc));
  std::map<std::string, std::vector<std::string>> notes;
  for (pugi::xml_node f : WithClass(AreaSection(doc, 1, 3, 1), "finding")) {
    notes[TextOf(WithClass(f, "rule").at(0))] = Texts(WithClass(f, "note"));
  }
  EXPECT_EQ(notes["Retu_Chk 1"], std::vector<std::string>{"(注意)  内訳の記入漏れ & 重複に注意"});
  EXPECT_TRUE(notes["Gyo_Chk 1"].empty());
}

TEST_F(ReportTest, RunEndedAtAnInterTableFindingKeepsThatFindingAndSaysSo) {
  const CheckRun run = Check("0\nFinal_End\n");
  ASSERT_EQ(run.summary.workbooks.size(), 1u);
  EXPECT_EQ(run.summary.workbooks[0].result, run::WorkbookResult::Ended);
  ExpectReportShowsTranscript(run);

  ASSERT_EQ(run.workbooks.size(), 1u);
  EXPECT_EQ(run.workbooks[0].result, "Ended");
  pugi::xml_document doc;
  ASSERT_TRUE(LoadReport(run.html, doc));
  const pugi::xml_node all = AreaSection(doc, 1, 2, 1);
  ASSERT_TRUE(all);
  EXPECT_EQ(Texts(WithClass(all, "notice")),
            (std::vector<std::string>{
                "このエリアは表間のチェックの途中でチェックが終了したため、表内のチェックの結果はありません。",
                "ここで「チェック終了」が選ばれ、チェックが終了しました。"}));
  EXPECT_TRUE(WithClass(all, "grid").empty());
}

// The user corrects a figure, then ends the run in the next error list: the
// report's totals count what was found before the end (as its area
// sections list it), and it says in Japanese that the run was ended and
// that the corrected workbook was not saved.
TEST_F(ReportTest, RunEndedInTheErrorListCountsWhatWasFoundAndSaysWhy) {
  const CheckRun run = Check("0\nNext\nok\nHENKOU D11 200\nNext\nok\nFinal_End\n");
  ASSERT_EQ(run.summary.workbooks.size(), 1u);
  EXPECT_EQ(run.summary.workbooks[0].result, run::WorkbookResult::Ended);
  ASSERT_EQ(run.workbooks.size(), 1u);
  const ui::ReportWorkbook& wb = run.workbooks[0];
  int listed = 0;
  for (const ui::ReportArea& area : wb.areas) listed += area.errors;
  EXPECT_GT(listed, 0);
  EXPECT_EQ(wb.errors, listed);
  EXPECT_EQ(wb.warnings, run.summary.workbooks[0].warnings);
  EXPECT_EQ(wb.result_ja, "途中で終了");
  ExpectReportShowsTranscript(run);

  pugi::xml_document doc;
  ASSERT_TRUE(LoadReport(run.html, doc));
  const pugi::xml_node section = doc.select_node("//section[@id='wb1']").node();
  ASSERT_TRUE(section);
  EXPECT_EQ(Texts(WithClass(section, "result")), std::vector<std::string>{"途中で終了"});
  const std::vector<pugi::xml_node> outcome = WithClass(section, "outcome");
  ASSERT_EQ(outcome.size(), 1u);
  std::vector<std::string> lines;
  for (pugi::xml_node li : outcome[0].children("li")) lines.push_back(TextOf(li));
  EXPECT_EQ(lines, std::vector<std::string>{"「チェック終了」が選ばれ、チェックを途中で終了しました。"});
  EXPECT_EQ(wb.saved, ui::ReportSave::NotSaved);
  const pugi::xml_node summary = doc.select_node("//table[@class='summary']").node();
  EXPECT_EQ(Texts(WithClass(summary, "result")), std::vector<std::string>{"途中で終了"});
}

TEST_F(ReportTest, CleanWorkbookIsReportedVerifiedWithNoFindings) {
  const CheckRun run = Check("0\n", false);
  ASSERT_EQ(run.workbooks.size(), 1u);
  const ui::ReportWorkbook& wb = run.workbooks[0];
  EXPECT_EQ(wb.result, "Verified");
  EXPECT_EQ(wb.hyo_id, "QTRV006001");
  EXPECT_EQ(wb.table_name, "6.商品有価証券・主要勘定残高");
  EXPECT_EQ(wb.kinyu_cd, "0123");
  EXPECT_EQ(wb.kinyu_name, "テスト銀行");
  EXPECT_EQ(wb.kijun_bi, "2001H002");
  EXPECT_EQ(wb.checked_at, "2002-05-20 10:00:00");
  ExpectReportShowsTranscript(run);
  pugi::xml_document doc;
  ASSERT_TRUE(LoadReport(run.html, doc));
  EXPECT_TRUE(WithClass(doc.document_element(), "area").empty());
  EXPECT_NE(run.html.find("エラー、警告(Warning)はありません。"), std::string::npos);
}

TEST_F(ReportTest, AreaWithoutValuesShowsNoneOfTheMarksOfTheAreaBefore) {
  // The row and column checks do not run on an empty area, so the marks of
  // 国内 are still in place when 国際 is recorded; the run counts no error
  // there and offers no list.
  const fs::path file = books_ / "t6.xlsx";
  WriteBook(file, true, false);
  const CheckRun run = CheckWithReport(home_.path(), file, "", ui::HeadlessOptions{});
  ExpectReportShowsTranscript(run);
  ASSERT_EQ(run.workbooks.size(), 1u);
  for (const ui::ReportArea& area : run.workbooks[0].areas) {
    if (area.sheet_no == 4) {
      EXPECT_FALSE(area.grid.has_value());
      EXPECT_FALSE(area.HasFindings());
    }
  }
}

TEST_F(ReportTest, RefusedWorkbookIsReportedUnderItsOwnInstitution) {
  const fs::path file = books_ / "other.xlsx";
  test::XlsxFixture book;
  book.Sheet("表紙")
      .Text("A3", "QTRV")
      .Text("A4", "006001")
      .Number("E3", 456, "0000")
      .Text("E4", "よその銀行")
      .Text("A5", "2001H002");
  book.Write(file);
  const CheckRun run = CheckWithReport(home_.path(), file, "0\n", ui::HeadlessOptions{});
  ASSERT_EQ(run.workbooks.size(), 1u);
  EXPECT_EQ(run.workbooks[0].result, "Refused");
  EXPECT_EQ(run.workbooks[0].kinyu_cd, "0456");
  EXPECT_EQ(run.workbooks[0].kinyu_name, "よその銀行");
  EXPECT_TRUE(run.workbooks[0].areas.empty());
  EXPECT_NE(run.html.find("この計表はチェックされていません。"), std::string::npos);
}

TEST_F(ReportTest, RecordingLeavesTheRunAsItWouldBeWithoutIt) {
  // Two runs of the same workbook in two fresh homes, one with the recorder
  // around the front end: everything shown and answered is the same.
  const CheckRun plain = Check(kAnswers, true, false);
  test::TempDir other;
  MakeHome(other.path());
  const fs::path file = other / "t6.xlsx";
  WriteBook(file);
  const CheckRun recorded = CheckWithReport(other.path(), file, kAnswers, ui::HeadlessOptions{}, true);
  // The transcripts name their own files.
  std::string expected = plain.transcript_text;
  for (std::size_t at; (at = expected.find(books_.string())) != std::string::npos;) {
    expected.replace(at, books_.string().size(), other.path().string());
  }
  EXPECT_EQ(recorded.transcript_text, expected);
  EXPECT_TRUE(plain.workbooks.empty());
  EXPECT_EQ(recorded.workbooks.size(), 1u);
}

// Texts that a workbook or a rule may hold, and what the report shows of them.
struct HostileText {
  const char* name;
  std::string input;
  std::string shown;
};

void PrintTo(const HostileText& t, std::ostream* os) { *os << t.name; }

class HostileTextTest : public testing::TestWithParam<HostileText> {};

TEST_P(HostileTextTest, IsShownAsTextInEveryPlace) {
  const HostileText& t = GetParam();
  ui::ReportWorkbook wb;
  wb.file = t.input;
  wb.hyo_id = "QTRV006001";
  wb.kinyu_name = t.input;
  wb.result = "Failed";
  ui::ReportArea area;
  area.sheet_no = 2;
  area.area_no = 1;
  area.sheet_name = t.input;
  area.errors = 1;
  ui::ErrorGrid grid;
  grid.rows = 2;
  grid.cols = 3;
  grid.value_cols = 1;
  grid.text = {{"科目名", t.input, ""}, {t.input, t.input, ""}};
  grid.level = run::Array2D<int>(1, 1);
  grid.level.at(1, 1) = 1;
  area.grid = grid;
  area.findings.push_back(ui::ReportFinding{"Gyo_Chk", 1, t.input, t.input, t.input, {{1, 1, "D10", 1, t.input}}});
  ui::ReportInterTable inter;
  inter.view.title = t.input;
  inter.view.message = t.input;
  inter.view.captions[0] = t.input;
  inter.view.values[0] = t.input;
  inter.view.note = t.input;
  inter.view.formula = t.input;
  area.inter.push_back(inter);
  wb.areas.push_back(area);

  pugi::xml_document doc;
  ASSERT_TRUE(LoadReport(ui::ReportHtml({wb}), doc)) << t.name;
  // Only the report's own elements.
  const std::set<std::string> ours{"html",    "head",    "meta",  "title", "style", "body", "header", "h1",
                                   "p",       "table",   "thead", "tbody", "tr",    "th",   "td",     "a",
                                   "span",    "section", "div",   "h2",    "dl",    "dt",   "dd",     "h3",
                                   "caption", "h4",      "ol",    "li",    "footer"};
  for (pugi::xpath_node n : doc.select_nodes("//*"))
    EXPECT_TRUE(ours.count(n.node().name())) << t.name << ": <" << n.node().name() << ">";
  const pugi::xml_node section = AreaSection(doc, 1, 2, 1);
  ASSERT_TRUE(section) << t.name;
  const std::vector<pugi::xml_node> places{
      section.select_node(".//table[@class='grid']/thead/tr/th[2]").node(),
      section.select_node(".//table[@class='grid']/tbody/tr/th").node(),
      section.select_node(".//table[@class='grid']/tbody/tr/td").node(),
      WithClass(section, "reason").at(0),
      WithClass(section, "note").at(0),
      WithClass(section, "formula").at(0),
      WithClass(section, "ref").at(0),
      WithClass(section, "message").at(0),
      section.select_node(".//table[@class='pairs']/tr/th").node(),
      section.select_node(".//table[@class='pairs']/tr/td").node(),
      WithClass(doc.document_element(), "identity").at(0).child("dd"),
  };
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(TextOf(places[i]), t.shown) << t.name << " in place " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostileTextTest,
    testing::Values(HostileText{"markup", "<script>alert('x')</script><img src=x onerror=alert(1)>",
                                "<script>alert('x')</script><img src=x onerror=alert(1)>"},
                    HostileText{"entities", "a & b &amp; &#60; \"q\"", "a & b &amp; &#60; \"q\""},
                    HostileText{"cdata and comment", "]]> <!-- --> <![CDATA[x]]>", "]]> <!-- --> <![CDATA[x]]>"},
                    HostileText{"line breaks", "一行目\r二行目\r\n三行目", "一行目\n二行目\n三行目"},
                    HostileText{"control characters",
                                std::string("a\x01"
                                            "b\x7f"
                                            "c\0d",
                                            7),
                                "a\xEF\xBF\xBD"
                                "b\xEF\xBF\xBD"
                                "c\xEF\xBF\xBD"
                                "d"},
                    HostileText{"not UTF-8", "\xff\xfe\x82\xa0 \xe3\x81",
                                "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"},
                    HostileText{"surrogate and overlong", "\xed\xa0\x80\xc0\xaf",
                                "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                    HostileText{"full-width and astral", "（注意）　𠮷野家", "（注意）　𠮷野家"}),
    [](const testing::TestParamInfo<HostileText>& param) {
      std::string name = param.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(WriteReportTest, ReplacesTheFileWholeOrLeavesItAsItWas) {
  test::TempDir dir;
  ui::HeadlessUi front{ui::Script(), ui::TranscriptSink()};
  const auto recorder = ui::MakeReportRecorder(front);

  const fs::path file = dir / "report.html";
  test::WriteFile(file, "<!DOCTYPE html>\n<p>old</p>\n");  // an earlier report
  ui::WriteReport(*recorder, file);
  const std::string written = test::ReadFile(file);
  EXPECT_EQ(written.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(written.find("チェックした計表はありません。"), std::string::npos);
  const auto leftovers = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) n += e.path().filename().string().starts_with(".~ts");
    return n;
  };
  EXPECT_EQ(leftovers(), 0);

  const fs::path missing = dir / "no such folder" / "report.html";
  try {
    ui::WriteReport(*recorder, missing);
    ADD_FAILURE() << "a report into a missing folder was written";
  } catch (const ui::ReportError& e) {
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
  }
  // A folder in the file's place, or a file that is no report: refused,
  // nothing is left behind.
  fs::create_directory(dir / "taken.html");
  test::WriteFile(dir / "taken.html" / "keep", "x");
  EXPECT_THROW(ui::WriteReport(*recorder, dir / "taken.html"), ui::ReportError);
  EXPECT_EQ(test::ReadFile(dir / "taken.html" / "keep"), "x");
  test::WriteFile(dir / "notes.txt", "old");
  EXPECT_THROW(ui::WriteReport(*recorder, dir / "notes.txt"), ui::ReportError);
  EXPECT_EQ(test::ReadFile(dir / "notes.txt"), "old");
  EXPECT_EQ(leftovers(), 0);
}

}  // namespace
}  // namespace tally::report_test
