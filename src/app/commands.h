// The headless commands of the `tallyscope` program: check, rules, init.
// Each takes its arguments (after the command word) and returns the exit
// status; messages go to standard output and standard error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tally::app {

//! Exit statuses of the headless commands.
inline constexpr int kExitOk = 0;           //!< every report workbook checked, recorded "Verified", saved where asked
inline constexpr int kExitFindings = 1;     //!< a workbook failed, was refused, or the run was ended
inline constexpr int kExitCannotStart = 2;  //!< bad arguments, a missing home or database, a script fault
inline constexpr int kExitIncomplete =
    3;  //!< a step the verdict depends on failed (recording, a check, a save, output)

//! `tallyscope check [options] WORKBOOK`.
int RunCheck(const std::vector<std::string>& args);
//! `tallyscope rules build|dump ...`.
int RunRules(const std::vector<std::string>& args);
//! `tallyscope init HOME --rules RULES.sql`.
int RunInit(const std::vector<std::string>& args);

//! Reads the option "--name VALUE" or "--name=VALUE" at args[i] and advances
//! i past it; nullopt when args[i] is another argument. Throws
//! std::invalid_argument when the value is missing.
std::optional<std::string> TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name);

//! The program's usage text (`tallyscope --help`).
std::string Usage();

}  // namespace tally::app
