// The web front end's commands (see serve_command.h).
#include "app/serve_command.h"

#include <signal.h>

#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "app/commands.h"
#include "run/settings.h"
#include "web/server.h"
#include "web/users.h"

namespace tally::app {
namespace {

namespace fs = std::filesystem;

// Printed by -h or --help, which ends the command with status 0; arguments after it are not read,
// but an earlier bad argument fails first.
constexpr const char* kServeHelp =
    R"(Usage: tallyscope serve --home HOME [--listen ADDRESS:PORT] [options]

Serves the check in a browser: clerks sign in (see tallyscope users), upload
workbooks, walk the error list, correct and check again, and download the
corrected workbooks and the findings report. Each run's files are kept in
HOME/web-runs/<run>/ and removed some time after the run finished. Serve
plain HTTP on the loopback and put a TLS reverse proxy in front for other
machines (see the README).

Options:
  --home DIR              the program's home folder (rule database, results
                          databases, users); default: $TALLYSCOPE_HOME
  --listen ADDRESS:PORT   where to listen; default 127.0.0.1:8080
  --idle-timeout SECONDS  end a run whose page has been away this long
                          (default 900)
  --keep SECONDS          remove a finished run's files this long after it
                          finished (default 86400)
  --max-upload-mb N       the largest workbook accepted, in MiB (default 20)
  --max-workbooks N       the most workbooks in one upload (default 40)
  --secure-cookie         mark the session cookie Secure (behind TLS)
  -h, --help              this text

One log line per request and per run outcome goes to standard error.
)";

// Goes to standard output for help, and to standard error after a parse error or when the verb and
// its arguments do not fit one of the three forms.
constexpr const char* kUsersHelp =
    R"(Usage: tallyscope users add --home HOME --institution CODE --password-stdin NAME
       tallyscope users remove --home HOME NAME
       tallyscope users list --home HOME

The users who may sign in to tallyscope serve, each for one institution.
add reads the password from the first line of standard input (at least 8
characters) and stores only its Argon2id hash.
)";

// Accepts only a whole, non-negative decimal text and throws invalid_argument naming the option
// otherwise: "90s" stops with used 2 of 3 characters, and "-5" parses but is below zero.
long Number(const std::string& text, const std::string& option) {
  std::size_t used = 0;
  // Starts at -1 so that an empty text is still refused: stol throws, used becomes 0 and equals
  // the size 0, and only the value < 0 test catches it.
  long value = -1;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    // No digits or out of range for long: used 0 never matches a non-empty text, so the text is
    // refused below.
    used = 0;
  }
  if (used != text.size() || value < 0) throw std::invalid_argument(option + " needs a number, not " + text);
  return value;
}

// The page's files: share/tallyscope/web beside the program's bin folder.
fs::path PageFiles() {
  std::error_code ec;
  // When the link cannot be read, exe is empty and the result is the relative path
  // share/tallyscope/web, taken from the working folder; from /usr/bin/tallyscope it is
  // /usr/share/tallyscope/web.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().parent_path() / "share" / "tallyscope" / "web";
}

}  // namespace

