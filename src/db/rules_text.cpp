// Rule text build and dump (see rules_text.h).
#include "db/rules_text.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <variant>

#include "db/engine.h"
#include "sqldb/sqldb.h"
#include "text/utf8.h"

namespace tally::db {

namespace {

// The text of rules/schema.sql, compiled in by the build.
constexpr std::string_view kSchema =
#include "db/rule_schema.inc"
    ;

// Error stops the reader by throwing TooManyErrors once this many problems are listed, and
// Problems then adds a line saying further problems were not listed.
constexpr std::size_t kMaxErrors = 20;

//! What a column accepts.
enum class Kind { Integer, Text, Any };

struct Column {
  std::string name;
  Kind kind = Kind::Any;
  bool not_null = false;
};

// One parsed INSERT statement; line is where the statement starts, so errors found later by Check
// or by the database point back to it.
struct Insert {
  std::string table;  // canonical name
  std::vector<sqldb::Value> values;
  int line = 0;
};

// Only ASCII letters are folded, so table names and keywords match case-insensitively while other
// bytes stay as they are.
std::string Lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return l;
}

//! A rule table's canonical name, or "" when name is none of them.
std::string CanonicalTable(std::string_view name) {
  // Matching is case-insensitive, so "retu_chk" in the text yields "Retu_Chk", the name the schema
  // and the index lookup in BuildRulesFromText use.
  for (const auto& t : RuleTableNames()) {
    if (Lower(t) == Lower(name)) return t;
  }
  return {};
}

// Lists the names in RuleTableNames order, comma-separated, for the message about an unknown
// table.
std::string TableList() {
  std::string list;
  for (const auto& t : RuleTableNames()) list += (list.empty() ? "" : ", ") + t;
  return list;
}

// Thrown by Parser::Error at the error limit; the callers catch it and turn the collected errors
// into one DbError.
class TooManyErrors {};

//! The rule text reader: statements in, or "file:line: ..." problems.
class Parser {
 public:
  // The parser holds views, so src and label must outlive it; line_ starts at 1 and i_ at 0.
  Parser(std::string_view src, std::string_view label) : s_(src), label_(label) {}

  std::vector<Insert> Parse() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;  // a byte-order mark
    // A NUL is rejected up front with the line it sits on, and nothing is parsed.
    if (s_.find('\0') != std::string_view::npos) {
      Error(LineAt(s_.find('\0')), "the text holds a NUL character; a rule text is plain UTF-8 text");
      return {};
    }
    std::vector<Insert> out;
    while (true) {
      // Statements are read one after another; the first statement that fails stops the reading,
      // since the cursor then sits somewhere inside it.
      Skip();
      if (i_ >= s_.size()) break;
      auto st = Statement();
      if (!st) break;  // a syntax error: the rest cannot be read reliably
      out.push_back(std::move(*st));
    }
    return out;
  }

  const std::vector<std::string>& Errors() const { return errors_; }
  // Each message is "label:line: what"; at the kMaxErrors-th message the reader throws, so callers
  // must catch TooManyErrors.
  void Error(int line, const std::string& what) {
    errors_.push_back(std::string(label_) + ":" + std::to_string(line) + ": " + what);
    if (errors_.size() >= kMaxErrors) throw TooManyErrors();
  }

 private:
  // Counts the newlines before pos, so a position on the first line gives 1.
  int LineAt(std::size_t pos) const {
    int line = 1;
    for (std::size_t k = 0; k < pos && k < s_.size(); ++k) line += s_[k] == '\n' ? 1 : 0;
    return line;
  }

