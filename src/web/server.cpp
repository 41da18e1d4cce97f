// The web front end's HTTP server (see server.h).
#include "web/server.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/form6.h"
#include "ui/formq.h"
#include "ui/prompts.h"
#include "ui/tips.h"
#include "web/related.h"
#include "web/users.h"
#include "workbook/workbook.h"
#include "workbook/xls_biff.h"

namespace tally::web {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Name of the session cookie; its value is the token that keys sessions.
constexpr const char* kCookie = "tallyscope_session";
// For every non-GET, non-HEAD /api/ request the pre-routing handler requires this header to equal
// the session's csrf value.
constexpr const char* kCsrfHeader = "X-CSRF-Token";

// The messages of the page, in the system's words.
constexpr const char* kSignInFirst = "サインインしてください。";
constexpr const char* kBadToken =
    "この操作を確認できませんでした。ページを読み込み直してから、もう一度やり直してください。";
constexpr const char* kBadSignIn = "利用者名またはパスワードが違います。";
constexpr const char* kTooManySignIns =
    "サインインの失敗が続いたため、しばらく受け付けません。\r少し待ってから、もう一度やり直してください。";
constexpr const char* kNoSuchRun = "指定されたチェックはありません。";
constexpr const char* kTooLarge = "送られたデータが大きすぎます。";
constexpr const char* kWindowClosed = "この画面はもう閉じています。表示を新しくしてください。";

// Returns bytes random bytes as 2 * bytes hex digits; the buffer has one extra byte for the
// terminator sodium_bin2hex writes, which pop_back then removes.
std::string Hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

// Lengths are compared first; equal-length texts are compared by sodium_memcmp, whose time does
// not depend on where they differ.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// error_handler_t::replace makes dump replace invalid UTF-8 in strings instead of throwing, so a
// reply is always produced.
void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

void Fail(httplib::Response& res, int status, const std::string& message) { Reply(res, status, {{"error", message}}); }

// UTC time in ISO 8601 form, prefixed to every log line by Log.
std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Chooses by suffix, case-sensitively; anything unlisted, such as .xls, is served as
// application/octet-stream.
std::string ContentType(const std::string& name) {
  const auto ends = [&](const char* tail) {
    const std::string t(tail);
    return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".xlsx")) return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (ends(".jsonl")) return "application/x-ndjson; charset=utf-8";
  return "application/octet-stream";
}