int RunServe(const std::vector<std::string>& args) {
  std::optional<fs::path> home;
  web::ServeOptions options;
  // Set before parsing; no option changes it.
  options.static_dir = PageFiles();
  try {
    // TakeValue moves i onto an option's value, so the loop's ++i then steps to the next argument.
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "-h" || args[i] == "--help") {
        std::cout << kServeHelp;
        return kExitOk;
      }
      if (args[i] == "--secure-cookie") {
        options.secure_cookie = true;
      } else if (auto v = TakeValue(args, i, "--home")) {
        home = *v;
      } else if (auto listen = TakeValue(args, i, "--listen")) {
        const auto colon = listen->rfind(':');
        if (colon == std::string::npos || colon == 0) throw std::invalid_argument("--listen needs ADDRESS:PORT");
        options.host = listen->substr(0, colon);
        const long port = Number(listen->substr(colon + 1), "--listen");
        // Number accepts 0, so the port range is checked here.
        if (port < 1 || port > 65535) throw std::invalid_argument("--listen needs a port from 1 to 65535");
        options.port = static_cast<int>(port);
      } else if (auto idle = TakeValue(args, i, "--idle-timeout")) {
        options.runs.idle = std::chrono::seconds(Number(*idle, "--idle-timeout"));
      } else if (auto keep = TakeValue(args, i, "--keep")) {
        options.runs.keep = std::chrono::seconds(Number(*keep, "--keep"));
      } else if (auto mb = TakeValue(args, i, "--max-upload-mb")) {
        // Shifting left by 20 turns MiB into bytes: 20 gives 20971520.
        options.max_workbook_bytes = static_cast<std::size_t>(Number(*mb, "--max-upload-mb")) << 20;
      } else if (auto n = TakeValue(args, i, "--max-workbooks")) {
        options.max_workbooks = static_cast<std::size_t>(Number(*n, "--max-workbooks"));
      } else {
        throw std::invalid_argument("unexpected argument " + args[i]);
      }
    }
  } catch (const std::invalid_argument& e) {
    std::cerr << "tallyscope serve: " << e.what() << "\n(see tallyscope serve --help)\n";
    return kExitCannotStart;
  }

  // SIGINT and SIGTERM stop the server; they are taken by a thread of their
  // own, so every other thread runs with them blocked.
  sigset_t stop_signals;
  // The signals are blocked before any thread starts, so threads created later inherit the mask,
  // and SIGINT and SIGTERM stay pending until the waiter's sigwait takes them.
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A write to a closed connection then fails with an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  // Log lines may come from several threads; the mutex keeps each line whole on standard error.
  std::mutex log_mutex;
  const auto log = [&log_mutex](const std::string& line) {
    std::lock_guard lock(log_mutex);
    std::cerr << line << "\n";
  };
  try {
    run::Settings settings = run::LoadSettings(run::ResolveHome(home));
    // Checked before the server is built, so a home without rules ends with status 2 and a hint
    // about init.
    if (!fs::exists(settings.InHome(settings.rules_file))) {
      std::cerr << "tallyscope serve: the rule database " << settings.InHome(settings.rules_file).string()
                << " is missing; make a home with: tallyscope init HOME --rules RULES.sql\n";
      return kExitCannotStart;
    }
    web::Server server(settings, options, log);
    // The log shows the port that Bind returns.
    const int port = server.Bind();
    log("serving on http://" + options.host + ":" + std::to_string(port) + "/ (home " + settings.home.string() + ")");
    // The set is captured by value for the thread. A signal makes the thread stop the server,
    // which ends Serve.
    std::thread waiter([&server, stop_signals] {
      int signal_number = 0;
      sigwait(&stop_signals, &signal_number);
      server.Stop();
    });
    const bool served = server.Serve();
    // Wakes the signal thread if serving ended for another reason.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    log("server stopped");
    // A false result from Serve ends with status 1.
    return served ? kExitOk : kExitFindings;
  } catch (const std::exception& e) {
    std::cerr << "tallyscope serve: " << e.what() << "\n";
    return kExitCannotStart;
  }
}

int RunUsers(const std::vector<std::string>& args) {
  // With no arguments the help still goes to standard output but the status is 2; an explicit help
  // request gives 0.
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    std::cout << kUsersHelp;
    return args.empty() ? kExitCannotStart : kExitOk;
  }
  const std::string verb = args[0];
  std::optional<fs::path> home;
  std::optional<std::string> institution;
  bool password_stdin = false;
  std::vector<std::string> names;
  try {
    // Options may come in any order around the names; any other argument starting with '-' is
    // refused, and everything else is collected as a name.
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--password-stdin") {
        password_stdin = true;
      } else if (auto v = TakeValue(args, i, "--home")) {
        home = *v;
      } else if (auto c = TakeValue(args, i, "--institution")) {
        institution = *c;
      } else if (!args[i].empty() && args[i][0] == '-') {
        throw std::invalid_argument("unknown option " + args[i]);
      } else {
        names.push_back(args[i]);
      }
    }
  } catch (const std::invalid_argument& e) {
    std::cerr << "tallyscope users: " << e.what() << "\n" << kUsersHelp;
    return kExitCannotStart;
  }
  try {
    const run::Settings settings = run::LoadSettings(run::ResolveHome(home));
    const fs::path file = web::UsersFile(settings.home);
    // Each verb runs only in its exact form (list with no names; remove with one name; add with
    // one name, --institution and --password-stdin). Any other mix falls through to the usage text
    // and status 2, while options a verb does not use are ignored.
    if (verb == "list" && names.empty()) {
      for (const web::User& u : web::LoadUsers(file)) std::cout << u.name << "\t" << u.institution << "\n";
      return kExitOk;
    }
    if (verb == "remove" && names.size() == 1) {
      // An unknown name ends with status 1.
      if (!web::RemoveUser(file, names[0])) {
        std::cerr << "tallyscope users: no user " << names[0] << "\n";
        return kExitFindings;
      }
      std::cout << "Removed " << names[0] << "\n";
      return kExitOk;
    }
    if (verb == "add" && names.size() == 1 && institution && password_stdin) {
      std::string password;
      // Only the first line of standard input is read, and a trailing carriage return is dropped
      // so input with CRLF line ends gives the same password.
      std::getline(std::cin, password);
      if (!password.empty() && password.back() == '\r') password.pop_back();
      web::AddUser(file, names[0], *institution, password);
      std::cout << "Added " << names[0] << " (" << *institution << ")\n";
      return kExitOk;
    }
  } catch (const web::UserError& e) {
    std::cerr << "tallyscope users: " << e.what() << "\n";
    return kExitFindings;
  } catch (const std::exception& e) {
    std::cerr << "tallyscope users: " << e.what() << "\n";
    return kExitCannotStart;
  }
  // Reached for an unknown verb or arguments that fit no form.
  std::cerr << kUsersHelp;
  return kExitCannotStart;
}

}  // namespace tally::app
