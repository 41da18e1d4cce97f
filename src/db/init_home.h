// A new home folder in one step: the rule database built from a rule text
// and an empty results database, ready for a run in single-institution mode.
#pragma once

#include <filesystem>

namespace tally::db {

//! The databases InitHome made.
struct InitHomeResult {
  std::filesystem::path rules_db;    //!< the rule database (Settings::rules_file)
  std::filesystem::path results_db;  //!< the results database (Settings::results_stem + ".mdb")
};

//! Lays out the home folder home (created when missing): builds the rule
//! database from the rule text rules_sql, and makes the results database of
//! single-institution mode with Make_DataDB. The password and the file names
//! come from the home's settings (tallyscope.conf, the environment). Throws
//! DbError when either database exists already (nothing is overwritten or
//! made then), or when the rule text has problems or a file cannot be
//! written; a failure leaves neither database behind.
InitHomeResult InitHome(const std::filesystem::path& home, const std::filesystem::path& rules_sql);

}  // namespace tally::db
