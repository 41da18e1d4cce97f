// The inter-table view's related information through the server: the
// related table's last checked workbook shown read-only, the desktop's
// messages when there is none, and every recorded file name that does not
// lead to a workbook of the institution's own runs refused unread.
//
// The sample's QTRV013000, checked after QTRV011000, raises an inter-table
// finding whose second table (the one with a button) is QTRV011000.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/e2e_support.h"
#include "web_support.h"

namespace tally::webtest {
namespace {

const fs::path kRelatedBook = e2e::SampleSet("faults") / "QTRV011000.xlsx";
const fs::path kFindingBook = e2e::SampleSet("faults") / "QTRV013000.xlsx";
constexpr const char* kResults = "UWYI5551340123.mdb";

// Checks a workbook to its end with every window's default answer.
json CheckThrough(Browser& b, const fs::path& book) {
  const std::string run = b.StartRun(book);
  json finished;
  b.Walk(run, {}, &finished);
  return finished;
}

// Polls the run list until the run has finished (ended from its page).
void WaitFinished(Browser& b, const std::string& run) {
  for (int i = 0; i < 300; ++i) {
    const Reply list = b.Get("/api/runs");
    for (const json& r : list.body["runs"]) {
      if (r["id"] == run && r["finished"] == true) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "run " << run << " did not finish";
}

// A run of the finding's workbook answered with defaults up to the first
// inter-table view that offers a table button; *seq is that window's number.
std::string RunToFinding(Browser& b, long* seq, json* window) {
  const std::string run = b.StartRun(kFindingBook);
  long at = 0;
  for (int guard = 0; guard < 100; ++guard) {
    const json state = b.Next(run, at);
    if (state.is_null() || state["finished"] == true) break;
    at = state["seq"];
    const json& w = state["window"];
    if (w["kind"] == "inter_table" && w["buttons"].is_array() && w["buttons"].size() > 1 && w["buttons"][1] == true) {
      *seq = at;
      *window = w;
      return run;
    }
    b.Post("/api/runs/" + run + "/answer", {{"seq", at}, {"answer", DefaultAnswer(w)}});
  }
  ADD_FAILURE() << "no inter-table view with a table button";
  return run;
}

// The related information of the finding's second table in a fresh run,
// which is ended afterwards (releasing the workbook for the next).
Reply RelatedInFreshRun(Browser& b) {
  long seq = 0;
  json window;
  const std::string run = RunToFinding(b, &seq, &window);
  const Reply r = b.Get("/api/runs/" + run + "/related/1?seq=" + std::to_string(seq));
  b.Post("/api/runs/" + run + "/end", json::object());
  WaitFinished(b, run);
  return r;
}

void Record(const fs::path& home, const std::string& value) {
  e2e::Query(home, kResults, "UPDATE Hyo_Kanri SET ファイル名 = " + value + " WHERE 表の番号 = 'QTRV011000';");
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(WebRelated, ShowsTheRelatedTablesLastCheckedWorkbookReadOnly) {
  ServedHome served;
  Browser clerk(served.Port());
  Browser stranger(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  ASSERT_EQ(stranger.SignIn("stranger", kStrangerPassword).status, 200);
  ASSERT_EQ(CheckThrough(clerk, kRelatedBook)["state"], "finished");

  long seq = 0;
  json window;
  const std::string run = RunToFinding(clerk, &seq, &window);
  ASSERT_EQ(window["tables"][1], "QTRV011000");
  const std::string related = "/api/runs/" + run + "/related/1";
  const Reply shown = clerk.Get(related + "?seq=" + std::to_string(seq));
  ASSERT_EQ(shown.status, 200) << shown.raw;
  EXPECT_EQ(shown.body["state"], "shown");
  EXPECT_EQ(shown.body["table"], "QTRV011000");
  EXPECT_EQ(shown.body["table_name"], "11.単体自己資本比率");
  EXPECT_TRUE(shown.body["messages"].empty());
  const json& book = shown.body["workbook"];
  EXPECT_EQ(book["file"], "QTRV011000.xlsx");
  // The sheets and cells as another reader of the same file sees them.
  std::vector<std::string> names;
  for (const json& sheet : book["sheets"]) names.push_back(sheet["name"]);
  const std::string read_back = e2e::Python("import openpyxl\nwb = openpyxl.load_workbook('" + kRelatedBook.string() +
                                            "')\nprint('|'.join(wb.sheetnames))\nws = wb.worksheets[0]\n"
                                            "print(ws.max_row, ws.max_column, ws['A1'].value or '')");
  std::string joined;
  for (const std::string& n : names) joined += (joined.empty() ? "" : "|") + n;
  const json& first = book["sheets"][0];
  EXPECT_EQ(read_back, joined + "\n" + std::to_string(first["rows"].get<int>()) + " " +
                           std::to_string(first["cols"].get<int>()) + " " + first["cells"][0][0].get<std::string>() +
                           "\n");
  EXPECT_FALSE(first["numbers"].empty());
  EXPECT_FALSE(first["clipped"].get<bool>());
  // The page is never told where the server keeps the file.
  EXPECT_EQ(shown.raw.find(served.Home().string()), std::string::npos);
  EXPECT_EQ(shown.raw.find("web-runs"), std::string::npos);

  // Only a button the window shows; only the window on display; only the
  // institution's own run.
  EXPECT_EQ(clerk.Get("/api/runs/" + run + "/related/0").status, 404);
  EXPECT_EQ(clerk.Get("/api/runs/" + run + "/related/5").status, 404);
  EXPECT_EQ(clerk.Get(related + "?seq=" + std::to_string(seq - 1)).status, 409);
  const Reply theirs = stranger.Get(related);
  EXPECT_EQ(theirs.status, 404);
  EXPECT_EQ(theirs.raw.find("QTRV011000"), std::string::npos);
  // Looking is no answer: the same window still waits.
  EXPECT_EQ(clerk.Get("/api/runs/" + run).body["seq"], seq);
  ASSERT_EQ(clerk.Post("/api/runs/" + run + "/answer", {{"seq", seq}, {"answer", "Next"}}).status, 200);
  // The answered window is gone (the run may already show the next one).
  EXPECT_EQ(clerk.Get(related + "?seq=" + std::to_string(seq)).status, 409);
}

TEST(WebRelated, RecordedFileNamesThatLeadElsewhereAreRefusedUnread) {
  ServedHome served;
  Browser clerk(served.Port());
  Browser stranger(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  ASSERT_EQ(stranger.SignIn("stranger", kStrangerPassword).status, 200);
  ASSERT_EQ(CheckThrough(clerk, kRelatedBook)["state"], "finished");
  const std::string recorded =
      e2e::Query(served.Home(), kResults, "SELECT ファイル名 FROM Hyo_Kanri WHERE 表の番号 = 'QTRV011000';");
  const fs::path own = fs::path(recorded.substr(0, recorded.find('\n')));
  ASSERT_TRUE(fs::is_regular_file(own)) << recorded;
  const fs::path runs = served.Home() / "web-runs";

  // A workbook the stranger uploaded: a real file of a run of another
  // institution, which this server knows.
  const std::string their_run = stranger.StartRun(kRelatedBook);
  json their_end;
  stranger.Walk(their_run, {}, &their_end);
  const fs::path theirs = runs / their_run / "workbooks" / "QTRV011000.xlsx";
  ASSERT_TRUE(fs::is_regular_file(theirs));
  // A workbook outside the home, and run folders an earlier server left:
  // one of the clerk's institution, one of another, one without its
  // institution file, one whose workbook is a link to the file outside.
  const fs::path outside = served.Dir() / "outside.xlsx";
  fs::copy_file(kRelatedBook, outside);
  const auto left = [&](const std::string& id, const char* institution) {
    const fs::path books = runs / id / "workbooks";
    fs::create_directories(books);
    fs::copy_file(kRelatedBook, books / "QTRV011000.xlsx");
    if (institution != nullptr) test::WriteFile(runs / id / "institution", institution);
    return books / "QTRV011000.xlsx";
  };
  const fs::path earlier_own = left("11111111111111111111111111111111", kOwnCode);
  const fs::path earlier_other = left("22222222222222222222222222222222", kOtherCode);
  const fs::path unmarked = left("33333333333333333333333333333333", nullptr);
  const fs::path linked = runs / "44444444444444444444444444444444" / "workbooks" / "QTRV011000.xlsx";
  fs::create_directories(linked.parent_path());
  test::WriteFile(linked.parent_path().parent_path() / "institution", kOwnCode);
  fs::create_symlink(outside, linked);

  struct Case {
    const char* name;
    std::string value;  // the SQL value recorded as the file name
    const char* state;
  };
  const std::string dots = (own.parent_path() / ".." / ".." / ".." / ".." / "outside.xlsx").string();
  const std::vector<Case> cases = {
      {"the clerk's own workbook", Quoted(own), "shown"},
      {"an earlier server's run of the clerk's institution", Quoted(earlier_own), "shown"},
      {"another institution's run", Quoted(theirs), "refused"},
      {"an earlier server's run of another institution", Quoted(earlier_other), "refused"},
      {"a run folder without its institution file", Quoted(unmarked), "refused"},
      {"a workbook that is a link", Quoted(linked), "refused"},
      {"a workbook outside the home", Quoted(outside), "refused"},
      {"a name climbing out of a run folder", "'" + dots + "'", "refused"},
      {"a relative name", "'../../outside.xlsx'", "refused"},
      {"a file of the home that is no workbook", Quoted(served.Home() / "tallyscope.conf"), "refused"},
      {"a desktop's folder", "'C:\\決算\\QTRV011000.xlsx'", "refused"},
      {"a removed run's workbook", Quoted(runs / "55555555555555555555555555555555" / "workbooks" / "QTRV011000.xlsx"),
       "missing"},
      {"no file recorded (not checked yet)", "NULL", "unrecorded"},
      {"the lookup's \"None\"", "'None'", "none"},
  };
  for (const Case& c : cases) {
    Record(served.Home(), c.value);
    const Reply r = RelatedInFreshRun(clerk);
    ASSERT_EQ(r.status, 200) << c.name << ": " << r.raw;
    EXPECT_EQ(r.body["state"], c.state) << c.name << ": " << r.raw;
    EXPECT_EQ(r.body["table_name"], "11.単体自己資本比率") << c.name;
    const bool shown = std::string(c.state) == "shown";
    EXPECT_EQ(r.body["workbook"].is_object(), shown) << c.name;
    EXPECT_EQ(r.body["view_message"].get<std::string>().empty(), shown || std::string(c.state) == "none") << c.name;
    // Nothing of a refused file is read, nor where the server keeps files told.
    EXPECT_EQ(r.raw.find(served.Home().string()), std::string::npos) << c.name;
    EXPECT_EQ(r.raw.find(served.Dir().string()), std::string::npos) << c.name;
  }

  // Without the table's record: the lookup's message, then the desktop's
  // "no related information".
  e2e::Query(served.Home(), kResults, "DELETE FROM Hyo_Kanri WHERE 表の番号 = 'QTRV011000';");
  const Reply none = RelatedInFreshRun(clerk);
  ASSERT_EQ(none.status, 200) << none.raw;
  EXPECT_EQ(none.body["state"], "none");
  EXPECT_EQ(none.body["table_name"], "");
  ASSERT_EQ(none.body["messages"].size(), 2u) << none.raw;
  EXPECT_EQ(none.body["messages"][0]["text"], "該当するレコードがありません。(Cross_FName)");
  EXPECT_EQ(none.body["messages"][1],
            json({{"text", "関連情報はありません。"}, {"icon", "exclamation"}, {"title", "関連情報"}}));
}

}  // namespace
}  // namespace tally::webtest
