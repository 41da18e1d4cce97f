// Nothing is lost when the program is killed part-way: a child process runs
// the end of a checked workbook (the keeping, Hozon_All, and the recording,
// Record_Result, which write the kept table and the result row in one
// transaction), the recording alone or the save of a workbook, and dies by SIGKILL at one
// point after another. Afterwards every database passes the sqlcipher
// shell's integrity check and holds either the state before the operation
// or the state after it, and the workbook on disk is the old file or the new
// one, never a torn one.
//
// The database operations are killed at their file operations: the hooked
// file layer (io_faults.h) counts every write, truncation, flush and
// deletion of the databases and their journals, and kills the child just
// before the chosen one. The save is killed by the clock, at delays spread
// over the time a save takes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/hozon.h"
#include "db/results.h"
#include "driver/hozon_all.h"
#include "robust/io_faults.h"
#include "robust/robust_support.h"
#include "run/xl_app.h"
#include "support/recording_ui.h"
#include "support/xlsx_fixture.h"
#include "workbook/workbook.h"

namespace tally::robust {
namespace {

// Kill points of an operation with `total` file operations: k kills just
// before operation k, total + 1 just after the last. Every point when there
// are at most kMaxPoints, else the first and last few (a transaction's commit
// is at its end) and an even spread between them.
constexpr long kMaxPoints = 48;

std::vector<long> KillPoints(long total) {
  std::vector<long> points;
  const long last = total + 1;
  if (last <= kMaxPoints) {
    for (long k = 1; k <= last; ++k) points.push_back(k);
    return points;
  }
  constexpr long kEnds = 6;
  for (long k = 1; k <= kEnds; ++k) points.push_back(k);
  const long inner = kMaxPoints - 2 * kEnds;
  for (long i = 1; i <= inner; ++i) points.push_back(kEnds + (last - 2 * kEnds) * i / (inner + 1));
  for (long k = last - kEnds + 1; k <= last; ++k) points.push_back(k);
  return points;
}

// Runs op in a child process over the hooked file layer. kill_at > 0 kills
// the child at that kill point. Returns the number of file operations of a
// run that finished, or -1 when the child was killed.
long RunVictim(const std::function<void()>& op, long kill_at, long total = 0) {
  Pipe done;
  const pid_t pid = Fork([&] {
    done.KeepWriteEnd();
    InstallIoHook([kill_at, total](const IoEvent& e) {
      if ((!e.done && e.index == kill_at) || (e.done && e.index == total && kill_at == total + 1)) {
        kill(getpid(), SIGKILL);
      }
    });
    op();
    done.Write(IoCount());
    return 0;
  });
  done.KeepReadEnd();
  const int status = Wait(pid);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
  std::int64_t ops = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && done.Read(ops, 1000))
      << "the operation failed in the child (status " << status << ")";
  return ops;
}

// A database file's bytes, to put back between kills (its journal removed).
class Saved {
 public:
  explicit Saved(fs::path file) : file_(std::move(file)), bytes_(test::ReadFile(file_)) {}
  void Restore() const {
    fs::remove(file_.string() + "-journal");
    test::WriteFile(file_, bytes_);
  }

 private:
  fs::path file_;
  std::string bytes_;
};

class Crash : public testing::Test {
 protected:
  void SetUp() override {
    Report old_values;
    old_values.Write(home.Books() / "old.xlsx");
    Report new_values;
    new_values.scale = 3;
    new_values.Write(home.Books() / "new.xlsx");
  }

  // A run state for table 8 of the workbook, as the driver has it when the
  // end-of-workbook work begins.
  void Prepare(run::RunState& g, test::RecordingUi& ui, const std::string& book) const {
    home.Prepare(g, &ui);
    g.gHyo_ID = "QTRV008000";
    g.gKinyu_Name = "テスト銀行";
    g.gKijun_Bi = "2001H002";
    g.gFolder = home.Books().string();
    g.gFile_Name = book;
    g.gBumon_Data.ReDim(5);
    g.gXlApp.reset();  // released before it is opened again, as the driver does
    g.gXlApp = run::XlApp::Open(home.Books() / book, &ui);
  }

