// The program's home folder and its settings.
//
// The system keeps its databases, tip files and documents in "the program's
// folder". Here that folder is the home: --home DIR, else the environment
// variable TALLYSCOPE_HOME, else the executable's own folder when it holds the
// rule database, else ~/tallyscope for an installed program (one whose bin/
// folder sits beside share/tallyscope/), else the executable's own folder.
//
// Secrets that the system built into the program are settings with the same
// default values. They come from the environment or from the file
// "tallyscope.conf" in the home folder (lines "key = value"; '#' starts a
// comment); the environment wins:
//   db_password     TALLYSCOPE_DB_PASSWORD     key of both databases
//   sheet_password  TALLYSCOPE_SHEET_PASSWORD  protection of the stamped sheet
//   homepage        TALLYSCOPE_HOMEPAGE        the report's home page
// A secret is never printed or logged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tally::run {

struct Settings {
  std::filesystem::path home;                         //!< the program's folder
  std::string db_password = "VORNA3158";              //!< key of the rule and results databases
  std::string sheet_password = "Tarmin";              //!< password of worksheet 1's protection
  std::string homepage = "https://www.example.org/";  //!< the report's home page

  // Fixed texts of this edition.
  std::string edition = "Corvel2002年3月期";  //!< edition label the rule database must carry
  std::string period = "2001H002";            //!< the accepted reference-date code (A5)
  std::string results_stem = "UWYI555134";    //!< stem of the results database's file name
  std::string rules_file = "VuzivarI.mdb";    //!< the rule database's file name
  std::string version = "1.52.03";            //!< the program's version text

  //! home / name.
  std::filesystem::path InHome(const std::string& name) const { return home / name; }
};

//! The home folder: the argument if given, else $TALLYSCOPE_HOME, else the
//! folder of the running executable when the rule database is there, else
//! $HOME/tallyscope when the program is installed, else the executable's
//! folder.
std::filesystem::path ResolveHome(const std::optional<std::filesystem::path>& arg);

//! Settings for a home folder: defaults, then tallyscope.conf, then the
//! environment. Throws std::runtime_error with a readable message when the
//! home folder does not exist or is not a folder.
Settings LoadSettings(const std::filesystem::path& home);

}  // namespace tally::run
