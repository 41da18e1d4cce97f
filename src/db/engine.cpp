// The database engine layer (see engine.h).
#include "db/engine.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include "db/session.h"
#include "run/numeric.h"
#include "sqldb/sqldb.h"
#include "text/utf8.h"

namespace tally::db {

namespace {

// Puts the program's databases on SQLite through the sqldb wrapper and turns each caught sqldb
// error into a DbError in the user's words. A Database opens an existing file only after
// CheckExistingFile and OpenConnection have checked its format, key and schema objects. Read loads
// a whole result into a Recordset in memory, and a Recordset made from a table can buffer one
// AddNew or Edit that Update writes by rowid. Stage redirects a table to an in-memory temp copy
// that PublishStaged writes back over the file's table. NewDatabaseFile builds a file under a
// temporary name and renames it into place, and the run's Session keeps one Database per file.
std::string Q(const std::filesystem::path& p) { return "\"" + p.string() + "\""; }

//! A wrapper error in this layer's words.
DbError Translate(const sqldb::Error& e, const std::filesystem::path& file) {
  switch (e.code()) {
    case SQLITE_NOTADB:
      return DbError("Cannot read the database " + Q(file) +
                     ": the database password is wrong, or the file is not a database.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DbError("The database " + Q(file) +
                     " is busy: another program is using it. Close the other program or try again later.");
    case SQLITE_CANTOPEN:
      return DbError("Cannot open the database " + Q(file) + ".");
    case SQLITE_READONLY:
      return DbError("The database " + Q(file) + " cannot be written (it is read-only).");
    case SQLITE_CORRUPT:
      return DbError("The database " + Q(file) + " is damaged.");
    case SQLITE_FULL:
      return DbError("The database " + Q(file) + " cannot be written: the disk is full.");
    case SQLITE_IOERR:
      return DbError("The database " + Q(file) + " cannot be read or written (input/output error).");
    // Any other code keeps the library's own text.
    default:
      return DbError(std::string("Database error: ") + e.what());
  }
}

// Folds only ASCII letters; any other byte, such as part of a UTF-8 character, must match exactly,
// so "Ä" and "ä" differ.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

//! The field type a declared column type stands for; nullopt when the column
//! has no type of ours (stored as given).
std::optional<FieldType> TypeOf(std::string_view decl) {
  // The first match wins, so "INTEGER" is Integer, "VARCHAR(20)" is Text and "DATETIME" is
  // DateTime; the first three tests follow the order of SQLite's column-affinity rules.
  const std::string u = Upper(decl);
  if (u.find("INT") != std::string::npos) return FieldType::Integer;
  if (u.find("CHAR") != std::string::npos || u.find("TEXT") != std::string::npos || u.find("CLOB") != std::string::npos)
    return FieldType::Text;
  if (u.find("DOUB") != std::string::npos || u.find("REAL") != std::string::npos || u.find("FLOA") != std::string::npos)
    return FieldType::Double;
  // An empty declared type, as for an expression column, also gives nullopt, which leaves the
  // field untyped so that Convert stores values as given.
  if (u.find("DATE") != std::string::npos || u.find("TIME") != std::string::npos) return FieldType::DateTime;
  return std::nullopt;
}

// Integers come back as doubles; a null, or any other kind the value holds, becomes an empty
// Variant.
run::Variant ToVariant(const sqldb::Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

//! The same for a value read just now: its text is moved, not copied.
run::Variant ToVariant(sqldb::Value&& v) {
  if (auto* s = std::get_if<std::string>(&v)) return std::move(*s);
  return ToVariant(static_cast<const sqldb::Value&>(v));
}

//! A number as SQLite should store it: integral values within range as
//! integers (they read back the same), others as doubles.
sqldb::Value NumberValue(double d) {
  // 9.0e15 stays below 2^53, within which every integer is exact as a double: 12.0 is stored as
  // the integer 12, 12.5 as a double, and NaN or infinity as a double.
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
  return d;
}

// Any Variant that is neither number nor text is bound as NULL.
sqldb::Value ToValue(const run::Variant& v) {
  if (v.IsNumber()) return NumberValue(v.Number());
  if (v.IsText()) return v.Text();
  return std::monostate{};
}

std::vector<sqldb::Value> ToValues(const std::vector<run::Variant>& values) {
  std::vector<sqldb::Value> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back(ToValue(v));
  return out;
}

//! What a file's first bytes say it is, for a clearer message than the
//! engine's "not a database".
std::string ForeignFormat(const std::filesystem::path& file) {
  // A file shorter than 32 bytes gives a shorter view through gcount, and a file that cannot be
  // read gives an empty one, which matches no format and adds no message.
  std::ifstream in(file, std::ios::binary);
  char head[32] = {};
  in.read(head, sizeof head);
  const std::string_view h(head, static_cast<std::size_t>(in.gcount()));
  // The 16-byte header includes its final NUL byte; the file is plain SQLite, as a file encrypted
  // with a password does not begin with this header.
  if (h.substr(0, 16) == std::string_view("SQLite format 3\0", 16)) {
    return " is an SQLite database without the database password; it is not one of this program's databases.";
  }
  // The Jet and ACE signatures sit at byte offset 4 and are 15 bytes long, so at least 19 bytes
  // are needed.
  if (h.size() >= 19 && (h.substr(4, 15) == "Standard Jet DB" || h.substr(4, 15) == "Standard ACE DB")) {
    return " is an Access (Jet) database; this program reads only its own databases. Import it with "
           "\"tallyscope rules import-mdb " +
           file.string() +
           " OUT\" and use OUT in its place (or build one with "
           "\"tallyscope rules build\").";
  }
  return {};
}

// Each check throws its own message, in this order: missing (a status error counts as missing),
// not a regular file, empty, foreign format. If the size cannot be read, the empty check is
// skipped.
void CheckExistingFile(const std::filesystem::path& file) {
  std::error_code ec;
  const auto st = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(st)) throw DbError("The database file " + Q(file) + " does not exist.");
  if (!std::filesystem::is_regular_file(st)) throw DbError("The database " + Q(file) + " is not a file.");
  const auto size = std::filesystem::file_size(file, ec);
  if (!ec && size == 0) throw DbError("The database file " + Q(file) + " is empty: it is not a database.");
  if (const std::string foreign = ForeignFormat(file); !foreign.empty()) throw DbError("The file " + Q(file) + foreign);
}

//! Reads the first page, which shows a wrong key or a file that is not a
//! database.
void VerifyKey(sqldb::Connection& conn) {
  // Opening need not read the file; stepping this query reads the first page, so a wrong key or a
  // file that is not a database fails here, inside OpenConnection's try.
  auto st = conn.Prepare("SELECT count(*) FROM sqlite_master");
  st.Step();
}

//! The triggers and views of the database ("trigger NAME", "view NAME"):
//! this system makes neither, and a trigger would run on its writes.
std::vector<std::string> ForeignObjects(sqldb::Connection& conn) {
  std::vector<std::string> out;
  // The order makes the list in the refusal message the same on every run; a type or name that is
  // not text is shown as "?".
  auto st = conn.Prepare("SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY type, name");
  while (st.Step()) {
    const sqldb::Value type = st.Column(0);
    const sqldb::Value name = st.Column(1);
    out.push_back((std::holds_alternative<std::string>(type) ? std::get<std::string>(type) : std::string("?")) + " " +
                  (std::holds_alternative<std::string>(name) ? std::get<std::string>(name) : std::string("?")));
  }
  return out;
}

std::shared_ptr<sqldb::Connection> OpenConnection(const std::filesystem::path& file, const std::string& password,
                                                  sqldb::OpenMode mode) {
  try {
    auto conn = std::make_shared<sqldb::Connection>(file, mode, password);
    // Set before the first read, so a file another program has locked is waited on for
    // kBusyTimeout before the open fails.
    conn->SetBusyTimeout(kBusyTimeout);
    VerifyKey(*conn);
    // Functions with side effects never run from the schema, and a database
    // holding triggers or views (which this system never makes) is refused
    // before anything writes to it.
    conn->Exec("PRAGMA trusted_schema = OFF");
    // This DbError is not an sqldb::Error, so the catch below passes it on unchanged.
    if (const auto foreign = ForeignObjects(*conn); !foreign.empty()) {
      std::string list;
      for (const std::string& f : foreign) list += (list.empty() ? "" : ", ") + f;
      throw DbError("The database " + Q(file) + " holds schema objects this system never makes (" + list +
                    "); it is not used until they are removed.");
    }
    // The library overwrites freed pages with zeros; in an encrypted file a
    // freed page is as unreadable as any other, so that doubles the writes of
    // every replaced kept table for nothing.
    conn->Exec("PRAGMA secure_delete = OFF");
    return conn;
  } catch (const sqldb::Error& e) {
    throw Translate(e, file);
  }
}

//! Makes, on the table of schema `to`, the indexes the program made on the
//! table of the same name in schema `from` (same names, same columns).
void CopyIndexes(sqldb::Connection& conn, std::string_view from, std::string_view to, const std::string& quoted) {
  std::vector<std::pair<std::string, bool>> indexes;  // name, unique
  {
    // The braces end this statement before the first CREATE INDEX runs; columns 1, 2 and 3 of
    // index_list are the name, the unique flag and the origin.
    auto list = conn.Prepare("PRAGMA " + std::string(from) + ".index_list(" + quoted + ")");
    while (list.Step()) {
      // Only the indexes made by CREATE INDEX ("c"); a key's own index comes with the table.
      if (std::get<std::string>(list.Column(3)) != "c") continue;
      indexes.emplace_back(std::get<std::string>(list.Column(1)), std::get<std::int64_t>(list.Column(2)) != 0);
    }
  }
  for (const auto& [name, unique] : indexes) {
    std::string columns;
    // Column 2 of index_info is the indexed column's name, read in the index's column order.
    auto info = conn.Prepare("PRAGMA " + std::string(from) + ".index_info(" + sqldb::QuoteIdentifier(name) + ")");
    while (info.Step()) {
      columns += (columns.empty() ? "" : ", ") + sqldb::QuoteIdentifier(std::get<std::string>(info.Column(2)));
    }
    // The index keeps its name: main and temp are separate schemas, so the same index name can
    // exist in both.
    conn.Exec(std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + std::string(to) + "." +
              sqldb::QuoteIdentifier(name) + " ON " + quoted + " (" + columns + ")");
  }
}

std::string ColumnDecl(const FieldDef& f) {
  switch (f.type) {
    case FieldType::Text:
      // A size of 0 or less gives VARCHAR(255).
      return "VARCHAR(" + std::to_string(f.size > 0 ? f.size : 255) + ")";
    case FieldType::Integer:
      return "INTEGER";
    case FieldType::Double:
      return "DOUBLE";
    case FieldType::DateTime:
      return "DATETIME";
  }
  // Reached only for a type value outside the enumeration.
  return "TEXT";
}

// Throws for an empty name, a name over 128 bytes (the message shows its first 40 bytes), text
// that is not valid UTF-8, or any byte below 0x20 or equal to 0x7f, so tab and newline are
// refused; other non-ASCII letters pass.
void ValidateName(std::string_view name, std::string_view what) {
  const std::string shown(name);
  if (name.empty()) throw DbError("An empty " + std::string(what) + " name is not allowed.");
  if (name.size() > 128)
    throw DbError("The " + std::string(what) + " name \"" + shown.substr(0, 40) + "...\" is too long.");
  if (!text::IsValid(name)) throw DbError("The " + std::string(what) + " name is not valid UTF-8 text.");
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      throw DbError("The " + std::string(what) + " name holds a control character.");
    }
  }
}

}  // namespace