  // The end of a checked workbook: its areas kept, the result recorded.
  void KeepAndRecord(const std::string& book) const {
    test::RecordingUi ui;
    run::RunState g;
    Prepare(g, ui, book);
    db::Hozon_Init(g);
    tally::run::Hozon_All(g);
    if (!db::Record_Result(g, 0, 2, 1)) throw std::runtime_error("not recorded: " + testing::PrintToString(ui.Texts()));
  }

  void Record(const std::string& book) const {
    test::RecordingUi ui;
    run::RunState g;
    Prepare(g, ui, book);
    if (!db::Record_Result(g, 0, 2, 1)) throw std::runtime_error("not recorded: " + testing::PrintToString(ui.Texts()));
  }

  // Kills op at point after point; after each kill every file of `files`
  // must pass the integrity check and hold its state before or after op, and
  // the files together one of the `allowed` combinations ("b"/"a" per file).
  // Returns how often each combination was seen.
  std::map<std::string, int> KillThroughout(const std::function<void()>& op, const std::vector<fs::path>& files,
                                            const std::vector<std::string>& allowed) {
    std::vector<Saved> saved;
    std::vector<std::string> before;
    for (const auto& f : files) {
      saved.emplace_back(f);
      before.push_back(Inspect(f).dump);
    }
    const long total = RunVictim(op, 0);
    EXPECT_GT(total, 0);
    RecordProperty("file_operations", static_cast<int>(total));
    std::vector<std::string> after;
    for (const auto& f : files) after.push_back(Inspect(f).dump);
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_NE(before[i], after[i]) << files[i];

    std::map<std::string, int> seen;
    for (const long k : KillPoints(total)) {
      for (const auto& s : saved) s.Restore();
      EXPECT_EQ(RunVictim(op, k, total), -1) << "not killed at file operation " << k << " of " << total;
      std::string state;
      for (std::size_t i = 0; i < files.size(); ++i) {
        const DatabaseView view = Inspect(files[i]);
        EXPECT_EQ(view.integrity, "ok") << files[i] << " after a kill at " << k << " of " << total;
        if (view.dump == before[i]) {
          state += "b";
        } else if (view.dump == after[i]) {
          state += "a";
        } else {
          state += "?";
          ADD_FAILURE() << files[i] << " is neither as before nor as after, killed at " << k << " of " << total << ":\n"
                        << view.dump;
        }
      }
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), state), allowed.end())
          << "states " << state << " after a kill at " << k << " of " << total;
      ++seen[state];
    }
    return seen;
  }

  Home home;
};

TEST_F(Crash, KeepingAndRecordingKilledAnywhereLeaveTheOldTableAndResultOrTheNew) {
  // The state a new check replaces: the old workbook's kept table and result
  // row (its file name), and the profile, which the new check leaves as it is.
  KeepAndRecord("old.xlsx");
  const auto seen = KillThroughout([this] { KeepAndRecord("new.xlsx"); }, {home.ResultsFile()}, {"b", "a"});
  EXPECT_GT(seen.count("b"), 0u);
  EXPECT_GT(seen.count("a"), 0u) << "no kill fell after the commit";
}

TEST_F(Crash, RecordingKilledAnywhereLeavesTheOldResultOrTheNew) {
  // The results database is written first, then the rule database's
  // profile: a kill between them leaves the first new and the second old.
  const auto seen =
      KillThroughout([this] { Record("new.xlsx"); }, {home.ResultsFile(), home.RulesFile()}, {"bb", "ab", "aa"});
  EXPECT_GT(seen.count("bb"), 0u);
  EXPECT_GT(seen.count("ab"), 0u) << "no kill fell between the two commits";
  EXPECT_GT(seen.count("aa"), 0u) << "no kill fell after the last commit";
}

constexpr int kRows = 600;

