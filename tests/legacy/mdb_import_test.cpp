// Importing Jet rule databases: the reading of real Jet 3 and Jet 4 files
// against what mdb-export prints, and the mapping onto the rule tables on
// tables made in memory (mdbtools cannot write a Jet file).
#include "db/mdb_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "db/engine.h"
#include "db/rules_text.h"
#include "support/support.h"

namespace {

using tally::db::DbError;
using tally::db::JetColumn;
using tally::db::JetTable;
using tally::run::Variant;
using tally::test::ReadFile;
using tally::test::RunCommand;
using tally::test::TempDir;

// Sample Jet files live in an "mdb" folder under the test data directory that the build passes in
// as TALLYSCOPE_TEST_DATA.
const std::filesystem::path kMdbDir = std::filesystem::path(TALLYSCOPE_TEST_DATA) / "mdb";
// Every rules database written or opened in these tests uses this one password, so
// ImportRuleTables and Database must agree on it.
constexpr const char* kPassword = "test-password";

// Starts with one empty piece, so n separators always give n+1 pieces: "a\037b" gives {"a","b"},
// "" gives {""}, and a trailing separator leaves a trailing empty piece that callers drop.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (const char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// mdb-export's rows of a table: fields split on US, rows on RS, Null as SOH.
std::vector<std::vector<std::string>> Exported(const std::filesystem::path& file, const std::string& table) {
  // Control characters separate fields (US), rows (RS) and mark Null (SOH), so commas, quotes and
  // newlines inside texts cannot split a field; dates are printed in the same form the reader
  // gives them, and binary data is stripped.
  std::string out;
  const std::string cmd =
      "mdb-export -H -Q -d \"$(printf '\\037')\" -R \"$(printf '\\036')\" -0 \"$(printf '\\001')\" "
      "-D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -b strip '" +
      file.string() + "' '" + table + "'";
  // EXPECT rather than ASSERT because the helper returns a value; on failure it still returns
  // whatever rows it parsed, and the row-count check then fails.
  EXPECT_EQ(RunCommand(cmd, &out), 0) << cmd;
  std::vector<std::vector<std::string>> rows;
  // The output ends with a row separator, so the last piece is empty and is skipped; an empty
  // output gives no rows at all.
  for (const std::string& line : Split(out, '\036')) {
    if (!line.empty()) rows.push_back(Split(line, '\037'));
  }
  return rows;
}

// One sample file, the code page to read its texts in, and row counts known for some of its
// tables; tables not named there are checked only against mdb-export.
struct JetFile {
  const char* file;
  const char* charset;  // the code page mdb-export uses for Jet 3 texts
  std::map<std::string, std::size_t> some_counts;
};

TEST(JetRead, EveryTableMatchesMdbExportAndTheFileIsUnchanged) {
  // Both files are read as CP1252; nwind.mdb's "Umsätze" name also checks that a non-ASCII table
  // name comes through.
  const JetFile files[] = {
      {"nwind.mdb", "CP1252", {{"Umsätze", 830}, {"Orders", 830}, {"Order Details", 2155}}},
      {"DateTestDatabase.mdb", "CP1252", {{"DateTest", 6}}},
  };
  for (const JetFile& f : files) {
    SCOPED_TRACE(f.file);
    const std::filesystem::path path = kMdbDir / f.file;
    // The bytes are read before and after ReadJetFile, so any write to the source file fails the
    // test.
    const std::string before = ReadFile(path);
    ASSERT_FALSE(before.empty());
    const std::vector<JetTable> tables = tally::db::ReadJetFile(path, f.charset);
    EXPECT_EQ(ReadFile(path), before);

    std::string listed;
    // mdb-tables -1 prints one table name per line; the reader must return the same tables in the
    // same order.
    ASSERT_EQ(RunCommand("mdb-tables -1 '" + path.string() + "'", &listed), 0);
    std::vector<std::string> names;
    for (const JetTable& t : tables) names.push_back(t.name);
    std::vector<std::string> expected_names;
    for (const std::string& n : Split(listed, '\n'))
      if (!n.empty()) expected_names.push_back(n);
    EXPECT_EQ(names, expected_names);

    for (const JetTable& t : tables) {
      SCOPED_TRACE(t.name);
      if (f.some_counts.count(t.name) != 0) {
        EXPECT_EQ(t.rows.size(), f.some_counts.at(t.name));
      }
      const auto rows = Exported(path, t.name);
      // ASSERT, because the loop below indexes rows[r] and t.rows[r] together and would run past
      // the shorter one.
      ASSERT_EQ(t.rows.size(), rows.size());
      for (std::size_t r = 0; r < rows.size(); ++r) {
        // The same guard for columns: a row with fewer exported fields would otherwise be indexed
        // out of range.
        ASSERT_EQ(rows[r].size(), t.columns.size()) << "row " << r;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
          if (t.columns[c].binary) continue;  // binary data is not read
          const Variant& ours = t.rows[r][c];
          const std::string& theirs = rows[r][c];
          const std::string where = "row " + std::to_string(r + 1) + " column " + t.columns[c].name;
          // SOH is how the export command marks Null, so the reader must give an empty Variant
          // there.
          if (theirs == "\001") {
            EXPECT_TRUE(ours.IsEmpty()) << where;
          } else if (ours.IsNumber()) {
            // The tolerance is relative plus a tiny absolute part: for "10330" it is 10330 × 1e-6
            // + 1e-9, about 0.01033, which covers floats that print with fewer digits.
            const double v = std::stod(theirs);
            EXPECT_NEAR(ours.Number(), v, std::fabs(v) * 1e-6 + 1e-9) << where << ": " << theirs;
          } else {
            // Anything neither Null nor a number must be text equal to the export byte for byte,
            // dates included in the "%Y-%m-%d %H:%M:%S" form.
            ASSERT_TRUE(ours.IsText()) << where << ": " << theirs;
            EXPECT_EQ(ours.Text(), theirs) << where;
          }
        }
      }
    }
  }
}

