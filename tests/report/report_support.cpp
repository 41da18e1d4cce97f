// What the findings report's tests share (see report_support.h).
#include "report_support.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <sstream>

#include "db/results.h"
#include "db/rules_text.h"
#include "run/errors.h"
#include "run/state.h"
#include "support/xlsx_fixture.h"
#include "ui/form2.h"

namespace tally::report_test {
namespace {

// ---------------------------------------------------------------- comparing

// The system's line breaks as the report writes them.
std::string Lf(std::string s) {
  // Turns each CRLF pair and each lone CR into one LF and leaves other characters alone, so
  // "a\r\nb\rc" becomes "a\nb\nc"; this lets a transcript message be compared with the text the
  // report shows.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      // Skipping the LF after a CR keeps a CRLF pair from turning into two line breaks.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A missing part yields an empty string, so a card without, say, a note compares equal to a record
// whose note is empty.
std::string ChildText(pugi::xml_node node, std::string_view token) {
  const auto found = WithClass(node, token);
  return found.empty() ? std::string() : TextOf(found.front());
}

// An inter-table finding as compared: title, message, the non-empty caption
// and value pairs, note and formula lines.
struct InterKey {
  // Two findings are the same exactly when all five fields match.
  std::string title, message, note, formula;
  std::vector<std::pair<std::string, std::string>> pairs;
  // The lexicographic order over every field lets std::set drop repeats of a finding that was
  // shown more than once.
  friend bool operator<(const InterKey& a, const InterKey& b) {
    return std::tie(a.title, a.message, a.note, a.formula, a.pairs) <
           std::tie(b.title, b.message, b.note, b.formula, b.pairs);
  }
  // Equality is what std::count uses to find a record's card among the report's cards.
  friend bool operator==(const InterKey&, const InterKey&) = default;
};

InterKey KeyOfRecord(const Json& r) {
  InterKey k{Str(r, "title"), Lf(Str(r, "message")), Str(r, "note"), Str(r, "formula"), {}};
  const auto captions = Texts(Field(r, "captions"));
  const auto values = Texts(Field(r, "values"));
  // Pairs are only taken up to the shorter of the two lists, and a pair whose caption and value
  // are both empty is dropped; captions {"A", ""} with values {"1", ""} give the single pair ("A",
  // "1").
  for (std::size_t i = 0; i < captions.size() && i < values.size(); ++i) {
    if (!captions[i].empty() || !values[i].empty()) k.pairs.emplace_back(captions[i], values[i]);
  }
  return k;
}

InterKey KeyOfCard(pugi::xml_node card) {
  InterKey k{
      ChildText(card, "kind"), ChildText(card, "message"), ChildText(card, "note"), ChildText(card, "formula"), {}};
  // Each row of every pairs table gives one (th, td) pair, in document order, which matches the
  // record's list order.
  for (pugi::xml_node table : WithClass(card, "pairs")) {
    for (pugi::xml_node tr : table.children("tr")) k.pairs.emplace_back(TextOf(tr.child("th")), TextOf(tr.child("td")));
  }
  return k;
}

// Compares the first table in the section with the error list record: headings, one row per item,
// one cell per value, and each cell's level class.
void CompareGrid(pugi::xml_node section, const Json& list, const std::string& where) {
  const pugi::xml_node table = section.select_node(".//table").node();
  ASSERT_TRUE(table && HasClass(table, "grid")) << where << ": no grid";
  std::vector<std::string> headings;
  for (pugi::xml_node th : table.child("thead").child("tr").children("th")) headings.push_back(TextOf(th));
  EXPECT_EQ(headings, Texts(Field(list, "headings"))) << where;

  std::map<std::pair<int, int>, int> levels;
  // Each levels entry is a [row, column, level] triple counted from 1, the same way r and c are
  // counted below.
  for (const Json& t : Field(list, "levels")) levels[{t.at(0).get<int>(), t.at(1).get<int>()}] = t.at(2).get<int>();
  const auto items = Texts(Field(list, "items"));
  const Json& cells = Field(list, "cells");
  int r = 0;
  for (pugi::xml_node tr : table.child("tbody").children("tr")) {
    ++r;
    // ASSERT rather than EXPECT, so the loop stops before it would index past the end of items.
    ASSERT_LE(static_cast<std::size_t>(r), items.size()) << where << ": more rows than the list";
    EXPECT_EQ(TextOf(tr.child("th")), items[static_cast<std::size_t>(r - 1)]) << where << " row " << r;
    const auto texts = Texts(cells.at(static_cast<std::size_t>(r - 1)));
    int c = 0;
    for (pugi::xml_node td : tr.children("td")) {
      ++c;
      ASSERT_LE(static_cast<std::size_t>(c), texts.size()) << where << " row " << r << ": more cells than the list";
      EXPECT_EQ(TextOf(td), texts[static_cast<std::size_t>(c - 1)]) << where << " (" << r << ", " << c << ")";
      const auto it = levels.find({r, c});
      // A cell with no level entry must have an empty class; otherwise the class is "L" plus the
      // level capped at 5, so level 7 expects "L5".
      const std::string expected = it == levels.end() ? "" : "L" + std::to_string(std::min(it->second, 5));
      EXPECT_EQ(std::string(td.attribute("class").value()), expected)
          << where << " level of (" << r << ", " << c << ")";
    }
    // Checking the counts after the loop also catches a report that shows fewer cells or rows than
    // the list.
    EXPECT_EQ(static_cast<std::size_t>(c), texts.size()) << where << " row " << r;
  }
  EXPECT_EQ(static_cast<std::size_t>(r), items.size()) << where;
}

// Each finding of the area once, each cell once in its finding.
void ExpectEachFindingOnce(pugi::xml_node section, const std::string& where) {
  // A finding is identified by its rule, reason, note and formula texts; insert returning false
  // means the same finding was shown again.
  std::set<std::tuple<std::string, std::string, std::string, std::string, std::string>> seen;
  for (pugi::xml_node f : WithClass(section, "finding")) {
    const auto key = std::make_tuple(ChildText(f, "rule"), ChildText(f, "reason"), ChildText(f, "note"),
                                     ChildText(f, "formula"), std::string());
    EXPECT_TRUE(seen.insert(key).second) << where << ": finding shown twice: " << std::get<0>(key);
    std::set<std::string> cells;
    for (pugi::xml_node addr : WithClass(f, "addr")) {
      EXPECT_TRUE(cells.insert(TextOf(addr)).second) << where << ": " << TextOf(addr) << " twice in one finding";
    }
  }
}

// Counts the findings in the area that match one detail view record and expects exactly one.
void CompareDetail(pugi::xml_node section, const Json& detail, const std::string& where) {
  const std::string reason = Str(detail, "reason");
  const std::string formula = Str(detail, "formula");
  const std::string reference = Str(detail, "reference");
  int matches = 0;
  for (pugi::xml_node f : WithClass(section, "finding")) {
    if (ChildText(f, "reason") != reason || ChildText(f, "formula") != formula) continue;
    // The report's rule text is the kind and the number joined by a space, so "Retu_Chk" and 1
    // give "Retu_Chk 1".
    if (ChildText(f, "rule") != Str(detail, "rule_kind") + " " + Str(detail, "rule")) continue;
    // An empty reference in the record accepts any finding; otherwise one of the finding's ref
    // elements must have exactly that text.
    bool has_reference = reference.empty();
    for (pugi::xml_node ref : WithClass(f, "ref")) has_reference = has_reference || TextOf(ref) == reference;
    if (has_reference) ++matches;
  }
  EXPECT_EQ(matches, 1) << where << ": the detail view's finding " << reason << " / " << reference;
}

void CompareWorkbook(const pugi::xml_document& doc, int wb, const std::vector<const Json*>& records,
                     const run::WorkbookOutcome& outcome) {
  const std::string wb_id = "wb" + std::to_string(wb);
  // With wb = 1 this selects the section whose id is "wb1".
  const pugi::xml_node section = doc.select_node(("//section[@id='" + wb_id + "']").c_str()).node();
  ASSERT_TRUE(section) << "no section for workbook " << outcome.file;

  // Totals.
  std::vector<std::string> totals;
  // The totals row lists errors, warnings and inter-department findings, in that order.
  for (pugi::xml_node td : section.select_node(".//table[@class='totals']").node().child("tr").children("td")) {
    totals.push_back(TextOf(td));
  }
  EXPECT_EQ(totals, (std::vector<std::string>{std::to_string(outcome.errors), std::to_string(outcome.warnings),
                                              std::to_string(outcome.bumon)}))
      << outcome.file;

  // The last error list of each area, with the details shown in it.
  std::map<std::pair<int, int>, std::size_t> last;
  // A later error list of the same sheet and area overwrites the earlier index, so only the last
  // list shown for each area is kept.
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Json& r = *records[i];
    if (Str(r, "kind") == "error_list") {
      last[{Field(r, "sheet_no").get<int>(), Field(r, "area").get<int>()}] = i;
    }
  }
  for (const auto& [key, index] : last) {
    const Json& list = *records[index];
    const std::string where =
        outcome.file + " sheet " + std::to_string(key.first) + " area " + std::to_string(key.second);
    const pugi::xml_node area = AreaSection(doc, wb, key.first, key.second);
    const std::string answer = Str(list, "answer");
    // rfind with position 0 is a starts-with test on the answer that ended the list.
    if (answer.rfind("HENKOU", 0) == 0 || answer.rfind("Syoukyo", 0) == 0) {
      // Corrected and checked again without errors: no grid is left.
      EXPECT_TRUE(!area || WithClass(area, "grid").empty()) << where << ": the grid of a corrected area is still shown";
      continue;
    }
    ASSERT_TRUE(area) << where << ": no section";
    CompareGrid(area, list, where);
    ExpectEachFindingOnce(area, where);
    // The details that belong to a list are the detail records that follow it, up to the next
    // list, inter-table finding or prompt.
    for (std::size_t i = index + 1; i < records.size(); ++i) {
      const std::string kind = Str(*records[i], "kind");
      if (kind == "error_list" || kind == "inter_table" || kind == "prompt") break;
      if (kind == "detail") CompareDetail(area, *records[i], where);
    }
  }

  // A grid for exactly those lists.
  for (pugi::xml_node area : WithClass(section, "area")) {
    if (WithClass(area, "grid").empty()) continue;
    int sheet = 0;
    int area_no = 0;
    // Reads "wb1-s3-a1" as sheet 3, area 1; %*d skips the workbook number. If the id does not
    // parse, both values stay 0 and the lookup fails.
    std::sscanf(area.attribute("id").value(), "wb%*d-s%d-a%d", &sheet, &area_no);
    const auto it = last.find({sheet, area_no});
    EXPECT_TRUE(it != last.end() && Str(*records[it->second], "answer").rfind("HENKOU", 0) != 0 &&
                Str(*records[it->second], "answer").rfind("Syoukyo", 0) != 0)
        << outcome.file << ": a grid the error list did not show, " << area.attribute("id").value();
  }

  // Every inter-table finding once, however often it was shown.
  std::set<InterKey> shown;
  // Collected in a set, so a finding shown several times counts as one.
  for (const Json* r : records) {
    if (Str(*r, "kind") == "inter_table") shown.insert(KeyOfRecord(*r));
  }
  std::vector<InterKey> cards;
  for (pugi::xml_node card : WithClass(section, "inter")) cards.push_back(KeyOfCard(card));
  for (const InterKey& k : shown) {
    // Each finding must have exactly one card, and with the size check below the report can show
    // no extra cards.
    EXPECT_EQ(std::count(cards.begin(), cards.end(), k), 1)
        << outcome.file << ": inter-table finding " << k.title << " / " << k.message;
  }
  EXPECT_EQ(cards.size(), shown.size()) << outcome.file << ": the report shows inter-table findings the run did not";
}

}  // namespace

// Concatenates the text and CDATA nodes under node in document order; other node types have no
// children here and add nothing.
std::string TextOf(pugi::xml_node node) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
  std::string out;
  for (pugi::xml_node child : node.children()) out += TextOf(child);
  return out;
}

