// Importing a Jet (.mdb) rule database: the association distributes its rule
// database as a desktop-database file of Jet 3 or Jet 4; this reads every
// table of it (with mdbtools' library, which needs no database password)
// and writes a rule database of ours with the same rule tables, columns and
// rows.
//
// The Jet file is opened read-only and never written. The rule tables are
// matched by name (ASCII case ignored) and their columns by position, as the
// program reads them; what does not fit is reported: tables that are not
// rule tables (left out), rule tables the file lacks (left empty), more or
// fewer columns than ours, column names that differ from ours at a position.
// A value that cannot go into its column (a fraction or a text in an INTEGER
// column, an empty key field, binary data) stops the import with one line
// per problem, and nothing is written. The new database is built under a
// temporary name and moved into place at the end; an existing file is never
// overwritten.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "run/variant.h"

namespace tally::db {

//! A column of a Jet table.
struct JetColumn {
  std::string name;
  int type = 0;           //!< Jet's column type number (1 Boolean ... 12 Memo)
  std::string type_name;  //!< "Long Integer", "Text" ...
  bool binary = false;    //!< binary data (OLE object, binary, GUID): read as empty
};

//! A Jet table read whole: numbers as numbers (Boolean as 1 or 0), texts
//! and memos as UTF-8, dates as "YYYY-MM-DD HH:MM:SS", Null as empty.
struct JetTable {
  std::string name;
  std::vector<JetColumn> columns;
  std::vector<std::vector<run::Variant>> rows;
};

//! Reads every user table of a Jet 3 or Jet 4 file, in catalog order. Texts
//! of a Jet 3 file are decoded from jet3_charset (Jet 4 stores Unicode).
//! Throws DbError naming the file when it cannot be opened or read.
std::vector<JetTable> ReadJetFile(const std::filesystem::path& mdb, const std::string& jet3_charset = "CP932");

//! What an import did: one line per note (tables left out or empty,
//! column mismatches) and the rows written per rule table.
struct ImportReport {
  std::vector<std::string> notes;
  std::vector<std::pair<std::string, std::size_t>> rows;  //!< rule table, rows written (schema order)
};

//! Writes the rule database out_db (new; keyed with password) from tables
//! as described above; source names the Jet file in messages. Throws
//! DbError, leaving no file behind: one line per value that does not fit
//! (at most 20), a repeated rule key, out_db existing, or a write failure.
ImportReport ImportRuleTables(const std::vector<JetTable>& tables, std::string_view source,
                              const std::filesystem::path& out_db, const std::string& password);

//! ReadJetFile then ImportRuleTables.
ImportReport ImportMdb(const std::filesystem::path& mdb, const std::filesystem::path& out_db,
                       const std::string& password, const std::string& jet3_charset = "CP932");

}  // namespace tally::db
