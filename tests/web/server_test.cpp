// The web front end end to end over the loopback: a whole check answered
// through the HTTP interface against the same answers given to the headless
// command, and what the server refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "e2e/e2e_support.h"
#include "support/transcript.h"
#include "web_support.h"

namespace tally::webtest {
namespace {

const fs::path kFaultWorkbook = e2e::SampleSet("faults") / "QTRV002001.xlsx";

// The answers of the typical request on the planted fault of table 2: check
// this workbook only, show the error list, walk the detail of D18, correct
// it to 6080 (the area is checked again, clean), acknowledge the result,
// close the status list, save.
const std::vector<std::string> kCorrectD18 = {"0", "ok", "detail D18", "HENKOU D18 6080", "ok", "OWARI", "yes"};

// The transcript records with what differs between two runs of the same
// workbook in two folders blanked: the save question's folder, and the
// check time and file path of the checked-status list's rows.
std::vector<std::string> Comparable(const std::string& transcript) {
  std::vector<std::string> lines;
  for (test::Json record : test::ParseTranscript(transcript)) {
    // The headless transcript ends each workbook with its outcome record; a
    // web run gives the outcomes through its API instead.
    if (record["kind"] == "outcome") continue;
    if (record["kind"] == "save") record["file"] = fs::path(record["file"].get<std::string>()).filename().string();
    if (record["kind"] == "status_list") {
      for (auto& row : record["rows"]) {
        for (std::size_t c = 0; c < row.size() && c < record["headings"].size(); ++c) {
          const std::string heading = record["headings"][c];
          if (heading == "チェック日時" || heading == "ファイル名") row[c] = "";
        }
      }
    }
    lines.push_back(record.dump());
  }
  return lines;
}

// The answers as the headless command takes them: the page acknowledges the
// windows that only inform (a message with only OK, the tips), which the
// headless command passes without reading a line.
std::vector<std::string> HeadlessAnswers(const std::vector<json>& shown, const std::vector<std::string>& answers) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < shown.size() && i < answers.size(); ++i) {
    const bool informs = shown[i]["kind"] == "tips" || (shown[i]["kind"] == "message" && shown[i]["buttons"] == "ok");
    if (!informs) out.push_back(answers[i]);
  }
  return out;
}