// A Content-Disposition attachment header for a file name of any script.
std::string Attachment(const std::string& name) {
  std::string encoded;
  static const char* hex = "0123456789ABCDEF";
  for (const unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return "attachment; filename=\"download\"; filename*=UTF-8''" + encoded;
}

// The problem with a workbook's contents, "" when the workbook engine opens it.
std::string ContentProblem(const std::string& name, const std::string& bytes) {
  // The upload is parsed fully only to reject contents the engine cannot open; the parsed workbook
  // is discarded.
  try {
    if (workbook::LooksLikeXls(bytes)) {
      workbook::XlsFromBytes(bytes, name);
    } else {
      workbook::Workbook::FromBytes(bytes, name);
    }
  } catch (const std::exception& e) {
    return "ワークブック「" + name + "」を開けません。\r" + e.what();
  }
  return {};
}

// The windows' own captions and button texts, for the page: the same
// constants the desktop windows show.
json WindowTexts() {
  // Each level colour becomes its level, caption and cell and legend colours as [r, g, b].
  json levels = json::array();
  for (const ui::LevelColour& c : ui::kLevelColours) {
    levels.push_back({{"level", c.level},
                      {"caption", ui::LevelCaption(c.level)},
                      {"cell", {c.cell.r, c.cell.g, c.cell.b}},
                      {"legend", {c.legend.r, c.legend.g, c.legend.b}}});
  }
  const auto s = [](std::string_view v) { return std::string(v); };
  return {
      {"default_title", s(run::kDefaultTitle)},
      {"form7",
       {{"caption", s(ui::kForm7Caption)},
        {"label1", s(ui::kForm7Label1)},
        {"label2", s(ui::kForm7Label2)},
        {"label3", s(ui::kForm7Label3)},
        {"all", s(ui::kForm7Command1)},
        {"one", s(ui::kForm7Command2)}}},
      {"form8",
       {{"caption", s(ui::kForm8Caption)},
        {"label1", s(ui::kForm8Label1)},
        {"label2", s(ui::kForm8Label2)},
        {"on", s(ui::kForm8Command1)},
        {"off", s(ui::kForm8Command2)},
        {"end", s(ui::kForm8Command3)}}},
      {"form4", {{"caption", s(ui::kForm4Caption)}}},
      {"form2",
       {{"caption", s(ui::kForm2Caption)},
        {"item_heading", s(ui::kForm2ItemHeading)},
        {"grid_tip", s(ui::kForm2GridTip)},
        {"label4", s(ui::kForm2Label4)},
        {"text1_tip", s(ui::kForm2Text1Tip)},
        {"frame2", s(ui::kForm2Frame2)},
        {"command1", s(ui::kForm2Command1)},
        {"command1_tip", s(ui::kForm2Command1Tip)},
        {"command2", s(ui::kForm2Command2)},
        {"command2_tip", s(ui::kForm2Command2Tip)},
        {"command4", s(ui::kForm2Command4)},
        {"command9", s(ui::kForm2Command9)},
        {"label3", s(ui::kForm2Label3)},
        {"label2", s(ui::kForm2Label2)},
        {"levels", levels}}},
      {"form3",
       {{"caption", s(ui::kForm3Caption)},
        {"label3", s(ui::kForm3Label3)},
        {"next", s(ui::kForm3Command1)},
        {"close", s(ui::kForm3Command2)},
        {"advice", s(ui::kForm3Command4)}}},
      {"formq",
       {{"caption", s(ui::kFormQCaption)},
        {"label1", s(ui::kFormQLabel1)},
        {"next", s(ui::kFormQCommand1)},
        {"end", s(ui::kFormQCommand2)},
        {"tables", s(ui::kFormQCommand3)},
        {"advice", s(ui::kFormQCommand4)}}},
      {"forms",
       {{"caption", s(kRelatedCaption)},
        {"label1", s(kRelatedLabel1)},
        {"close", s(kRelatedClose)},
        {"none", s(kRelatedNone)},
        {"none_title", s(kRelatedNoneTitle)}}},
      {"form6", {{"caption", s(ui::kForm6Caption)}, {"label1", s(ui::kForm6Label1)}, {"close", s(ui::kForm6Command1)}}},
      {"tips", {{"caption", s(ui::kTipsCaption)}}},
      {"save", {{"question", "'%1' への変更を保存しますか?"}, {"yes", "はい"}, {"no", "いいえ"}}},
  };
}

}  // namespace

// Holds the server's state and the locks guarding it; each mutex guards only the members declared
// after it in its own group.
struct Server::Impl {
  struct Session {
    std::string user;
    std::string institution;
    std::string csrf;
    // Set once at sign-in from session_lifetime; nothing shown here extends it on use.
    Clock::time_point expires;
  };

  run::Settings settings;
  ServeOptions options;
  std::function<void(const std::string&)> log;
  httplib::Server http;
  // Declared after log and http, so it is constructed after log exists; its log callback goes
  // through Log and so gets the timestamp.
  Runs runs;
  // Filled once by LoadStatics at construction; requests read only this map, never the disk.
  std::map<std::string, std::string> statics;  // file name -> content

  std::mutex sessions_mutex;
  std::map<std::string, Session> sessions;  // token -> session

  std::mutex users_mutex;
  std::set<std::string> users;
  // Last-write time of the users file when users was last loaded; any difference triggers a
  // reload.
  fs::file_time_type users_written{};

  std::mutex failures_mutex;
  // Failure times per client address and per user name, kept in time order, oldest first.
  std::map<std::string, std::deque<Clock::time_point>> failures;  // "addr:..." / "name:..." -> times

