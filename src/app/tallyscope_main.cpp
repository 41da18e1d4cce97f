// `tallyscope`: the headless commands, and the hand-over to the desktop
// program when no command is given. This program never links Qt, so a
// headless check runs on a machine without a display.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/commands.h"
#include "app/serve_command.h"
#include "run/settings.h"

namespace {

// Replaces this process by tallyscope-desktop from the same folder.
int StartDesktop(char** argv) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto desktop = (ec ? std::filesystem::path(argv[0]).parent_path() : self.parent_path()) / "tallyscope-desktop";
  argv[0] = const_cast<char*>("tallyscope-desktop");
  execv(desktop.c_str(), argv);
  std::cerr << "tallyscope: cannot start the desktop program " << desktop.string() << ": " << std::strerror(errno)
            << "\n";
  return tally::app::kExitCannotStart;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || (args[0].rfind("--home", 0) == 0 && args.size() <= 2)) return StartDesktop(argv);
  const std::string command = args[0];
  args.erase(args.begin());
  try {
    if (command == "check") return tally::app::RunCheck(args);
    if (command == "rules") return tally::app::RunRules(args);
    if (command == "init") return tally::app::RunInit(args);
    if (command == "serve") return tally::app::RunServe(args);
    if (command == "users") return tally::app::RunUsers(args);
    if (command == "--help" || command == "-h" || command == "help") {
      std::cout << tally::app::Usage();
      return tally::app::kExitOk;
    }
    if (command == "--version") {
      std::cout << "Tallyscope " << tally::run::Settings{}.version << "\n";
      return tally::app::kExitOk;
    }
  } catch (const std::exception& e) {
    std::cerr << "tallyscope: " << e.what() << "\n";
    return tally::app::kExitCannotStart;
  }
  std::cerr << "tallyscope: unknown command '" << command << "'\n\n" << tally::app::Usage();
  return tally::app::kExitCannotStart;
}
