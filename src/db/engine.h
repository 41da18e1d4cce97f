// The database engine layer: the system's Open_DB / Close_DB and recordsets,
// over SQLCipher files keyed with the common database password.
//
// Both databases of the system (the rule database and the results database)
// are SQLCipher files in the home folder, keyed with Settings::db_password
// (SQLCipher's default settings, so the standard `sqlcipher` shell opens them
// with PRAGMA key). Jet's one-open-database-at-a-time model is kept as the
// "current database" of the run (gDB): Open_DB makes a file current,
// Close_DB releases it. Underneath, the run's session keeps every connection
// it opened until the run ends, because deriving the key from the password
// costs tens of milliseconds per open: a run pays that once per database
// file, however often Open_DB is called (RealOpenCount tells how often it was
// paid). A connection that sits idle holds no lock on its file.
//
// A recordset is read whole when it is opened (the tables are small) and then
// walked with a cursor, as the system walks DAO recordsets. Recordsets over
// one table can add and edit rows; every value is a bound parameter, and a
// table name is validated and quoted, so text from a workbook (a sheet
// identifier, an item name) is only ever data.
//
// Writing procedures group their changes in a Transaction: a failure part-way
// rolls back, so the file is never left half-written. A second program that
// writes at the same time waits up to kBusyTimeout for the lock, then the
// operation fails with a "busy" message.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/errors.h"
#include "run/state.h"
#include "run/variant.h"
#include "run/vb_array.h"

namespace sqldb {
class Connection;
class Transaction;
}  // namespace sqldb

namespace tally::db {

//! A failed database operation; the message names the file and says what
//! went wrong (never the password).
class DbError : public run::Error {
 public:
  using run::Error::Error;
};

//! How long a write waits for another program's lock.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

//! Column types of the tables the program creates (Jet's text, Integer,
//! Double and date/time). A date/time holds the text "YYYY-MM-DD HH:MM:SS".
enum class FieldType { Text, Integer, Double, DateTime };

//! A column to create: name, type, and for text the size (0: the default, 255).
struct FieldDef {
  std::string name;
  FieldType type = FieldType::Text;
  int size = 0;
};

class Database;

//! Rows read from a table or a query, with a cursor (DAO's Recordset). A
//! recordset over one table (Database::OpenTable, Database::Select) can also
//! edit and add rows; one from Database::Query is read-only.
class Recordset {
 public:
  //! True when the cursor is past the last row (also for no rows).
  bool Eof() const { return pos_ >= rows_.size(); }
  //! True when the cursor is before the first row (also for no rows).
  bool Bof() const { return rows_.empty() || before_first_; }
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  //! The number of rows (all of them: the recordset is read whole).
  long RecordCount() const { return static_cast<long>(rows_.size()); }
  //! GetRows: up to n rows from the cursor as an array (field, record), both
  //! from 0; the cursor moves past them. An empty array at the end.
  run::Array2D<run::Variant> GetRows(long n);

  int FieldCount() const { return static_cast<int>(names_.size()); }
  //! Name of the field at a position; throws DbError outside 0..FieldCount-1.
  const std::string& FieldName(int pos) const;
  //! Position of a field by name (ASCII case-insensitive), or -1.
  int FieldIndex(std::string_view name) const;
  //! The value of a field of the current row (a new or edited row shows its
  //! pending values). Throws DbError without a current row or for an unknown
  //! field.
  const run::Variant& Field(int pos) const;
  const run::Variant& Field(std::string_view name) const;

  //! FindFirst: moves to the first row whose field equals value (a text
  //! equals the same text, a number the same number; an empty value matches
  //! nothing). Returns false, and sets NoMatch, when there is none; the
  //! cursor then stays where it was.
  bool FindFirst(std::string_view field, const run::Variant& value);
  bool NoMatch() const { return no_match_; }

  //! AddNew / Edit begin a new row or a change of the current row; SetField
  //! sets values; Update writes them (INSERT or UPDATE of that row). A number
  //! written to a text column is stored as its text (3, 3.1); a numeric text
  //! written to an Integer or Double column as its number; any other text
  //! there is refused. Throws DbError for a read-only recordset or without a
  //! current row (Edit).
  void AddNew();
  void Edit();
  void SetField(int pos, const run::Variant& value);
  void SetField(std::string_view name, const run::Variant& value);
  void Update();
  void CancelUpdate();

  //! All rows, fields by position.
  const std::vector<std::vector<run::Variant>>& Rows() const { return rows_; }
  //! All rows, moved out: the recordset is left without rows.
  std::vector<std::vector<run::Variant>> TakeRows() {
    rowids_.clear();
    pos_ = 0;
    return std::exchange(rows_, {});
  }
  //! The table the recordset edits ("" for a query).
  const std::string& Table() const { return table_; }

