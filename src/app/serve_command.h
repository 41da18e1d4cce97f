// The web front end's commands of the `tallyscope` program: `serve` runs the
// server, `users` keeps its users. Each takes its arguments (after the
// command word) and returns the exit status (see commands.h).
#pragma once

#include <string>
#include <vector>

namespace tally::app {

//! `tallyscope serve --home HOME [--listen ADDRESS:PORT] ...`.
int RunServe(const std::vector<std::string>& args);
//! `tallyscope users add|remove|list --home HOME ...`.
int RunUsers(const std::vector<std::string>& args);

}  // namespace tally::app