bool HasClass(pugi::xml_node node, std::string_view token) {
  // Splits the class attribute on whitespace and matches whole tokens only, so "grid" does not
  // match "gridx".
  std::istringstream classes(node.attribute("class").value());
  for (std::string c; classes >> c;) {
    if (c == token) return true;
  }
  return false;
}

// A depth-first walk that visits node before its children, which is what gives document order.
std::vector<pugi::xml_node> WithClass(pugi::xml_node node, std::string_view token) {
  std::vector<pugi::xml_node> out;
  if (node.type() == pugi::node_element && HasClass(node, token)) out.push_back(node);
  for (pugi::xml_node child : node.children()) {
    auto more = WithClass(child, token);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

pugi::xml_node AreaSection(const pugi::xml_document& doc, int wb, int sheet, int area) {
  // Builds an id such as "wb1-s3-a1" (workbook 1, sheet 3, area 1); select_node returns a null
  // node when no such section exists.
  const std::string id = "wb" + std::to_string(wb) + "-s" + std::to_string(sheet) + "-a" + std::to_string(area);
  return doc.select_node(("//section[@id='" + id + "']").c_str()).node();
}

bool LoadReport(const std::string& html, pugi::xml_document& doc) {
  // parse_ws_pcdata keeps text nodes that hold only whitespace; without it they would be dropped
  // and TextOf would lose spaces between elements.
  const pugi::xml_parse_result result =
      doc.load_buffer(html.data(), html.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (!result) {
    // The excerpt runs 160 characters, starting 80 before the error offset, or at 0 when the error
    // is near the start.
    ADD_FAILURE() << "the report is not well-formed: " << result.description() << " at offset " << result.offset << ": "
                  << html.substr(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, result.offset - 80)), 160);
    return false;
  }
  return true;
}

void MakeHome(const fs::path& dir) {
  const run::Settings settings = run::LoadSettings(dir);
  // The rule database is built from the SQL at the path and password the home's settings name.
  db::BuildRules(fs::path(TALLYSCOPE_TEST_DATA) / "report/rules.sql", dir / settings.rules_file, settings.db_password);
  run::RunState g;
  g.settings = settings;
  // This is the same name CheckWithReport gives the run, so that run finds the results database
  // made here.
  g.gData_DB = "UWYI555134.mdb";
  db::Make_DataDB(g);
}

void WriteBook(const fs::path& file, bool faults, bool international) {
  using Row = std::array<double, 4>;  // 当期, 前期, 増減額, 増減率
  struct Department {
    const char* name;
    std::array<Row, 3> rows;
  };
  std::array<Department, 3> departments{{
      {"全店", {{{300, 240, 60, 25}, {200, 160, 40, 25}, {100, 80, 20, 25}}}},
      {"国内", {{{180, 144, 36, 25}, {120, 96, 24, 25}, {60, 48, 12, 25}}}},
      {"国際", {{{120, 96, 24, 25}, {80, 64, 16, 25}, {40, 32, 8, 25}}}},
  }};
  // The cover's D10 has to equal 全店's total in D10 (300); any other value disagrees across the
  // tables.
  double cover = 300;
  if (faults) {
    cover = 310;
    // Row index 1 and column 0 is cell D11 of 全店, the first sheet.
    departments[0].rows[1][0] = 210;
    // Department 1, row 0, column 2 is F10 of 国内; rows[2][3] below is G12.
    departments[1].rows[0][2] = 46;
    departments[1].rows[2][3] = 2.5;
  }
  const std::array<std::string, 3> items{"合計", "国債", std::string(kMarkupItem)};

  test::XlsxFixture book;
  book.Sheet("表紙")
      .Text("A3", "QTRV")
      .Text("A4", "006001")
      .Number("E3", 123, "0000")
      .Text("E4", "テスト銀行")
      .Text("A5", "2001H002")
      .Number("B10", 1)
      .Text("C10", "合計")
      .Number("D10", cover)
      .Protect("Tarmin");
  for (const Department& d : departments) {
    // The sheet is created before the skip, so without `international` the 国際 sheet still exists
    // but holds no cells.
    auto& sheet = book.Sheet(d.name);
    if (!international && std::string_view(d.name) == "国際") continue;
    for (int i = 0; i < 3; ++i) {
      // Item i goes on row 10 + i, with its number in B and its name in C.
      const std::string row = std::to_string(10 + i);
      sheet.Number("B" + row, i + 1).Text("C" + row, items[static_cast<std::size_t>(i)]);
      const char* columns[] = {"D", "E", "F", "G"};
      for (int c = 0; c < 4; ++c) {
        sheet.Number(columns[c] + row, d.rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)]);
      }
    }
  }
  book.Write(file);
}