 private:
  friend class Database;
  enum class Pending { None, Add, Edit };
  std::shared_ptr<sqldb::Connection> conn_;
  std::filesystem::path file_;
  std::string table_;
  std::vector<std::string> names_;
  std::vector<FieldType> types_;  // per field (Text for untyped columns)
  std::vector<bool> typed_;       // false: the column has no declared type
  std::vector<std::vector<run::Variant>> rows_;
  std::vector<std::int64_t> rowids_;
  std::size_t pos_ = 0;
  bool before_first_ = false;
  bool no_match_ = false;
  Pending pending_ = Pending::None;
  std::vector<run::Variant> buffer_;
  std::vector<bool> dirty_;
  [[noreturn]] void Fail(const std::string& what) const;
  run::Variant Convert(int pos, const run::Variant& value) const;
};

//! An open database file.
class Database {
 public:
  //! Opens an existing file with the password. Throws DbError naming the
  //! file when it does not exist (it is never created), cannot be opened, is
  //! not a database, or the password is wrong. The key is checked here.
  Database(const std::filesystem::path& file, const std::string& password);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& File() const { return file_; }

  //! A table recordset: every row of the table in table order (insertion
  //! order), or with primary_index in the order of its primary key.
  Recordset OpenTable(std::string_view table, bool primary_index = false);
  //! An editable recordset of one table's rows matching a condition:
  //! "SELECT * FROM table WHERE where ORDER BY order_by". where and order_by
  //! are SQL written by the program, with ? for every value; values are
  //! bound to the ?s in order. An empty where selects every row; an empty
  //! order_by keeps table order.
  Recordset Select(std::string_view table, std::string_view where = {}, const std::vector<run::Variant>& values = {},
                   std::string_view order_by = {});
  //! A read-only recordset of any SELECT written by the program, with ? for
  //! every value.
  Recordset Query(std::string_view sql, const std::vector<run::Variant>& values = {});
  //! The first field of the first row of such a SELECT, without a
  //! recordset (a lookup); nullopt when it gives no row.
  std::optional<run::Variant> QueryValue(std::string_view sql, const std::vector<run::Variant>& values = {});
  //! Runs one statement written by the program (? for every value) that
  //! returns no rows; returns the number of rows changed.
  int Execute(std::string_view sql, const std::vector<run::Variant>& values = {});

  //! The names of the tables, sorted (TableDefs); SQLite's own are left out.
  std::vector<std::string> TableNames();
  //! True when a table of that name exists (names compare ASCII
  //! case-insensitively, as the engine resolves them).
  bool HasTable(std::string_view table);
  //! The column names of a table, by position.
  std::vector<std::string> ColumnNames(std::string_view table);
  //! The column names of a table, or null when there is no such table (one
  //! look at the schema, for a lookup). Valid until the next call on this
  //! database.
  const std::vector<std::string>* ColumnNamesIfTable(std::string_view table);
  //! Creates a table with the columns in order. Throws DbError when it
  //! exists, for an invalid name, or for two columns of the same name.
  void CreateTable(std::string_view table, const std::vector<FieldDef>& fields);
  //! Deletes a table. Throws DbError when there is none.
  void DeleteTable(std::string_view table);

  //! Changes the busy timeout of this connection (tests).
  void SetBusyTimeout(std::chrono::milliseconds timeout);

  // --- staged tables ---
  // A table this connection rebuilds privately before it replaces the file's
  // table in one transaction (the data keeping of a workbook under check).
  // While a name is staged, this connection sees under it only the table it
  // creates in its temporary schema (held in memory, never written to the
  // file): no table at all until CreateTable makes one. Every read and write
  // of the name (OpenTable, Select, Query, Execute, HasTable, TableNames,
  // ColumnNames, DeleteTable) goes to that table. Other connections, and
  // other programs, keep seeing the file's table untouched until
  // PublishStaged.

  //! Begins staging a table; with copy the staged table starts as a copy of
  //! the file's table (columns, rows in order, indexes) when there is one.
  //! Staging the name again first ends the earlier staging.
  void Stage(std::string_view table, bool copy = false);
  bool IsStaged(std::string_view table) const;
  //! Ends staging: the staged table is dropped and the file's table shows
  //! again.
  void Unstage(std::string_view table);
  //! Inside a Transaction: replaces the file's table by the staged one (same
  //! columns and declared types, the rows in the order order_by gives, or
  //! in the staged table's rowid order when it is empty, numbered from 1;
  //! the same indexes). Staging goes on until Unstage, so a transaction that
  //! fails leaves both tables as they were. Throws DbError when the name is
  //! not staged or no staged table was made.
  void PublishStaged(std::string_view table, std::string_view order_by = "rowid");