TEST(JetRead, NumbersKeepEveryDigitAndTypesAreNamed) {
  const auto tables = tally::db::ReadJetFile(kMdbDir / "nwind.mdb", "CP1252");
  const auto orders = std::find_if(tables.begin(), tables.end(), [](const JetTable& t) { return t.name == "Orders"; });
  ASSERT_NE(orders, tables.end());
  EXPECT_EQ(orders->columns[0].name, "OrderID");
  EXPECT_EQ(orders->columns[0].type_name, "Long Integer");
  // The first Orders row: its ID as a number and its date column (position 3) as text in the same
  // form mdb-export was told to print.
  EXPECT_EQ(orders->rows[0][0].Number(), 10330);
  EXPECT_EQ(orders->rows[0][3].Text(), "1994-11-16 00:00:00");
  const auto categories =
      std::find_if(tables.begin(), tables.end(), [](const JetTable& t) { return t.name == "Categories"; });
  ASSERT_NE(categories, tables.end());
  bool binary = false;
  // Passes if any column of Categories is marked binary with the type name "OLE Object".
  for (const JetColumn& c : categories->columns) binary = binary || (c.binary && c.type_name == "OLE Object");
  EXPECT_TRUE(binary);
}

TEST(JetRead, MissingOrForeignFileIsReported) {
  TempDir dir;
  // A path that does not exist must raise DbError, not return an empty list.
  EXPECT_THROW(tally::db::ReadJetFile(dir / "none.mdb"), DbError);
  tally::test::WriteFile(dir / "text.mdb", "not a database at all, just some text that is long enough");
  try {
    tally::db::ReadJetFile(dir / "text.mdb");
    ADD_FAILURE() << "read a text file";
  } catch (const DbError& e) {
    // The message must name the file it failed on.
    EXPECT_NE(std::string(e.what()).find("text.mdb"), std::string::npos) << e.what();
  }
}

// --- the mapping ---------------------------------------------------------------------