std::string QuotedTableName(std::string_view table) {
  ValidateName(table, "table");
  // The prefix is refused in any case, so "SQLITE_master" fails while "sqlite" (6 characters)
  // passes.
  if (table.size() >= 7 && EqualsNoCase(table.substr(0, 7), "sqlite_")) {
    throw DbError("The table name \"" + std::string(table) + "\" is reserved by the database engine.");
  }
  return sqldb::QuoteIdentifier(table);
}

// Takes a bare file name only: "rules.db" passes, while "", ".", "..", "../x.db", "a\\b" or a name
// holding a control character throws, so the result always lies directly in the program's folder.
std::filesystem::path HomeFile(const run::RunState& g, std::string_view name) {
  const std::string n(name);
  const bool control =
      std::any_of(n.begin(), n.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos || n.find('\\') != std::string::npos ||
      control) {
    throw DbError("\"" + n + "\" is not a database file name of the program's folder.");
  }
  return g.settings.InHome(n);
}

// --- Recordset ---

void Recordset::Fail(const std::string& what) const {
  // Always throws, so callers can go on as if the check had passed; the message names the file
  // and, when there is one, the table.
  std::string where = file_.string();
  if (!table_.empty()) where += ", table " + table_;
  throw DbError(where + ": " + what);
}

