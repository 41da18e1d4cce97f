// Saves and outputs that never destroy anything, through the `tallyscope`
// process: one row per way a clerk's work or a file could be lost. Each row
// lays out the sample home and the table-2 workbook of the faults set, runs
// the program (the typical request unless the row says otherwise: D18
// corrected, saved on yes), and then asserts that the data is intact and
// that the user was told why, in Japanese with the technical reason after it.
// The workbooks the rows craft are read back by openpyxl, the other reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/support.h"
#include "workbook/workbook.h"

extern char** environ;

namespace tally::e2e {
namespace {

const std::vector<std::string> kCorrectD18 = {"0", "ok", "detail D18", "HENKOU D18 6080", "OWARI", "yes"};
// D18 corrected while another finding of the area stays: the check of the
// area is ended ("cancel" at its error count), then saved on yes.
const std::vector<std::string> kCorrectD18AndEnd = {"0", "ok", "HENKOU D18 6080", "cancel", "OWARI", "yes"};
constexpr double kD18Before = 6800;  // the planted fault (digits transposed)

struct Ctx;

// What someone else does while the run waits: once the program has written
// the transcript line holding `after`, it is held (see RunHeld) and `act`
// runs; the program cannot have written the line holding `before` by then.
struct Meanwhile {
  std::string after;
  std::string before;
  std::function<void(Ctx&)> act;
};

struct Ctx {
  fs::path dir;
  fs::path home;
  fs::path book;  // the workbook the run is given
  std::vector<std::string> args;
  std::vector<std::string> answers = kCorrectD18;
  std::string env;                   // variables before the command
  std::vector<std::string> command;  // another command instead of `check` ("" = check)
  fs::path transcript;               // where the run's transcript goes
  std::string before;                // bytes of the file the row keeps an eye on
  fs::path watched;
  int held_lock = -1;  // a lock the row holds during the run
  std::optional<Meanwhile> meanwhile;
};

struct Result {
  int status = -1;
  std::string told;        // standard output and error, and the transcript
  std::string transcript;  // the transcript alone
};

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs the command with its transcript on standard output, a pipe this test
// reads as it grows. The pipe holds one page: the program, which flushes
// each record, cannot get further ahead of this reader than that. Once the
// line holding m.after is read, m.act runs; the run is then held before
// m.before provided that more than a pipe's worth of records lie between the
// two, which is checked once the whole transcript is in.
Result RunHeld(Ctx& c, const std::string& command) {
  const Meanwhile& m = *c.meanwhile;
  Result r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return r;
  }
  const int capacity = fcntl(fds[0], F_SETPIPE_SZ, 4096);
  EXPECT_GT(capacity, 0) << "the pipe's size cannot be set";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  const std::string shell_command = command + " 2>" + Q(c.dir / "stderr.txt");
  const char* argv[] = {"sh", "-c", shell_command.c_str(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    ADD_FAILURE() << "cannot start the program";
    return r;
  }
  std::string out;
  std::size_t paused_at = std::string::npos;
  // Byte by byte up to the end of the line holding m.after: nothing beyond
  // it is taken from the pipe.
  std::size_t line_start = 0;
  for (char ch = 0; read(fds[0], &ch, 1) == 1;) {
    out += ch;
    if (ch != '\n') continue;
    const bool found = out.find(m.after, line_start) != std::string::npos;
    line_start = out.size();
    if (found) {
      paused_at = out.size();
      break;
    }
  }
  EXPECT_NE(paused_at, std::string::npos) << "no transcript line holds " << m.after << "\n" << out;
  if (paused_at != std::string::npos) m.act(c);
  char buf[4096];
  for (ssize_t n = 0; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.transcript = out;
  r.told = test::ReadFile(c.dir / "stderr.txt") + out;
  if (paused_at != std::string::npos) {
    const std::size_t held = out.find(m.before, paused_at);
    EXPECT_NE(held, std::string::npos) << "no transcript line holds " << m.before;
    if (held != std::string::npos) {
      const std::size_t line_end = out.find('\n', held);
      EXPECT_GT(line_end - paused_at, static_cast<std::size_t>(capacity))
          << "the records between " << m.after << " and " << m.before
          << " fit in the pipe: the run was not held before the latter";
    }
  }
  return r;
}

Result RunProgram(Ctx& c) {
  std::string command = c.env + " timeout 120 " + Q(Program());
  if (!c.command.empty()) {
    for (const auto& a : c.command) command += " " + a;
  } else {
    std::string answers;
    for (const auto& a : c.answers) answers += a + "\n";
    test::WriteFile(c.dir / "answers.txt", answers);
    command += " check --home " + Q(c.home) + " --transcript " + (c.meanwhile ? std::string("-") : Q(c.transcript)) +
               " --answers " + Q(c.dir / "answers.txt");
    for (const auto& a : c.args) command += " " + a;
    command += " " + Q(c.book);
  }
  if (c.meanwhile) return RunHeld(c, command);
  Result r;
  std::string out;
  r.status = test::RunCommand(command + " 2>&1", &out);
  r.told = out;
  if (fs::is_regular_file(c.transcript)) {
    r.transcript = test::ReadFile(c.transcript);
    r.told += r.transcript;
  }
  return r;
}

double D18(const fs::path& file) { return workbook::Workbook::Open(file)->At(0).Value(workbook::CellAt("D18")).number; }

// Rewrites one part of the workbook as another program would: `change` is a
// Python expression of the part's bytes d, which must change them.
void RewritePart(const fs::path& book, const std::string& part, const std::string& change) {
  Python(
      "import zipfile\n"
      "z = zipfile.ZipFile('" +
      book.string() +
      "')\n"
      "parts = [(i, z.read(i.filename)) for i in z.infolist()]\n"
      "z.close()\n"
      "z = zipfile.ZipFile('" +
      book.string() +
      "', 'w', zipfile.ZIP_DEFLATED)\n"
      "for i, d in parts:\n"
      "    if i.filename == '" +
      part + "':\n        new = " + change +
      "\n        assert new != d, 'the part did not change'\n        d = new\n"
      "    z.writestr(i.filename, d)\n"
      "z.close()\n");
}

// The cover sheet's cells as openpyxl reads the workbook: "CELL=VALUE" each,
// a formula as its text, an array formula followed by its range.
std::string ReadBack(const fs::path& book, const std::vector<std::string>& cells) {
  std::string list;
  for (const auto& cell : cells) list += "'" + cell + "',";
  return Python(
      "import openpyxl\n"
      "ws = openpyxl.load_workbook('" +
      book.string() +
      "').worksheets[0]\n"
      "out = []\n"
      "for cell in [" +
      list +
      "]:\n"
      "    v = ws[cell].value\n"
      "    ref = getattr(v, 'ref', None) or getattr(ws, 'formula_attributes', {}).get(cell, {}).get('ref')\n"
      "    out.append(cell + '=' + str(getattr(v, 'text', v)) + (' ' + ref if ref else ''))\n"
      "print(' '.join(out))\n");
}

void Watch(Ctx& c, const fs::path& file) {
  c.watched = file;
  c.before = test::ReadFile(file);
}

void ExpectTold(const Result& r, const std::vector<std::string>& parts) {
  for (const auto& p : parts) EXPECT_NE(r.told.find(p), std::string::npos) << "not told: " << p << "\n" << r.told;
}

void ExpectUntouched(const Ctx& c) {
  ASSERT_FALSE(c.watched.empty());
  EXPECT_TRUE(test::ReadFile(c.watched) == c.before) << c.watched << " changed";  // bytes, not shown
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
       ExpectTold(r, {"書き込みできないため", "read-only", "保存されていません", R"("save":"not_saved")"});
       EXPECT_EQ(r.status, 3) << "an unsaved correction is an incomplete run";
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
    {"the workbook changed by another program while the run waits at the error list",
     [](Ctx& c) {
       // Enough detail walks that the records after the error question
       // outgrow the pipe: the run is held before its checked-status list.
       c.answers = {"0", "ok"};
       for (int i = 0; i < 10; ++i) c.answers.push_back("detail D18");
       c.answers.insert(c.answers.end(), {"HENKOU D18 6080", "OWARI", "yes"});
       c.meanwhile = Meanwhile{"\"answer\":\"ok\"", "\"kind\":\"status_list\"", [](Ctx& m) {
                                 Python("import openpyxl\nwb = openpyxl.load_workbook('" + m.book.string() +
                                        "')\nwb.worksheets[0]['D18'] = 1111\nwb.save('" + m.book.string() + "')\n");
                                 Watch(m, m.book);
                               }};
     },
     [](Ctx& c, const Result& r) {
       ExpectUntouched(c);  // the other program's version
       EXPECT_EQ(D18(c.book), 1111);
       ExpectTold(r, {"開いた後にほかのプログラムで変更されています", "no longer the one read at opening",
                      "への修正は保存されていません", R"("save":"not_saved")"});
       EXPECT_EQ(r.status, 3) << "an unsaved correction is an incomplete run";
     }},
    {"a number too large for a two-decimal column",
     [](Ctx& c) {
       // The growth rate of row 19 (two decimals allowed): cutting it to
       // hundredths overflows.
       RewritePart(c.book, "xl/worksheets/sheet1.xml",
                   "d.replace(b'<c r=\"G19\" s=\"3\"><v>0.01</v></c>', b'<c r=\"G19\" s=\"3\"><v>1E+307</v></c>')");
       c.answers = kCorrectD18AndEnd;
     },
     [](Ctx& c, const Result& r) {
       ExpectTold(r, {"セル G19 に書き込む数値が大きすぎるため、書き込みませんでした。セルの値は元のままです。",
                      "表紙!G19: the number is out of range", R"("save":"saved")"});
       EXPECT_EQ(ReadBack(c.book, {"G19", "D18"}), "G19=1e+307 D18=6080\n");
       EXPECT_EQ(D18(c.book), 6080);
     }},
    {"sheet parts declared as UTF-16",
     [](Ctx& c) {
       for (int n = 1; n <= 5; ++n) {
         RewritePart(c.book, "xl/worksheets/sheet" + std::to_string(n) + ".xml",
                     "d.decode('utf-8').replace('encoding=\"UTF-8\"', 'encoding=\"UTF-16\"').encode('utf-16')");
       }
     },
     [](Ctx& c, const Result& r) {
       ExpectTold(r, {R"("save":"saved")"});
       EXPECT_EQ(ReadBack(c.book, {"D18", "E18", "G20"}), "D18=6080 E18=6111 G20=-1.41\n");
       EXPECT_EQ(Python("import openpyxl\nwb = openpyxl.load_workbook('" + c.book.string() +
                        "')\nprint(len(wb.worksheets), wb.worksheets[4].max_row > 1)\n"),
                 "5 True\n");
     }},
    {"a correction inside a multi-cell array formula",
     [](Ctx& c) {
       RewritePart(c.book, "xl/worksheets/sheet1.xml",
                   "d.replace(b'<c r=\"D18\" s=\"3\"><v>6800</v></c>', "
                   "b'<c r=\"D18\" s=\"3\"><f t=\"array\" ref=\"D18:D19\">{6800;5840}</f><v>6800</v></c>')");
       c.answers = kCorrectD18AndEnd;
     },
     [](Ctx& c, const Result& r) {
       const std::string said = "セル D18 は配列数式（D18:D19）の一部のため、修正できません。";
       ExpectTold(r, {said, "表紙!D18: part of the array formula"});
       EXPECT_EQ(r.transcript.find(said), r.transcript.rfind(said)) << "said more than once:\n" << r.transcript;
       EXPECT_EQ(ReadBack(c.book, {"D18", "D19"}), "D18=={6800;5840} D18:D19 D19=5840\n");
       EXPECT_EQ(D18(c.book), kD18Before);
     }},
    {"formulas without a stored value",
     [](Ctx& c) {
       RewritePart(
           c.book, "xl/worksheets/sheet1.xml",
           "d.replace(b'<c r=\"G19\" s=\"3\"><v>0.01</v></c>', b'<c r=\"G19\" s=\"3\"><f>ROUND(0.01,2)</f></c>')"
           ".replace(b'<c r=\"G20\" s=\"3\"><v>-1.41</v></c>', b'<c r=\"G20\" s=\"3\"><f>-1.41</f></c>')");
       c.answers = kCorrectD18AndEnd;
     },
     [](Ctx& c, const Result& r) {
       const std::string said = "計算結果が保存されていない数式のセルが 2 個あります（最初は 表紙!G19）";
       ExpectTold(r, {said, "2 formula cells without a stored result"});
       // Said at opening, before the first area's findings.
       EXPECT_LT(r.transcript.find(said), r.transcript.find("このシート内のエラー数")) << r.transcript;
       EXPECT_EQ(ReadBack(c.book, {"G19", "G20", "D18"}), "G19==ROUND(0.01,2) G20==-1.41 D18=6080\n");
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
