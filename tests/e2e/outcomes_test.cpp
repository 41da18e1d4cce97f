// Every situation in which a check could claim more than happened, run
// through the `tallyscope` process on copies of the sample institution: a
// results database another program holds, a full disk, unreadable
// workbooks in a folder, a rule database without rules or of another
// edition, output that cannot be written, identifiers typed in full width.
// Each row asserts the summary's outcome lines, the exit status, and that
// nothing says "Verified" (summary, transcript, results database) or
// "提出可能です" unless the workbook was checked, recorded and saved as asked.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "e2e/e2e_support.h"
#include "run/settings.h"
#include "sqldb/sqldb.h"
#include "support/support.h"

namespace tally::e2e {
namespace {

// A lock another program holds on the results database for the whole run.
enum class Lock {
  None,
  Write,  // BEGIN IMMEDIATE: others may read, nobody else may write
  All,    // BEGIN EXCLUSIVE: nobody else may read or write
};

// A small file system that is full: a tmpfs where this machine lets the
// test mount one, else the same failure injected by a file size limit on
// the checking process (every write past the first 512 bytes of a file
// fails, as on a full disk).
class FullDisk {
 public:
  explicit FullDisk(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_);
    mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=4m") == 0;
  }
  ~FullDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  const fs::path& Dir() const { return dir_; }
  // Takes up what is left (after the files the run needs were copied in).
  void Fill() {
    if (!mounted_) return;
    std::ofstream filler(dir_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  // What the checking command is prefixed with.
  std::string Prefix() const { return mounted_ ? "" : "trap '' XFSZ; ulimit -f 1; "; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

// One situation's set-up: where the home and the workbooks are, and what the
// command gets on top of the common options.
struct Stage {
  fs::path dir;                            // the test's temporary folder
  fs::path home;                           // a copy of the sample home
  fs::path books;                          // the folder of the workbooks
  fs::path target;                         // what the command checks (a workbook or a folder)
  std::vector<std::string> args;           // options
  std::vector<std::string> answers;        // answer lines
  std::string prefix;                      // shell words before the program
  std::string stdout_to;                   // where standard output goes ("" captured)
  std::optional<FullDisk> full_disk;       // a full file system in use
  std::function<void(Stage&)> after_copy;  // runs once the files are in place
};

struct Situation {
  std::string name;
  std::vector<std::string> books;  // clean sample workbooks copied into the folder
  std::function<void(Stage&)> prepare;
  Lock lock = Lock::None;
  int status = 0;
  // Each summary line, from the sheet identifier on ("QTRV011000  errors 0
  // ...  Incomplete (...)"); a line ending in "..." need only start so.
  std::vector<std::string> lines;
  std::string said;  // text the output (standard error included) must hold, "" none
  // A workbook of the run was checked and its result "Verified" recorded:
  // the windows and the results database may say so (the summary line
  // still tells what went wrong afterwards).
  bool verified = false;
};

// The sample's own workbooks, unchanged.
void Plain(Stage&) {}

std::string Outcome(const std::string& line) {
  const auto colon = line.find(": ");
  return colon == std::string::npos ? line : line.substr(colon + 2);
}

bool Matches(const std::string& got, const std::string& want) {
  if (want.ends_with("...")) return got.starts_with(want.substr(0, want.size() - 3));
  return got == want;
}

std::string Shell(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class OutcomesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(Program()) || !fs::exists(SampleHome() / "VuzivarI.mdb")) {
      GTEST_SKIP() << "the program or the sample home is not built";
    }
  }
  test::TempDir tmp_;
};

const std::vector<Situation>& Situations() {
  static const std::vector<Situation> kSituations = {
      {"results database write-locked by another program",
       {"QTRV011000.xlsx"},
       Plain,
       Lock::Write,
       3,
       {"QTRV011000  errors 0  warnings 0  inter-department 0  Incomplete (not recorded)"},
       "not recorded"},
      {"results database locked while the cross-table check reads it",
       {"QTRV013000.xlsx"},
       Plain,
       Lock::All,
       3,
       {"QTRV013000  errors 0  warnings 0  inter-department 0  Incomplete (..."},
       "Check_Cross could not run"},
      {"full disk under the home",
       {"QTRV011000.xlsx"},
       [](Stage& s) {
         s.full_disk.emplace(s.dir / "disk");
         fs::copy(s.home, s.full_disk->Dir() / "home", fs::copy_options::recursive);
         s.home = s.full_disk->Dir() / "home";
         s.prefix = s.full_disk->Prefix();
         s.after_copy = [](Stage& t) { t.full_disk->Fill(); };
       },
       Lock::None,
       3,
       {"QTRV011000  errors 0  warnings 0  inter-department 0  Incomplete (..."},
       "not recorded"},
      {"--save onto a full disk",
       {"QTRV011000.xlsx"},
       [](Stage& s) {
         s.full_disk.emplace(s.dir / "disk");
         s.books = s.full_disk->Dir() / "books";
         s.prefix = s.full_disk->Prefix();
         s.args = {"--save"};
         s.after_copy = [](Stage& t) { t.full_disk->Fill(); };
       },
       Lock::None,
       3,
       {"QTRV011000  errors 0  warnings 0  inter-department 0  Incomplete (save failed)"},
       "save failed",
       true},
      {"--save of a read-only workbook",
       {"QTRV011000.xlsx"},
       [](Stage& s) {
         s.args = {"--save"};
         s.after_copy = [](Stage& t) {
           fs::permissions(t.books / "QTRV011000.xlsx", fs::perms::owner_read | fs::perms::group_read);
         };
       },
       Lock::None,
       3,
       {"QTRV011000  errors 0  warnings 0  inter-department 0  Incomplete (not saved)"},
       "not saved",
       true},
      {"folder with a truncated and a password-protected workbook",
       {},
       [](Stage& s) {
         fs::create_directories(s.books);
         const std::string whole = test::ReadFile(SampleSet("clean") / "QTRV001001.xlsx");
         test::WriteFile(s.books / "QTRV001001.xlsx", whole.substr(0, whole.size() / 2));
         fs::copy_file(fs::path(TALLYSCOPE_TEST_DATA) / "realworld" / "calamine-pass_protected.xlsx",
                       s.books / "QTRV002001.xlsx");
         s.target = s.books / "QTRV001001.xlsx";
         s.args = {"--folder"};
       },
       Lock::None,
       3,
       {"-  errors 0  warnings 0  inter-department 0  Unreadable (ファイルを開けませんでした。 ...",
        "-  errors 0  warnings 0  inter-department 0  Unreadable (ファイルを開けませんでした。 ..."},
       ""},
      {"--folder naming a folder that does not exist",
       {},
       [](Stage& s) {
         s.target = s.dir / "nowhere" / "QTRV011000.xlsx";
         s.args = {"--folder"};
       },
       Lock::None,
       2,
       {},
       "does not exist"},
      {"--folder naming the folder itself",
       {"QTRV011000.xlsx"},
       [](Stage& s) {
         s.target = s.books;
         s.args = {"--folder"};
       },
       Lock::None,
       0,
       {"QTRV011000  errors 0  warnings 0  inter-department 0  Verified"},
       "",
       true},
      {"rule database without rules",
       {"QTRV011000.xlsx"},
       [](Stage& s) { Query(s.home, "VuzivarI.mdb", "DELETE FROM AREA;"); },
       Lock::None,
       3,
       {"QTRV011000  errors 0  warnings 0  inter-department 0  Incomplete (no rules for this table)"},
       ""},
      {"table the rule database does not cover",
       {"QTRV011000.xlsx", "QTRV013000.xlsx"},
       [](Stage& s) {
         Query(s.home, "VuzivarI.mdb", "DELETE FROM AREA WHERE Hyo_ID = 'QTRV011000';");
         s.args = {"--folder"};
       },
       Lock::None,
       3,
       {"QTRV011000  errors 0  warnings 0  inter-department 0  Incomplete (no rules for this table)",
        "QTRV013000  errors 0  warnings 0  inter-department 0  Verified"},
       "",
       true},
      {"rule database of another edition",
       {"QTRV011000.xlsx"},
       [](Stage& s) { Query(s.home, "VuzivarI.mdb", "UPDATE Version_Inf SET Edition = 'Corvel2001年3月期';"); },
       Lock::None,
       2,
       {},
       "another edition"},
      {"rule database with an empty edition table",
       {"QTRV011000.xlsx"},
       [](Stage& s) { Query(s.home, "VuzivarI.mdb", "DELETE FROM Version_Inf;"); },
       Lock::None,
       2,
       {},
       "another edition (none"},
      {"transcript onto a device",
       {"QTRV011000.xlsx"},
       [](Stage& s) {
         s.args = {"--transcript", "/dev/full"};
       },
       Lock::None,
       2,
       {},
       "not a regular file"},
      {"standard output onto a full device",
       {"QTRV011000.xlsx"},
       [](Stage& s) { s.stdout_to = "/dev/full"; },
       Lock::None,
       3,
       {},
       "the summary could not be written",
       true},
      {"--report into a folder that does not exist",
       {"QTRV011000.xlsx"},
       [](Stage& s) {
         s.args = {"--report", Shell((s.dir / "nowhere" / "report.html").string())};
       },
       Lock::None,
       3,
       {"QTRV011000  errors 0  warnings 0  inter-department 0  Verified"},
       "cannot be written",
       true},
      {"sheet identifier typed in full-width digits",
       {"QTRV007000.xlsx"},
       [](Stage& s) {
         s.after_copy = [](Stage& t) {
           Python(
               "import openpyxl\n"
               "p = '" +
               (t.books / "QTRV007000.xlsx").string() +
               "'\n"
               "wb = openpyxl.load_workbook(p)\n"
               "wb.worksheets[0]['A4'].value = '００７０００'\n"
               "wb.save(p)\n");
         };
       },
       Lock::None,
       0,
       {"QTRV007000  errors 0  warnings 0  inter-department 0  Verified"},
       "",
       true},
      {"institution code typed in full-width digits",
       {"QTRV011000.xlsx"},
       [](Stage& s) {
         s.args = {"--institution", "０１２３"};
       },
       Lock::None,
       0,
       {"QTRV011000  errors 0  warnings 0  inter-department 0  Verified"},
       "",
       true},
      {"the user ends the run in the error list",
       {},
       [](Stage& s) {
         fs::create_directories(s.books);
         fs::copy_file(SampleSet("faults") / "QTRV013000.xlsx", s.books / "QTRV013000.xlsx");
         s.target = s.books / "QTRV013000.xlsx";
         s.answers = {"0", "ok", "Final_End"};
       },
       Lock::None,
       1,
       {"QTRV013000  errors 2  warnings 0  inter-department 0  Ended "
        "(「チェック終了」が選ばれ、チェックを途中で終了しました。)"},
       ""},
  };
  return kSituations;
}

TEST_F(OutcomesTest, EachSituationEndsWithAnHonestOutcomeAndExitStatus) {
  for (std::size_t i = 0; i < Situations().size(); ++i) {
    const Situation& c = Situations()[i];
    SCOPED_TRACE(c.name);
    Stage s;
    s.dir = tmp_.path() / ("case" + std::to_string(i));
    fs::create_directories(s.dir);
    s.home = CopyHome(s.dir);
    s.books = s.dir / "books";
    c.prepare(s);
    if (!c.books.empty()) CopyWorkbooks(SampleSet("clean"), c.books, s.books.parent_path(), s.books.filename());
    if (s.target.empty()) s.target = s.books / (c.books.empty() ? "none.xlsx" : c.books.front());
    if (s.after_copy) s.after_copy(s);

    // Another program's lock, held through the project's own database layer.
    std::optional<sqldb::Connection> locker;
    if (c.lock != Lock::None) {
      locker.emplace(s.home / "UWYI555134.mdb", sqldb::OpenMode::ReadWrite, run::LoadSettings(s.home).db_password);
      locker->Exec(c.lock == Lock::Write ? "BEGIN IMMEDIATE; SELECT count(*) FROM Hyo_Kanri;" : "BEGIN EXCLUSIVE;");
    }

    const fs::path transcript = s.dir / "transcript.jsonl";
    std::string command = s.prefix + Shell(Program().string()) + " check --home " + Shell(s.home.string()) +
                          " --transcript " + Shell(transcript.string());
    if (!s.answers.empty()) {
      std::string text;
      for (const auto& a : s.answers) text += a + "\n";
      test::WriteFile(s.dir / "answers.txt", text);
      command += " --answers " + Shell((s.dir / "answers.txt").string());
    }
    for (const auto& a : s.args) command += " " + a;
    command += " " + Shell(s.target.string());
    command += s.stdout_to.empty() ? " 2>&1" : " 2>&1 >" + s.stdout_to;
    std::string out;
    const int status = test::RunCommand(command, &out);
    if (locker) locker->Exec("ROLLBACK;");
    locker.reset();

    EXPECT_EQ(status, c.status) << out;
    if (!c.said.empty()) {
      EXPECT_NE(out.find(c.said), std::string::npos) << "missing \"" << c.said << "\" in\n" << out;
    }

    // The summary lines (standard error's lines start with "tallyscope").
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("/") && line.find("  errors ") != std::string::npos) lines.push_back(Outcome(line));
    }
    ASSERT_EQ(lines.size(), c.lines.size()) << out;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      EXPECT_TRUE(Matches(lines[j], c.lines[j])) << "got:  " << lines[j] << "\nwant: " << c.lines[j];
    }