  // Moves past white space and "--" comments, counting newlines in line_; a comment stops at its
  // newline, which the next pass counts.
  void Skip() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\n') {
        ++line_;
        ++i_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++i_;
      } else if (c == '-' && i_ + 1 < s_.size() && s_[i_ + 1] == '-') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else {
        break;
      }
    }
  }

  static bool IdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  static bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9'); }

  // Reads a run of ASCII letters, digits and underscores; it returns "" when the cursor is not on
  // one.
  std::string Word() {
    const std::size_t start = i_;
    while (i_ < s_.size() && IdentChar(s_[i_])) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }

  //! What stands at the cursor, for a message.
  std::string Shown() {
    // Shows at most 20 bytes and stops at the end of the line, so a message quotes only the start
    // of what was found.
    if (i_ >= s_.size()) return "the end of the text";
    std::size_t end = i_;
    while (end < s_.size() && end - i_ < 20 && s_[end] != '\n' && s_[end] != '\r') ++end;
    return "\"" + std::string(s_.substr(i_, end - i_)) + "\"";
  }

  // The whole word must equal kw, so "insertx" does not match "insert"; on a mismatch the cursor
  // goes back to where the word began.
  bool Keyword(std::string_view kw) {
    Skip();
    const std::size_t save = i_;
    if (Lower(Word()) == kw) return true;
    i_ = save;
    return false;
  }

  std::optional<Insert> Statement() {
    // Taken before the keyword so that ins.line is the statement's first line even when INSERT and
    // its values span several lines.
    const int line = line_;
    if (!Keyword("insert")) {
      Error(line_, "only INSERT INTO <rule table> VALUES (...); statements are allowed here, not " + Shown());
      return std::nullopt;
    }
    if (!Keyword("into")) {
      Error(line_, "expected INTO after INSERT, found " + Shown());
      return std::nullopt;
    }
    Skip();
    std::string name;
    if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '`' || s_[i_] == '[')) {
      // A name quoted with [ closes with ]; one quoted with " or ` closes with the same mark. The
      // name inside is taken as it stands, with no escapes.
      const char close = s_[i_] == '[' ? ']' : s_[i_];
      const std::size_t end = s_.find(close, i_ + 1);
      if (end == std::string_view::npos) {
        Error(line_, "the quoted table name is not closed");
        return std::nullopt;
      }
      name = std::string(s_.substr(i_ + 1, end - i_ - 1));
      i_ = end + 1;
    } else if (i_ < s_.size() && IdentStart(s_[i_])) {
      name = Word();
    } else {
      Error(line_, "expected a table name after INSERT INTO, found " + Shown());
      return std::nullopt;
    }
    Insert ins;
    ins.line = line;
    // The table name is replaced by its canonical spelling here, so every later step compares
    // against RuleTableNames exactly.
    ins.table = CanonicalTable(name);
    if (ins.table.empty()) {
      Error(line_, "\"" + name + "\" is not a rule table; the rule tables are " + TableList());
      return std::nullopt;
    }
    if (!Keyword("values")) {
      Error(line_, "expected VALUES after the table name " + ins.table +
                       " (values go by position, without a "
                       "column list), found " +
                       Shown());
      return std::nullopt;
    }
    Skip();
    if (i_ >= s_.size() || s_[i_] != '(') {
      Error(line_, "expected ( after VALUES, found " + Shown());
      return std::nullopt;
    }
    ++i_;
    // Values are read until ")", separated by commas; an empty list "()" fails because Value finds
    // ")" where a value should be.
    while (true) {
      Skip();
      auto v = Value();
      if (!v) return std::nullopt;
      ins.values.push_back(std::move(*v));
      Skip();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ')') {
        ++i_;
        break;
      }
      Error(line_, "expected , or ) after a value, found " + Shown());
      return std::nullopt;
    }
    Skip();
    if (i_ >= s_.size() || s_[i_] != ';') {
      Error(line_, "expected ; at the end of the statement, found " + Shown());
      return std::nullopt;
    }
    ++i_;
    return ins;
  }

  // The first character decides the kind: a quote gives a text, a sign, dot or digit gives a
  // number, and the word NULL in any case gives an empty value.
  std::optional<sqldb::Value> Value() {
    if (i_ >= s_.size()) {
      Error(line_, "the text ends inside a list of values");
      return std::nullopt;
    }
    const char c = s_[i_];
    if (c == '\'') return Text();
    if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return Number();
    if (IdentStart(c)) {
      const std::size_t save = i_;
      if (Lower(Word()) == "null") return sqldb::Value{};
      i_ = save;
    }
    Error(line_, "expected a value (NULL, a number or a 'text'), found " + Shown());
    return std::nullopt;
  }

  std::optional<sqldb::Value> Text() {
    // Kept so that an unclosed text is reported at the line where it opened, not at the end of the
    // text.
    const int start_line = line_;
    ++i_;  // the opening quote
    std::string t;
    while (true) {
      if (i_ >= s_.size()) {
        Error(start_line, "a text opened here is never closed (a quote inside a text is written '')");
        return std::nullopt;
      }
      const char c = s_[i_++];
      if (c == '\'') {
        // A doubled quote stands for one quote, so 'it''s' reads as it's; DumpRules writes quotes
        // the same way.
        if (i_ < s_.size() && s_[i_] == '\'') {
          t += '\'';
          ++i_;
          continue;
        }
        break;
      }
      // A text may span lines; counting them keeps later line numbers right.
      if (c == '\n') ++line_;
      t += c;
    }
    if (!text::IsValid(t)) {
      Error(start_line, "a text is not valid UTF-8 (save the rule text as UTF-8)");
      return std::nullopt;
    }
    return sqldb::Value{std::move(t)};
  }

  // Accepts [sign] digits [. digits] [e [sign] digits]; ".5" and "5." are numbers, "1e" and "5x"
  // are not (a letter or digit right after the literal fails).
  std::optional<sqldb::Value> Number() {
    const std::size_t start = i_;
    if (s_[i_] == '+' || s_[i_] == '-') ++i_;
    bool digits = false;
    bool integral = true;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
      ++i_;
      digits = true;
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      integral = false;
      ++i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
        ++i_;
        digits = true;
      }
    }
    if (digits && i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integral = false;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      bool exp_digits = false;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
        ++i_;
        exp_digits = true;
      }
      digits = exp_digits;
    }
    if (!digits || (i_ < s_.size() && IdentChar(s_[i_]))) {
      i_ = start;
      Error(line_, "not a number: " + Shown());
      return std::nullopt;
    }
    std::string_view lit = s_.substr(start, i_ - start);
    if (lit.front() == '+') lit.remove_prefix(1);
    // A literal without dot or exponent becomes a 64-bit integer when it fits; a larger one such
    // as 99999999999999999999 falls through and is read as a double.
    if (integral) {
      std::int64_t n = 0;
      const auto r = std::from_chars(lit.data(), lit.data() + lit.size(), n);
      if (r.ec == std::errc() && r.ptr == lit.data() + lit.size()) return sqldb::Value{n};
    }
    double d = 0.0;
    const auto r = std::from_chars(lit.data(), lit.data() + lit.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      // Beyond the range of a double: an exponent far above gives infinity
      // (as the dump writes it), far below gives zero.
      const auto e = lit.find_first_of("eE");
      // For example 1e-400 gives 0.0 and -1e999 gives minus infinity, so the "9e999" that
      // AppendNumber writes for infinity reads back as infinity.
      const bool tiny = e != std::string_view::npos && e + 1 < lit.size() && lit[e + 1] == '-';
      const bool negative = lit.front() == '-';
      d = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    } else if (r.ec != std::errc() || r.ptr != lit.data() + lit.size()) {
      Error(line_, "not a number: " + std::string(lit));
      return std::nullopt;
    }
    return sqldb::Value{d};
  }

  std::string_view s_;
  std::string_view label_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::vector<std::string> errors_;
};

