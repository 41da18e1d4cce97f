// The home folder and its settings (see settings.h).
#include "run/settings.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "text/utf8.h"

namespace tally::run {

// An argument wins outright. An environment variable that is set but empty is treated as unset.
std::filesystem::path ResolveHome(const std::optional<std::filesystem::path>& arg) {
  if (arg) return *arg;
  if (const char* env = std::getenv("TALLYSCOPE_HOME"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the executable's path cannot be read, the current directory is the home.
  if (ec) return std::filesystem::current_path(ec);
  const auto folder = exe.parent_path();
  // A home laid out beside the program is the program's own.
  if (std::filesystem::exists(folder / Settings{}.rules_file, ec)) return folder;
  // An installed program (bin/ beside share/tallyscope/) keeps no data of its
  // own: each user's home is ~/tallyscope.
  const char* user_home = std::getenv("HOME");
  // This branch is taken only when HOME is non-empty and a share/tallyscope folder sits beside the
  // executable's parent folder.
  if (user_home != nullptr && *user_home != '\0' &&
      std::filesystem::is_directory(folder.parent_path() / "share" / "tallyscope", ec)) {
    return std::filesystem::path(user_home) / "tallyscope";
  }
  return folder;
}

Settings LoadSettings(const std::filesystem::path& home) {
  std::error_code ec;
  // Any error from exists is swallowed and reported as "does not exist".
  if (!std::filesystem::exists(home, ec)) {
    throw std::runtime_error("The home folder " + home.string() +
                             " does not exist.\nLay one out with: tallyscope init " + home.string() +
                             " --rules RULES.sql");
  }
  if (!std::filesystem::is_directory(home, ec)) {
    throw std::runtime_error("The home folder " + home.string() + " is not a folder.");
  }
  Settings s;
  s.home = home;
  // A missing or unreadable conf file fails the first getline, so the defaults stand.
  std::ifstream conf(home / "tallyscope.conf");
  std::string line;
  while (std::getline(conf, line)) {
    // A '#' anywhere cuts the line, so no value can contain one.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    // The split is at the first '=', so a value may contain '='. Lines without '=' and unknown
    // keys are skipped. A repeated key keeps its last value.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = text::Trim(line.substr(0, eq));
    const std::string value = text::Trim(line.substr(eq + 1));
    if (key == "db_password") s.db_password = value;
    if (key == "sheet_password") s.sheet_password = value;
    if (key == "homepage") s.homepage = value;
  }
  // Unlike TALLYSCOPE_HOME, a variable set to an empty text overrides with the empty text.
  if (const char* v = std::getenv("TALLYSCOPE_DB_PASSWORD")) s.db_password = v;
  if (const char* v = std::getenv("TALLYSCOPE_SHEET_PASSWORD")) s.sheet_password = v;
  if (const char* v = std::getenv("TALLYSCOPE_HOMEPAGE")) s.homepage = v;
  return s;
}

}  // namespace tally::run