    // The transcript's outcome records say what the summary lines say.
    if (!c.lines.empty() && fs::exists(transcript)) {
      std::size_t k = 0;
      for (const Json& r : test::ParseTranscript(test::ReadFile(transcript))) {
        if (Str(r, "kind") != "outcome") continue;
        ASSERT_LT(k, lines.size());
        EXPECT_TRUE(lines[k].ends_with("  " + Str(r, "outcome"))) << lines[k] << "\n" << Str(r, "outcome");
        ++k;
      }
      EXPECT_EQ(k, lines.size());
    }

    // Nothing else claims what did not happen: the lines above name every
    // verdict; the windows, the transcript's outcomes and the results
    // database must not say more.
    if (!c.verified) {
      if (fs::exists(transcript)) {
        // The totals may say "提出可能です" before the recording fails; the
        // last word must then take it back.
        bool claimed = false;
        for (const Json& r : test::ParseTranscript(test::ReadFile(transcript))) {
          if (Str(r, "kind") == "message") {
            const std::string text = Str(r, "text");
            if (text.find("提出可能です") != std::string::npos) claimed = true;
            if (text.find("まだ提出できません") != std::string::npos) claimed = false;
          }
          if (Str(r, "kind") == "outcome") {
            EXPECT_NE(Str(r, "outcome"), "Verified");
          }
        }
        EXPECT_FALSE(claimed) << "a message said the file can be submitted, and nothing took it back";
      }
      EXPECT_EQ(Query(s.home, "UWYI555134.mdb", "SELECT count(*) FROM Hyo_Kanri WHERE チェック結果 = 'Verified';"),
                "0\n");
    }
  }
}

}  // namespace
}  // namespace tally::e2e