// On an empty recordset position 0 already lies past the last row.
void Recordset::MoveFirst() {
  pos_ = 0;
  before_first_ = false;
}

void Recordset::MoveLast() {
  pos_ = rows_.empty() ? 0 : rows_.size() - 1;
  before_first_ = false;
}

// From before the first row this lands on row 0; otherwise the position stops at rows_.size(), one
// past the last row, and goes no further.
void Recordset::MoveNext() {
  if (before_first_) {
    before_first_ = false;
    pos_ = 0;
    return;
  }
  if (pos_ < rows_.size()) ++pos_;
}

void Recordset::MovePrevious() {
  // At row 0 the recordset moves before the first row and the position stays 0; further calls
  // leave it there.
  if (pos_ == 0) {
    before_first_ = true;
    return;
  }
  --pos_;
}

// Takes up to n rows from the current one and moves past them; with 5 rows, position 3 and n = 10,
// it takes 2, returns fields 0..F-1 by rows 0..1 and leaves the position at 5. An n of 0 or less,
// or no rows left, gives an empty array.
run::Array2D<run::Variant> Recordset::GetRows(long n) {
  if (before_first_) MoveNext();
  const std::size_t left = pos_ < rows_.size() ? rows_.size() - pos_ : 0;
  const std::size_t take = n <= 0 ? 0 : std::min(left, static_cast<std::size_t>(n));
  run::Array2D<run::Variant> out;
  if (take == 0) return out;
  // ReDim takes upper bounds, field first and row second, so each column of the result is one
  // record.
  out.ReDim(FieldCount() - 1, static_cast<long>(take) - 1);
  for (std::size_t r = 0; r < take; ++r) {
    const auto& row = rows_[pos_ + r];
    for (int f = 0; f < FieldCount(); ++f) out.at(f, static_cast<long>(r)) = row[static_cast<std::size_t>(f)];
  }
  pos_ += take;
  return out;
}

const std::string& Recordset::FieldName(int pos) const {
  if (pos < 0 || pos >= FieldCount()) Fail("no field at position " + std::to_string(pos));
  return names_[static_cast<std::size_t>(pos)];
}

// Returns the first match, ignoring ASCII case, so with two fields of one name (as a join can
// give) the first wins; -1 when none matches.
int Recordset::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (EqualsNoCase(names_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

const run::Variant& Recordset::Field(int pos) const {
  if (pos < 0 || pos >= FieldCount()) Fail("no field at position " + std::to_string(pos));
  // During AddNew or Edit the buffer is read, so a value just given by SetField is seen before
  // Update.
  if (pending_ != Pending::None) return buffer_[static_cast<std::size_t>(pos)];
  if (before_first_ || Eof()) Fail("no current record");
  return rows_[pos_][static_cast<std::size_t>(pos)];
}

const run::Variant& Recordset::Field(std::string_view name) const {
  const int i = FieldIndex(name);
  if (i < 0) Fail("no field named \"" + std::string(name) + "\"");
  return Field(i);
}

// Searches from the first row whatever the position, and leaves the position unchanged when
// nothing matches; no_match_ records the outcome.
bool Recordset::FindFirst(std::string_view field, const run::Variant& value) {
  const int f = FieldIndex(field);
  if (f < 0) Fail("no field named \"" + std::string(field) + "\"");
  no_match_ = true;
  // An empty value never matches any row.
  if (value.IsEmpty()) return false;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r][static_cast<std::size_t>(f)] == value) {
      pos_ = r;
      before_first_ = false;
      no_match_ = false;
      return true;
    }
  }
  return false;
}

// Only a recordset read from a named table (OpenTable, Select) can be changed; the buffer starts
// with every field empty and none marked to write.
void Recordset::AddNew() {
  if (table_.empty()) Fail("the recordset is read-only");
  pending_ = Pending::Add;
  buffer_.assign(names_.size(), run::Variant());
  dirty_.assign(names_.size(), false);
}

