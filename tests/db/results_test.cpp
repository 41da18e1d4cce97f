// The results database: creation, recording a check, clearing, the profile
// and edition readers, the table-name lookup, and a new home in one step.
#include "db/results.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "db/db_fixture.h"
#include "db/engine.h"
#include "db/init_home.h"
#include "sqldb/sqldb.h"

namespace tally::test {
namespace {

//! A local time as the clock would give it.
std::chrono::system_clock::time_point LocalTime(int y, int mo, int d, int h, int mi, int s) {
  // Fields not set below stay zero; tm_year counts from 1900 and tm_mon from 0, so LocalTime(2002,
  // 5, 31, ...) stores tm_year 102 and tm_mon 4.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A tm_isdst of -1 lets mktime decide whether daylight saving applies, so the given wall-clock
  // time is kept in any season.
  tm.tm_isdst = -1;
  // mktime reads tm as local time and gives a time_t, which from_time_t turns into a clock point;
  // CheckTimeText must turn it back into the same local digits.
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Returns the Hyo_Kanri row whose 表の番号 equals id, or an empty vector when none matches; the id is
// bound to the placeholder, so quotes in it are matched as plain text, and tests use the size 8 to
// tell a present row from an absent one.
std::vector<run::Variant> HyoKanri(run::RunState& g, const std::string& id) {
  db::Database& d = db::SessionDatabase(g, g.gData_DB, g.settings.db_password);
  const db::Recordset rs = d.Select("Hyo_Kanri", "\"表の番号\" = ?", {id});
  return rs.Eof() ? std::vector<run::Variant>{} : rs.Rows().front();
}

// Reads the row with ID 1 of the given table in the given database file, where each profile is
// kept; an empty vector means that row is missing.
std::vector<run::Variant> Profile(run::RunState& g, const std::string& file, const char* table) {
  db::Database& d = db::SessionDatabase(g, file, g.settings.db_password);
  const db::Recordset rs = d.Select(table, "ID = 1");
  return rs.Eof() ? std::vector<run::Variant>{} : rs.Rows().front();
}

TEST(Results, MakeDataDbCreatesTheTablesAndTheirRows) {
  TestHome home;
  home.MakeResults();
  db::Database& d = db::SessionDatabase(home.g, home.g.gData_DB, home.g.settings.db_password);
  EXPECT_EQ(d.ColumnNames("Hyo_Kanri"), (std::vector<std::string>{"表の番号", "表名", "チェック結果", "表内", "Warning",
                                                                  "部門間", "チェック日時", "ファイル名"}));
  EXPECT_EQ(d.ColumnNames("USER"), (std::vector<std::string>{"ID", "KINYU_CD", "KINYU_NAME", "KIKAN", "PATH"}));
  const db::Recordset rs = d.OpenTable("Hyo_Kanri");
  ASSERT_EQ(rs.RecordCount(), 21);
  // Row i must match entry i of kHyoKanriRows, so the table keeps the list's order; columns 2 to 7
  // (result, errors, warnings, bumon count, check time, file) start empty.
  for (std::size_t i = 0; i < db::kHyoKanriRows.size(); ++i) {
    const auto& row = rs.Rows()[i];
    EXPECT_EQ(row[0], run::Variant(std::string(db::kHyoKanriRows[i].id))) << i;
    EXPECT_EQ(row[1], run::Variant(std::string(db::kHyoKanriRows[i].name))) << i;
    for (std::size_t c = 2; c < row.size(); ++c) EXPECT_TRUE(row[c].IsEmpty()) << i << "," << c;
  }
  // Two rows picked by position catch a list that was reordered or whose names changed.
  EXPECT_EQ(rs.Rows()[9][1], run::Variant("7.貸倒引当金、退職給与・・・・"));
  EXPECT_EQ(rs.Rows()[17][1], run::Variant("連結　主要損益"));
  const auto user = Profile(home.g, home.g.gData_DB, "USER");
  ASSERT_EQ(user.size(), 5u);
  EXPECT_EQ(user[0], run::Variant(1));
  EXPECT_TRUE(user[1].IsEmpty());
}

// Make_DataDB refuses to create over a results database that already holds data, here marked by an
// extra table, and that table survives the failed call.
TEST(Results, MakeDataDbNeverCreatesOverAnExistingFile) {
  TestHome home;
  home.MakeResults();
  db::SessionDatabase(home.g, home.g.gData_DB, home.g.settings.db_password)
      .CreateTable("QTRV002001", {{"x", db::FieldType::Double}});
  EXPECT_THROW(db::Make_DataDB(home.g), db::DbError);
  EXPECT_TRUE(db::SessionDatabase(home.g, home.g.gData_DB, home.g.settings.db_password).HasTable("QTRV002001"));

  // An empty file (as an interrupted copy leaves) is replaced.
  TestHome fresh;
  // A zero-length file counts as no database, so MakeResults builds over it, and the 8-field
  // QTRV001001 row shows the tables were made.
  WriteFile(fresh.ResultsFile(), "");
  fresh.MakeResults();
  EXPECT_EQ(HyoKanri(fresh.g, "QTRV001001").size(), 8u);

  // A failure leaves nothing behind.
  TestHome broken;
  // Pointing home at a folder that does not exist makes creation fail; the temporary directory
  // must then be empty, so no partial file is left.
  broken.g.settings.home = broken.dir / "no-such-folder";
  EXPECT_THROW(db::Make_DataDB(broken.g), db::DbError);
  EXPECT_TRUE(std::filesystem::is_empty(broken.dir.path()));
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    home.BuildRules();
    home.MakeResults();
    g.gHyo_ID = "QTRV002001";
    g.gKinyu_CD = "0456";
    g.gKinyu_Name = "さくら信金";
    g.gKijun_Bi = "2001H002";
    g.gFolder = "/home/taro/決算";
    g.gFile_Name = "QTRV002001.xlsx";
    // The clock is replaced by a fixed local time so that the check-time column can be compared
    // exactly with its text.
    g.now = [] { return LocalTime(2002, 5, 31, 17, 4, 9); };
  }
  TestHome home;
  run::RunState& g = home.g;
};

TEST_F(Recording, RecordResultWritesTheRowBothProfilesAndShowsTheList) {
  struct Case {
    int errors, warnings, bumon;
    const char* result;
  };
  // Zero errors give Verified even with 5 warnings, 3 errors give Failed; the second case
  // overwrites the same row, so each pass checks the whole row again.
  for (const Case& c : {Case{0, 5, 0, "Verified"}, Case{3, 0, 1, "Failed"}}) {
    SCOPED_TRACE(c.result);
    home.ui.messages.clear();
    EXPECT_TRUE(db::Record_Result(g, c.errors, c.warnings, c.bumon));
    const auto row = HyoKanri(g, "QTRV002001");
    ASSERT_EQ(row.size(), 8u);
    EXPECT_EQ(row[2], run::Variant(c.result));
    EXPECT_EQ(row[3], run::Variant(c.errors));
    EXPECT_EQ(row[4], run::Variant(c.warnings));
    EXPECT_EQ(row[5], run::Variant(c.bumon));
    EXPECT_EQ(row[6], run::Variant("2002-05-31 17:04:09"));
    // The file column is gFolder and gFile_Name joined by a slash.
    EXPECT_EQ(row[7], run::Variant("/home/taro/決算/QTRV002001.xlsx"));
    // No workbook is held: the stamp could not be written, and the user hears it.
    ASSERT_EQ(home.ui.messages.size(), 1u);
    EXPECT_EQ(home.ui.messages[0].text,
              "チェック結果をワークブック（1枚目のシートのセルA15）に書き込めませんでした。\rワークブックが開かれていま"
              "せん。");
    EXPECT_EQ(home.ui.messages[0].icon, run::Icon::Exclamation);
  }
  // Each successful call shows the checked-status list once; gAnswer was still empty when the list
  // was shown and is OWARI afterwards.
  EXPECT_EQ(home.ui.checked_status_shown, 2);
  EXPECT_EQ(home.ui.answer_seen_by_status, "");
  EXPECT_EQ(g.gAnswer, "OWARI");
  EXPECT_TRUE(HyoKanri(g, "QTRV001001")[2].IsEmpty());  // other tables untouched
  // The profile (code, name, base date, folder) is written under ID 1 both to USER in the results
  // database and to user in the rule database.
  const std::vector<run::Variant> profile = {1, "0456", "さくら信金", "2001H002", "/home/taro/決算"};
  EXPECT_EQ(Profile(g, g.gData_DB, "USER"), profile);
  EXPECT_EQ(Profile(g, g.settings.rules_file, "user"), profile);
}

TEST_F(Recording, AnIdentifierOutsideTheListIsReportedAndOnlyTheProfileWritten) {
  // An id missing from Hyo_Kanri and one carrying a quoted SQL fragment both find no row;
  // Record_Result returns false with a single message naming the id.
  for (const std::string id : {"QTRV015000", "QTRV002001' OR '1'='1"}) {
    SCOPED_TRACE(id);
    home.ui.messages.clear();
    g.gHyo_ID = id;
    EXPECT_FALSE(db::Record_Result(g, 0, 0, 0));
    ASSERT_EQ(home.ui.messages.size(), 1u);  // the result only: nothing is stamped without it
    EXPECT_EQ(home.ui.messages[0].text, "チェック結果を結果データベースに記録できませんでした。\r表 " + id +
                                            " はチェック済み情報の一覧にない表です。");
  }
  const db::Recordset all = db::SessionDatabase(g, g.gData_DB, g.settings.db_password).OpenTable("Hyo_Kanri");
  // No row got a result, so the fragment did not widen the match.
  for (const auto& row : all.Rows()) EXPECT_TRUE(row[2].IsEmpty()) << row[0].Text();
  // The results profile is written before the lookup fails, while the rule database copy comes
  // later and keeps the 0123 of the rule text.
  EXPECT_EQ(Profile(g, g.gData_DB, "USER")[1], run::Variant("0456"));
  EXPECT_EQ(Profile(g, g.settings.rules_file, "user")[1], run::Variant("0123"));  // not reached
  EXPECT_EQ(home.ui.checked_status_shown, 0);
}

TEST_F(Recording, AResultsDatabaseThatCannotBeWrittenIsReportedAndLeftAsItWas) {
  // Another program holds the write lock: nothing is written, the user hears why.
  db::SessionDatabase(g, g.gData_DB, g.settings.db_password).SetBusyTimeout(std::chrono::milliseconds(50));
  {
    // A second connection opens its own write transaction and updates rows, taking the write lock;
    // with the 50 ms busy timeout set above, Record_Result gives up quickly instead of waiting.
    sqldb::Connection other(home.ResultsFile(), sqldb::OpenMode::ReadWrite, g.settings.db_password);
    sqldb::Transaction holding(other);
    other.Exec("UPDATE Hyo_Kanri SET \"表名\" = \"表名\"");
    EXPECT_FALSE(db::Record_Result(g, 0, 0, 0));
  }
  ASSERT_EQ(home.ui.messages.size(), 1u);
  EXPECT_EQ(home.ui.messages[0].icon, run::Icon::Critical);
  EXPECT_NE(home.ui.messages[0].text.find("is busy"), std::string::npos) << home.ui.messages[0].text;
  // Neither the result column nor the USER profile changed, so the failed call wrote nothing to
  // the results database.
  EXPECT_TRUE(HyoKanri(g, "QTRV002001")[2].IsEmpty());
  EXPECT_TRUE(Profile(g, g.gData_DB, "USER")[1].IsEmpty());

  // A missing results database is reported, never created.
  std::filesystem::remove(home.ResultsFile());
  home.ui.messages.clear();
  EXPECT_FALSE(db::Record_Result(g, 0, 0, 0));
  ASSERT_EQ(home.ui.messages.size(), 1u);
  EXPECT_NE(home.ui.messages[0].text.find("does not exist"), std::string::npos);
  // Record_Result opens the results file without creating it, so the file is still absent after
  // the failed call.
  EXPECT_FALSE(std::filesystem::exists(home.ResultsFile()));
  EXPECT_EQ(home.ui.checked_status_shown, 0);
}

TEST_F(Recording, ClearCheckedDropsKeptTablesAndEmptiesTheResults) {
  ASSERT_TRUE(db::Record_Result(g, 0, 2, 0));
  g.gHyo_ID = "QTRV001001";
  ASSERT_TRUE(db::Record_Result(g, 1, 0, 0));
  {
    db::Database& d = db::SessionDatabase(g, g.gData_DB, g.settings.db_password);
    // Two tables named after checked sheets, another QT table and an unrelated Notes table;
    // Clear_Checked must drop the three QT tables and keep Notes with Hyo_Kanri and USER.
    for (const char* t : {"QTRV002001", "QTRV001001", "QTanything", "Notes"})
      d.CreateTable(t, {{"x", db::FieldType::Text}});
  }
  db::Clear_Checked(g);
  db::Database& d = db::SessionDatabase(g, g.gData_DB, g.settings.db_password);
  EXPECT_EQ(d.TableNames(), (std::vector<std::string>{"Hyo_Kanri", "Notes", "USER"}));
  const db::Recordset all = d.OpenTable("Hyo_Kanri");
  ASSERT_EQ(all.RecordCount(), 21);
  // Ids and names stay while every result column is emptied, and the USER profile written by
  // Record_Result is kept.
  for (std::size_t i = 0; i < all.Rows().size(); ++i) {
    const auto& row = all.Rows()[i];
    EXPECT_EQ(row[1], run::Variant(std::string(db::kHyoKanriRows[i].name)));
    for (std::size_t c = 2; c < 8; ++c) EXPECT_TRUE(row[c].IsEmpty()) << row[0].Text() << " column " << c;
  }
  EXPECT_EQ(Profile(g, g.gData_DB, "USER")[1], run::Variant("0456"));
  EXPECT_THROW(db::CurrentDB(g), db::DbError);  // closed again
}

TEST_F(Recording, LoadCrossFNameFindsTheRecordedWorkbook) {
  ASSERT_TRUE(db::Record_Result(g, 0, 0, 0));
  home.ui.messages.clear();
  std::string table = "x";
  std::string file = "x";
  // The table name comes from Hyo_Kanri and the file from the path recorded by the Record_Result
  // call above.
  db::Load_CrossFName(g, "QTRV002001", table, file);
  EXPECT_EQ(table, "2.利益の内訳");
  EXPECT_EQ(file, "/home/taro/決算/QTRV002001.xlsx");
  db::Load_CrossFName(g, "QTRV003001", table, file);  // never checked: no file yet
  EXPECT_EQ(table, "3.損失の内訳");
  EXPECT_EQ(file, "");
  EXPECT_TRUE(home.ui.messages.empty());

  // An unknown id, here with a quote and a comment marker, sets file to None and shows the
  // no-record message.
  db::Load_CrossFName(g, "QTRV999999'--", table, file);
  EXPECT_EQ(file, "None");
  ASSERT_EQ(home.ui.messages.size(), 1u);
  EXPECT_EQ(home.ui.messages[0].text, "該当するレコードがありません。(Cross_FName)");
  EXPECT_EQ(home.ui.messages[0].icon, run::Icon::None);

  table = file = "kept";
  // An empty id leaves both outputs as they were.
  db::Load_CrossFName(g, "", table, file);
  EXPECT_EQ(table, "kept");
  EXPECT_EQ(file, "kept");
}

TEST(Results, ProfileAndEditionReadersReadTheRuleDatabase) {
  TestHome home;
  home.BuildRules();
  std::string folder = "default";
  std::string code;
  std::string edition;
  std::string version;
  // All three readers take their values from the rule database built from the minimal rule text.
  db::Read_User(home.g, folder);
  db::Read_Profile(home.g, code);
  db::Check_Version(home.g, edition, version);
  EXPECT_EQ(folder, "/srv/reports");
  EXPECT_EQ(code, "0123");
  EXPECT_EQ(edition, "Corvel2002年3月期");
  EXPECT_EQ(version, "03");
  EXPECT_THROW(db::CurrentDB(home.g), db::DbError);  // each closes what it opened

  // An empty profile gives no value: the callers keep their defaults.
  TestHome blank;
  // A rule text holding only a user row of NULLs: folder, code and edition keep the values the
  // caller set.
  WriteFile(blank.dir / "r.sql", "INSERT INTO user VALUES (1, NULL, NULL, NULL, NULL);\n");
  blank.BuildRules(blank.dir / "r.sql");
  folder = "default";
  code = "";
  edition = version = "none";
  db::Read_User(blank.g, folder);
  db::Read_Profile(blank.g, code);
  db::Check_Version(blank.g, edition, version);
  EXPECT_EQ(folder, "default");
  EXPECT_EQ(code, "");
  EXPECT_EQ(edition, "none");
}

TEST(Results, CheckTimeIsLocalIsoText) {
  // Every field is zero-padded to two digits: 9 h 5 min 0 s becomes 09:05:00.
  EXPECT_EQ(db::CheckTimeText(LocalTime(2002, 3, 31, 9, 5, 0)), "2002-03-31 09:05:00");
  EXPECT_EQ(db::CheckTimeText(LocalTime(1999, 12, 31, 23, 59, 59)), "1999-12-31 23:59:59");
}

TEST(InitHome, MakesBothDatabasesAndNeverOverwritesThem) {
  TempDir dir;
  const auto home = dir / "new home";
  std::filesystem::create_directories(home);
  // The home's tallyscope.conf supplies db_password; the trailing # comment is not part of the
  // value.
  WriteFile(home / "tallyscope.conf", "db_password = from-conf  # the site's own\n");
  const auto made = db::InitHome(home, MinimalRules());
  // InitHome returns the paths of the rule and results files it made in the home folder.
  EXPECT_EQ(made.rules_db, home / "VuzivarI.mdb");
  EXPECT_EQ(made.results_db, home / "UWYI555134.mdb");

  run::RunState g;
  g.settings = run::LoadSettings(home);
  g.gData_DB = "UWYI555134.mdb";
  std::string code;
  db::Read_Profile(g, code);
  EXPECT_EQ(code, "0123");
  EXPECT_EQ(HyoKanri(g, "QTRV104000").size(), 8u);
  // When TALLYSCOPE_DB_PASSWORD is set the password need not come from the conf file, so this
  // check runs only without it.
  if (std::getenv("TALLYSCOPE_DB_PASSWORD") == nullptr) {
    EXPECT_EQ(g.settings.db_password, "from-conf");
  }
  EXPECT_EQ(db::Database(made.rules_db, g.settings.db_password).OpenTable("AREA").RecordCount(), 5);

  // A second InitHome on the same home fails and leaves the results file byte for byte as it was.
  const std::string before = ReadFile(made.results_db);
  EXPECT_THROW(db::InitHome(home, MinimalRules()), db::DbError);
  EXPECT_EQ(ReadFile(made.results_db), before);
}

TEST(InitHome, AFaultyRuleTextLeavesNoDatabase) {
  TempDir dir;
  WriteFile(dir / "bad.sql", "INSERT INTO AREA VALUES (1);\n");
  // The faulty text makes InitHome fail after creating the home folder, which must then hold no
  // file.
  EXPECT_THROW(db::InitHome(dir / "home", dir / "bad.sql"), db::DbError);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "home"));

  // The results database exists already: the rule database is not made either.
  std::filesystem::create_directories(dir / "home2");
  // A results file already present stops InitHome before the rule database is made.
  WriteFile(dir / "home2/UWYI555134.mdb", "x");
  EXPECT_THROW(db::InitHome(dir / "home2", MinimalRules()), db::DbError);
  EXPECT_FALSE(std::filesystem::exists(dir / "home2/VuzivarI.mdb"));
}

}  // namespace
}  // namespace tally::test