TEST(WebRun, CorrectionThroughTheServerMatchesTheHeadlessCheck) {
  ServedHome served;
  Browser clerk(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  const std::string run = clerk.StartRun(kFaultWorkbook);
  ASSERT_FALSE(run.empty());

  json finished;
  const std::vector<json> shown = clerk.Walk(run, kCorrectD18, &finished);
  ASSERT_GE(shown.size(), 4u);
  // The error list as published: D18 flagged, with its address, and after
  // "detail D18" the detail walk's reason and reference value beside it.
  const json& list = shown[2];
  ASSERT_EQ(list["kind"], "error_list");
  EXPECT_EQ(list["sheet"], "表紙");
  EXPECT_EQ(list["addresses"][0][0], "D18");
  EXPECT_EQ(list["levels"][0], json::array({1, 1, 1}));
  const json& detailed = shown[3];
  ASSERT_EQ(detailed["kind"], "error_list");
  EXPECT_EQ(detailed["detail_cell"], "D18");
  ASSERT_EQ(detailed["details"].size(), 1u);
  EXPECT_NE(detailed["details"][0]["reason"].get<std::string>().find("当期と前期の差が増減額と一致しません"),
            std::string::npos);
  EXPECT_NE(detailed["details"][0]["reference"].get<std::string>().find("6,080"), std::string::npos);
  // The area checked again came out clean: the next window is the result.
  EXPECT_EQ(shown[4]["kind"], "message");
  EXPECT_NE(shown[4]["text"].get<std::string>().find("エラー、警告(Warning)はありません"), std::string::npos);

  ASSERT_EQ(finished["outcomes"].size(), 1u);
  EXPECT_EQ(finished["outcomes"][0]["result"], "Verified");
  EXPECT_EQ(finished["downloads"], json::array({"QTRV002001.xlsx", "report.html", "transcript.jsonl"}));

  // The downloaded workbook holds the correction and the stamp.
  const Reply book = clerk.Get("/api/runs/" + run + "/files/QTRV002001.xlsx");
  ASSERT_EQ(book.status, 200);
  const fs::path downloaded = served.Dir() / "downloaded.xlsx";
  test::WriteFile(downloaded, book.raw);
  EXPECT_EQ(e2e::Python("import openpyxl\nws = openpyxl.load_workbook('" + downloaded.string() +
                        "').worksheets[0]\nprint(ws['D18'].value, ws['A15'].value)"),
            "6080 Verified001\n");
  const Reply report = clerk.Get("/api/runs/" + run + "/files/report.html");
  ASSERT_EQ(report.status, 200);
  EXPECT_NE(report.raw.find("QTRV002001"), std::string::npos);
  // The institution's results database has the row.
  EXPECT_EQ(e2e::Query(served.Home(), "UWYI5551340123.mdb",
                       "SELECT チェック結果, 表内 FROM Hyo_Kanri WHERE 表の番号 = 'QTRV002001';"),
            "Verified|0\n");

  // The same answers to the headless command give the same transcript.
  test::TempDir work;
  const fs::path home = e2e::CopyHome(work.path());
  const fs::path folder = e2e::CopyWorkbooks(kFaultWorkbook.parent_path(), {"QTRV002001.xlsx"}, work.path(), "books");
  const e2e::CheckRun headless = e2e::RunCheck(home, folder / "QTRV002001.xlsx", {"--institution", "0123"},
                                               HeadlessAnswers(shown, kCorrectD18), work.path());
  EXPECT_EQ(headless.status, 0);
  const Reply web_transcript = clerk.Get("/api/runs/" + run + "/files/transcript.jsonl");
  ASSERT_EQ(web_transcript.status, 200);
  EXPECT_TRUE(
      e2e::SameLines(Comparable(web_transcript.raw), Comparable(test::ReadFile(work.path() / "transcript.jsonl"))));

  // Nothing secret reached the log; a line per request and one for the run.
  const std::vector<std::string> log = served.Log();
  bool outcome_logged = false;
  for (const std::string& line : log) {
    EXPECT_EQ(line.find(kClerkPassword), std::string::npos) << line;
    EXPECT_EQ(line.find(clerk.Cookie()), std::string::npos) << line;
    EXPECT_EQ(line.find(clerk.Token()), std::string::npos) << line;
    if (line.find("run " + run) != std::string::npos && line.find("Verified") != std::string::npos) {
      outcome_logged = true;
    }
  }
  EXPECT_TRUE(outcome_logged);
  EXPECT_GT(log.size(), shown.size());
}

TEST(WebRun, AnswerThatDoesNotFitItsWindowIsRefusedAndTheWindowStays) {
  ServedHome served;
  Browser clerk(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  const std::string run = clerk.StartRun(kFaultWorkbook);
  json state = clerk.Next(run, 0);
  ASSERT_EQ(state["window"]["window"], "Form7");
  const long seq = state["seq"];
  struct Case {
    const char* name;
    json body;
    int status;
  };
  const std::vector<Case> cases = {
      {"an answer of another window", {{"seq", seq}, {"answer", "HENKOU D18 1"}}, 422},
      {"an earlier window's number", {{"seq", seq - 1}, {"answer", "0"}}, 409},
      {"no answer", {{"seq", seq}}, 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clerk.Post("/api/runs/" + run + "/answer", c.body).status, c.status) << c.name;
  }
  state = clerk.Get("/api/runs/" + run).body;
  EXPECT_EQ(state["seq"], seq);
  EXPECT_EQ(state["window"]["window"], "Form7");
  EXPECT_EQ(clerk.Post("/api/runs/" + run + "/answer", {{"seq", seq}, {"answer", "0"}}).status, 200);
}

TEST(WebRun, ErrorListOpensTheOperationTipsAndStaysOpen) {
  ServedHome served;
  Browser clerk(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  const std::string run = clerk.StartRun(kFaultWorkbook);
  json finished;
  const std::vector<json> shown = clerk.Walk(run, {"0", "ok", "tips", "ok", "Final_End"}, &finished);
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[2]["kind"], "error_list");
  EXPECT_EQ(shown[3]["kind"], "tips");
  EXPECT_EQ(shown[3]["heading"], "操作方法のワンポイント");
  EXPECT_FALSE(shown[3]["text"].get<std::string>().empty());
  EXPECT_EQ(shown[4]["kind"], "error_list");
  EXPECT_EQ(shown[4]["cells"], shown[2]["cells"]);
  EXPECT_EQ(finished["outcomes"][0]["result"], "Ended");
}

// Polls the institution's run list (which does not count as the page
// looking at the run) until the run has finished.
json WaitFinished(Browser& b, const std::string& run) {
  for (int i = 0; i < 300; ++i) {
    const Reply list = b.Get("/api/runs");
    for (const json& r : list.body["runs"]) {
      if (r["id"] == run && r["finished"] == true) return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "run " << run << " did not finish";
  return nullptr;
}

TEST(WebRun, SecondRunOfAWorkbookInUseIsRefusedUntilTheFirstEnds) {
  ServedHome served;
  Browser clerk(served.Port());
  Browser colleague(served.Port());
  Browser stranger(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  ASSERT_EQ(colleague.SignIn("clerk", kClerkPassword).status, 200);
  ASSERT_EQ(stranger.SignIn("stranger", kStrangerPassword).status, 200);
  const std::string first = clerk.StartRun(kFaultWorkbook);

  const Reply refused = colleague.Upload({{"QTRV002001.xlsx", test::ReadFile(kFaultWorkbook)}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.body["error"].get<std::string>().find("別のチェックで使用中"), std::string::npos);
  // Another institution's workbook of the same name is another workbook.
  const std::string theirs = stranger.StartRun(kFaultWorkbook);
  EXPECT_FALSE(theirs.empty());

  // Ending the first run (as closing its window) releases the workbook
  // unsaved: the file is as uploaded, and a new run may take it.
  ASSERT_EQ(clerk.Post("/api/runs/" + first + "/end", json::object()).status, 200);
  const json ended = WaitFinished(clerk, first);
  EXPECT_EQ(test::ReadFile(served.Home() / "web-runs" / first / "workbooks" / "QTRV002001.xlsx"),
            test::ReadFile(kFaultWorkbook));
  EXPECT_EQ(colleague.Upload({{"QTRV002001.xlsx", test::ReadFile(kFaultWorkbook)}}).status, 201);
}

TEST(WebRun, RunWhosePageWentAwayIsEndedAfterTheIdleTime) {
  web::ServeOptions options;
  options.runs.idle = std::chrono::seconds(1);
  ServedHome served(options);
  Browser clerk(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  const std::string run = clerk.StartRun(kFaultWorkbook);
  // Answered up to the error list, then left alone.
  json state = clerk.Next(run, 0);
  ASSERT_EQ(clerk.Post("/api/runs/" + run + "/answer", {{"seq", state["seq"]}, {"answer", "0"}}).status, 200);
  state = clerk.Next(run, state["seq"]);
  ASSERT_EQ(clerk.Post("/api/runs/" + run + "/answer", {{"seq", state["seq"]}, {"answer", "ok"}}).status, 200);
  state = clerk.Next(run, state["seq"]);
  ASSERT_EQ(state["window"]["kind"], "error_list");

  const json ended = WaitFinished(clerk, run);
  ASSERT_FALSE(ended.is_null());
  EXPECT_EQ(ended["outcomes"][0]["result"], "Stopped");
  EXPECT_EQ(test::ReadFile(served.Home() / "web-runs" / run / "workbooks" / "QTRV002001.xlsx"),
            test::ReadFile(kFaultWorkbook));
  EXPECT_EQ(clerk.StartRun(kFaultWorkbook).empty(), false);
}

TEST(WebRun, FinishedRunsFilesAreRemovedAfterTheKeepingTime) {
  web::ServeOptions options;
  options.runs.keep = std::chrono::seconds(1);
  ServedHome served(options);
  // A folder an earlier server left, as old as the keeping time.
  const fs::path leftover = served.Home() / "web-runs" / "0123456789abcdef0123456789abcdef";
  fs::create_directories(leftover / "workbooks");
  fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
  Browser clerk(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  const std::string run = clerk.StartRun(kFaultWorkbook);
  ASSERT_EQ(clerk.Post("/api/runs/" + run + "/end", json::object()).status, 200);
  WaitFinished(clerk, run);
  const fs::path folder = served.Home() / "web-runs" / run;
  for (int i = 0; i < 100 && fs::exists(folder); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(clerk.Get("/api/runs/" + run).status, 404);
}

}  // namespace
}  // namespace tally::webtest
