// The web tests' shared helpers (see web_support.h).
#include "web_support.h"

#include <gtest/gtest.h>

#include <chrono>

#include "e2e/e2e_support.h"
#include "run/settings.h"
#include "web/users.h"

namespace tally::webtest {

// Both users are added before the server starts. Port 0 lets Bind pick a free loopback port,
// whatever the options passed in said.
ServedHome::ServedHome(web::ServeOptions options) {
  home_ = e2e::CopyHome(dir_.path());
  web::AddUser(web::UsersFile(home_), "clerk", kOwnCode, kClerkPassword);
  web::AddUser(web::UsersFile(home_), "stranger", kOtherCode, kStrangerPassword);
  options.host = "127.0.0.1";
  options.port = 0;
  options.static_dir = fs::path(TALLYSCOPE_BINARY_DIR) / "share" / "tallyscope" / "web";
  // The log callback may be called from the server's threads while a test calls Log, so each
  // append holds log_mutex_.
  server_ = std::make_unique<web::Server>(run::LoadSettings(home_), options, [this](const std::string& line) {
    std::lock_guard lock(log_mutex_);
    log_.push_back(line);
  });
  // Binding before the serving thread starts means Port() is already known when the constructor
  // returns.
  port_ = server_->Bind();
  serving_ = std::thread([this] { server_->Serve(); });
}

// The server is stopped before its thread is joined, and destroyed only after the join, once the
// thread no longer uses it.
ServedHome::~ServedHome() {
  server_->Stop();
  serving_.join();
  server_.reset();
}

// Returns a copy taken under the lock, so a caller can read it while the server keeps logging.
std::vector<std::string> ServedHome::Log() const {
  std::lock_guard lock(log_mutex_);
  return log_;
}

// Sixty seconds is the longest a single read waits for the server's answer.
Browser::Browser(int port) : client_("127.0.0.1", port) { client_.set_read_timeout(std::chrono::seconds(60)); }

// The cookie goes only after a sign-in. The CSRF header goes only when asked for and a token is
// held, so GETs and sign-in never send it.
httplib::Headers Browser::Headers(bool with_token) const {
  httplib::Headers h;
  if (!cookie_.empty()) h.emplace("Cookie", "tallyscope_session=" + cookie_);
  if (with_token && !csrf_.empty()) h.emplace("X-CSRF-Token", csrf_);
  return h;
}

Reply Browser::Read(const httplib::Result& result) {
  Reply r;
  // With no answer at all, the test is failed and the Reply keeps status 0 and a null body.
  if (!result) {
    ADD_FAILURE() << "no answer from the server: " << httplib::to_string(result.error());
    return r;
  }
  r.status = result->status;
  r.raw = result->body;
  r.headers = result->headers;
  // Parsing with exceptions off turns a body that is not JSON, such as a download or a page, into
  // null instead of throwing.
  r.body = json::parse(result->body, nullptr, false);
  if (r.body.is_discarded()) r.body = nullptr;
  return r;
}

Reply Browser::SignIn(const std::string& name, const std::string& password) {
  const json body = {{"name", name}, {"password", password}};
  Reply r = Read(client_.Post("/api/session", Headers(false), body.dump(), "application/json"));
  if (r.status == 200) {
    const std::string set = r.headers.count("Set-Cookie") ? r.headers.find("Set-Cookie")->second : "";
    const auto eq = set.find('=');
    // The cookie is the text between the first '=' and the first ';', so "tallyscope_session=abc;
    // HttpOnly" yields "abc".
    cookie_ = set.substr(eq + 1, set.find(';') - eq - 1);
    csrf_ = r.body["csrf"];
  }
  return r;
}

Reply Browser::Get(const std::string& path) { return Read(client_.Get(path, Headers(false))); }

Reply Browser::Post(const std::string& path, const json& body, bool with_token) {
  return Read(client_.Post(path, Headers(with_token), body.dump(), "application/json"));
}

Reply Browser::Delete(const std::string& path, bool with_token) {
  return Read(client_.Delete(path, Headers(with_token)));
}

// Each file becomes its own part under the field "workbook", with its given name as the file name.
Reply Browser::Upload(const std::vector<std::pair<std::string, std::string>>& files, bool with_token) {
  httplib::MultipartFormDataItems items;
  for (const auto& [name, bytes] : files) {
    items.push_back({"workbook", bytes, name, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"});
  }
  return Read(client_.Post("/api/runs", Headers(with_token), items));
}

std::string Browser::StartRun(const fs::path& workbook) {
  const Reply r = Upload({{workbook.filename().string(), test::ReadFile(workbook)}});
  EXPECT_EQ(r.status, 201) << r.raw;
  // When the upload is not answered 201, the test has already failed, and the caller gets an empty
  // id.
  return r.status == 201 ? r.body["id"].get<std::string>() : std::string();
}

// The loop has no pause of its own. It returns once the run has finished or a window waits whose
// seq differs from after. With after 0 that is the first window. On a non-200 answer or after a
// minute it returns null.
json Browser::Next(const std::string& run, long after) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < until) {
    const Reply r = Get("/api/runs/" + run + "?after=" + std::to_string(after));
    if (r.status != 200) {
      ADD_FAILURE() << "GET run: " << r.status << " " << r.raw;
      return nullptr;
    }
    if (r.body["finished"] == true || (r.body["window"].is_object() && r.body["seq"] != after)) return r.body;
  }
  ADD_FAILURE() << "the run showed no window within a minute";
  return nullptr;
}

std::string DefaultAnswer(const json& w) {
  const std::string kind = w.value("kind", "");
  // Form7 prompts take "0" and every other prompt takes "ON". Kinds not listed here, such as
  // messages and tips, take "ok".
  if (kind == "prompt") return w["window"] == "Form7" ? "0" : "ON";
  if (kind == "error_list") return "Owari";
  if (kind == "inter_table") return "Next";
  if (kind == "status_list") return "OWARI";
  if (kind == "save") return "no";
  return "ok";
}

// Each window's seq becomes the next call's after, so no window is answered twice. The given
// answers are used in order, then defaults. The 500-step guard bounds a run that never finishes.
std::vector<json> Browser::Walk(const std::string& run, const std::vector<std::string>& answers, json* finished) {
  std::vector<json> shown;
  std::size_t next = 0;
  long seq = 0;
  for (int guard = 0; guard < 500; ++guard) {
    const json state = Next(run, seq);
    if (state.is_null()) break;
    if (state["finished"] == true) {
      // This is the only way out without a failure: the finished state, if wanted, and the windows
      // shown so far.
      if (finished != nullptr) *finished = state;
      return shown;
    }
    seq = state["seq"];
    shown.push_back(state["window"]);
    const std::string answer = next < answers.size() ? answers[next++] : DefaultAnswer(state["window"]);
    const Reply r = Post("/api/runs/" + run + "/answer", {{"seq", seq}, {"answer", answer}});
    if (r.status != 200) {
      ADD_FAILURE() << "answer \"" << answer << "\" to " << state["window"].dump() << ": " << r.status << " " << r.raw;
      break;
    }
  }
  // Reached after a null state, a refused answer or 500 windows, and each of these counts as a
  // failed walk.
  ADD_FAILURE() << "the run did not finish";
  return shown;
}

}  // namespace tally::webtest
