// A thin RAII layer over the SQLCipher C API: a connection, a prepared
// statement, a transaction, and identifier quoting.
//
// It knows nothing of the program that uses it. Every failure throws
// sqldb::Error, which carries SQLite's result code and a message naming the
// database file; the caller turns it into its own words. Keys are set with
// sqlite3_key and never appear in a message or in SQL text.
//
// Values cross the boundary as sqldb::Value: NULL, a 64-bit integer, a double
// or a text (a blob is read as its bytes in a text).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqldb {

//! A failed database operation. code() is SQLite's primary result code
//! (SQLITE_BUSY, SQLITE_NOTADB, ...), or 0 for a failure found by this layer.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

//! A value of a column or a parameter.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

//! How a connection opens its file.
enum class OpenMode {
  ReadWrite,        //!< the file must exist; it is never created
  ReadWriteCreate,  //!< the file is created when missing
  ReadOnly,         //!< the file must exist
};

class Statement;

namespace detail {
struct StatementCache;
}

class Connection {
 public:
  //! Opens the file. A non-empty key is applied with sqlite3_key before any
  //! other use (SQLCipher's default settings). Opening does not read the
  //! file: a wrong key or a file that is not a database shows at the first
  //! statement (Error with code SQLITE_NOTADB). Throws Error when the file
  //! cannot be opened.
  Connection(const std::filesystem::path& file, OpenMode mode, std::string_view key);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  //! Runs SQL text that takes no parameters and returns no rows (may hold
  //! several statements).
  void Exec(std::string_view sql);
  //! Prepares one statement. A statement of the same text that was used
  //! before and has ended is handed out again, rewound and without
  //! bindings, instead of being compiled anew (the connection keeps a few
  //! dozen of them; the library recompiles one whose tables have changed).
  Statement Prepare(std::string_view sql);
  //! How long a statement waits for another connection's lock before it
  //! fails with SQLITE_BUSY.
  void SetBusyTimeout(std::chrono::milliseconds timeout);
  //! Rows changed by the last INSERT, UPDATE or DELETE.
  int Changes() const;
  //! Rowid of the last inserted row.
  std::int64_t LastInsertRowid() const;
  //! True while an explicit transaction is open.
  bool InTransaction() const;
  //! The file this connection opened.
  const std::filesystem::path& File() const { return file_; }

  //! An Error for the connection's last failure, with what was being done.
  Error LastError(int code, std::string_view doing) const;

 private:
  friend class Statement;
  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  std::shared_ptr<detail::StatementCache> cache_;
};

class Statement {
 public:
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  //! Binds parameter index (from 1).
  void Bind(int index, const Value& value);
  //! Binds parameters 1..n in order.
  void BindAll(const std::vector<Value>& values);
  //! Executes one step: true when a row is available, false when done.
  bool Step();
  //! Rewinds the statement for another run; bindings stay.
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int i) const;
  //! The declared type of result column i ("" for an expression or no type).
  std::string ColumnDeclType(int i) const;
  //! The value of result column i of the current row.
  Value Column(int i) const;

 private:
  friend class Connection;
  Statement(const Connection* conn, sqlite3_stmt* stmt, std::shared_ptr<detail::StatementCache> cache, std::string sql)
      : conn_(conn), stmt_(stmt), cache_(std::move(cache)), sql_(std::move(sql)) {}
  void Check(int rc, std::string_view doing) const;
  //! Gives the statement back to its connection's cache, or finalizes it.
  void Release() noexcept;
  const Connection* conn_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::shared_ptr<detail::StatementCache> cache_;
  std::string sql_;
};

//! How an outermost transaction begins.
enum class Begin {
  Immediate,  //!< BEGIN IMMEDIATE: the file's write lock is taken at once (waiting for another writer there)
  Deferred,   //!< BEGIN: no lock until a statement needs one; a transaction that writes only the
              //!< connection's temporary schema never takes the file's write lock, and its commit
              //!< syncs nothing
};

//! An explicit transaction: begun by the constructor (by default BEGIN
//! IMMEDIATE, which takes the write lock at once and so waits for another
//! writer there), rolled back by the destructor unless Commit was called.
//! Inside another transaction of the same connection it nests as a
//! savepoint: its Commit keeps its changes for the outer one, its rollback
//! undoes only its own.
class Transaction {
 public:
  explicit Transaction(Connection& conn, Begin begin = Begin::Immediate);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  //! Commits (or releases the savepoint); afterwards the destructor does
  //! nothing.
  void Commit();

 private:
  Connection& conn_;
  std::string savepoint_;  // empty for the outermost transaction
  bool open_ = false;
};

//! name as an SQL identifier: in double quotes, inner quotes doubled. Throws
//! Error for a name holding a NUL character.
std::string QuoteIdentifier(std::string_view name);

}  // namespace sqldb