// The buffer starts as a copy of the current row, so fields not set keep their values.
void Recordset::Edit() {
  if (table_.empty()) Fail("the recordset is read-only");
  if (before_first_ || Eof()) Fail("no current record to edit");
  pending_ = Pending::Edit;
  buffer_ = rows_[pos_];
  dirty_.assign(names_.size(), false);
}

// Only a typed field converts; an empty value or an untyped field keeps the value as given.
run::Variant Recordset::Convert(int pos, const run::Variant& value) const {
  const auto i = static_cast<std::size_t>(pos);
  if (value.IsEmpty() || !typed_[i]) return value;
  switch (types_[i]) {
    case FieldType::Text:
    case FieldType::DateTime:
      // A number given to a text or date field is stored as its text by NumberText.
      return value.IsNumber() ? run::Variant(run::NumberText(value.Number())) : value;
    case FieldType::Integer:
    case FieldType::Double: {
      double d = 0.0;
      if (value.IsNumber()) {
        d = value.Number();
      } else if (value.Text().empty()) {
        // An empty text in a numeric field becomes empty and is written as NULL.
        return {};
      } else if (const auto parsed = run::ParseNumeric(value.Text())) {
        d = *parsed;
      } else {
        Fail("the field \"" + names_[i] + "\" takes a number, not the text \"" + value.Text() + "\"");
      }
      // An Integer field rounds as the system's integer conversion does:
      // to the nearest, halves to even.
      if (types_[i] == FieldType::Integer) d = std::nearbyint(d);
      return d;
    }
  }
  return value;
}

// Marks the field written even if the value is unchanged, so Update includes it.
void Recordset::SetField(int pos, const run::Variant& value) {
  if (pending_ == Pending::None) Fail("SetField without AddNew or Edit");
  if (pos < 0 || pos >= FieldCount()) Fail("no field at position " + std::to_string(pos));
  buffer_[static_cast<std::size_t>(pos)] = Convert(pos, value);
  dirty_[static_cast<std::size_t>(pos)] = true;
}

void Recordset::SetField(std::string_view name, const run::Variant& value) {
  const int i = FieldIndex(name);
  if (i < 0) Fail("no field named \"" + std::string(name) + "\"");
  SetField(i, value);
}

// Also called by Update after a write, and by an Edit that changed nothing.
void Recordset::CancelUpdate() {
  pending_ = Pending::None;
  buffer_.clear();
  dirty_.clear();
}

// Writes only the fields SetField marked: an AddNew inserts them (the rest take their column
// defaults), and an Edit updates the current row by its rowid.
void Recordset::Update() {
  if (pending_ == Pending::None) Fail("Update without AddNew or Edit");
  const std::string table = QuotedTableName(table_);
  std::vector<sqldb::Value> values;
  std::string sql;
  if (pending_ == Pending::Add) {
    std::string cols;
    std::string marks;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (!dirty_[i]) continue;
      if (!cols.empty()) {
        cols += ", ";
        marks += ", ";
      }
      cols += sqldb::QuoteIdentifier(names_[i]);
      marks += "?";
      values.push_back(ToValue(buffer_[i]));
    }
    // An AddNew with no field set still inserts a row of defaults.
    sql = cols.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                       : "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")";
  } else {
    std::string sets;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (!dirty_[i]) continue;
      if (!sets.empty()) sets += ", ";
      sets += sqldb::QuoteIdentifier(names_[i]) + " = ?";
      values.push_back(ToValue(buffer_[i]));
    }
    // An Edit that set nothing runs no statement.
    if (sets.empty()) {
      CancelUpdate();
      return;
    }
    sql = "UPDATE " + table + " SET " + sets + " WHERE rowid = ?";
    // rowids_ runs parallel to rows_, so the current position gives the current row's rowid.
    values.emplace_back(rowids_[pos_]);
  }
  try {
    auto st = conn_->Prepare(sql);
    st.BindAll(values);
    st.Step();
  } catch (const sqldb::Error& e) {
    throw Translate(e, file_);
  }
  // The in-memory rows take the buffer as written, so fields an insert left to their defaults read
  // empty here until the table is read again.
  if (pending_ == Pending::Add) {
    rows_.push_back(buffer_);
    // The new row is appended at the end, whatever order the recordset was read in.
    rowids_.push_back(conn_->LastInsertRowid());
  } else {
    rows_[pos_] = buffer_;
  }
  CancelUpdate();
}

// --- Database ---

Database::Database(const std::filesystem::path& file, const std::string& password) : file_(file) {
  // The file is checked before the open, so a missing, empty or foreign file gets its own message;
  // ReadWrite mode does not create a file.
  CheckExistingFile(file);
  conn_ = OpenConnection(file, password, sqldb::OpenMode::ReadWrite);
}

// Adopts a connection that is already open and checked, as NewDatabaseFile gives it.
Database::Database(std::shared_ptr<sqldb::Connection> conn, const std::filesystem::path& file)
    : conn_(std::move(conn)), file_(file) {}

Database::~Database() = default;