// Column 1 of table_info is the name, 2 the declared type and 3 the not-null flag; a type
// containing "int" (INTEGER, BIGINT) is Integer, one containing "char" or "text" is Text, and any
// other is Any.
std::vector<Column> ColumnsOf(sqldb::Connection& conn, const std::string& table) {
  std::vector<Column> cols;
  auto st = conn.Prepare("PRAGMA table_info(" + sqldb::QuoteIdentifier(table) + ")");
  while (st.Step()) {
    Column c;
    c.name = std::get<std::string>(st.Column(1));
    const std::string type = Lower(std::get<std::string>(st.Column(2)));
    if (type.find("int") != std::string::npos) {
      c.kind = Kind::Integer;
    } else if (type.find("char") != std::string::npos || type.find("text") != std::string::npos) {
      c.kind = Kind::Text;
    }
    c.not_null = std::get<std::int64_t>(st.Column(3)) != 0;
    cols.push_back(std::move(c));
  }
  return cols;
}

// Values go by position, so the count must match the columns exactly; on a wrong count the values
// are not checked one by one.
void Check(const Insert& ins, const std::vector<Column>& cols, Parser& p) {
  if (ins.values.size() != cols.size()) {
    p.Error(ins.line, ins.table + " takes " + std::to_string(cols.size()) +
                          " values (one per column, in order); "
                          "this statement gives " +
                          std::to_string(ins.values.size()));
    return;
  }
  for (std::size_t k = 0; k < cols.size(); ++k) {
    const auto& v = ins.values[k];
    const auto& c = cols[k];
    const std::string which = "value " + std::to_string(k + 1) + " of " + ins.table + " (" + c.name + ")";
    if (std::holds_alternative<std::monostate>(v)) {
      if (c.not_null) p.Error(ins.line, which + " cannot be NULL");
    } else if (c.kind == Kind::Integer && !std::holds_alternative<std::int64_t>(v)) {
      p.Error(ins.line, which + " must be a whole number");
    } else if (c.kind == Kind::Text && !std::holds_alternative<std::string>(v)) {
      p.Error(ins.line, which + " must be a text in quotes");
    }
  }
}