CheckRun CheckWithReport(const fs::path& home, const fs::path& workbook, const std::string& answers,
                         ui::HeadlessOptions options, bool record) {
  CheckRun out;
  std::ostringstream transcript;
  // The headless front end takes its answers from the script and writes its transcript to the
  // stream.
  ui::HeadlessUi front(ui::Script::FromText(answers), ui::TranscriptSink(transcript), options);
  const auto recorder = ui::MakeReportRecorder(front);

  run::RunState g;
  g.settings = run::LoadSettings(home);
  // tm_mon counts from 0, so 4 is May; tm_isdst = -1 lets mktime decide on daylight saving, so
  // every call of g.now returns 2002-05-20 10:00 local time.
  std::tm t{};
  t.tm_year = 2002 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 20;
  t.tm_hour = 10;
  t.tm_isdst = -1;
  const auto fixed = std::chrono::system_clock::from_time_t(std::mktime(&t));
  g.now = [fixed] { return fixed; };
  // Without `record` the front end is used directly, so the recorder sees nothing and its
  // Workbooks() list stays empty.
  g.ui = record ? static_cast<run::Interaction*>(recorder.get()) : &front;
  g.gKinyu_CD = "0123";
  g.gData_DB = "UWYI555134.mdb";
  g.gFolder = workbook.parent_path().string();
  g.gFile_Name = workbook.filename().string();
  // A script that does not fit fails the test but keeps whatever the run produced; EndProgram only
  // sets `stopped`.
  try {
    out.summary = run::Check_Main(g, &out.summary);
  } catch (const ui::ScriptError& e) {
    ADD_FAILURE() << "the script did not fit the run: " << e.what();
  } catch (const run::EndProgram&) {
    out.stopped = true;
  }
  out.transcript_text = transcript.str();
  out.transcript = test::ParseTranscript(out.transcript_text);
  out.workbooks = recorder->Workbooks();
  // The report is made from what the recorder kept, not from the transcript, so the two can be
  // compared.
  out.html = ui::ReportHtml(out.workbooks);
  return out;
}

