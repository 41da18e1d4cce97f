// A home folder for the menu window tests: a temporary folder holding a rule
// database (built from rule text with the profile and edition a test names)
// and the results database, a run state pointing at it, and the recording
// interaction that answers every message box.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "run/state.h"
#include "support/recording_ui.h"
#include "support/support.h"

namespace tally::test {

//! The rule database's profile row and edition.
struct RuleProfile {
  std::optional<std::string> code = "0123";   //!< KINYU_CD (nullopt: NULL)
  std::string name = "テスト銀行";            //!< KINYU_NAME
  std::optional<std::string> path;            //!< PATH (nullopt: NULL)
  std::string edition = "Corvel2002年3月期";  //!< Version_Inf position 0
  std::string suffix = "03";                  //!< Version_Inf position 1
};

struct MenuHome {
  TempDir dir;
  RecordingUi ui;
  run::RunState g;

  MenuHome();
  //! Lays out the rule database with the profile and edition (built once
  //! per program for each profile, then copied).
  void BuildRules(const RuleProfile& profile = {});
  //! Lays out the results database gData_DB as Make_DataDB makes it (21
  //! tables, empty results; made once per program, then copied).
  void MakeResults();
  //! Runs one statement on the results database (values bound in order).
  void OnResults(const std::string& sql, const std::vector<std::string>& values = {});
  //! Copies a document of the program (data/home) into the home folder.
  void CopyShippedDocument(const std::string& name);
  //! The texts of the message boxes shown so far.
  std::vector<std::string> Messages() const { return ui.Texts(); }
};

}  // namespace tally::test