// Joins the messages with newlines into one DbError; a list that reached kMaxErrors gets a closing
// note.
DbError Problems(const std::vector<std::string>& errors) {
  std::string m;
  for (const auto& e : errors) m += (m.empty() ? "" : "\n") + e;
  if (errors.size() >= kMaxErrors) m += "\n(further problems not listed)";
  return DbError(m);
}

// Binary mode keeps the bytes as they are, so the parser sees the CR characters and the byte-order
// mark itself.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DbError("Cannot read the rule text \"" + file.string() + "\".");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw DbError("Cannot read the rule text \"" + file.string() + "\".");
  return ss.str();
}

// Infinity is written as an exponent beyond the double range, which Parser::Number reads back as
// infinity.
void AppendNumber(std::string& out, double d) {
  if (std::isinf(d)) {
    out += d < 0 ? "-9e999" : "9e999";
    return;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  // to_chars gives the shortest text that reads back to the same double, e.g. 0.1 as "0.1" and 1.0
  // as "1".
  std::string s(buf, r.ptr);
  // A real keeps a mark of being one, so that it reads back as a real.
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  out += s;
}

// Writes a value in the rule-text syntax Parser reads: NULL, an integer, a real, or a quoted text
// with each quote doubled.
void AppendValue(std::string& out, const sqldb::Value& v) {
  if (std::holds_alternative<std::monostate>(v)) {
    out += "NULL";
  } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
    out += std::to_string(*i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    AppendNumber(out, *d);
  } else {
    out += '\'';
    for (const char c : std::get<std::string>(v)) {
      if (c == '\'') out += '\'';
      out += c;
    }
    out += '\'';
  }
}

}  // namespace

std::string_view RuleSchemaSql() { return kSchema; }

const std::vector<std::string>& RuleTableNames() {
  static const std::vector<std::string> kTables = {"AREA",       "Retu_Chk",  "Gyo_Chk", "Retu_Mei",
                                                   "CrossCheck", "Multi_Chk", "user",    "Version_Inf"};
  return kTables;
}

// The whole schema text runs as one Exec; a failure is reported as a DbError naming the file.
void CreateRuleSchema(Database& db) {
  try {
    db.Connection().Exec(kSchema);
  } catch (const sqldb::Error& e) {
    throw DbError("Cannot create the rule tables in \"" + db.File().string() + "\": " + e.what());
  }
}

