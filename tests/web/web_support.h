// What the web front end's tests share: a served copy of the sample home with
// users of two institutions, and a client that keeps its session cookie and
// CSRF token as the page does.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"
#include "web/server.h"

namespace tally::webtest {

namespace fs = std::filesystem;
using nlohmann::json;

//! The sample institution's code and a second institution's.
inline constexpr const char* kOwnCode = "0123";
inline constexpr const char* kOtherCode = "0456";
//! Users: "clerk" of kOwnCode, "stranger" of kOtherCode, with these passwords.
inline constexpr const char* kClerkPassword = "clerk-password-1";
inline constexpr const char* kStrangerPassword = "stranger-password-2";

//! A copy of the sample home served on a free loopback port.
class ServedHome {
 public:
  //! options.port, static_dir are set here; the rest is taken as given.
  explicit ServedHome(web::ServeOptions options = {});
  ~ServedHome();

  const fs::path& Home() const { return home_; }
  const fs::path& Dir() const { return dir_.path(); }
  int Port() const { return port_; }
  //! The log lines so far.
  std::vector<std::string> Log() const;

 private:
  test::TempDir dir_;
  fs::path home_;
  int port_ = 0;
  mutable std::mutex log_mutex_;
  std::vector<std::string> log_;
  std::unique_ptr<web::Server> server_;
  std::thread serving_;
};

//! The answer of one request: status, body parsed as JSON (null when it is not).
struct Reply {
  int status = 0;
  json body;
  std::string raw;
  httplib::Headers headers;
};

//! A client of the server as the page is one: the session cookie and the
//! CSRF token it got at sign-in go with every later request.
class Browser {
 public:
  explicit Browser(int port);
  //! POST /api/session; keeps the cookie and token on success.
  Reply SignIn(const std::string& name, const std::string& password);
  Reply Get(const std::string& path);
  //! POST with a JSON body; with_token false leaves the CSRF header out.
  Reply Post(const std::string& path, const json& body, bool with_token = true);
  Reply Delete(const std::string& path, bool with_token = true);
  //! POST /api/runs with the files (name, bytes) under the field "workbook".
  Reply Upload(const std::vector<std::pair<std::string, std::string>>& files, bool with_token = true);
  //! Uploads one workbook file and returns the new run's id (fails the test otherwise).
  std::string StartRun(const fs::path& workbook);
  //! The run's state once a window waits or the run finished (waits up to a minute).
  json Next(const std::string& run, long after);
  //! Answers the run's windows in order with answers, then any further
  //! window with its default, until the run finishes; returns the windows
  //! shown (each as published) and leaves the finished state in *finished.
  std::vector<json> Walk(const std::string& run, const std::vector<std::string>& answers, json* finished);

  const std::string& Cookie() const { return cookie_; }
  const std::string& Token() const { return csrf_; }

 private:
  httplib::Headers Headers(bool with_token) const;
  static Reply Read(const httplib::Result& result);
  httplib::Client client_;
  std::string cookie_;
  std::string csrf_;
};

//! The default answer a window takes when the walk has none left.
std::string DefaultAnswer(const json& window);

}  // namespace tally::webtest