JetTable Table(std::string name, std::vector<std::string> columns, std::vector<std::vector<Variant>> rows) {
  // Every column gets the same type code, the type name "Text" and binary = false; rows are stored
  // as given, with no check against the column count.
  JetTable t;
  t.name = std::move(name);
  for (auto& c : columns) t.columns.push_back(JetColumn{std::move(c), 10, "Text", false});
  t.rows = std::move(rows);
  return t;
}

// Rule tables are matched by name whatever the case ("area" goes into AREA), columns by position
// whatever their names; tables that are no rule table are only noted, and rule tables absent from
// the file are made empty.
TEST(JetImport, RuleTablesByNameAndColumnsByPosition) {
  TempDir dir;
  const std::vector<JetTable> tables = {
      Table("area",
            {"ID", "Hyo_ID", "Sheet_No", "Area_No", "COLS", "Row_Range", "Col_Kinds", "Col_Numbers", "Koumoku_Cols",
             "Skip_Rows", "Memo"},
            {{1, "QTRV002001", "1", 1, "B,D,", "010020", "0,1,", "1,2,", "B,", Variant(), "extra"},
             {-1, "QTRV002001", 1, 2, "B,", "010011", "0,", "1,", "", "", ""}}),
      Table("Retu_Mei", {"Retu_No"}, {{3}, {4}}),
      Table("Version_Inf", {"Edition", "Version"}, {{"Corvel2002年3月期", 7}}),
      Table("Customers", {"ID"}, {{1}, {2}, {3}}),
  };
  const auto out = dir / "rules.db";
  // The report carries notes in English and a row count for each rule table written.
  const tally::db::ImportReport report = tally::db::ImportRuleTables(tables, "rules.mdb", out, kPassword);
  // True if any note contains the given piece of text.
  const auto has = [&](const std::string& part) {
    for (const auto& n : report.notes)
      if (n.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("Table \"Customers\" (3 rows) is not a rule table"));
  EXPECT_TRUE(has("The file has no table Gyo_Chk; it is left empty."));
  EXPECT_TRUE(has("AREA has 11 columns, the rule table 10; the columns after position 9 (Memo) are left out."));
  EXPECT_TRUE(has("AREA position 4: the file's column \"COLS\" goes into Col_Letters."));
  EXPECT_TRUE(has("Retu_Mei has 1 columns, the rule table 2; the others are left empty."));
  // report.rows is turned into a map so tables can be looked up by name.
  std::map<std::string, std::size_t> rows(report.rows.begin(), report.rows.end());
  EXPECT_EQ(rows["AREA"], 2u);
  EXPECT_EQ(rows["Retu_Mei"], 2u);
  EXPECT_EQ(rows["Gyo_Chk"], 0u);

  tally::db::Database db(out, kPassword);
  auto area = db.OpenTable("AREA");
  ASSERT_EQ(area.RecordCount(), 2);
  EXPECT_EQ(area.Field(0).Number(), 1);
  // Row order follows the file, so Field reads the first imported row, whose ID is 1.
  EXPECT_TRUE(area.Field(2).IsNumber());  // the text "1" went into an INTEGER column as 1
  EXPECT_EQ(area.Field(2).Number(), 1);
  EXPECT_EQ(area.Field(4).Text(), "B,D,");
  // Position 9 is the tenth and last rule column; the Variant() given there stays empty, while the
  // eleventh file column (Memo) was dropped.
  EXPECT_TRUE(area.Field(9).IsEmpty());
  auto version = db.OpenTable("Version_Inf");
  EXPECT_EQ(version.Field(0).Text(), "Corvel2002年3月期");
  EXPECT_EQ(version.Field(1).Text(), "7");  // a number into a TEXT column becomes its text
  // Retu_Mei in the file has one column, so the rule table's second column is left empty.
  EXPECT_TRUE(db.OpenTable("Retu_Mei").Field(1).IsEmpty());
}

// All problems are gathered into one DbError: the four checks below are all looked for in the text
// of the single exception.
TEST(JetImport, ValuesThatDoNotFitStopTheImportAndLeaveNoFile) {
  TempDir dir;
  // Row 1 has a fraction for Sheet_No, row 2 has no Hyo_ID, and row 3 has text that is not a
  // number for Sheet_No.
  JetTable gyo = Table("Gyo_Chk", {"ID", "Hyo_ID", "Sheet_No", "Area_No"},
                       {{1, "QTRV002001", 1.5, 1}, {2, Variant(), 1, 1}, {3, "QTRV002001", "two", 1}});
  // A binary column is added, with an empty value in every row so the rows stay as long as the
  // column list.
  gyo.columns.push_back(JetColumn{"Picture", 11, "OLE Object", true});
  for (auto& r : gyo.rows) r.emplace_back();
  const auto out = dir / "rules.db";
  try {
    tally::db::ImportRuleTables({gyo}, "rules.mdb", out, kPassword);
    ADD_FAILURE() << "imported";
  } catch (const DbError& e) {
    // Rows are counted from 1 and columns by position from 0: Picture is position 4 after ID,
    // Hyo_ID, Sheet_No and Area_No; each problem begins with the source name passed in.
    const std::string m = e.what();
    EXPECT_NE(m.find("rules.mdb: Gyo_Chk column 4 (Picture) holds OLE Object data, which no rule column takes"),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("rules.mdb: Gyo_Chk row 1 column 2 (Sheet_No) holds \"1.5\", which is not a whole number"),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("rules.mdb: Gyo_Chk row 2 column 1 (Hyo_ID) is empty, but every rule needs it"), std::string::npos)
        << m;
    EXPECT_NE(m.find("rules.mdb: Gyo_Chk row 3 column 2 (Sheet_No) holds \"two\""), std::string::npos) << m;
  }
  // A refused import leaves no output file behind.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(JetImport, RepeatedRuleKeyOrExistingTargetIsRefused) {
  TempDir dir;
  // Both rows have the same ID, Hyo_ID, Sheet_No and Area_No, so the second one cannot be written.
  const JetTable retu =
      Table("Retu_Chk", {"ID", "Hyo_ID", "Sheet_No", "Area_No"}, {{1, "QTRV002001", 1, 1}, {1, "QTRV002001", 1, 1}});
  try {
    tally::db::ImportRuleTables({retu}, "rules.mdb", dir / "a.db", kPassword);
    ADD_FAILURE() << "imported";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("Retu_Chk row 2 cannot be written"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "a.db"));

  // A file already at the target is not overwritten, even when there are no tables to import.
  tally::test::WriteFile(dir / "b.db", "keep me");
  EXPECT_THROW(tally::db::ImportRuleTables({}, "rules.mdb", dir / "b.db", kPassword), DbError);
  EXPECT_EQ(ReadFile(dir / "b.db"), "keep me");
}

TEST(JetImport, RealFileEndToEndAndTheEngineNamesTheCommand) {
  TempDir dir;
  const auto mdb = kMdbDir / "nwind.mdb";
  const std::string before = ReadFile(mdb);
  // ImportMdb reads the Jet file and writes the rules database in one call, with the code page
  // used for Jet 3 texts.
  const auto report = tally::db::ImportMdb(mdb, dir / "rules.db", kPassword, "CP1252");
  EXPECT_EQ(ReadFile(mdb), before);
  std::size_t left_out = 0;
  for (const auto& n : report.notes) left_out += n.find("is not a rule table") != std::string::npos ? 1 : 0;
  // Nine of nwind.mdb's tables are reported as not being rule tables.
  EXPECT_EQ(left_out, 9u);
  // The dump of the new database holds no INSERT, so no row reached any rule table.
  EXPECT_EQ(tally::db::DumpRules(dir / "rules.db", kPassword).find("INSERT"), std::string::npos);
  // Opening a Jet file as a database of ours says how to import it.
  try {
    // Opening a Jet file as a rules database must fail with a message naming the import command.
    tally::db::Database db(mdb, kPassword);
    ADD_FAILURE() << "opened a Jet file";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("tallyscope rules import-mdb"), std::string::npos) << e.what();
  }
}

}  // namespace