void ExpectReportShowsTranscript(const CheckRun& run) {
  pugi::xml_document doc;
  if (!LoadReport(run.html, doc)) return;

  // The level colours are the error list's own.
  const std::string style = TextOf(doc.select_node("//style").node());
  // Every level colour must appear as this exact rule text, for example ".L1 { background-color:
  // rgb(r, g, b); }", with its own numbers.
  for (const ui::LevelColour& lc : ui::kLevelColours) {
    const std::string rule = ".L" + std::to_string(lc.level) + " { background-color: rgb(" + std::to_string(lc.cell.r) +
                             ", " + std::to_string(lc.cell.g) + ", " + std::to_string(lc.cell.b) + "); }";
    EXPECT_NE(style.find(rule), std::string::npos) << rule;
  }

  // The transcript by workbook: a next-workbook prompt answered ON starts
  // the next one, as the summary lists them.
  std::vector<std::vector<const Json*>> segments(1);
  for (const Json& r : run.transcript) {
    if (Str(r, "kind") == "prompt" && Str(r, "window") == "Form8" && Str(r, "answer") == "ON") segments.emplace_back();
    segments.back().push_back(&r);
  }
  ASSERT_GE(segments.size(), run.summary.workbooks.size());
  int wb = 0;
  for (std::size_t i = 0; i < run.summary.workbooks.size(); ++i) {
    const run::WorkbookOutcome& outcome = run.summary.workbooks[i];
    // Outcomes with no table id are skipped and do not advance wb, so workbook numbers follow only
    // those with an id.
    if (outcome.hyo_id.empty()) continue;
    CompareWorkbook(doc, ++wb, segments[i], outcome);
  }
  EXPECT_EQ(static_cast<std::size_t>(wb), run.workbooks.size());
}

}  // namespace tally::report_test
