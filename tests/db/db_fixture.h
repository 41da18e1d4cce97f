// A home folder for the database tests: a temporary folder, a run state whose
// settings point at it (with a password of the tests' own), and a recording
// interaction.
#pragma once

#include <filesystem>
#include <string>

#include "db/fake_ui.h"
#include "db/results.h"
#include "db/rules_text.h"
#include "run/state.h"
#include "support/support.h"

namespace tally::test {

inline constexpr const char* kTestPassword = "t3st-K3y 'quoted'";

inline std::filesystem::path MinimalRules() {
  return std::filesystem::path(TALLYSCOPE_SOURCE_DIR) / "rules/test_minimal.sql";
}

struct TestHome {
  TempDir dir;
  FakeUi ui;
  run::RunState g;

  TestHome() {
    g.settings.home = dir.path();
    g.settings.db_password = kTestPassword;
    g.gData_DB = g.settings.results_stem + ".mdb";
    g.ui = &ui;
  }
  std::filesystem::path RulesFile() const { return dir.path() / g.settings.rules_file; }
  std::filesystem::path ResultsFile() const { return dir.path() / g.gData_DB; }
  //! Builds the rule database from a rule text (the minimal one by default).
  void BuildRules(const std::filesystem::path& text = MinimalRules()) {
    db::BuildRules(text, RulesFile(), g.settings.db_password);
  }
  void MakeResults() { db::Make_DataDB(g); }
};

}  // namespace tally::test