  //! The connection (for Transaction).
  sqldb::Connection& Connection() { return *conn_; }

 private:
  friend class NewDatabaseFile;
  Database(std::shared_ptr<sqldb::Connection> conn, const std::filesystem::path& file);
  Recordset Read(std::string_view sql, const std::vector<run::Variant>& values, const std::string& table);
  bool HasFileTable(std::string_view table);
  bool HasStagedTable(std::string_view table);
  //! The file's schema as this connection last read it: the file's tables
  //! (ASCII lower case) with their columns, valid while the file's schema
  //! version is the one read with them (any program's change of a table
  //! changes it). Spares the lookups of the inter-table checks a read of the
  //! schema each.
  struct SchemaCache {
    std::int64_t version = -1;
    std::map<std::string, std::vector<std::string>> columns;
    std::vector<std::string> tables;
    bool tables_read = false;
  };
  SchemaCache& FileSchema();
  std::vector<std::string> staged_;  // staged names, ASCII lower case
  SchemaCache schema_;
  std::vector<std::string> staged_columns_;  // ColumnNamesIfTable of a staged name
  std::shared_ptr<sqldb::Connection> conn_;
  std::filesystem::path file_;
};

//! How an outermost Transaction takes the file's lock.
enum class TxLock {
  Write,     //!< at once: the transaction writes the file (the default)
  OnDemand,  //!< when a statement needs it: a transaction that writes only
             //!< staged tables never locks the file against other writers and
             //!< syncs nothing at its commit
};

//! One write transaction on a database: begun at construction (it waits up
//! to the busy timeout for another writer), rolled back at destruction
//! unless committed. Inside another transaction of the same database it
//! nests (a savepoint): its rollback undoes only its own changes, and its
//! commit leaves them to the outer one. Throws DbError ("busy" when the lock
//! was not granted).
class Transaction {
 public:
  explicit Transaction(Database& db, TxLock lock = TxLock::Write);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Database& db_;
  std::unique_ptr<sqldb::Transaction> tx_;
};

//! A database file being made: built under a temporary name beside the
//! target and moved into place by Publish, so that a failure part-way leaves
//! no file behind and an existing database is never overwritten.
class NewDatabaseFile {
 public:
  //! Throws DbError when target already exists and is not empty (an empty
  //! file, as an interrupted copy leaves, is replaced).
  NewDatabaseFile(const std::filesystem::path& target, const std::string& password);
  //! Removes the temporary file unless published.
  ~NewDatabaseFile();
  NewDatabaseFile(const NewDatabaseFile&) = delete;
  NewDatabaseFile& operator=(const NewDatabaseFile&) = delete;
  Database& Db() { return *db_; }
  //! Closes the new database and moves it to the target name. Throws DbError
  //! when the target appeared meanwhile.
  void Publish();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::unique_ptr<Database> db_;
  bool published_ = false;
};

//! A validated table name for SQL: throws DbError for a name that cannot be
//! a table's (empty, too long, control characters, SQLite's reserved
//! "sqlite_" prefix, invalid UTF-8); otherwise the name quoted.
std::string QuotedTableName(std::string_view table);

//! The path of a database file of the home folder. name must be a plain file
//! name (no folder part, not "." or ".."): a name built from a workbook cell
//! never reaches another folder. Throws DbError otherwise.
std::filesystem::path HomeFile(const run::RunState& g, std::string_view name);

//! The schema objects of a database that this system never makes (its
//! triggers and views, as "trigger NAME" / "view NAME"), read with the file
//! opened read-only. Every other open refuses a database that has any.
//! Throws DbError when the file cannot be read.
std::vector<std::string> ForeignSchemaObjects(const std::filesystem::path& file, const std::string& password);

//! Open_DB: makes the file name (in the home folder) the run's current
//! database and returns it. Opens it with the password unless the run has it
//! open already. A failure leaves the current database unchanged and throws
//! DbError.
Database& Open_DB(run::RunState& g, const std::string& name, const std::string& password);
//! Close_DB: the run has no current database any more.
void Close_DB(run::RunState& g);
//! The current database (gDB). Throws DbError when none is open.
Database& CurrentDB(run::RunState& g);
//! The run's connection to a database file of the home folder, without
//! changing the current database.
Database& SessionDatabase(run::RunState& g, const std::string& name, const std::string& password);
//! How often the run really opened a database file (and so derived a key).
std::size_t RealOpenCount(const run::RunState& g);

}  // namespace tally::db
