// The engine layer: opening (and refusing) database files, the run's
// connections, recordsets, tables with names and values from workbook cells,
// transactions and a second writer.
#include "db/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/db_fixture.h"
#include "sqldb/sqldb.h"

namespace tally::test {
namespace {

// Returns the DbError text of a refused open, or an empty string when the open succeeds; other
// exceptions pass through.
std::string OpenError(run::RunState& g, const std::string& name, const std::string& password) {
  try {
    db::Open_DB(g, name, password);
  } catch (const db::DbError& e) {
    return e.what();
  }
  return "";
}

// Each unusable file gets its own wording; the message holds the full path but never the password,
// and a refused open leaves the results database current.
TEST(Engine, FilesThatAreNotOurDatabasesGiveAClearMessage) {
  TestHome home;
  home.MakeResults();
  const std::string pw = home.g.settings.db_password;
  {  // an SQLite database without a key, made by the engine itself
    // Made with an empty key and closed at the end of the block, before the test opens it.
    sqldb::Connection plain(home.dir / "plain.mdb", sqldb::OpenMode::ReadWriteCreate, "");
    plain.Exec("CREATE TABLE t (x)");
  }
  WriteFile(home.dir / "notes.mdb", "these are notes, not a database\n");
  WriteFile(home.dir / "empty.mdb", "");
  std::filesystem::copy_file(std::filesystem::path(TALLYSCOPE_TEST_DATA) / "mdb/nwind.mdb", home.dir / "jet.mdb");

  struct Case {
    const char* name;
    std::string password;
    const char* says;
  };
  const Case cases[] = {
      {"UWYI555134.mdb", "wrong password", "the database password is wrong, or the file is not a database"},
      {"notes.mdb", pw, "the database password is wrong, or the file is not a database"},
      {"missing.mdb", pw, "does not exist"},
      {"empty.mdb", pw, "is empty"},
      {"plain.mdb", pw, "without the database password"},
      {"jet.mdb", pw, "Access (Jet) database"},
  };
  // Opened first so each refused open can be checked against an existing current database.
  db::Open_DB(home.g, "UWYI555134.mdb", pw);  // the current database before the failures
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string m = OpenError(home.g, c.name, c.password);
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
    EXPECT_NE(m.find((home.dir / c.name).string()), std::string::npos) << m;
    EXPECT_EQ(m.find(c.password), std::string::npos) << "the password shows in: " << m;
    EXPECT_EQ(db::CurrentDB(home.g).File(), home.ResultsFile());  // a failed open changes nothing
  }
  // A refused open neither creates a missing file nor writes into an empty one.
  EXPECT_FALSE(std::filesystem::exists(home.dir / "missing.mdb"));
  EXPECT_EQ(std::filesystem::file_size(home.dir / "empty.mdb"), 0u);
}

// Empty names, dot names, paths with either slash and names with a line break throw DbError; a
// plain file name is joined to the home folder.
TEST(Engine, ADatabaseNameFromAWorkbookCellStaysInTheHomeFolder) {
  TestHome home;
  for (const char* name : {"", ".", "..", "../UWYI555134.mdb", "sub/x.mdb", "UWYI555134..\\..\\x.mdb", "a\nb.mdb"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(db::HomeFile(home.g, name), db::DbError);
  }
  EXPECT_EQ(db::HomeFile(home.g, "UWYI5551340123.mdb"), home.dir / "UWYI5551340123.mdb");
}

// Fifty rounds of opening both files and closing give only 2 real opens: the run keeps its
// connections, and after Close_DB there is no current database.
TEST(Engine, ARunOpensEachFileOnceAndNoticesAReplacedFile) {
  TestHome home;
  home.BuildRules();
  home.MakeResults();
  auto& g = home.g;
  for (int i = 0; i < 50; ++i) {
    db::Open_DB(g, g.settings.rules_file, g.settings.db_password);
    db::Open_DB(g, g.gData_DB, g.settings.db_password);
    db::Close_DB(g);
  }
  EXPECT_EQ(db::RealOpenCount(g), 2u);
  EXPECT_THROW(db::CurrentDB(g), db::DbError);

  // Another results database put in place of the first is read, not the old one.
  db::Database& before = db::Open_DB(g, g.gData_DB, g.settings.db_password);
  before.CreateTable("QTRV002001", {{"x", db::FieldType::Double}});
  // Removing and remaking the results file makes the next Open_DB open it anew, count 3, and the
  // table made in the old file is gone.
  std::filesystem::remove(home.ResultsFile());
  home.MakeResults();
  db::Database& after = db::Open_DB(g, g.gData_DB, g.settings.db_password);
  EXPECT_FALSE(after.HasTable("QTRV002001"));
  EXPECT_EQ(db::RealOpenCount(g), 3u);
}

class EngineTables : public ::testing::Test {
 protected:
  // Each test starts with a fresh results database opened through the run state; db_ points at the
  // Database that Open_DB returned.
  void SetUp() override {
    home.MakeResults();
    db_ = &db::Open_DB(home.g, home.g.gData_DB, home.g.settings.db_password);
  }
  TestHome home;
  db::Database* db_ = nullptr;
};

// A sheet identifier and item names are typed into workbook cells: whatever
// they hold is stored and found as plain text.
TEST_F(EngineTables, NamesAndValuesHoldingQuotesAndSqlArePlainText) {
  db::Database& d = *db_;
  // Table, column and item names carry quotes, brackets and SQL text, and are expected back
  // verbatim.
  const std::string table = "QTRV\"; DROP TABLE Hyo_Kanri; --'";
  const std::string column = "残高 'x\" ]";
  const std::string item = "O'Brien'); DELETE FROM Hyo_Kanri; --";
  d.CreateTable(table,
                {{"Koumoku", db::FieldType::Text}, {"CODE", db::FieldType::Text}, {column, db::FieldType::Double}});
  {
    db::Recordset rs = d.OpenTable(table);
    for (const auto& [name, value] : {std::pair<std::string, double>{item, 1.5e6}, {"その他", 2.0}}) {
      rs.AddNew();
      rs.SetField("Koumoku", name);
      rs.SetField("CODE", 3.1);  // a number written to a text column is its text
      rs.SetField(column, value);
      rs.Update();
    }
  }
  EXPECT_TRUE(d.HasTable(table));
  // Table lookups ignore case, and the results database made in SetUp holds 21 rows in Hyo_Kanri.
  EXPECT_TRUE(d.HasTable("hyo_kanri"));
  EXPECT_EQ(d.OpenTable("Hyo_Kanri").RecordCount(), 21);
  EXPECT_EQ(d.ColumnNames(table), (std::vector<std::string>{"Koumoku", "CODE", column}));

  // The item is bound to the placeholder, so its quotes are plain data; field names match
  // regardless of case, as code finds CODE.
  db::Recordset found = d.Select(table, "Koumoku = ?", {item});
  ASSERT_EQ(found.RecordCount(), 1);
  EXPECT_EQ(found.Field(column), run::Variant(1.5e6));
  EXPECT_EQ(found.Field("code"), run::Variant("3.1"));

  db::Recordset all = d.OpenTable(table);
  EXPECT_TRUE(all.FindFirst("CODE", "3.1"));
  EXPECT_EQ(all.Field("Koumoku"), run::Variant(item));
  EXPECT_TRUE(all.FindFirst("Koumoku", "その他"));
  // FindFirst needs an exact match: the prefix O'Brien finds nothing, sets NoMatch and leaves the
  // cursor on the last record found.
  EXPECT_FALSE(all.FindFirst("Koumoku", "O'Brien"));
  EXPECT_TRUE(all.NoMatch());
  EXPECT_EQ(all.Field("Koumoku"), run::Variant("その他"));  // the cursor stays

  d.DeleteTable(table);
  EXPECT_FALSE(d.HasTable(table));
  // Once the table is dropped, TableNames lists only Hyo_Kanri and USER.
  EXPECT_EQ(d.TableNames(), (std::vector<std::string>{"Hyo_Kanri", "USER"}));
}

// Refused names: empty, sqlite-prefixed in any case, with a line break, invalid UTF-8 or 200
// characters; also two columns differing only in case, an existing table, and dropping a missing
// one.
TEST_F(EngineTables, TableNamesThatCannotBeTablesAreRefused) {
  for (const std::string& name : {std::string(), std::string("sqlite_master"), std::string("SQLITE_x"),
                                  std::string("a\nb"), std::string("bad\xff"), std::string(200, 'Q')}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(db_->CreateTable(name, {{"x", db::FieldType::Text}}), db::DbError);
    EXPECT_THROW(db_->OpenTable(name), db::DbError);
  }
  EXPECT_THROW(db_->CreateTable("T", {{"a", db::FieldType::Text}, {"A", db::FieldType::Double}}), db::DbError);
  EXPECT_THROW(db_->CreateTable("USER", {{"a", db::FieldType::Text}}), db::DbError);
  EXPECT_THROW(db_->DeleteTable("QTRV999999"), db::DbError);
}

TEST_F(EngineTables, RecordsetWalksCountsAndReadsInBulk) {
  // Four Hyo_Kanri rows from QTRV101000 on, in insertion order.
  db::Recordset rs =
      db_->Query("SELECT \"表の番号\", \"表名\" FROM Hyo_Kanri WHERE \"表の番号\" >= ? ORDER BY rowid", {"QTRV101000"});
  ASSERT_EQ(rs.RecordCount(), 4);
  EXPECT_EQ(rs.FieldName(1), "表名");
  rs.MoveLast();
  EXPECT_EQ(rs.Field(0), run::Variant("QTRV104000"));
  rs.MoveFirst();
  // GetRows returns fields by records from the current record and moves on: 3 of the 4 first, then
  // the one left, then nothing once at Eof.
  const auto rows = rs.GetRows(3);
  EXPECT_EQ(rows.UBound(1), 1);  // fields 0..1
  EXPECT_EQ(rows.UBound(2), 2);  // records 0..2
  EXPECT_EQ(rows.at(1, 2), run::Variant("連結　自己資本比率"));
  EXPECT_FALSE(rs.Eof());
  EXPECT_EQ(rs.GetRows(10).UBound(2), 0);  // the one left
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(rs.GetRows(10).size(), 0u);
  // At Eof there is no current record to read, and a recordset from a query cannot be edited.
  EXPECT_THROW(rs.Field(0), db::DbError);  // no current record
  EXPECT_THROW(rs.Edit(), db::DbError);    // a query is read-only

  // An empty result is at Eof and Bof at once.
  db::Recordset none = db_->Select("Hyo_Kanri", "\"表の番号\" = ?", {"QTRV999999"});
  EXPECT_TRUE(none.Eof());
  EXPECT_TRUE(none.Bof());
  EXPECT_EQ(none.RecordCount(), 0);
}

TEST_F(EngineTables, FieldWritesFollowTheColumnType) {
  db::Recordset rs = db_->Select("Hyo_Kanri", "\"表の番号\" = ?", {"QTRV002001"});
  rs.Edit();
  rs.SetField("表内", "１２");  // a numeric text into an Integer column
  rs.SetField("Warning", 2.5);  // rounds half to even
  rs.SetField("部門間", "");    // the empty text empties a number column
  rs.SetField("チェック結果", 7);
  rs.Update();
  db::Recordset again = db_->Select("Hyo_Kanri", "\"表の番号\" = ?", {"QTRV002001"});
  EXPECT_EQ(again.Field("表内"), run::Variant(12));
  EXPECT_EQ(again.Field("Warning"), run::Variant(2));
  EXPECT_TRUE(again.Field("部門間").IsEmpty());
  EXPECT_EQ(again.Field("チェック結果"), run::Variant("7"));

  again.Edit();
  EXPECT_THROW(again.SetField("表内", "twelve"), db::DbError);
  EXPECT_THROW(again.SetField("no such field", 1), db::DbError);
}

// The throw destroys the Transaction without Commit, so the new table and the update are both
// undone.
TEST_F(EngineTables, AFailureInsideATransactionLeavesTheFileAsItWas) {
  try {
    db::Transaction tx(*db_);
    db_->CreateTable("QTRV002001", {{"x", db::FieldType::Double}});
    db_->Execute("UPDATE Hyo_Kanri SET \"表名\" = ?", {"changed"});
    throw std::runtime_error("part-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(db_->HasTable("QTRV002001"));
  EXPECT_EQ(db_->Query("SELECT count(*) FROM Hyo_Kanri WHERE \"表名\" = 'changed'").Field(0), run::Variant(0));
}

// Another connection holds a write transaction; with a 50 ms busy timeout, starting this
// connection's transaction throws a DbError saying the file is busy and naming it.
TEST_F(EngineTables, ASecondWriterWaitsThenHearsTheDatabaseIsBusy) {
  sqldb::Connection other(home.ResultsFile(), sqldb::OpenMode::ReadWrite, home.g.settings.db_password);
  sqldb::Transaction holding(other);
  other.Exec("UPDATE Hyo_Kanri SET \"表名\" = 'held'");
  db_->SetBusyTimeout(std::chrono::milliseconds(50));
  try {
    db::Transaction tx(*db_);
    FAIL() << "the lock was granted";
  } catch (const db::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("is busy"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(home.ResultsFile().string()), std::string::npos) << e.what();
  }
}

// What another program does to the file's tables shows at once, though
// this connection keeps what it read of them: a table made, one given a
// column, one dropped.
TEST_F(EngineTables, TablesAnotherProgramChangesShowAtOnce) {
  db::Database& d = *db_;
  EXPECT_FALSE(d.HasTable("QTRV002001"));
  EXPECT_EQ(d.ColumnNames("USER").size(), 5u);
  sqldb::Connection other(home.ResultsFile(), sqldb::OpenMode::ReadWrite, home.g.settings.db_password);
  other.Exec("CREATE TABLE QTRV002001 (x DOUBLE)");
  other.Exec("ALTER TABLE USER ADD COLUMN y DOUBLE");
  EXPECT_TRUE(d.HasTable("qtrv002001"));
  EXPECT_EQ(d.ColumnNames("QTRV002001"), std::vector<std::string>{"x"});
  EXPECT_EQ(d.ColumnNames("USER").back(), "y");
  other.Exec("DROP TABLE QTRV002001");
  EXPECT_FALSE(d.HasTable("QTRV002001"));
  // Asking for the columns of the dropped table throws rather than answering from what was read
  // before.
  EXPECT_THROW(d.ColumnNames("QTRV002001"), db::DbError);
}

// A staged table: this connection sees it alone under the name (no table
// before one is made), the file and other programs keep the file's table
// until it is written in a transaction; a failed transaction writes nothing.
TEST_F(EngineTables, StagedTableIsPrivateUntilWrittenInOneTransaction) {
  // The file's table first holds one row, 1; the staged table gets 3 and 2, and after the commit
  // the other connection reads 2.0,3.0, in x order though 3 was inserted first, while Unstage
  // keeps the published columns and rows.
  db::Database& d = *db_;
  const std::string id = "QTRV002001";
  d.CreateTable(id, {{"x", db::FieldType::Double}});
  d.Execute("INSERT INTO " + id + " VALUES (1)");
  sqldb::Connection other(home.ResultsFile(), sqldb::OpenMode::ReadWrite, home.g.settings.db_password);
  const auto others_view = [&] {
    auto st = other.Prepare("SELECT group_concat(x) FROM " + id);
    st.Step();
    return st.Column(0);
  };

  d.Stage(id);
  EXPECT_TRUE(d.IsStaged("qtrv002001"));
  EXPECT_FALSE(d.HasTable(id));
  const auto names = d.TableNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), id), 0);
  d.CreateTable(id, {{"x", db::FieldType::Double}, {"y", db::FieldType::Text}});
  d.Execute("INSERT INTO " + id + " VALUES (3, 'c'), (2, 'b')");
  EXPECT_EQ(d.ColumnNames(id), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(d.Query("SELECT count(*) FROM " + id).Field(0), run::Variant(2));
  EXPECT_EQ(others_view(), sqldb::Value(std::string("1.0")));

  try {
    db::Transaction tx(d);
    d.PublishStaged(id, "x");
    throw std::runtime_error("part-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(others_view(), sqldb::Value(std::string("1.0")));
  {
    db::Transaction tx(d);
    d.PublishStaged(id, "x");
    tx.Commit();
  }
  d.Unstage(id);
  EXPECT_FALSE(d.IsStaged(id));
  EXPECT_EQ(others_view(), sqldb::Value(std::string("2.0,3.0")));
  EXPECT_EQ(d.ColumnNames(id), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(d.Select(id).Field("y"), run::Variant("b"));
}

}  // namespace
}  // namespace tally::test