// Runs the statement to its end and keeps every row in memory; the values bind to the statement's
// ? marks in order.
Recordset Database::Read(std::string_view sql, const std::vector<run::Variant>& values, const std::string& table) {
  Recordset rs;
  rs.conn_ = conn_;
  rs.file_ = file_;
  rs.table_ = table;
  try {
    auto st = conn_->Prepare(sql);
    st.BindAll(ToValues(values));
    // An editable recordset's statement must select the rowid as column 0, as OpenTable and Select
    // do; it is kept in rowids_, not as a field.
    const int first = table.empty() ? 0 : 1;  // an editable recordset selects the rowid first
    const int n = st.ColumnCount();
    for (int i = first; i < n; ++i) {
      rs.names_.push_back(st.ColumnName(i));
      // A column with no declared type, such as an expression, gives an untyped field.
      const auto type = TypeOf(st.ColumnDeclType(i));
      rs.typed_.push_back(type.has_value());
      rs.types_.push_back(type.value_or(FieldType::Text));
    }
    while (st.Step()) {
      std::vector<run::Variant> row;
      row.reserve(static_cast<std::size_t>(n - first));
      for (int i = first; i < n; ++i) row.push_back(ToVariant(st.Column(i)));
      rs.rows_.push_back(std::move(row));
      // The rowid is always an integer, so this get does not throw for a rowid column.
      if (first == 1) rs.rowids_.push_back(std::get<std::int64_t>(st.Column(0)));
    }
  } catch (const sqldb::Error& e) {
    throw Translate(e, file_);
  }
  return rs;
}

// Reads a whole table for editing, in rowid order, or with primary_index in primary-key order with
// the rowid breaking ties.
Recordset Database::OpenTable(std::string_view table, bool primary_index) {
  const std::string quoted = QuotedTableName(table);
  if (!HasTable(table)) throw DbError(file_.string() + ": there is no table " + std::string(table) + ".");
  std::string order = "rowid";
  if (primary_index) {
    std::vector<std::pair<std::int64_t, std::string>> pk;
    try {
      auto st = conn_->Prepare("PRAGMA table_info(" + quoted + ")");
      while (st.Step()) {
        // Column 5 of table_info is the column's place in the primary key, 1 for the first key
        // column and 0 for a column outside it.
        const auto k = std::get<std::int64_t>(st.Column(5));
        if (k > 0) pk.emplace_back(k, std::get<std::string>(st.Column(1)));
      }
    } catch (const sqldb::Error& e) {
      throw Translate(e, file_);
    }
    // Sorting by key place gives the key's column order: with b at place 1 and a at place 2 the
    // order is "b", "a", rowid.
    std::sort(pk.begin(), pk.end());
    if (!pk.empty()) {
      order.clear();
      for (const auto& [k, name] : pk) {
        if (!order.empty()) order += ", ";
        order += sqldb::QuoteIdentifier(name);
      }
      order += ", rowid";
    }
  }
  return Read("SELECT rowid, * FROM " + quoted + " ORDER BY " + order, {}, std::string(table));
}

// The where and order_by texts go into the SQL as given; values bind to the where text's ? marks.
// Without an order the rows come in rowid order.
Recordset Database::Select(std::string_view table, std::string_view where, const std::vector<run::Variant>& values,
                           std::string_view order_by) {
  const std::string quoted = QuotedTableName(table);
  std::string sql = "SELECT rowid, * FROM " + quoted;
  if (!where.empty()) sql += " WHERE " + std::string(where);
  sql += " ORDER BY " + (order_by.empty() ? std::string("rowid") : std::string(order_by));
  return Read(sql, values, std::string(table));
}

// The recordset has no table, so AddNew and Edit refuse it.
Recordset Database::Query(std::string_view sql, const std::vector<run::Variant>& values) {
  return Read(sql, values, "");
}

// The first column of the first row; nullopt only when there is no row, while a NULL value gives
// an empty Variant.
std::optional<run::Variant> Database::QueryValue(std::string_view sql, const std::vector<run::Variant>& values) {
  try {
    auto st = conn_->Prepare(sql);
    st.BindAll(ToValues(values));
    if (!st.Step()) return std::nullopt;
    return ToVariant(st.Column(0));
  } catch (const sqldb::Error& e) {
    throw Translate(e, file_);
  }
}

int Database::Execute(std::string_view sql, const std::vector<run::Variant>& values) {
  try {
    auto st = conn_->Prepare(sql);
    st.BindAll(ToValues(values));
    st.Step();
    // Changes gives the rows changed by the latest INSERT, UPDATE or DELETE on this connection; a
    // statement of another kind leaves the count of an earlier one.
    return conn_->Changes();
  } catch (const sqldb::Error& e) {
    throw Translate(e, file_);
  }
}