  std::mutex hashing_mutex;
  std::condition_variable hashing_free;
  // Guarded by hashing_mutex; the sign-in route lets at most two checks run at once.
  int hashing = 0;  // password checks under way (each takes 64 MiB for a moment)

  std::thread sweeper;
  std::mutex sweep_mutex;
  std::condition_variable sweep_wake;
  // Guarded by sweep_mutex; set by the destructor to end SweepLoop.
  bool stopping = false;

  Impl(run::Settings s, ServeOptions o, std::function<void(const std::string&)> l)
      : settings(std::move(s)),
        options(std::move(o)),
        log(std::move(l)),
        runs(settings, options.runs, [this](const std::string& line) { Log(line); }) {}

  void Log(const std::string& line) { log(Now() + " " + line); }

  // Scans the Cookie header pair by pair, skipping spaces and semicolons; the first pair starting
  // with the key wins, e.g. "a=1; tallyscope_session=abc" gives "abc".
  std::optional<std::string> CookieToken(const httplib::Request& req) const {
    const std::string cookies = req.get_header_value("Cookie");
    const std::string key = std::string(kCookie) + "=";
    std::size_t at = 0;
    while (at < cookies.size()) {
      while (at < cookies.size() && (cookies[at] == ' ' || cookies[at] == ';')) ++at;
      const std::size_t end = cookies.find(';', at);
      const std::string pair = cookies.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (pair.rfind(key, 0) == 0) return pair.substr(key.size());
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return std::nullopt;
  }

  // The users as the users file has them now: "name\tinstitution" of each
  // (read again whenever the file changes, so a removed user's sessions end).
  std::set<std::string> CurrentUsers() {
    std::lock_guard lock(users_mutex);
    std::error_code ec;
    const fs::path file = UsersFile(settings.home);
    const auto written = fs::last_write_time(file, ec);
    // A stat error also reloads and resets the stored time, so the next call reloads again; a
    // failed load leaves the set empty, after which SessionOf ends every session.
    if (ec || written != users_written) {
      users.clear();
      try {
        for (const User& u : LoadUsers(file)) users.insert(u.name + "\t" + u.institution);
      } catch (const std::exception& e) {
        Log("users: " + std::string(e.what()));
      }
      users_written = ec ? fs::file_time_type{} : written;
    }
    return users;
  }

  std::optional<Session> SessionOf(const httplib::Request& req) {
    const auto token = CookieToken(req);
    if (!token) return std::nullopt;
    std::optional<Session> session;
    {
      std::lock_guard lock(sessions_mutex);
      const auto it = sessions.find(*token);
      if (it == sessions.end()) return std::nullopt;
      // An expired session is erased the first time it is used after expiry.
      if (Clock::now() > it->second.expires) {
        sessions.erase(it);
        return std::nullopt;
      }
      session = it->second;
    }
    // The users check runs after the sessions lock is released, so the two locks are never held
    // together.
    if (CurrentUsers().count(session->user + "\t" + session->institution) == 0) {
      std::lock_guard lock(sessions_mutex);
      sessions.erase(*token);
      return std::nullopt;
    }
    return session;
  }

  // Records a failed sign-in; true when the address or the name has failed
  // too often within the window (then the attempt is not even checked).
  bool Throttled(const std::string& addr, const std::string& name, bool record_failure) {
    std::lock_guard lock(failures_mutex);
    const Clock::time_point now = Clock::now();
    bool over = false;
    for (const std::string& key : {"addr:" + addr, "name:" + name}) {
      auto& times = failures[key];
      while (!times.empty() && now - times.front() > options.sign_in_window) times.pop_front();
      if (record_failure) times.push_back(now);
      // With sign_in_failures 5: five recorded failures are each answered 401 (5 >= 6 fails), and
      // the sixth attempt's pre-check finds 5 >= 5 and is refused before any password is checked.
      if (static_cast<int>(times.size()) >= options.sign_in_failures + (record_failure ? 1 : 0)) over = true;
      // Empty lists are removed so the map does not keep an entry for every address or name ever
      // tried.
      if (times.empty()) failures.erase(key);
    }
    return over;
  }

  // Only regular files directly in static_dir are loaded, keyed by file name; index.html is
  // required, else construction fails.
  void LoadStatics() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(options.static_dir, ec)) {
      if (!entry.is_regular_file(ec)) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      statics[entry.path().filename().string()] = content.str();
    }
    if (statics.count("index.html") == 0) {
      throw std::runtime_error("the page's files are missing: no index.html in " + options.static_dir.string());
    }
  }

  json RunJson(const WebRun& run, const Shown& shown) {
    bool finished = false;
    std::string stopped;
    const std::vector<RunOutcome> outcomes = run.Outcomes(&finished, &stopped);
    json out = {{"id", run.id},           {"user", run.user},     {"workbooks", run.workbooks}, {"seq", shown.seq},
                {"notice", shown.notice}, {"finished", finished}, {"stopped", stopped}};
    // The window text is parsed with exceptions off; text that fails to parse becomes a discarded
    // value rather than an error.
    out["window"] = shown.window.empty() ? json(nullptr) : json::parse(shown.window, nullptr, false);
    // finished wins; otherwise a shown window means the run waits for the user, none means its
    // check is working.
    out["state"] = finished ? "finished" : (shown.window.empty() ? "working" : "waiting");
    json list = json::array();
    for (const RunOutcome& o : outcomes) {
      list.push_back({{"file", o.file},
                      {"hyo_id", o.hyo_id},
                      {"errors", o.errors},
                      {"warnings", o.warnings},
                      {"bumon", o.bumon},
                      {"result", o.result}});
    }
    out["outcomes"] = list;
    out["downloads"] = run.Downloads();
    return out;
  }

  void Routes();
  void SweepLoop();
};

