// Rule text: building a rule database, dumping it back byte for byte, the
// messages for a faulty text, and the standard sqlcipher shell reading what
// we wrote.
#include "db/rules_text.h"

#include <gtest/gtest.h>

#include "db/db_fixture.h"
#include "db/engine.h"

namespace tally::test {
namespace {

// Sorted file names in dir, used to prove that a failed build leaves only the rule text behind.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RulesText, BuildThenDumpIsStable) {
  TestHome home;
  // Edge values of every kind, in the untyped columns of Retu_Chk, and texts
  // with quotes, line breaks and SQL.
  const std::string extra =
      "INSERT INTO Retu_Chk VALUES (1, 'QTRV009000', 1, 1, 3.0, -0.5, 1e20, 1.5e-7, 0.1, 123456789012, "
      "'two\nlines', '', 'it''s; DROP TABLE AREA; --');\n"
      "insert into [retu_mei] values (+7, NULL); -- a comment after a statement\r\n";
  // The extra lines go after the minimal rules: reals in several notations, a large whole number,
  // a line break, an empty text, a doubled quote, a lowercase bracketed table name, a leading plus
  // and a CRLF line with a trailing comment.
  WriteFile(home.dir / "rules.sql", ReadFile(MinimalRules()) + extra);
  db::BuildRules(home.dir / "rules.sql", home.dir / "a.mdb", kTestPassword);
  const std::string first = db::DumpRules(home.dir / "a.mdb", kTestPassword);

  WriteFile(home.dir / "dump.sql", first);
  // Building from the dump and dumping again must give the same text, so one round brings any
  // accepted text to a stable form.
  db::BuildRules(home.dir / "dump.sql", home.dir / "b.mdb", kTestPassword);
  EXPECT_EQ(db::DumpRules(home.dir / "b.mdb", kTestPassword), first);

  // The dump writes numbers in one form (1e20 as 1e+20, 1.5e-7 as 1.5e-07, 3.0 keeps its point)
  // and texts with doubled quotes and raw line breaks.
  EXPECT_NE(first.find("INSERT INTO Retu_Chk VALUES (1, 'QTRV009000', 1, 1, 3.0, -0.5, 1e+20, 1.5e-07, 0.1, "
                       "123456789012, 'two\nlines', '', 'it''s; DROP TABLE AREA; --');\n"),
            std::string::npos)
      << first;
  // The table name takes its schema spelling Retu_Mei, +7 loses its sign and NULL stays NULL.
  EXPECT_NE(first.find("INSERT INTO Retu_Mei VALUES (7, NULL);\n"), std::string::npos);
  EXPECT_NE(first.find("INSERT INTO Retu_Mei VALUES (2, 'O''Brien\"; DROP TABLE AREA; --');\n"), std::string::npos);
  // Rows keep their written order (Retu_Chk's rule 20 before rule 10).
  EXPECT_LT(first.find("(20, 'QTRV002001'"), first.find("(10, 'QTRV002001'"));
}

std::size_t Statements(const std::string& text) {
  std::size_t n = 0;
  // Counts each INSERT INTO, one per statement; searching on from at + 1 keeps one match from
  // being counted twice.
  for (std::size_t at = text.find("INSERT INTO"); at != std::string::npos; at = text.find("INSERT INTO", at + 1)) ++n;
  return n;
}

TEST(RulesText, TheSampleRuleTextRoundTrips) {
  TempDir dir;
  const auto sample = std::filesystem::path(TALLYSCOPE_SOURCE_DIR) / "rules/sample.sql";
  db::BuildRules(sample, dir / "a.mdb", kTestPassword);
  const std::string first = db::DumpRules(dir / "a.mdb", kTestPassword);
  // The dump of rules/sample.sql must hold as many statements as the sample itself and survive a
  // second round unchanged.
  EXPECT_EQ(Statements(first), Statements(ReadFile(sample)));
  WriteFile(dir / "dump.sql", first);
  db::BuildRules(dir / "dump.sql", dir / "b.mdb", kTestPassword);
  EXPECT_EQ(db::DumpRules(dir / "b.mdb", kTestPassword), first);
}

TEST(RulesText, FaultsAreReportedByFileAndLine) {
  struct Case {
    const char* text;
    const char* message;  // after "rules.sql:"
  };
  const Case cases[] = {
      {"DELETE FROM AREA;", "1: only INSERT INTO <rule table> VALUES (...); statements are allowed here"},
      {"INSERT INTO Retu_Mei VALUES (1, 'a'); DROP TABLE AREA;", "1: only INSERT INTO"},
      {"-- x\n\nINSERT INTO Hyo_Kanri VALUES (1);", "3: \"Hyo_Kanri\" is not a rule table"},
      {"INSERT INTO Retu_Mei (Retu_No) VALUES (1);", "1: expected VALUES after the table name Retu_Mei"},
      {"INSERT INTO AREA VALUES (1, 'x');",
       "1: AREA takes 10 values (one per column, in order); this statement gives 2"},
      {"INSERT INTO Retu_Mei VALUES ('1', 'a');", "1: value 1 of Retu_Mei (Retu_No) must be a whole number"},
      {"INSERT INTO Retu_Mei VALUES (1.5, 'a');", "1: value 1 of Retu_Mei (Retu_No) must be a whole number"},
      {"INSERT INTO Retu_Mei VALUES (1, 2);", "1: value 2 of Retu_Mei (Retu_Name) must be a text in quotes"},
      {"INSERT INTO Retu_Mei VALUES (NULL, 'a');", "1: value 1 of Retu_Mei (Retu_No) cannot be NULL"},
      {"\nINSERT INTO Retu_Mei VALUES (1, 'a);\nINSERT INTO AREA VALUES (2);", "2: a text opened here is never closed"},
      {"INSERT INTO Retu_Mei VALUES (1, 'a')", "1: expected ; at the end of the statement"},
      {"INSERT INTO Retu_Mei VALUES (1, 'a'), (2, 'b');", "1: expected ; at the end of the statement"},
      {"INSERT INTO Retu_Mei VALUES (1, x'00');", "1: expected a value (NULL, a number or a 'text')"},
      {"INSERT INTO Retu_Mei VALUES (1, 'a' || 'b');", "1: expected , or ) after a value"},
      {"INSERT INTO Retu_Mei VALUES (1e, 'a');", "1: not a number"},
      {"INSERT INTO Retu_Mei VALUES (1, '\xff');", "1: a text is not valid UTF-8"},
      {"INSERT INTO Retu_Chk VALUES (1, 'Q', 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);\n"
       "INSERT INTO Retu_Chk VALUES (1, 'Q', 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2);",
       "2: Retu_Chk already has a row with the key of this one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    WriteFile(dir / "rules.sql", c.text);
    try {
      db::BuildRules(dir / "rules.sql", dir / "out.mdb", kTestPassword);
      ADD_FAILURE() << "built";
    } catch (const db::DbError& e) {
      const std::string expected = (dir / "rules.sql").string() + ":" + c.message;
      // Only the start of the message is compared, so a case may give just a prefix such as 1:
      // only INSERT INTO.
      EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
    }
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"rules.sql"});  // nothing left behind
  }
}