// The file's tables without the engine's own sqlite_ tables (the escape makes the underscore
// literal); a staged table is listed once, from temp and not from the file.
std::vector<std::string> Database::TableNames() {
  const Recordset rs = Query(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  std::vector<std::string> names;
  for (const auto& row : rs.Rows()) {
    if (!IsStaged(row[0].Text())) names.push_back(row[0].Text());
  }
  if (!staged_.empty()) {
    const Recordset temp = Query("SELECT name FROM sqlite_temp_master WHERE type = 'table'");
    for (const auto& row : temp.Rows()) {
      if (IsStaged(row[0].Text())) names.push_back(row[0].Text());
    }
    // The file's names came sorted; adding the staged ones needs a new sort.
    std::sort(names.begin(), names.end());
  }
  return names;
}

namespace {
std::string LowerAscii(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}
}  // namespace

// schema_version changes with every change of the main schema, by this connection or another, so
// the cached table and column lists are dropped whenever it differs. The version is read on every
// call.
Database::SchemaCache& Database::FileSchema() {
  std::int64_t version = 0;
  try {
    auto st = conn_->Prepare("PRAGMA main.schema_version");
    if (st.Step()) version = std::get<std::int64_t>(st.Column(0));
  } catch (const sqldb::Error& e) {
    throw Translate(e, file_);
  }
  if (version != schema_.version) schema_ = SchemaCache{version, {}, {}, false};
  if (!schema_.tables_read) {
    // Table names are kept in lower ASCII case so that lookups ignore case.
    const Recordset rs = Query("SELECT name FROM main.sqlite_master WHERE type = 'table'");
    for (const auto& row : rs.Rows()) schema_.tables.push_back(LowerAscii(row[0].Text()));
    schema_.tables_read = true;
  }
  return schema_;
}

bool Database::HasFileTable(std::string_view table) {
  const SchemaCache& schema = FileSchema();
  return std::find(schema.tables.begin(), schema.tables.end(), LowerAscii(table)) != schema.tables.end();
}

// Asked of temp on every call; NOCASE folds only ASCII letters.
bool Database::HasStagedTable(std::string_view table) {
  return Query("SELECT 1 FROM sqlite_temp_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
               {std::string(table)})
             .RecordCount() > 0;
}

// A staged name is looked up only in temp, even when the file also has the table.
bool Database::HasTable(std::string_view table) {
  return IsStaged(table) ? HasStagedTable(table) : HasFileTable(table);
}

bool Database::IsStaged(std::string_view table) const {
  return std::any_of(staged_.begin(), staged_.end(), [&](const std::string& n) { return EqualsNoCase(n, table); });
}

// Redirects the table to a temp table that lives only in this connection; with copy and a file
// table it starts as a copy, otherwise it has no table until CreateTable makes one.
void Database::Stage(std::string_view table, bool copy) {
  const std::string quoted = QuotedTableName(table);
  // Staging again drops the earlier staged copy and its rows.
  if (IsStaged(table)) Unstage(table);
  try {
    // The staged table lives in memory: a workbook's values never reach an
    // unencrypted temporary file.
    conn_->Exec("PRAGMA temp_store = MEMORY");
    // The copy, with each column's name and declared type, its rows and its indexes, is committed
    // only once all of it is made.
    if (copy && HasFileTable(table)) {
      sqldb::Transaction tx(*conn_, sqldb::Begin::Deferred);
      std::string create = "CREATE TEMP TABLE " + quoted + " (";
      auto info = conn_->Prepare("PRAGMA main.table_info(" + quoted + ")");
      for (bool first = true; info.Step(); first = false) {
        create += (first ? "" : ", ") + sqldb::QuoteIdentifier(std::get<std::string>(info.Column(1))) + " ";
        if (const auto type = info.Column(2); std::holds_alternative<std::string>(type)) {
          create += std::get<std::string>(type);
        }
      }
      create += ")";
      conn_->Exec(create);
      // A SELECT * does not carry the rowid; the copy's rowids are numbered afresh in insert
      // order, which keeps the file table's row order.
      conn_->Exec("INSERT INTO temp." + quoted + " SELECT * FROM main." + quoted + " ORDER BY rowid");
      CopyIndexes(*conn_, "main", "temp", quoted);
      tx.Commit();
    }
  } catch (const sqldb::Error& e) {
    throw Translate(e, file_);
  }
  // The name is kept in lower ASCII case; IsStaged ignores case either way.
  std::string lower(table);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  staged_.push_back(std::move(lower));
}

// Drops only the temp copy; the file's table is untouched, and a name that is not staged is
// ignored.
void Database::Unstage(std::string_view table) {
  if (!IsStaged(table)) return;
  const std::string quoted = QuotedTableName(table);
  try {
    conn_->Exec("DROP TABLE IF EXISTS temp." + quoted);
  } catch (const sqldb::Error& e) {
    throw Translate(e, file_);
  }
  staged_.erase(
      std::remove_if(staged_.begin(), staged_.end(), [&](const std::string& n) { return EqualsNoCase(n, table); }),
      staged_.end());
}

// Replaces the file's table with the staged one: drop, create with the staged columns' names and
// declared types, copy the rows, then make the indexes. It opens no transaction of its own, and
// the name stays staged afterwards.
void Database::PublishStaged(std::string_view table, std::string_view order_by) {
  const std::string quoted = QuotedTableName(table);
  if (!IsStaged(table) || !HasStagedTable(table)) {
    throw DbError(file_.string() + ": there is no staged table " + std::string(table) + " to write.");
  }
  try {
    std::string create = "CREATE TABLE main." + quoted + " (";
    auto info = conn_->Prepare("PRAGMA temp.table_info(" + quoted + ")");
    for (bool first = true; info.Step(); first = false) {
      create += (first ? "" : ", ") + sqldb::QuoteIdentifier(std::get<std::string>(info.Column(1))) + " ";
      if (const auto type = info.Column(2); std::holds_alternative<std::string>(type)) {
        create += std::get<std::string>(type);
      }
    }
    create += ")";
    conn_->Exec("DROP TABLE IF EXISTS main." + quoted);
    conn_->Exec(create);
    // Without an order the rows go in the staged table's rowid order, and
    // SQLite moves them as they are (same columns and types, a target with
    // no index yet), numbered from 1; the indexes are made after.
    conn_->Exec("INSERT INTO main." + quoted + " SELECT * FROM temp." + quoted +
                (order_by.empty() ? std::string() : " ORDER BY " + std::string(order_by)));
    CopyIndexes(*conn_, "temp", "main", quoted);
  } catch (const sqldb::Error& e) {
    throw Translate(e, file_);
  }
}

// Returns nullptr when the table does not exist; the pointer is valid only until staged_columns_
// is refilled by the next call for a staged table or the schema cache is reset.
const std::vector<std::string>* Database::ColumnNamesIfTable(std::string_view table) {
  if (IsStaged(table)) {
    if (!HasStagedTable(table)) return nullptr;
    staged_columns_ = ColumnNames(table);
    return &staged_columns_;
  }
  SchemaCache& schema = FileSchema();
  const std::string key = LowerAscii(table);
  if (std::find(schema.tables.begin(), schema.tables.end(), key) == schema.tables.end()) return nullptr;
  // A file table's columns are read once and cached until the schema version changes.
  if (const auto it = schema.columns.find(key); it != schema.columns.end()) return &it->second;
  const Recordset rs = Query("PRAGMA main.table_info(" + QuotedTableName(table) + ")");
  std::vector<std::string> names;
  for (const auto& row : rs.Rows()) names.push_back(row[1].Text());
  return &schema.columns.emplace(key, std::move(names)).first->second;
}

std::vector<std::string> Database::ColumnNames(std::string_view table) {
  const std::string quoted = QuotedTableName(table);
  if (!HasTable(table)) throw DbError(file_.string() + ": there is no table " + std::string(table) + ".");
  if (!IsStaged(table)) {
    SchemaCache& schema = FileSchema();
    const std::string key = LowerAscii(table);
    if (const auto it = schema.columns.find(key); it != schema.columns.end()) return it->second;
    const Recordset rs = Query("PRAGMA main.table_info(" + quoted + ")");
    std::vector<std::string> names;
    for (const auto& row : rs.Rows()) names.push_back(row[1].Text());
    schema.columns.emplace(key, names);
    return names;
  }
  // An unqualified table name is looked up in temp first, so this reads the staged table.
  const Recordset rs = Query("PRAGMA table_info(" + quoted + ")");
  std::vector<std::string> names;
  for (const auto& row : rs.Rows()) names.push_back(row[1].Text());
  return names;
}

// Makes the table in temp when its name is staged, otherwise in the file.
void Database::CreateTable(std::string_view table, const std::vector<FieldDef>& fields) {
  const std::string quoted = QuotedTableName(table);
  if (fields.empty())
    throw DbError(file_.string() + ": the table " + std::string(table) + " needs at least one column.");
  if (HasTable(table)) throw DbError(file_.string() + ": a table " + std::string(table) + " exists already.");
  std::string sql = (IsStaged(table) ? "CREATE TEMP TABLE " : "CREATE TABLE main.") + quoted + " (";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    ValidateName(fields[i].name, "column");
    // Column names are compared ignoring ASCII case, so "Code" and "CODE" in one table are
    // refused.
    for (std::size_t j = 0; j < i; ++j) {
      if (EqualsNoCase(fields[j].name, fields[i].name)) {
        throw DbError(file_.string() + ": the table " + std::string(table) + " cannot have two columns named \"" +
                      fields[i].name + "\".");
      }
    }
    if (i > 0) sql += ", ";
    sql += sqldb::QuoteIdentifier(fields[i].name) + " " + ColumnDecl(fields[i]);
  }
  sql += ")";
  Execute(sql);
}

