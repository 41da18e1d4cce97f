// What the server refuses: requests without a session or without the CSRF
// token, one institution's look at another's runs, unfit uploads, repeated
// failed sign-ins; and the headers every answer carries.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/e2e_support.h"
#include "web/users.h"
#include "web_support.h"

namespace tally::webtest {
namespace {

const fs::path kFaultWorkbook = e2e::SampleSet("faults") / "QTRV002001.xlsx";

struct Route {
  std::string method;
  std::string path;  // "{run}" stands for a run's id
};

std::string Fill(const std::string& path, const std::string& run) {
  std::string out = path;
  const auto at = out.find("{run}");
  if (at != std::string::npos) out.replace(at, 5, run);
  return out;
}

// Every route under /api/ but signing in.
const std::vector<Route> kApiRoutes = {
    {"GET", "/api/session"},
    {"DELETE", "/api/session"},
    {"GET", "/api/status"},
    {"GET", "/api/runs"},
    {"POST", "/api/runs"},
    {"GET", "/api/runs/{run}"},
    {"GET", "/api/runs/{run}?after=0"},
    {"POST", "/api/runs/{run}/answer"},
    {"POST", "/api/runs/{run}/end"},
    {"GET", "/api/runs/{run}/related/1"},
    {"GET", "/api/runs/{run}/files/QTRV002001.xlsx"},
    {"GET", "/api/runs/{run}/files/report.html"},
};

Reply Send(Browser& b, const Route& route, const std::string& run, bool with_token = true) {
  const std::string path = Fill(route.path, run);
  if (route.method == "GET") return b.Get(path);
  if (route.method == "DELETE") return b.Delete(path, with_token);
  if (path == "/api/runs") return b.Upload({{"QTRV002001.xlsx", test::ReadFile(kFaultWorkbook)}}, with_token);
  return b.Post(path, {{"seq", 1}, {"answer", "0"}}, with_token);
}

TEST(WebSecurity, EveryApiRouteAnswers401WithoutASession) {
  ServedHome served;
  Browser clerk(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  const std::string run = clerk.StartRun(kFaultWorkbook);
  Browser nobody(served.Port());
  for (const Route& route : kApiRoutes) {
    const Reply r = Send(nobody, route, run);
    EXPECT_EQ(r.status, 401) << route.method << " " << route.path;
    EXPECT_EQ(r.body["error"], "サインインしてください。") << route.method << " " << route.path;
  }
  // A signed-out session is no session, nor is a removed user's.
  ASSERT_EQ(clerk.Delete("/api/session").status, 200);
  EXPECT_EQ(clerk.Get("/api/runs").status, 401);
  Browser stranger(served.Port());
  ASSERT_EQ(stranger.SignIn("stranger", kStrangerPassword).status, 200);
  ASSERT_EQ(stranger.Get("/api/runs").status, 200);
  ASSERT_TRUE(web::RemoveUser(web::UsersFile(served.Home()), "stranger"));
  EXPECT_EQ(stranger.Get("/api/runs").status, 401);
}

TEST(WebSecurity, ChangesWithoutTheCsrfTokenAreRefused) {
  ServedHome served;
  Browser clerk(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  const std::string run = clerk.StartRun(kFaultWorkbook);
  const json before = clerk.Next(run, 0);
  for (const Route& route : kApiRoutes) {
    if (route.method == "GET") continue;
    EXPECT_EQ(Send(clerk, route, run, false).status, 403) << route.method << " " << route.path;
  }
  // Nothing changed: the same window waits, the session holds, one run only.
  const json after = clerk.Get("/api/runs/" + run).body;
  EXPECT_EQ(after["seq"], before["seq"]);
  EXPECT_EQ(after["state"], "waiting");
  EXPECT_EQ(clerk.Get("/api/runs").body["runs"].size(), 1u);
  // Signing in takes JSON only, which a form of another site cannot post.
  httplib::Client raw("127.0.0.1", served.Port());
  const auto form =
      raw.Post("/api/session", "name=clerk&password=clerk-password-1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 415);
}

TEST(WebSecurity, AnotherInstitutionCannotReachARun) {
  ServedHome served;
  Browser clerk(served.Port());
  Browser stranger(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  ASSERT_EQ(stranger.SignIn("stranger", kStrangerPassword).status, 200);
  // One run finished (its files downloadable), one waiting at its first window.
  const std::string done = clerk.StartRun(kFaultWorkbook);
  json finished;
  clerk.Walk(done, {"0", "cancel"}, &finished);
  ASSERT_EQ(finished["state"], "finished");
  const std::string open = clerk.StartRun(e2e::SampleSet("faults") / "QTRV001001.xlsx");
  const json waiting = clerk.Next(open, 0);

  for (const std::string& run : {done, open}) {
    for (const Route& route : kApiRoutes) {
      if (route.path.find("{run}") == std::string::npos) continue;
      const Reply r = Send(stranger, route, run);
      EXPECT_EQ(r.status, 404) << route.method << " " << route.path;
      EXPECT_EQ(r.raw.find(run), std::string::npos);
    }
  }
  EXPECT_TRUE(stranger.Get("/api/runs").body["runs"].empty());
  const json status = stranger.Get("/api/status").body;
  EXPECT_EQ(status["institution"], kOtherCode);
  EXPECT_TRUE(status["rows"].empty());
  // The stranger's own check of the clerk's workbook is refused by the check itself.
  const std::string theirs = stranger.StartRun(kFaultWorkbook);
  json their_end;
  const std::vector<json> their_windows = stranger.Walk(theirs, {"0"}, &their_end);
  ASSERT_GE(their_windows.size(), 2u);
  EXPECT_NE(their_windows[1].value("text", "").find("貴行の決算状況表ではありません"), std::string::npos);
  EXPECT_EQ(their_end["outcomes"][0]["result"], "Refused");
  // The clerk's run was not touched.
  EXPECT_EQ(clerk.Get("/api/runs/" + open).body["seq"], waiting["seq"]);
  EXPECT_EQ(clerk.Get("/api/runs/" + done + "/files/QTRV002001.xlsx").status, 200);
  EXPECT_FALSE(clerk.Get("/api/status").body["rows"].empty());
}

TEST(WebSecurity, UnfitUploadsAreRefusedWithAMessageAndTheServerGoesOn) {
  web::ServeOptions options;
  options.max_workbook_bytes = 1u << 20;
  options.max_workbooks = 3;
  ServedHome served(options);
  Browser clerk(served.Port());
  ASSERT_EQ(clerk.SignIn("clerk", kClerkPassword).status, 200);
  const std::string good = test::ReadFile(kFaultWorkbook);
  // A zip whose sheet inflates to 200 MiB (declared as 4 KiB), written by Python's zipfile.
  const fs::path bomb = served.Dir() / "bomb.xlsx";
  e2e::Python("import zipfile\nsrc = zipfile.ZipFile('" + kFaultWorkbook.string() + "')\nout = zipfile.ZipFile('" +
              bomb.string() +
              "', 'w', zipfile.ZIP_DEFLATED)\nfor i in src.infolist():\n"
              "    data = src.read(i)\n"
              "    if i.filename == 'xl/worksheets/sheet1.xml': data = b' ' * (200 << 20)\n"
              "    out.writestr(i.filename, data)\nout.close()\n");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"too large", {{"big.xlsx", std::string((1u << 20) + 1, 'x')}}, 413, "大きすぎます"},
      {"too many", {{"a.xlsx", good}, {"b.xlsx", good}, {"c.xlsx", good}, {"d.xlsx", good}}, 413, "3個まで"},
      {"not a workbook's name", {{"notes.txt", good}}, 400, "形式"},
      {"a path for a name", {{"../escape.xlsx", good}}, 400, "受け付けられません"},
      {"a name starting with a dot", {{".hidden.xlsx", good}}, 400, "受け付けられません"},
      {"not a zip", {{"text.xlsx", "これはワークブックではありません。"}}, 400, "を開けません"},
      {"a truncated zip", {{"cut.xlsx", good.substr(0, good.size() / 2)}}, 400, "を開けません"},
      {"a zip bomb", {{"bomb.xlsx", test::ReadFile(bomb)}}, 400, "を開けません"},
      {"the same name twice", {{"a.xlsx", good}, {"A.xlsx", good}}, 409, "二つあります"},
  };
  for (const Case& c : cases) {
    const Reply r = clerk.Upload(c.files);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.raw;
    EXPECT_NE(r.raw.find(c.message), std::string::npos) << c.name << ": " << r.raw;
    EXPECT_EQ(clerk.Get("/api/session").status, 200) << "after " << c.name;
  }
  EXPECT_TRUE(clerk.Get("/api/runs").body["runs"].empty());
  // Nothing was written outside the runs folder, and no run folder stayed.
  EXPECT_FALSE(fs::exists(served.Home() / "escape.xlsx"));
  EXPECT_TRUE(fs::is_empty(served.Home() / "web-runs"));
}

TEST(WebSecurity, RepeatedFailedSignInsAreRefusedForAWhile) {
  web::ServeOptions options;
  options.sign_in_failures = 3;
  // Long enough for the failures to fall inside it on a busy machine (each
  // check is a memory-hard hash).
  options.sign_in_window = std::chrono::seconds(6);
  ServedHome served(options);
  Browser b(served.Port());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.SignIn("clerk", "wrong-password").status, 401) << i;
  // Now even the right password is not checked, for any name from here.
  const Reply refused = b.SignIn("clerk", kClerkPassword);
  EXPECT_EQ(refused.status, 429);
  EXPECT_NE(refused.body["error"].get<std::string>().find("しばらく受け付けません"), std::string::npos);
  EXPECT_EQ(b.SignIn("stranger", kStrangerPassword).status, 429);
  std::this_thread::sleep_for(std::chrono::milliseconds(6200));
  EXPECT_EQ(b.SignIn("clerk", kClerkPassword).status, 200);
  // An unknown name fails as a wrong password does.
  Browser c(served.Port());
  EXPECT_EQ(c.SignIn("nobody", "whatever-pass").body["error"], "利用者名またはパスワードが違います。");
}

TEST(WebSecurity, AnswersCarryTheSecurityHeadersAndTheCookieItsFlags) {
  ServedHome served;
  Browser b(served.Port());
  const Reply signin = b.SignIn("clerk", kClerkPassword);
  ASSERT_EQ(signin.status, 200);
  const std::string cookie = signin.headers.find("Set-Cookie")->second;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  for (const char* path : {"/", "/static/app.js", "/api/runs"}) {
    const Reply r = b.Get(path);
    EXPECT_EQ(r.status, 200) << path;
    const auto csp = r.headers.find("Content-Security-Policy");
    ASSERT_NE(csp, r.headers.end()) << path;
    EXPECT_NE(csp->second.find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(csp->second.find("unsafe-inline"), std::string::npos);
    EXPECT_EQ(r.headers.find("X-Content-Type-Options")->second, "nosniff");
    EXPECT_EQ(r.headers.find("X-Frame-Options")->second, "DENY");
  }
  // The page itself has no inline script for the policy to refuse.
  const std::string page = b.Get("/").raw;
  EXPECT_NE(page.find("<script type=\"module\" src=\"/static/app.js\">"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(b.Get("/static/../tallyscope-users").status, 404);
}

}  // namespace
}  // namespace tally::webtest