void Server::Impl::Routes() {
  // Each request is handled on a pool of options.threads threads.
  http.new_task_queue = [n = options.threads] { return new httplib::ThreadPool(static_cast<size_t>(n)); };
  // The largest upload, with room for the form's own lines.
  // (never above 256 MiB: a request is held in memory while it is read).
  http.set_payload_max_length(
      std::min<std::size_t>(options.max_workbook_bytes * options.max_workbooks + (1u << 20), 256u << 20));
  http.set_read_timeout(std::chrono::seconds(30));
  // Sent on every response, so even error replies carry them.
  http.set_default_headers({
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
       "base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cross-Origin-Opener-Policy", "same-origin"},
      {"Cross-Origin-Resource-Policy", "same-origin"},
      {"Cache-Control", "no-store"},
  });

  // SessionOf here can also erase an expired or removed user's session as a side effect of
  // logging.
  http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    const auto session = SessionOf(req);
    Log(req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status) + " " +
        (session ? session->user : std::string("-")));
  });
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // A body already set by a handler's Fail is kept; only empty error responses get a generic
    // message.
    if (!res.body.empty()) return;
    if (res.status == 413) {
      Fail(res, 413, kTooLarge);
    } else if (res.status == 404) {
      Fail(res, 404, "ページが見つかりません。");
    } else {
      Fail(res, res.status, "要求を処理できませんでした。");
    }
  });

  // Every /api/ route but signing in needs a session, and every change a token.
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Paths outside /api/ pass untouched; signing in is the one /api/ route allowed without a
    // session.
    if (req.path.rfind("/api/", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
    const bool signing_in = req.path == "/api/session" && req.method == "POST";
    if (signing_in) return httplib::Server::HandlerResponse::Unhandled;
    const auto session = SessionOf(req);
    if (!session) {
      Fail(res, 401, kSignInFirst);
      return httplib::Server::HandlerResponse::Handled;
    }
    // A missing header reads as "", which fails the length check against the 64-character csrf, so
    // the request is refused.
    if (req.method != "GET" && req.method != "HEAD" && !SameText(req.get_header_value(kCsrfHeader), session->csrf)) {
      Fail(res, 403, kBadToken);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Not under /api/, so the page can fetch its texts before signing in.
  http.Get("/texts.json", [](const httplib::Request&, httplib::Response& res) { Reply(res, 200, WindowTexts()); });
  http.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(statics.at("index.html"), "text/html; charset=utf-8");
  });
  // The pattern allows only letters, digits, "_" and "-" with four extensions, so no separator
  // reaches the lookup, which is in memory only.
  http.Get(R"(/static/([A-Za-z0-9_-]+\.(js|css|png|svg)))",
           [this](const httplib::Request& req, httplib::Response& res) {
             const auto it = statics.find(req.matches[1]);
             if (it == statics.end()) return Fail(res, 404, "ページが見つかりません。");
             res.set_content(it->second, ContentType(it->first).c_str());
           });

  http.Post("/api/session", [this](const httplib::Request& req, httplib::Response& res) {
    // JSON only: a form posted from another site cannot send this type
    // without the browser asking this server first.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      return Fail(res, 415, "サインインの形式が違います。");
    }
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body.contains("password") || !body["name"].is_string() ||
        !body["password"].is_string()) {
      return Fail(res, 400, "利用者名とパスワードを入れてください。");
    }
    const std::string name = body["name"];
    const std::string password = body["password"];
    // Checked without recording first, so a throttled client or name never reaches the costly
    // password check.
    if (Throttled(req.remote_addr, name, false)) return Fail(res, 429, kTooManySignIns);
    std::optional<User> user;
    {
      std::unique_lock lock(hashing_mutex);
      // Waits until fewer than two checks are running; the count is dropped afterwards even when
      // the check throws.
      hashing_free.wait(lock, [&] { return hashing < 2; });
      ++hashing;
    }
    try {
      // The users file is read afresh on each sign-in; a load error is logged and treated as a
      // failed sign-in.
      user = VerifyPassword(LoadUsers(UsersFile(settings.home)), name, password);
    } catch (const std::exception& e) {
      Log("sign-in: " + std::string(e.what()));
    }
    {
      std::lock_guard lock(hashing_mutex);
      --hashing;
    }
    hashing_free.notify_one();
    if (!user) {
      // Recording this failure may itself cross the limit, in which case 429 is answered instead
      // of 401.
      if (Throttled(req.remote_addr, name, true)) return Fail(res, 429, kTooManySignIns);
      return Fail(res, 401, kBadSignIn);
    }
    // The csrf value and the cookie token are separate 64-digit random values; only the csrf goes
    // in the body, the token only in the HttpOnly cookie.
    Session session{user->name, user->institution, Hex(32), Clock::now() + options.session_lifetime};
    const std::string token = Hex(32);
    {
      std::lock_guard lock(sessions_mutex);
      sessions[token] = session;
    }
    std::string cookie = std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
    if (options.secure_cookie) cookie += "; Secure";
    res.set_header("Set-Cookie", cookie);
    Reply(res, 200, {{"user", session.user}, {"institution", session.institution}, {"csrf", session.csrf}});
  });
  http.Get("/api/session", [this](const httplib::Request& req, httplib::Response& res) {
    const auto session = SessionOf(req);
    if (!session) return Fail(res, 401, kSignInFirst);  // ended since the request came in
    Reply(res, 200, {{"user", session->user}, {"institution", session->institution}, {"csrf", session->csrf}});
  });
  // As a change under /api/, signing out passes the pre-routing check, so it needs a live session
  // and the token header; the cookie is cleared with Max-Age=0.
  http.Delete("/api/session", [this](const httplib::Request& req, httplib::Response& res) {
    if (const auto token = CookieToken(req)) {
      std::lock_guard lock(sessions_mutex);
      sessions.erase(*token);
    }
    res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    Reply(res, 200, json::object());
  });

  http.Get("/api/status", [this](const httplib::Request& req, httplib::Response& res) {
    const auto session = SessionOf(req);
    if (!session) return Fail(res, 401, kSignInFirst);  // ended since the request came in
    run::RunState g;
    g.settings = settings;
    g.gKinyu_CD = session->institution;
    g.gData_DB = runs.ResultsDatabase(session->institution);
    json rows = json::array();
    json headings = json::array();
    std::error_code ec;
    // A missing results database gives empty headings and rows, not an error.
    if (fs::exists(settings.InHome(g.gData_DB), ec)) {
      try {
        const ui::StatusGrid grid = ui::Form6_Load(ui::ReadCheckedStatus(g));
        headings = grid.headings;
        rows = grid.records;
      } catch (const std::exception& e) {
        return Fail(res, 500, std::string("チェック状況を読めません。\r") + e.what());
      }
    }
    Reply(res, 200, {{"institution", session->institution}, {"headings", headings}, {"rows", rows}});
  });

  http.Get("/api/runs", [this](const httplib::Request& req, httplib::Response& res) {
    const auto session = SessionOf(req);
    if (!session) return Fail(res, 401, kSignInFirst);  // ended since the request came in
    json list = json::array();
    for (const auto& run : runs.List(session->institution)) {
      bool finished = false;
      std::string stopped;
      const auto outcomes = run->Outcomes(&finished, &stopped);
      json results = json::array();
      for (const auto& o : outcomes) results.push_back({{"file", o.file}, {"result", o.result}});
      list.push_back({{"id", run->id},
                      {"user", run->user},
                      {"workbooks", run->workbooks},
                      {"finished", finished},
                      {"outcomes", results}});
    }
    Reply(res, 200, {{"runs", list}});
  });

  http.Post("/api/runs", [this](const httplib::Request& req, httplib::Response& res) {
    const auto session = SessionOf(req);
    if (!session) return Fail(res, 401, kSignInFirst);  // ended since the request came in
    if (!req.is_multipart_form_data()) return Fail(res, 400, "ワークブックを選んでから送ってください。");
    std::vector<Upload> uploads;
    // Only fields named "workbook" count; each is checked for number, size, name and contents
    // before anything is written, and the first problem ends the request.
    for (const auto& [field, file] : req.files) {
      if (field != "workbook") continue;
      // Checked before adding, so exactly max_workbooks files are accepted and the next one
      // refused.
      if (uploads.size() >= options.max_workbooks) {
        return Fail(res, 413, "一度に送れるワークブックは" + std::to_string(options.max_workbooks) + "個までです。");
      }
      if (file.content.size() > options.max_workbook_bytes) {
        return Fail(res, 413,
                    "ワークブック「" + file.filename + "」が大きすぎます（上限 " +
                        std::to_string(options.max_workbook_bytes >> 20) + " MB）。");
      }
      if (const std::string problem = WorkbookNameProblem(file.filename); !problem.empty()) {
        return Fail(res, 400, problem);
      }
      if (const std::string problem = ContentProblem(file.filename, file.content); !problem.empty()) {
        return Fail(res, 400, problem);
      }
      uploads.push_back(Upload{file.filename, file.content});
    }
    // Start can still refuse, e.g. no workbook fields at all or a name held by another run, which
    // is answered 409.
    try {
      const auto run = runs.Start(session->user, session->institution, uploads);
      Log("run " + run->id + " started by " + session->user + " of " + session->institution + " with " +
          std::to_string(uploads.size()) + " workbook(s)");
      Reply(res, 201, {{"id", run->id}});
    } catch (const RunRefused& e) {
      Fail(res, 409, e.what());
    }
  });

  http.Get(R"(/api/runs/([0-9a-f]{32}))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto session = SessionOf(req);
    if (!session) return Fail(res, 401, kSignInFirst);  // ended since the request came in
    const auto run = runs.Find(req.matches[1], session->institution);
    if (!run) return Fail(res, 404, kNoSuchRun);
    run->Seen();
    Shown shown;
    // With after, the request waits up to 10 seconds for a window later than that sequence;
    // std::stol accepts a leading number, so "12abc" reads as 12.
    if (req.has_param("after")) {
      long after = 0;
      try {
        after = std::stol(req.get_param_value("after"));
      } catch (const std::exception&) {
        return Fail(res, 400, "after must be a number");
      }
      // The watch keeps the run from counting as idle for as long as this request waits.
      const WebRun::Watch watch(*run);
      shown = run->channel.WaitAfter(after, std::chrono::seconds(10));
    } else {
      shown = run->channel.Current();
    }
    Reply(res, 200, RunJson(*run, shown));
  });

  http.Post(R"(/api/runs/([0-9a-f]{32})/answer)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto session = SessionOf(req);
    if (!session) return Fail(res, 401, kSignInFirst);  // ended since the request came in
    const auto run = runs.Find(req.matches[1], session->institution);
    if (!run) return Fail(res, 404, kNoSuchRun);
    run->Seen();
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("seq") || !body["seq"].is_number_integer() || !body.contains("answer") ||
        !body["answer"].is_string()) {
      return Fail(res, 400, "答えの形式が違います。");
    }
    std::string why;
    // Taken means the answer reached the shown window, Stale that the window has moved on, Refused
    // that the answer was rejected with why.
    switch (run->channel.Answer(body["seq"].get<long>(), body["answer"].get<std::string>(), &why)) {
      case Posted::Taken:
        return Reply(res, 200, json::object());
      case Posted::Stale:
        return Fail(res, 409, kWindowClosed);
      case Posted::Refused:
        return Fail(res, 422, why);
    }
  });

  // The related information of a table of the inter-table finding on
  // display: its button must be shown in that window (seq, when given, names
  // the window the page pressed it in).
  http.Get(R"(/api/runs/([0-9a-f]{32})/related/([0-4]))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto session = SessionOf(req);
    if (!session) return Fail(res, 401, kSignInFirst);  // ended since the request came in
    const auto run = runs.Find(req.matches[1], session->institution);
    if (!run) return Fail(res, 404, kNoSuchRun);
    run->Seen();
    const Shown shown = run->channel.Current();
    const json window = shown.window.empty() ? json(nullptr) : json::parse(shown.window, nullptr, false);
    // Only the inter-table window currently shown qualifies, and when seq is given it must equal
    // that window's sequence.
    if (!window.is_object() || window.value("kind", "") != "inter_table" ||
        (req.has_param("seq") && req.get_param_value("seq") != std::to_string(shown.seq))) {
      return Fail(res, 409, kWindowClosed);
    }
    // The route pattern allows a single digit 0 to 4, so stoi cannot fail here.
    const std::size_t index = static_cast<std::size_t>(std::stoi(req.matches[2]));
    const json& buttons = window["buttons"];
    // The window must mark that button exactly true; any other value counts as no button.
    if (!buttons.is_array() || index >= buttons.size() || buttons[index] != true) {
      return Fail(res, 404, "この画面にその表のボタンはありません。");
    }
    std::vector<std::string> tables;
    if (window["tables"].is_array()) {
      // Entries that are not strings become empty names, which RelatedInformation treats as absent
      // tables.
      for (const json& t : window["tables"]) tables.push_back(t.is_string() ? t.get<std::string>() : std::string());
    }
    Reply(res, 200,
          RelatedInformation(settings, runs, session->institution, tables, index, options.max_workbook_bytes));
  });

  http.Post(R"(/api/runs/([0-9a-f]{32})/end)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto session = SessionOf(req);
    if (!session) return Fail(res, 401, kSignInFirst);  // ended since the request came in
    const auto run = runs.Find(req.matches[1], session->institution);
    if (!run) return Fail(res, 404, kNoSuchRun);
    // Abandons the check the way closing the desktop window would; the run is not marked seen.
    run->channel.Abandon();
    Reply(res, 200, json::object());
  });

  http.Get(R"(/api/runs/([0-9a-f]{32})/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto session = SessionOf(req);
    if (!session) return Fail(res, 401, kSignInFirst);  // ended since the request came in
    const auto run = runs.Find(req.matches[1], session->institution);
    if (!run) return Fail(res, 404, kNoSuchRun);
    run->Seen();
    const std::string wanted = req.matches[2];
    // Only a name the run itself lists is served: the request never makes a path.
    for (const std::string& name : run->Downloads()) {
      if (name != wanted) continue;
      // report.html and transcript.jsonl come from the run folder, any other listed name from
      // workbooks/; an uploaded name cannot collide, as it must end in .xlsx or .xls.
      const fs::path file =
          (name == "report.html" || name == "transcript.jsonl") ? run->folder / name : run->folder / "workbooks" / name;
      std::ifstream in(file, std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      if (!in) return Fail(res, 500, "ファイルを読めません。");
      res.set_header("Content-Disposition", Attachment(name));
      res.set_content(content.str(), ContentType(name).c_str());
      return;
    }
    // Downloads lists nothing until the run finishes, so an unmatched name means 409 while running
    // and 404 afterwards.
    bool finished = false;
    run->Outcomes(&finished, nullptr);
    if (!finished) return Fail(res, 409, "チェックが終わるまでダウンロードできません。");
    Fail(res, 404, "そのファイルはありません。");
  });
}

