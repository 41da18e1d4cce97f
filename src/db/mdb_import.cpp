// Importing a Jet (.mdb) rule database (see mdb_import.h).
//
// mdbtools' library reads the file: the catalog lists the tables, each
// column is bound to a buffer that every fetched row fills with the value as
// text (numbers, dates in our date format, texts in UTF-8); doubles and
// singles are taken from the row's bytes instead, so that no digit is lost
// to the text form. Its handles are held by RAII guards.
#include "db/mdb_import.h"

// mdbtools' header needs glib's declarations first.
#include <glib.h>
#include <mdbtools.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "db/engine.h"
#include "db/rules_text.h"
#include "sqldb/sqldb.h"

namespace tally::db {

namespace {

// At most this many problem lines go into the error message; the rest are only counted and
// reported as "... and N more".
constexpr std::size_t kMaxProblems = 20;
constexpr std::size_t kBindSize = 256 * 1024;  // the longest text or memo read whole

// Deleters that let unique_ptr own mdbtools' handle and table definition, so they are released on
// every path, exceptions included.
struct HandleCloser {
  void operator()(MdbHandle* m) const { mdb_close(m); }
};
struct TableFreer {
  void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

std::string Quoted(const std::filesystem::path& p) { return "\"" + p.string() + "\""; }

//! Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    // The third argument 1 overwrites any value the variable already had; that value was saved
    // just before.
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was unset before is unset again rather than left empty.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; here it is a string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// The Jet type's name, used in problem messages; a type number not listed gives "Unknown".
const char* TypeName(int type) {
  switch (type) {
    case MDB_BOOL:
      return "Boolean";
    case MDB_BYTE:
      return "Byte";
    case MDB_INT:
      return "Integer";
    case MDB_LONGINT:
      return "Long Integer";
    case MDB_MONEY:
      return "Currency";
    case MDB_FLOAT:
      return "Single";
    case MDB_DOUBLE:
      return "Double";
    case MDB_DATETIME:
      return "DateTime";
    case MDB_BINARY:
      return "Binary";
    case MDB_TEXT:
      return "Text";
    case MDB_OLE:
      return "OLE Object";
    case MDB_MEMO:
      return "Memo";
    case MDB_REPID:
      return "Replication ID";
    case MDB_NUMERIC:
      return "Numeric";
    case MDB_COMPLEX:
      return "Complex";
    default:
      return "Unknown";
  }
}

// Columns of these types are read as empty, and ImportRuleTables refuses any of them that maps
// onto a rule column.
bool IsBinary(int type) { return type == MDB_BINARY || type == MDB_OLE || type == MDB_COMPLEX; }

// The whole text must be a number: "12" gives 12, but "12abc", " 12" and "" give nullopt.
std::optional<double> ParseNumber(std::string_view s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

//! One value of the fetched row.
run::Variant RowValue(MdbHandle* m, const MdbColumn* col, const JetColumn& jc, const char* text, int len) {
  // Binary columns give empty before their bytes are looked at.
  if (jc.binary) return {};
  // Checked before the length test, so a Boolean is never empty: the text "1" gives 1.0, anything
  // else, an empty text included, gives 0.0.
  if (col->col_type == MDB_BOOL) return std::string_view(text, static_cast<std::size_t>(len)) == "1" ? 1.0 : 0.0;
  // A zero length is taken as Null, so an empty text also becomes an empty value.
  if (len <= 0) return {};  // Null
  const std::string_view s(text, static_cast<std::size_t>(len));
  const int start = col->cur_value_start;
  switch (col->col_type) {
    case MDB_DOUBLE:
      // A double is read from the page buffer at the value's start, but only when its stored
      // length is exactly 8 and all 8 bytes lie inside the page; otherwise it falls through to
      // parsing the text.
      if (col->cur_value_len == 8 && start >= 0 && start + 8 <= MDB_PGSIZE) return mdb_get_double(m->pg_buf, start);
      break;
    case MDB_FLOAT:
      if (col->cur_value_len == 4 && start >= 0 && start + 4 <= MDB_PGSIZE) {
        return static_cast<double>(mdb_get_single(m->pg_buf, start));
      }
      break;
    default:
      break;
  }
  switch (col->col_type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
      // A numeric column whose text does not parse as a whole number is kept as text instead of
      // being dropped, and Fit decides later whether it fits.
      if (const auto v = ParseNumber(s)) return *v;
      return std::string(s);
    default:
      return std::string(s);
  }
}

// Each column gets its own buffer; every fetched row fills these buffers and lengths, and they are
// turned into Variants before the next fetch.
JetTable ReadTable(MdbHandle* m, MdbCatalogEntry* entry, const std::filesystem::path& file) {
  JetTable out;
  out.name = entry->object_name;
  std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
  if (!table || !mdb_read_columns(table.get())) {
    throw DbError("Cannot read the table \"" + out.name + "\" of the Jet database " + Quoted(file) + ".");
  }
  mdb_rewind_table(table.get());
  const unsigned n = table->num_cols;
  // One byte more than the bind size, initially zero, so the buffer is never filled to its very
  // end.
  std::vector<std::vector<char>> buffers(n, std::vector<char>(kBindSize + 1, '\0'));
  std::vector<int> lengths(n, 0);
  for (unsigned j = 0; j < n; ++j) {
    const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, j));
    JetColumn jc;
    jc.name = col->name;
    jc.type = col->col_type;
    jc.type_name = TypeName(col->col_type);
    jc.binary = IsBinary(col->col_type);
    out.columns.push_back(std::move(jc));
    // mdbtools numbers bound columns from 1, hence j + 1.
    mdb_bind_column(table.get(), static_cast<int>(j + 1), buffers[j].data(), &lengths[j]);
  }
  while (mdb_fetch_row(table.get())) {
    std::vector<run::Variant> row;
    row.reserve(n);
    for (unsigned j = 0; j < n; ++j) {
      const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, j));
      // The reported length is clamped to the bind size, so the string_view never reaches past the
      // buffer.
      const int len = std::min<int>(lengths[j], static_cast<int>(kBindSize));
      row.push_back(RowValue(m, col, out.columns[j], buffers[j].data(), len));
      // The lengths are cleared after each row, so the next row's lengths come only from its own
      // fetch.
      lengths[j] = 0;
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

// --- the mapping onto the rule tables ------------------------------------------------

enum class Kind { Integer, Text, Any };

struct Column {
  std::string name;
  Kind kind = Kind::Any;
  bool not_null = false;
};

std::vector<Column> ColumnsOf(sqldb::Connection& conn, const std::string& table) {
  std::vector<Column> out;
  auto st = conn.Prepare("PRAGMA table_info(" + sqldb::QuoteIdentifier(table) + ")");
  while (st.Step()) {
    Column c;
    c.name = std::get<std::string>(st.Column(1));
    std::string type = std::holds_alternative<std::string>(st.Column(2)) ? std::get<std::string>(st.Column(2)) : "";
    for (char& ch : type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c.kind = type.find("INT") != std::string::npos                                              ? Kind::Integer
             : type.find("CHAR") != std::string::npos || type.find("TEXT") != std::string::npos ? Kind::Text
                                                                                                : Kind::Any;
    c.not_null = std::holds_alternative<std::int64_t>(st.Column(3)) && std::get<std::int64_t>(st.Column(3)) != 0;
    out.push_back(std::move(c));
  }
  return out;
}

// Compares byte by byte, letters via tolower, so "retu_chk" matches "Retu_Chk"; different lengths
// never match.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

//! A whole number that a double holds exactly, or nullopt.
std::optional<std::int64_t> Whole(double v) {
  // 9.007199254740992e15 is 2^53, the largest range in which a double holds every whole number.
  // 3.0 gives 3, while 2.5, NaN and 1e16 give nullopt.
  if (!std::isfinite(v) || std::trunc(v) != v || std::fabs(v) > 9.007199254740992e15) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// Whole numbers print without a fraction; the others use to_chars' shortest round-trip form, so
// 0.1 gives "0.1".
std::string NumberText(double v) {
  if (const auto w = Whole(v)) return std::to_string(*w);
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

//! The value for a column of ours, or the reason it does not fit.
std::variant<sqldb::Value, std::string> Fit(const run::Variant& v, const Column& c) {
  // An empty value, or an empty text going into an integer column, is Null; an empty text going
  // into a Text column stays "". A NOT NULL column refuses Null with a reason instead.
  if (v.IsEmpty() || (v.IsText() && v.Text().empty() && c.kind == Kind::Integer)) {
    if (c.not_null) return std::string("is empty, but every rule needs it");
    return sqldb::Value{};
  }
  switch (c.kind) {
    case Kind::Integer: {
      // A number or a parsable text is accepted only when whole: 7 or "7" gives 7, while 1.5 or
      // "abc" gives the reason text.
      std::optional<double> d = v.IsNumber() ? std::optional<double>(v.Number()) : ParseNumber(v.Text());
      if (d) {
        if (const auto w = Whole(*d)) return sqldb::Value{*w};
      }
      return "holds \"" + (v.IsNumber() ? NumberText(v.Number()) : v.Text()) + "\", which is not a whole number";
    }
    case Kind::Text:
      // A number going into a Text column becomes its text, so 7.0 is stored as "7".
      return sqldb::Value{v.IsNumber() ? NumberText(v.Number()) : v.Text()};
    case Kind::Any:
      // An Any column stores whole numbers as integers, fractions as doubles and texts as text.
      if (v.IsNumber()) {
        if (const auto w = Whole(v.Number())) return sqldb::Value{*w};
        return sqldb::Value{v.Number()};
      }
      return sqldb::Value{v.Text()};
  }
  // Reached only by a Kind outside the three; it yields Null.
  return sqldb::Value{};
}

}  // namespace

std::vector<JetTable> ReadJetFile(const std::filesystem::path& mdb, const std::string& jet3_charset) {
  std::error_code ec;
  // Checked with an error code, so a missing path, a directory or an unreadable path all give this
  // message instead of a filesystem exception.
  if (!std::filesystem::is_regular_file(mdb, ec)) {
    throw DbError("The Jet database " + Quoted(mdb) + " does not exist or is not a file.");
  }
  std::unique_ptr<MdbHandle, HandleCloser> m;
  {
    // The library reads the Jet 3 code page from the environment when it opens a file.
    const ScopedEnv charset("MDB_JET3_CHARSET", jet3_charset);
    // The charset variable is set only for this call and restored when the block closes, before
    // any error is thrown.
    m.reset(mdb_open(mdb.c_str(), MDB_NOFLAGS));  // read-only
  }
  if (!m) throw DbError("Cannot open " + Quoted(mdb) + " as a Jet (.mdb) database.");
  // This format gives dates their JetTable form, "YYYY-MM-DD HH:MM:SS".
  mdb_set_date_fmt(m.get(), "%Y-%m-%d %H:%M:%S");
  // Tells the library the bind size, matching the buffers that ReadTable allocates.
  mdb_set_bind_size(m.get(), kBindSize);
  if (!mdb_read_catalog(m.get(), MDB_TABLE)) {
    throw DbError("Cannot read the table list of the Jet database " + Quoted(mdb) + ".");
  }
  std::vector<JetTable> tables;
  for (unsigned i = 0; i < m->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m->catalog, i));
    // Only user tables are read; other catalog objects and system tables are skipped.
    if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry)) continue;
    tables.push_back(ReadTable(m.get(), entry, mdb));
  }
  return tables;
}

ImportReport ImportRuleTables(const std::vector<JetTable>& tables, std::string_view source,
                              const std::filesystem::path& out_db, const std::string& password) {
  ImportReport report;
  const std::string src(source);
  // Which Jet table fills each rule table (the first of that name).
  const auto& names = RuleTableNames();
  std::vector<const JetTable*> from(names.size(), nullptr);
  for (const JetTable& t : tables) {
    std::size_t k = 0;
    while (k < names.size() && !SameAscii(names[k], t.name)) ++k;
    // A table whose name matches no rule table is left out, and a second table matching the same
    // rule table is left out as well; only the first match is used.
    if (k == names.size()) {
      report.notes.push_back("Table \"" + t.name + "\" (" + std::to_string(t.rows.size()) +
                             " rows) is not a rule table; it is left out.");
    } else if (from[k] != nullptr) {
      report.notes.push_back("Table \"" + t.name + "\" repeats the rule table " + names[k] + "; it is left out.");
    } else {
      from[k] = &t;
    }
  }

  NewDatabaseFile nf(out_db, password);
  Database& db = nf.Db();
  // The schema is created first because ColumnsOf reads each rule table's column layout from this
  // new database.
  CreateRuleSchema(db);
  sqldb::Connection& conn = db.Connection();
  std::vector<std::string> problems;
  std::size_t more = 0;
  const auto problem = [&](std::string line) {
    if (problems.size() < kMaxProblems)
      problems.push_back(std::move(line));
    else
      ++more;
  };
  // One row to be written: the rule table's index, the source row number for messages, and the
  // values in our column order.
  struct Insert {
    std::size_t table;
    std::size_t row;
    std::vector<sqldb::Value> values;
  };
  // Every row is converted before anything is written, so a single value problem stops the import
  // before any insert.
  std::vector<Insert> inserts;
  std::vector<std::vector<Column>> columns(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    columns[k] = ColumnsOf(conn, names[k]);
    const JetTable* t = from[k];
    if (t == nullptr) {
      report.notes.push_back("The file has no table " + names[k] + "; it is left empty.");
      continue;
    }
    const std::vector<Column>& ours = columns[k];
    const std::size_t theirs = t->columns.size();
    if (theirs > ours.size()) {
      std::string extra;
      // With 5 columns of ours and 7 of theirs, positions 5 and 6 are listed, and the note says
      // "after position 4".
      for (std::size_t j = ours.size(); j < theirs; ++j) extra += (extra.empty() ? "" : ", ") + t->columns[j].name;
      report.notes.push_back(names[k] + " has " + std::to_string(theirs) + " columns, the rule table " +
                             std::to_string(ours.size()) + "; the columns after position " +
                             std::to_string(ours.size() - 1) + " (" + extra + ") are left out.");
    } else if (theirs < ours.size()) {
      report.notes.push_back(names[k] + " has " + std::to_string(theirs) + " columns, the rule table " +
                             std::to_string(ours.size()) + "; the others are left empty.");
    }
    for (std::size_t j = 0; j < std::min(theirs, ours.size()); ++j) {
      if (!SameAscii(t->columns[j].name, ours[j].name)) {
        report.notes.push_back(names[k] + " position " + std::to_string(j) + ": the file's column \"" +
                               t->columns[j].name + "\" goes into " + ours[j].name + ".");
      }
      // A binary column is a problem whatever its rows hold, even when every value is empty.
      if (t->columns[j].binary) {
        problem(src + ": " + names[k] + " column " + std::to_string(j) + " (" + t->columns[j].name + ") holds " +
                t->columns[j].type_name + " data, which no rule column takes");
      }
    }
    for (std::size_t r = 0; r < t->rows.size(); ++r) {
      Insert ins{k, r, {}};
      for (std::size_t j = 0; j < ours.size(); ++j) {
        // Columns the Jet row lacks become empty, and so Null, or a problem when the column is NOT
        // NULL.
        const run::Variant value = j < t->rows[r].size() ? t->rows[r][j] : run::Variant();
        auto fit = Fit(value, ours[j]);
        if (auto* why = std::get_if<std::string>(&fit)) {
          problem(src + ": " + names[k] + " row " + std::to_string(r + 1) + " column " + std::to_string(j) + " (" +
                  ours[j].name + ") " + *why);
          // A Null placeholder keeps the values aligned with the columns; it is never written,
          // because any problem throws below.
          ins.values.emplace_back();
        } else {
          ins.values.push_back(std::move(std::get<sqldb::Value>(fit)));
        }
      }
      inserts.push_back(std::move(ins));
    }
  }
  if (!problems.empty()) {
    std::string message = "The Jet database cannot be imported:";
    for (const auto& p : problems) message += "\n" + p;
    if (more > 0) message += "\n... and " + std::to_string(more) + " more";
    throw DbError(message);
  }

  std::vector<std::size_t> counts(names.size(), 0);
  {
    Transaction tx(db);
    // One statement per rule table, prepared on that table's first row and reused for the rest.
    std::vector<std::optional<sqldb::Statement>> statements(names.size());
    for (const Insert& ins : inserts) {
      try {
        auto& st = statements[ins.table];
        if (!st) {
          std::string marks;
          // One mark per column of ours: 3 columns give "?, ?, ?".
          for (std::size_t j = 0; j < columns[ins.table].size(); ++j) marks += j == 0 ? "?" : ", ?";
          st = conn.Prepare("INSERT INTO " + sqldb::QuoteIdentifier(names[ins.table]) + " VALUES (" + marks + ")");
        }
        // Reset before rebinding, so the same statement runs again for the next row.
        st->Reset();
        st->BindAll(ins.values);
        st->Step();
        ++counts[ins.table];
      } catch (const sqldb::Error& e) {
        // A write failure, such as a repeated key, names the table and the source row; for
        // Retu_Chk it also names the columns that form its key.
        throw DbError(
            src + ": " + names[ins.table] + " row " + std::to_string(ins.row + 1) + " cannot be written: " + e.what() +
            (names[ins.table] == "Retu_Chk" ? " (Hyo_ID, Sheet_No, Area_No and ID together name one rule)" : ""));
      }
    }
    // The statements are released before Commit, so none remains open on the connection when the
    // transaction ends.
    statements.clear();
    tx.Commit();
  }
  // The file is published under out_db only after the transaction has committed.
  nf.Publish();
  // Rows are counted in schema order, with 0 for tables left empty.
  for (std::size_t k = 0; k < names.size(); ++k) report.rows.emplace_back(names[k], counts[k]);
  return report;
}

ImportReport ImportMdb(const std::filesystem::path& mdb, const std::filesystem::path& out_db,
                       const std::string& password, const std::string& jet3_charset) {
  // The Jet file's path serves as the source named in messages.
  return ImportRuleTables(ReadJetFile(mdb, jet3_charset), mdb.string(), out_db, password);
}

}  // namespace tally::db