void BuildRulesFromText(std::string_view rule_text, std::string_view file_label, const std::filesystem::path& out_db,
                        const std::string& password) {
  // The text is parsed and fully checked before any database file is made, so a text with syntax
  // errors never creates a file.
  Parser parser(rule_text, file_label);
  std::vector<Insert> inserts;
  try {
    inserts = parser.Parse();
  } catch (const TooManyErrors&) {
    throw Problems(parser.Errors());
  }
  if (!parser.Errors().empty()) throw Problems(parser.Errors());

  // The new file is only published after the rows are committed; any throw before that skips
  // Publish.
  NewDatabaseFile nf(out_db, password);
  Database& db = nf.Db();
  CreateRuleSchema(db);
  sqldb::Connection& conn = db.Connection();
  std::vector<std::vector<Column>> columns;
  // Kept by position in RuleTableNames, so index_of(table) selects both a table's columns and its
  // prepared statement.
  for (const auto& t : RuleTableNames()) columns.push_back(ColumnsOf(conn, t));
  // Every Insert carries a canonical name, so the search always finds it inside the list.
  auto index_of = [](const std::string& table) {
    const auto& names = RuleTableNames();
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), table) - names.begin());
  };
  try {
    // Checking every statement before inserting lets one run report up to kMaxErrors problems
    // across the whole text, not only the first.
    for (const auto& ins : inserts) Check(ins, columns[index_of(ins.table)], parser);
  } catch (const TooManyErrors&) {
    throw Problems(parser.Errors());
  }
  if (!parser.Errors().empty()) throw Problems(parser.Errors());

  {
    Transaction tx(db);
    std::vector<std::optional<sqldb::Statement>> statements(RuleTableNames().size());
    for (const auto& ins : inserts) {
      const std::size_t t = index_of(ins.table);
      try {
        // One INSERT per table is prepared on first use, with a ? per column, then reset and
        // rebound for each row.
        if (!statements[t]) {
          std::string marks;
          for (std::size_t k = 0; k < columns[t].size(); ++k) marks += k == 0 ? "?" : ", ?";
          statements[t] = conn.Prepare("INSERT INTO " + sqldb::QuoteIdentifier(ins.table) + " VALUES (" + marks + ")");
        }
        auto& st = *statements[t];
        st.Reset();
        st.BindAll(ins.values);
        st.Step();
      } catch (const sqldb::Error& e) {
        // A constraint failure on insert is reported as a row whose key is already in the table,
        // with the rule text's label and the statement's line.
        if (e.code() == SQLITE_CONSTRAINT) {
          throw DbError(std::string(file_label) + ":" + std::to_string(ins.line) + ": " + ins.table +
                        " already has a row with the key of this one (Hyo_ID, Sheet_No, Area_No and ID together "
                        "name one rule)");
        }
        throw DbError(std::string(file_label) + ":" + std::to_string(ins.line) + ": " + e.what());
      }
    }
    // The prepared statements are destroyed before the commit, so none is still open when the
    // transaction ends.
    statements.clear();
    tx.Commit();
  }
  nf.Publish();
}

void BuildRules(const std::filesystem::path& rules_sql, const std::filesystem::path& out_db,
                const std::string& password) {
  const std::string source = ReadAll(rules_sql);
  BuildRulesFromText(source, rules_sql.string(), out_db, password);
}

// Writes every rule table in RuleTableNames order and each table's rows in rowid order, as INSERT
// statements BuildRules can read back; a missing table stops the dump.
std::string DumpRules(const std::filesystem::path& db_file, const std::string& password) {
  Database db(db_file, password);
  std::string out =
      "-- Tallyscope rule data: the rows of the rule tables, values by column position.\n"
      "-- Build a rule database from it with: tallyscope rules build FILE OUT\n";
  for (const auto& table : RuleTableNames()) {
    if (!db.HasTable(table)) {
      throw DbError("The rule database \"" + db_file.string() + "\" has no table " + table + ".");
    }
    out += "\n-- " + table + "\n";
    try {
      // SELECT * yields the columns in table order, the same positions the text's VALUES use.
      auto st = db.Connection().Prepare("SELECT * FROM " + sqldb::QuoteIdentifier(table) + " ORDER BY rowid");
      const int n = st.ColumnCount();
      while (st.Step()) {
        out += "INSERT INTO " + table + " VALUES (";
        for (int k = 0; k < n; ++k) {
          if (k > 0) out += ", ";
          AppendValue(out, st.Column(k));
        }
        out += ");\n";
      }
    } catch (const sqldb::Error& e) {
      throw DbError("Cannot read the rule database \"" + db_file.string() + "\": " + e.what());
    }
  }
  return out;
}

}  // namespace tally::db