// A workbook large enough that its save takes a measurable time.
void WriteLargeWorkbook(const fs::path& file) {
  test::XlsxFixture f;
  auto& sheet = f.Sheet("S1");
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 0; c < 12; ++c) {
      const std::string address = std::string(1, static_cast<char>('A' + c)) + std::to_string(r);
      if (c % 4 == 0) {
        sheet.Text(address, "項目 " + std::to_string(r * 13 + c));
      } else {
        sheet.Number(address, r * 1000.25 + c, c % 3 == 0 ? "#,##0.00" : "");
      }
    }
  }
  f.Write(file);
}

TEST_F(Crash, SaveKilledAnywhereLeavesTheOldFileOrTheNew) {
  // On the disk, where the flush of the new file takes its time.
  const test::TempDir disk;
  const fs::path file = disk / "large.xlsx";
  WriteLargeWorkbook(file);
  const std::string old_bytes = test::ReadFile(file);

  // The child opens the workbook, changes every sheet, says it is ready,
  // saves and reports how long the save took.
  const auto save = [&](Pipe& ready, Pipe& took) {
    return Fork([&] {
      ready.KeepWriteEnd();
      took.KeepWriteEnd();
      auto xl = run::XlApp::Open(file, nullptr);
      for (int r = 1; r <= kRows; r += 7) xl->SetValue(1, "B" + std::to_string(r), run::Variant(-1.5));
      ready.Write(1);
      const auto start = std::chrono::steady_clock::now();
      xl->Save();
      took.Write(
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
      return 0;
    });
  };
  // "old", "new", or why the file is neither.
  const auto state = [&]() -> std::string {
    const std::string bytes = test::ReadFile(file);
    if (bytes == old_bytes) return "old";
    try {
      const auto wb = workbook::Workbook::FromBytes(bytes, "saved.xlsx");
      for (std::uint32_t r = 1; r <= kRows; r += 7) {
        if (wb->At(0).Value(workbook::CellRef{r, 2}).number != -1.5) return "a mixture of old and new";
      }
      return "new";
    } catch (const workbook::Error& e) {
      return std::string("torn: ") + e.what();
    }
  };

  // How long a save takes here.
  std::int64_t took = 0;
  {
    Pipe ready;
    Pipe done;
    const pid_t pid = save(ready, done);
    ready.KeepReadEnd();
    done.KeepReadEnd();
    std::int64_t v = 0;
    ASSERT_TRUE(ready.Read(v));
    ASSERT_TRUE(done.Read(took));
    ASSERT_EQ(Wait(pid), 0);
    ASSERT_EQ(state(), "new");
  }

  std::map<std::string, int> seen;
  int temporaries = 0;
  // Half the kills spread over the save, half around its end, where the
  // new file is written, flushed and renamed.
  constexpr int kKills = 16;
  const auto delay = [took](int i) {
    constexpr int kHalf = kKills / 2;
    const double at = i < kHalf ? static_cast<double>(i) / kHalf : 0.85 + 0.3 * (i - kHalf) / (kHalf - 1);
    return std::chrono::microseconds(static_cast<std::int64_t>(static_cast<double>(took) * at));
  };
  for (int i = 0; i < kKills; ++i) {
    test::WriteFile(file, old_bytes);
    Pipe ready;
    Pipe done;
    const pid_t pid = save(ready, done);
    ready.KeepReadEnd();
    done.KeepReadEnd();
    std::int64_t v = 0;
    ASSERT_TRUE(ready.Read(v));
    std::this_thread::sleep_for(delay(i));
    kill(pid, SIGKILL);
    Wait(pid);
    const std::string s = state();
    EXPECT_TRUE(s == "old" || s == "new") << "after a kill " << i << "/" << kKills << " into the save: " << s;
    ++seen[s];
    // A save killed while writing leaves its temporary file beside the
    // workbook (a hidden ".~ts" file); the workbook is whole.
    for (const auto& e : fs::directory_iterator(disk.path())) {
      if (e.path().filename().string().starts_with(".~ts")) {
        ++temporaries;
        fs::remove(e.path());
      }
    }
  }
  RecordProperty("old", seen["old"]);
  RecordProperty("new", seen["new"]);
  RecordProperty("killed_while_writing", temporaries);
  EXPECT_GT(seen["old"], 0);
}

}  // namespace
}  // namespace tally::robust