void Server::Impl::SweepLoop() {
  // Wakes about once a second, or at once when notified, and releases sweep_mutex while sweeping
  // so the destructor can set stopping meanwhile.
  std::unique_lock lock(sweep_mutex);
  while (!stopping) {
    sweep_wake.wait_for(lock, std::chrono::seconds(1));
    if (stopping) break;
    lock.unlock();
    runs.Sweep(Clock::now());
    {
      std::lock_guard s(sessions_mutex);
      // Expired sessions are dropped here even if their cookie is never sent again.
      std::erase_if(sessions, [](const auto& kv) { return Clock::now() > kv.second.expires; });
    }
    lock.lock();
  }
}

Server::Server(run::Settings settings, ServeOptions options, std::function<void(const std::string&)> log)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(options), std::move(log))) {
  // libsodium must be ready before Hex draws any random bytes.
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library (libsodium) cannot start");
  // The page's files are loaded before routes exist; a missing index.html fails construction.
  impl_->LoadStatics();
  std::error_code ec;
  fs::create_directories(impl_->runs.Folder(), ec);
  if (ec)
    throw std::runtime_error("cannot make the runs folder " + impl_->runs.Folder().string() + ": " + ec.message());
  // The runs folder is restricted to its owner before any run writes into it.
  fs::permissions(impl_->runs.Folder(), fs::perms::owner_all, ec);
  impl_->Routes();
  // Started last, once the routes and runs folder are in place.
  impl_->sweeper = std::thread([this] { impl_->SweepLoop(); });
}

Server::~Server() {
  // HTTP is stopped before the sweeper, and Impl, whose Runs joins every run thread, is destroyed
  // only after both.
  Stop();
  {
    std::lock_guard lock(impl_->sweep_mutex);
    impl_->stopping = true;
  }
  impl_->sweep_wake.notify_all();
  if (impl_->sweeper.joinable()) impl_->sweeper.join();
}

int Server::Bind() {
  // Port 0 lets the library pick a free port and returns it; a fixed port returns itself, or -1 on
  // failure, which throws.
  const int port =
      impl_->options.port == 0
          ? impl_->http.bind_to_any_port(impl_->options.host)
          : (impl_->http.bind_to_port(impl_->options.host, impl_->options.port) ? impl_->options.port : -1);
  if (port < 0) {
    throw std::runtime_error("cannot listen on " + impl_->options.host + ":" + std::to_string(impl_->options.port));
  }
  return port;
}

// Blocks serving requests until Stop is called from another thread.
bool Server::Serve() { return impl_->http.listen_after_bind(); }

void Server::Stop() { impl_->http.stop(); }

}  // namespace tally::web