// Drops the staged copy when the name is staged, otherwise the file's table.
void Database::DeleteTable(std::string_view table) {
  const std::string quoted = QuotedTableName(table);
  if (!HasTable(table)) throw DbError(file_.string() + ": there is no table " + std::string(table) + " to delete.");
  Execute("DROP TABLE " + std::string(IsStaged(table) ? "temp." : "main.") + quoted);
}

void Database::SetBusyTimeout(std::chrono::milliseconds timeout) { conn_->SetBusyTimeout(timeout); }

// --- Transaction ---

Transaction::Transaction(Database& db, TxLock lock) : db_(db) {
  try {
    // A write transaction begins IMMEDIATE and takes the write lock at once, so a busy database
    // fails here and not at the first write.
    tx_ = std::make_unique<sqldb::Transaction>(
        db.Connection(), lock == TxLock::Write ? sqldb::Begin::Immediate : sqldb::Begin::Deferred);
  } catch (const sqldb::Error& e) {
    throw Translate(e, db.File());
  }
}

Transaction::~Transaction() = default;

void Transaction::Commit() {
  try {
    tx_->Commit();
  } catch (const sqldb::Error& e) {
    throw Translate(e, db_.File());
  }
}

// --- NewDatabaseFile ---

namespace {
// The counter keeps the temporary names of one process apart; the process ID keeps processes
// apart.
std::atomic<unsigned> g_temp_counter{0};

// Any error reading the file, such as a missing file, gives false.
bool IsEmptyFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && std::filesystem::file_size(p, ec) == 0 && !ec;
}

// Syncing the folder makes the new name itself durable; a folder that cannot be opened is skipped,
// and an empty folder path means the current folder.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}
}  // namespace

NewDatabaseFile::NewDatabaseFile(const std::filesystem::path& target, const std::string& password) : target_(target) {
  std::error_code ec;
  // symlink_status counts a link, even one pointing nowhere, as an existing target; only an empty
  // regular file may be replaced.
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)) && !IsEmptyFile(target)) {
    throw DbError("The database " + Q(target) + " exists already; a database is never created over an existing file.");
  }
  const auto folder = target.parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    throw DbError("Cannot create the database " + Q(target) + ": the folder does not exist.");
  }
  // The temporary file is hidden beside the target, so the final rename stays within one folder;
  // for "rules.db" it reads ".rules.db.new-<pid>-<n>".
  temp_ = folder / ("." + target.filename().string() + ".new-" + std::to_string(::getpid()) + "-" +
                    std::to_string(g_temp_counter++));
  // A leftover file of the same name is removed first; failure is ignored.
  std::filesystem::remove(temp_, ec);
  try {
    auto conn = std::make_shared<sqldb::Connection>(temp_, sqldb::OpenMode::ReadWriteCreate, password);
    conn->SetBusyTimeout(kBusyTimeout);
    VerifyKey(*conn);
    // The Database's file name is the temporary path, so its messages name that path until
    // Publish.
    db_.reset(new Database(std::move(conn), temp_));
  } catch (const sqldb::Error& e) {
    std::filesystem::remove(temp_, ec);
    // Wraps Translate's text in a create message naming the target rather than the temporary file.
    throw DbError("Cannot create the database " + Q(target) + ": " + Translate(e, target).what());
  }
}

