// The SQLCipher wrapper (see sqldb.h).
#include "sqldb/sqldb.h"

#include <sqlite3.h>

#include <atomic>
#include <cassert>
#include <climits>
#include <list>
#include <utility>

namespace sqldb {

namespace detail {

//! The ended statements of a connection, most recently ended first. It
//! outlives the connection while a statement still points to it; once the
//! connection is closed, statements that end are finalized instead.
struct StatementCache {
  static constexpr std::size_t kCapacity = 64;
  std::list<std::pair<std::string, sqlite3_stmt*>> idle;
  bool closed = false;

  //! An ended statement of this text, taken out of the cache, or null.
  sqlite3_stmt* Take(std::string_view sql) {
    for (auto it = idle.begin(); it != idle.end(); ++it) {
      if (it->first == sql) {
        sqlite3_stmt* stmt = it->second;
        idle.erase(it);
        return stmt;
      }
    }
    return nullptr;
  }

  void Put(std::string sql, sqlite3_stmt* stmt) {
    idle.emplace_front(std::move(sql), stmt);
    if (idle.size() > kCapacity) {
      sqlite3_finalize(idle.back().second);
      idle.pop_back();
    }
  }

  void Close() {
    for (auto& [sql, stmt] : idle) sqlite3_finalize(stmt);
    idle.clear();
    closed = true;
  }
};

}  // namespace detail

namespace {

std::string Describe(const std::filesystem::path& file, std::string_view doing, std::string_view what) {
  std::string m = file.string();
  m += ": ";
  if (!doing.empty()) {
    m += doing;
    m += ": ";
  }
  m += what;
  return m;
}

}  // namespace

Connection::Connection(const std::filesystem::path& file, OpenMode mode, std::string_view key)
    : file_(file), cache_(std::make_shared<detail::StatementCache>()) {
  // A connection belongs to one run and a run to one thread (the web front
  // end gives each run a thread and a run state of its own; the desktop runs
  // on its one thread), so a connection is never used by two threads at
  // once and needs no mutex of its own, which every call would take and
  // release (SQLite's shared state keeps its own locks).
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case OpenMode::ReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case OpenMode::ReadWriteCreate:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
    case OpenMode::ReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
  }
  const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error e = db_ != nullptr ? LastError(rc, "open") : Error(rc, Describe(file_, "open", sqlite3_errstr(rc)));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw e;
  }
  sqlite3_extended_result_codes(db_, 0);
  if (!key.empty()) {
    if (key.size() > static_cast<std::size_t>(INT_MAX)) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw Error(SQLITE_MISUSE, Describe(file_, "set key", "the key is too long"));
    }
    const int krc = sqlite3_key(db_, key.data(), static_cast<int>(key.size()));
    if (krc != SQLITE_OK) {
      Error e = LastError(krc, "set key");
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw e;
    }
  }
}

Connection::~Connection() {
  cache_->Close();
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

Error Connection::LastError(int code, std::string_view doing) const {
  const char* msg = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  return Error(code & 0xff, Describe(file_, doing, msg != nullptr ? msg : sqlite3_errstr(code)));
}

void Connection::Exec(std::string_view sql) {
  const std::string text(sql);
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string what = err != nullptr ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw Error(rc & 0xff, Describe(file_, "", what));
  }
}

Statement Connection::Prepare(std::string_view sql) {
  if (sql.size() > static_cast<std::size_t>(INT_MAX))
    throw Error(SQLITE_TOOBIG, Describe(file_, "prepare", "SQL too long"));
  if (sqlite3_stmt* cached = cache_->Take(sql)) return Statement(this, cached, cache_, std::string(sql));
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw LastError(rc, "");
  }
  if (stmt == nullptr) throw Error(SQLITE_MISUSE, Describe(file_, "prepare", "empty statement"));
  return Statement(this, stmt, cache_, std::string(sql));
}