TEST(RulesText, EveryFaultOfATextIsListed) {
  TestHome home;
  WriteFile(
      home.dir / "rules.sql",
      "INSERT INTO AREA VALUES (1);\nINSERT INTO Retu_Mei VALUES (1, 'ok');\nINSERT INTO Retu_Mei VALUES (2, 3);\n");
  try {
    db::BuildRules(home.dir / "rules.sql", home.dir / "out.mdb", kTestPassword);
    FAIL() << "built";
  } catch (const db::DbError& e) {
    const std::string f = (home.dir / "rules.sql").string();
    EXPECT_EQ(std::string(e.what()),
              f + ":1: AREA takes 10 values (one per column, in order); this statement gives 1\n" + f +
                  ":3: value 2 of Retu_Mei (Retu_Name) must be a text in quotes");
  }
}

TEST(RulesText, AnExistingDatabaseIsNeverOverwritten) {
  TestHome home;
  WriteFile(home.dir / "out.mdb", "precious");
  // An existing output file is kept byte for byte, and a rule text that does not exist fails
  // without creating the output.
  EXPECT_THROW(db::BuildRules(MinimalRules(), home.dir / "out.mdb", kTestPassword), db::DbError);
  EXPECT_EQ(ReadFile(home.dir / "out.mdb"), "precious");
  EXPECT_THROW(db::BuildRules(home.dir / "no-such.sql", home.dir / "new.mdb", kTestPassword), db::DbError);
  EXPECT_FALSE(std::filesystem::exists(home.dir / "new.mdb"));
}

TEST(RulesText, TheSqlcipherShellOpensBothDatabasesWithThePassword) {
  TestHome home;
  home.BuildRules();
  home.MakeResults();
  // Runs the sqlcipher command-line shell on a file with the given SQL as input; the answer is the
  // exit code, a colon and the merged output.
  const auto shell = [&](const std::filesystem::path& file, const std::string& sql) {
    WriteFile(home.dir / "in.sql", sql);
    std::string out;
    const int rc =
        RunCommand("sqlcipher -batch '" + file.string() + "' < '" + (home.dir / "in.sql").string() + "' 2>&1", &out);
    return std::to_string(rc) + ":" + out;
  };
  const std::string key = "PRAGMA key = 't3st-K3y ''quoted''';\n";
  EXPECT_EQ(
      shell(home.RulesFile(), key + "SELECT count(*) FROM AREA; SELECT Retu_Name FROM Retu_Mei WHERE Retu_No = 2;\n"),
      "0:5\nO'Brien\"; DROP TABLE AREA; --\n");
  // count(*) and min(rowid) show 21 Hyo_Kanri rows numbered from 1.
  EXPECT_EQ(
      shell(home.ResultsFile(), key + "SELECT count(*), min(rowid) FROM Hyo_Kanri; SELECT \"表名\" FROM Hyo_Kanri "
                                      "WHERE \"表の番号\" = 'QTRV101000';\n"),
      "0:21|1\n連結　主要損益\n");
  // Without the key the shell cannot read the file and reports it as encrypted or not a database.
  const std::string without_key = shell(home.RulesFile(), "SELECT count(*) FROM AREA;\n");
  EXPECT_NE(without_key.find("file is encrypted or is not a database"), std::string::npos) << without_key;
}

}  // namespace
}  // namespace tally::test