// Closes the connection first, then removes the temporary file and its rollback journal unless
// Publish succeeded; failures are ignored.
NewDatabaseFile::~NewDatabaseFile() {
  db_.reset();
  if (!published_) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    std::filesystem::remove(temp_.string() + "-journal", ec);
  }
}

// After Publish the Database made here is closed and cannot be used.
void NewDatabaseFile::Publish() {
  db_.reset();  // closes the connection: everything is on disk
  int rc = 0;
  // An empty target file is replaced by a plain rename; any other target is renamed only if no
  // file has that name, so a file that appeared meanwhile is not overwritten.
  if (IsEmptyFile(target_)) {
    rc = ::rename(temp_.c_str(), target_.c_str());
  } else {
    rc = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without RENAME_NOREPLACE: a hard link fails as well
      // when the target exists.
      rc = ::link(temp_.c_str(), target_.c_str());
      // Once the link has given the target name, the temporary name is removed.
      if (rc == 0) ::unlink(temp_.c_str());
    }
  }
  if (rc != 0) {
    // errno is saved at once, before building the message can change it.
    const int err = errno;
    if (err == EEXIST) {
      throw DbError("The database " + Q(target_) +
                    " exists already; a database is never created over an existing file.");
    }
    throw DbError("Cannot create the database " + Q(target_) + ": " + std::strerror(err) + ".");
  }
  published_ = true;
  SyncFolder(target_.parent_path());
}

// --- the run's session ---

namespace detail {

// Makes the session on first use; the cast refuses an object another layer put in db_session.
Session& SessionOf(run::RunState& g) {
  if (!g.db_session) g.db_session = std::make_unique<Session>();
  auto* s = dynamic_cast<Session*>(g.db_session.get());
  if (s == nullptr) throw std::logic_error("RunState::db_session holds an object of another layer");
  return *s;
}

Database& Session::Get(const std::filesystem::path& file, const std::string& password) {
  std::error_code ec;
  // The key is the absolute, lexically normalised path: "a/../b.db" and "b.db" share a key, but
  // links are not resolved.
  const auto key = std::filesystem::absolute(file, ec).lexically_normal();
  struct stat st {};
  // A file that is gone retires its cached Database and then gets CheckExistingFile's message.
  if (::stat(file.c_str(), &st) != 0) {
    if (auto gone = open.find(key); gone != open.end()) {
      // Retired Databases are kept, not destroyed, so references handed out earlier stay valid.
      retired.push_back(std::move(gone->second.db));
      open.erase(gone);
    }
    CheckExistingFile(file);  // throws the message for a missing file
  }
  auto it = open.find(key);
  // The cached Database is used only while the file has the same device and inode and the password
  // is the same; a file replaced by a rename has a new inode and gets a fresh open.
  if (it != open.end() && it->second.dev == static_cast<std::uintmax_t>(st.st_dev) &&
      it->second.ino == static_cast<std::uintmax_t>(st.st_ino) && it->second.password == password) {
    return *it->second.db;
  }
  // Counts the real opens, which RealOpenCount reports.
  ++real_opens;
  auto db = std::make_shared<Database>(file, password);
  if (it != open.end()) {
    // The new Database is opened before the old entry is retired, so a failed open leaves the old
    // entry in place.
    retired.push_back(std::move(it->second.db));
    open.erase(it);
  }
  Entry e{db, static_cast<std::uintmax_t>(st.st_dev), static_cast<std::uintmax_t>(st.st_ino), password};
  return *open.emplace(key, std::move(e)).first->second.db;
}

}  // namespace detail

// Unlike Open_DB, leaves the current database as it was.
Database& SessionDatabase(run::RunState& g, const std::string& name, const std::string& password) {
  return detail::SessionOf(g).Get(HomeFile(g, name), password);
}

Database& Open_DB(run::RunState& g, const std::string& name, const std::string& password) {
  auto& s = detail::SessionOf(g);
  Database& db = s.Get(HomeFile(g, name), password);
  // Finds the shared pointer owning the returned Database so that the session can hold it as
  // current.
  for (const auto& [path, entry] : s.open) {
    if (entry.db.get() == &db) s.current = entry.db;
  }
  return db;
}

// Only forgets the current database; its connection stays open in the session's cache.
void Close_DB(run::RunState& g) {
  if (!g.db_session) return;
  detail::SessionOf(g).current.reset();
}

Database& CurrentDB(run::RunState& g) {
  auto& s = detail::SessionOf(g);
  if (!s.current) throw DbError("No database is open.");
  return *s.current;
}

// 0 when the run has made no session.
std::size_t RealOpenCount(const run::RunState& g) {
  const auto* s = dynamic_cast<const detail::Session*>(g.db_session.get());
  return s != nullptr ? s->real_opens : 0;
}

// Runs the opening checks on its own read-only connection, which no session keeps, and lists
// triggers and views instead of refusing the file.
std::vector<std::string> ForeignSchemaObjects(const std::filesystem::path& file, const std::string& password) {
  CheckExistingFile(file);
  try {
    sqldb::Connection conn(file, sqldb::OpenMode::ReadOnly, password);
    VerifyKey(conn);
    conn.Exec("PRAGMA trusted_schema = OFF");
    return ForeignObjects(conn);
  } catch (const sqldb::Error& e) {
    throw Translate(e, file);
  }
}

}  // namespace tally::db