void Connection::SetBusyTimeout(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count() > INT_MAX ? INT_MAX : static_cast<int>(timeout.count());
  sqlite3_busy_timeout(db_, ms);
}

int Connection::Changes() const { return sqlite3_changes(db_); }

std::int64_t Connection::LastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

bool Connection::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

Statement::~Statement() { Release(); }

Statement::Statement(Statement&& other) noexcept
    : conn_(other.conn_), stmt_(other.stmt_), cache_(std::move(other.cache_)), sql_(std::move(other.sql_)) {
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    Release();
    conn_ = other.conn_;
    stmt_ = other.stmt_;
    cache_ = std::move(other.cache_);
    sql_ = std::move(other.sql_);
    other.stmt_ = nullptr;
  }
  return *this;
}

void Statement::Release() noexcept {
  if (stmt_ == nullptr) return;
  sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
  // A rewound statement holds no lock and no bound value.
  if (cache_ != nullptr && !cache_->closed && sqlite3_reset(stmt) == SQLITE_OK &&
      sqlite3_clear_bindings(stmt) == SQLITE_OK) {
    try {
      cache_->Put(std::move(sql_), stmt);
      return;
    } catch (...) {
      // No memory for the cache entry: the statement is simply finalized.
    }
  }
  sqlite3_finalize(stmt);
}

void Statement::Check(int rc, std::string_view doing) const {
  if (rc != SQLITE_OK) throw conn_->LastError(rc, doing);
}

void Statement::Bind(int index, const Value& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(value)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else {
    const auto& s = std::get<std::string>(value);
    rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  Check(rc, "bind");
}

void Statement::BindAll(const std::vector<Value>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) Bind(static_cast<int>(i) + 1, values[i]);
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // sqlite3_step (v2 interface) returns the specific code; reset so that the
  // statement can run again, keeping the error for the message.
  const Error e = conn_->LastError(rc, "");
  sqlite3_reset(stmt_);
  throw e;
}

void Statement::Reset() { sqlite3_reset(stmt_); }

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::ColumnName(int i) const {
  const char* n = sqlite3_column_name(stmt_, i);
  return n != nullptr ? n : "";
}

std::string Statement::ColumnDeclType(int i) const {
  const char* t = sqlite3_column_decltype(stmt_, i);
  return t != nullptr ? t : "";
}

Value Statement::Column(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, i);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
      const int n = sqlite3_column_bytes(stmt_, i);
      return std::string(p != nullptr ? p : "", static_cast<std::size_t>(n));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
      const int n = sqlite3_column_bytes(stmt_, i);
      return std::string(p != nullptr ? p : "", static_cast<std::size_t>(n));
    }
    default:
      return std::monostate{};
  }
}

Transaction::Transaction(Connection& conn, Begin begin) : conn_(conn) {
  if (conn_.InTransaction()) {
    static std::atomic<unsigned long> counter{0};
    savepoint_ = "sqldb_nested_" + std::to_string(++counter);
    conn_.Exec("SAVEPOINT " + savepoint_);
  } else {
    conn_.Exec(begin == Begin::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  open_ = true;
}

Transaction::~Transaction() {
  if (!open_ || !conn_.InTransaction()) return;
  try {
    if (savepoint_.empty()) {
      conn_.Exec("ROLLBACK");
    } else {
      conn_.Exec("ROLLBACK TO " + savepoint_);
      conn_.Exec("RELEASE " + savepoint_);
    }
  } catch (const Error&) {
    // Nothing more can be done in a destructor; SQLite rolls a failed
    // transaction back itself when the connection closes.
  }
}

void Transaction::Commit() {
  assert(open_ && "Commit called twice");
  conn_.Exec(savepoint_.empty() ? std::string("COMMIT") : "RELEASE " + savepoint_);
  open_ = false;
}

std::string QuoteIdentifier(std::string_view name) {
  std::string q = "\"";
  for (const char c : name) {
    if (c == '\0') throw Error(0, "an SQL name cannot hold a NUL character");
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

}  // namespace sqldb
