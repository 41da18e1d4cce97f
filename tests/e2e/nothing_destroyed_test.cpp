// Saves and outputs that never destroy anything, through the `tallyscope`
// process: one row per way a clerk's work or a file could be lost. Each row
// lays out the sample home and the table-2 workbook of the faults set, runs
// the program (the typical request: D18 corrected, saved on yes), and then
// asserts that the data is intact and that the user was told why, in
// Japanese with the technical reason after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/support.h"
#include "workbook/workbook.h"

namespace tally::e2e {
namespace {

const std::vector<std::string> kCorrectD18 = {"0", "ok", "detail D18", "HENKOU D18 6080", "OWARI", "yes"};
constexpr double kD18Before = 6800;  // the planted fault (digits transposed)

struct Ctx {
  fs::path dir;
  fs::path home;
  fs::path book;  // the workbook the run is given
  std::vector<std::string> args;
  std::string env;                   // variables before the command
  std::vector<std::string> command;  // another command instead of `check` ("" = check)
  fs::path transcript;               // where the run's transcript goes
  std::string before;                // bytes of the file the row keeps an eye on
  fs::path watched;
  int held_lock = -1;  // a lock the row holds during the run
};

struct Result {
  int status = -1;
  std::string told;  // standard output and error, and the transcript
};

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

Result RunProgram(Ctx& c) {
  std::string command = c.env + " timeout 120 " + Q(Program());
  if (!c.command.empty()) {
    for (const auto& a : c.command) command += " " + a;
  } else {
    test::WriteFile(c.dir / "answers.txt", [] {
      std::string t;
      for (const auto& a : kCorrectD18) t += a + "\n";
      return t;
    }());
    command +=
        " check --home " + Q(c.home) + " --transcript " + Q(c.transcript) + " --answers " + Q(c.dir / "answers.txt");
    for (const auto& a : c.args) command += " " + a;
    command += " " + Q(c.book);
  }
  Result r;
  std::string out;
  r.status = test::RunCommand(command + " 2>&1", &out);
  r.told = out;
  if (fs::is_regular_file(c.transcript)) r.told += test::ReadFile(c.transcript);
  return r;
}

double D18(const fs::path& file) { return workbook::Workbook::Open(file)->At(0).Value(workbook::CellAt("D18")).number; }

void Watch(Ctx& c, const fs::path& file) {
  c.watched = file;
  c.before = test::ReadFile(file);
}

void ExpectTold(const Result& r, const std::vector<std::string>& parts) {
  for (const auto& p : parts) EXPECT_NE(r.told.find(p), std::string::npos) << "not told: " << p << "\n" << r.told;
}

void ExpectUntouched(const Ctx& c) {
  ASSERT_FALSE(c.watched.empty());
  EXPECT_EQ(test::ReadFile(c.watched), c.before) << c.watched << " changed";
}

struct Case {
  const char* name;
  std::function<void(Ctx&)> setup;
  std::function<void(Ctx&, const Result&)> check;
};

const Case kCases[] = {
    {"read-only workbook",
     [](Ctx& c) {
       chmod(c.book.c_str(), 0444);
       Watch(c, c.book);
     },
     [](Ctx& c, const Result& r) {
       ExpectUntouched(c);
       EXPECT_EQ(fs::status(c.book).permissions() & fs::perms::all,
                 fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       ExpectTold(r, {"書き込みできないため", "read-only", "保存されていません"});
       EXPECT_EQ(r.told.find(R"("kind":"save")"), std::string::npos) << "the save question was asked";
     }},
    {"symbolic link to the workbook",
     [](Ctx& c) {
       fs::create_directory(c.dir / "real");
       fs::rename(c.book, c.dir / "real" / "QTRV002001.xlsx");
       fs::create_symlink(c.dir / "real" / "QTRV002001.xlsx", c.book);
     },
     [](Ctx& c, const Result&) {
       EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.book)));
       EXPECT_EQ(D18(c.dir / "real" / "QTRV002001.xlsx"), 6080);
     }},
    {"hard link to the workbook",
     [](Ctx& c) {
       chmod(c.book.c_str(), 0640);
       fs::create_hard_link(c.book, c.dir / "other-name.xlsx");
     },
     [](Ctx& c, const Result&) {
       EXPECT_TRUE(fs::equivalent(c.book, c.dir / "other-name.xlsx"));
       EXPECT_EQ(D18(c.dir / "other-name.xlsx"), 6080);
       EXPECT_EQ(fs::status(c.book).permissions() & fs::perms::all,
                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
     }},
    {"workbook held by another run",
     [](Ctx& c) {
       c.held_lock = open(c.book.c_str(), O_RDONLY | O_CLOEXEC);
       ASSERT_EQ(flock(c.held_lock, LOCK_EX | LOCK_NB), 0);
       Watch(c, c.book);
     },
     [](Ctx& c, const Result& r) {
       ExpectUntouched(c);
       ExpectTold(r, {"ほかのTallyscopeが使っています", "locked by another run"});
     }},
    {"a part named twice in the zip",
     [](Ctx& c) {
       Python(
           "import zipfile, warnings\nwarnings.simplefilter('ignore')\n"
           "z = zipfile.ZipFile('" +
           c.book.string() +
           "', 'a')\n"
           "z.writestr('xl/worksheets/sheet1.xml', z.read('xl/worksheets/sheet1.xml'))\nz.close()\n");
       Watch(c, c.book);
     },
     [](Ctx& c, const Result& r) {
       ExpectUntouched(c);
       ExpectTold(r, {"ファイルを開けませんでした", "more than once"});
     }},
    {"a name of eighty Japanese characters",
     [](Ctx& c) {
       std::string name;
       for (int i = 0; i < 80; ++i) name += "表";
       const fs::path renamed = c.book.parent_path() / (name + ".xlsx");
       fs::rename(c.book, renamed);
       c.book = renamed;
     },
     [](Ctx& c, const Result&) {
       EXPECT_EQ(D18(c.book), 6080);
       int files = 0;
       for ([[maybe_unused]] const auto& e : fs::directory_iterator(c.book.parent_path())) ++files;
       EXPECT_EQ(files, 1);  // no temporary file left
     }},
    {"a named pipe called like a workbook",
     [](Ctx& c) {
       fs::remove(c.book);
       ASSERT_EQ(mkfifo(c.book.c_str(), 0644), 0);
     },
     [](Ctx& c, const Result& r) {
       EXPECT_NE(r.status, 124) << "the run waited for ever";
       EXPECT_EQ(fs::status(c.book).type(), fs::file_type::fifo);
       ExpectTold(r, {"通常のファイルではないため", "not a regular file"});
     }},
    {"--report naming the rule database",
     [](Ctx& c) {
       c.args = {"--report", Q(c.home / "VuzivarI.mdb")};
       Watch(c, c.home / "VuzivarI.mdb");
     },
     [](Ctx& c, const Result& r) {
       ExpectUntouched(c);
       EXPECT_EQ(r.status, 2);
       EXPECT_EQ(D18(c.book), kD18Before);  // refused before the run
       ExpectTold(r, {"報告書をこのファイルには書き込みません", "is not a report"});
     }},
    {"--report naming a symbolic link to the results database",
     [](Ctx& c) {
       fs::create_symlink(c.home / "UWYI555134.mdb", c.dir / "report.html");
       c.args = {"--report", Q(c.dir / "report.html")};
       Watch(c, c.home / "UWYI555134.mdb");
     },
     [](Ctx& c, const Result& r) {
       ExpectUntouched(c);
       EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.dir / "report.html")));
       ExpectTold(r, {"報告書をこのファイルには書き込みません", "symbolic link"});
     }},
    {"--report naming a named pipe",
     [](Ctx& c) {
       ASSERT_EQ(mkfifo((c.dir / "report.html").c_str(), 0644), 0);
       c.args = {"--report", Q(c.dir / "report.html")};
     },
     [](Ctx& c, const Result& r) {
       EXPECT_NE(r.status, 124);
       EXPECT_EQ(fs::status(c.dir / "report.html").type(), fs::file_type::fifo);
       ExpectTold(r, {"報告書をこのファイルには書き込みません", "not a regular file"});
     }},
    {"--report replacing an earlier report",
     [](Ctx& c) {
       test::WriteFile(c.dir / "report.html", "<!DOCTYPE html>\n<title>old</title>\n");
       c.args = {"--report", Q(c.dir / "report.html")};
     },
     [](Ctx& c, const Result&) {
       const std::string html = test::ReadFile(c.dir / "report.html");
       EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
       EXPECT_EQ(html.find("<title>old</title>"), std::string::npos);
       EXPECT_EQ(D18(c.book), 6080);
       int files = 0;
       for ([[maybe_unused]] const auto& e : fs::directory_iterator(c.dir)) ++files;
       EXPECT_EQ(files, 5);  // home, books, answers, transcript, report: no temporary file left
     }},
    {"--transcript naming the results database",
     [](Ctx& c) {
       c.transcript = c.home / "UWYI555134.mdb";
       Watch(c, c.home / "UWYI555134.mdb");
     },
     [](Ctx& c, const Result& r) {
       ExpectUntouched(c);
       EXPECT_EQ(r.status, 2);
       ExpectTold(r, {"記録をこのファイルには書き込みません", "is not a transcript"});
     }},
    {"--transcript naming the workbook",
     [](Ctx& c) {
       c.transcript = c.book;
       Watch(c, c.book);
     },
     [](Ctx& c, const Result& r) {
       ExpectUntouched(c);
       ExpectTold(r, {"記録をこのファイルには書き込みません", "is not a transcript"});
     }},
    {"a trigger in the rule database",
     [](Ctx& c) {
       // It would empty the areas whenever the profile is written.
       Query(c.home, "VuzivarI.mdb",
             "CREATE TRIGGER wipe AFTER UPDATE ON user BEGIN DELETE FROM AREA; END;"
             "CREATE TRIGGER wipe2 AFTER INSERT ON user BEGIN DELETE FROM AREA; END;");
       c.before = Query(c.home, "VuzivarI.mdb", "SELECT count(*) FROM AREA;");
     },
     [](Ctx& c, const Result& r) {
       EXPECT_EQ(Query(c.home, "VuzivarI.mdb", "SELECT count(*) FROM AREA;"), c.before);
       ExpectTold(r, {"trigger wipe"});
       std::string out;
       EXPECT_EQ(test::RunCommand(Q(Program()) + " rules check " + Q(c.home / "VuzivarI.mdb") + " 2>&1", &out), 1);
       EXPECT_NE(out.find("trigger wipe"), std::string::npos) << out;
       EXPECT_NE(out.find("trigger wipe2"), std::string::npos) << out;
       EXPECT_NE(out.find("トリガー"), std::string::npos) << out;
     }},
    {"init with an empty database password",
     [](Ctx& c) {
       c.env = "TALLYSCOPE_DB_PASSWORD=";
       c.command = {"init", Q(c.dir / "new-home"), "--rules", Q(fs::path(TALLYSCOPE_SOURCE_DIR) / "rules/sample.sql")};
     },
     [](Ctx& c, const Result& r) {
       EXPECT_NE(r.status, 0);
       ExpectTold(r, {"パスワードが空", "password is empty"});
       bool any_database = false;
       if (fs::exists(c.dir / "new-home")) {
         for (const auto& e : fs::directory_iterator(c.dir / "new-home"))
           any_database |= e.path().extension() == ".mdb";
       }
       EXPECT_FALSE(any_database);
     }},
    {"an institution code of other characters in several-institutions mode",
     [](Ctx& c) {
       Python("import openpyxl\nwb = openpyxl.load_workbook('" + c.book.string() +
              "')\nwb.worksheets[0]['E3'] = '12a*'\nwb.save('" + c.book.string() + "')\n");
       c.args = {"--institution", "9999"};
     },
     [](Ctx& c, const Result& r) {
       ExpectTold(r, {"金融機関コード「12a*」は正しくありません", "4桁の数字"});
       for (const auto& e : fs::directory_iterator(c.home)) {
         EXPECT_EQ(e.path().filename().string().find("12a"), std::string::npos) << e.path();
       }
     }},
};

TEST(NothingDestroyed, EachCaseKeepsTheDataAndSaysWhy) {
  for (const fs::path& p : {Program(), SampleHome() / "VuzivarI.mdb", SampleSet("faults") / "QTRV002001.xlsx"}) {
    ASSERT_TRUE(fs::exists(p)) << p << " is missing: cmake --build build --target tallyscope sample";
  }
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    test::TempDir tmp;
    Ctx c;
    c.dir = tmp.path();
    c.home = CopyHome(tmp.path());
    c.book = CopyWorkbooks(SampleSet("faults"), {"QTRV002001.xlsx"}, tmp.path(), "books") / "QTRV002001.xlsx";
    c.transcript = tmp.path() / "transcript.jsonl";
    k.setup(c);
    const Result r = RunProgram(c);
    if (c.held_lock >= 0) close(c.held_lock);
    k.check(c, r);
  }
}

}  // namespace
}  // namespace tally::e2e
