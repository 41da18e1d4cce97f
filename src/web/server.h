// The web front end's HTTP server: the page, sign-in, uploads, the run's
// windows and answers, downloads.
//
// Routes (everything under /api/ answers 401 without a signed-in session,
// and every POST or DELETE under /api/ except signing in needs the session's
// CSRF token in the X-CSRF-Token header):
//   GET    /                                  the page
//   GET    /static/<file>                     the page's scripts and styles
//   POST   /api/session                       sign in: {"name", "password"} (JSON only)
//   GET    /api/session                       who is signed in, and the CSRF token
//   DELETE /api/session                       sign out
//   GET    /api/status                        the institution's checked-status list
//   GET    /api/runs                          the institution's runs
//   POST   /api/runs                          upload workbooks (multipart, field "workbook") and start a run
//   GET    /api/runs/<id>[?after=N]           the run and its waiting window (with after: waits a
//                                             little for a window other than N)
//   POST   /api/runs/<id>/answer              {"seq", "answer"}: the answer to the waiting window
//   GET    /api/runs/<id>/related/<n>[?seq=S] the related information of table button n of the
//                                             inter-table view on display (window S): the table's
//                                             name and its last checked workbook, read-only
//   POST   /api/runs/<id>/end                 end the run (as closing the window)
//   GET    /api/runs/<id>/files/<name>        a finished run's workbook, report.html or transcript.jsonl
// A run of another institution answers as a missing one (404).
//
// Sessions live in memory (a restart signs everyone out); the session token
// travels only in an HttpOnly, SameSite=Strict cookie. Sign-in failures are
// counted per address and per name, and further attempts are refused for a
// while once too many failed. Every response carries the security headers
// (a Content-Security-Policy without inline script among them). One log line
// is written per request (time, address, method, path, status, user) and one
// per run outcome; passwords, cookies and tokens never reach the log.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "run/settings.h"
#include "web/runs.h"

namespace tally::web {

//! The server's settings.
struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;                                  //!< 0: any free port (tests)
  std::filesystem::path static_dir;                 //!< the page's files
  RunLimits runs;                                   //!< idle and keeping times
  std::size_t max_workbook_bytes = 20u << 20;       //!< per uploaded workbook
  std::size_t max_workbooks = 40;                   //!< per upload
  std::chrono::seconds session_lifetime{8 * 3600};  //!< a session ends this long after sign-in
  int sign_in_failures = 5;                         //!< failures allowed per window, per address and per name
  std::chrono::seconds sign_in_window{60};
  bool secure_cookie = false;  //!< add Secure to the cookie (behind a TLS proxy)
  int threads = 32;            //!< request threads
};

class Server {
 public:
  //! log receives every log line (without a line end); it is called from
  //! many threads, one line at a time.
  Server(run::Settings settings, ServeOptions options, std::function<void(const std::string&)> log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  //! Binds the address; returns the port. Throws std::runtime_error naming
  //! the address when it cannot be bound.
  int Bind();
  //! Serves until Stop. Returns false when serving failed.
  bool Serve();
  //! Stops serving (from any thread); runs still going are abandoned when
  //! the server is destroyed.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tally::web
