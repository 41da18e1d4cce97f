// Two programs at once on one results database: while a first run is in the
// middle of writing it (held there by the hooked file layer, its lock on
// the file taken), a second run checks another table. The second run waits
// for the lock, or, when the first holds it longer than it waits, says that
// the database is busy; neither damages the database, and the first run's
// result is recorded either way.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "db/engine.h"
#include "robust/io_faults.h"
#include "robust/robust_support.h"

namespace tally::robust {
namespace {

class TwoRuns : public testing::Test {
 protected:
  void SetUp() override {
    Report first;  // table 8
    first.Write(home.Books() / "t8.xlsx");
    Report second;
    second.a4 = "002001";
    second.Write(home.Books() / "t2.xlsx");
  }

  // Starts the first run in a child process. It begins when told on `start`,
  // and at its first write into the results database file itself (the
  // database's lock is then held for the commit) it says so on `holding`
  // and stays there for hold_ms, or until told on `go` when hold_ms is 0.
  // Exits 0 when its workbook was recorded "Verified" without a message
  // about the database.
  pid_t StartFirst(Pipe& start, Pipe& holding, Pipe& go, int hold_ms) {
    return Fork([&, hold_ms] {
      start.KeepReadEnd();
      holding.KeepWriteEnd();
      go.KeepReadEnd();
      std::int64_t v = 0;
      if (!start.Read(v)) return 10;
      bool held = false;
      const std::string results = home.ResultsFile().string();
      InstallIoHook([&](const IoEvent& e) {
        if (held || e.op != IoOp::Write || e.file != results) return;
        held = true;
        holding.Write(1);
        if (hold_ms > 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
        } else {
          std::int64_t w = 0;
          go.Read(w);
        }
      });
      const Outcome out = RunCheck(home, home.Books() / "t8.xlsx");
      if (!held) return 11;
      if (out.summary.workbooks.size() != 1 || out.summary.workbooks[0].result != run::WorkbookResult::Verified)
        return 12;
      if (out.Has("データベース") || out.Has("busy")) return 13;
      return 0;
    });
  }

  std::string Recorded(const std::string& id) {
    db::Database d(home.ResultsFile(), kPassword);
    return run::CStr(d.Select("Hyo_Kanri", "\"表の番号\" = ?", {run::Variant(id)}).Field("チェック結果"));
  }
  long KeptRows(const std::string& id) {
    db::Database d(home.ResultsFile(), kPassword);
    if (!d.HasTable(id)) return -1;
    return static_cast<long>(d.Query("SELECT count(*) FROM " + id).Field(0).Number());
  }

  Home home;
};

TEST_F(TwoRuns, TheSecondWaitsWhileTheFirstWrites) {
  Pipe start;
  Pipe holding;
  Pipe go;
  const pid_t first = StartFirst(start, holding, go, 400);
  start.KeepWriteEnd();
  holding.KeepReadEnd();
  go.KeepWriteEnd();

  const Outcome second = RunCheck(home, home.Books() / "t2.xlsx", "", {}, "0123", [&](run::RunState&) {
    start.Write(1);
    std::int64_t v = 0;
    ASSERT_TRUE(holding.Read(v)) << "the first run never wrote its database";
  });
  const int status = Wait(first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "first run: status " << status;

  EXPECT_FALSE(second.Has("busy")) << second.Text();
  ASSERT_EQ(second.summary.workbooks.size(), 1u);
  EXPECT_EQ(second.summary.workbooks[0].result, run::WorkbookResult::Verified);
  EXPECT_EQ(Inspect(home.ResultsFile()).integrity, "ok");
  EXPECT_EQ(Recorded("QTRV008000"), "Verified");
  EXPECT_EQ(Recorded("QTRV002001"), "Verified");
  EXPECT_EQ(KeptRows("QTRV008000"), 120);
  EXPECT_EQ(KeptRows("QTRV002001"), 120);
}

TEST_F(TwoRuns, TheSecondSaysTheDatabaseIsBusyWhenTheFirstHoldsItLonger) {
  Pipe start;
  Pipe holding;
  Pipe go;
  const pid_t first = StartFirst(start, holding, go, 0);
  start.KeepWriteEnd();
  holding.KeepReadEnd();
  go.KeepWriteEnd();

  const Outcome second = RunCheck(home, home.Books() / "t2.xlsx", "", {}, "0123", [&](run::RunState& g) {
    // The second run's connection, made before the first takes the lock,
    // waits a short time only (a user waits five seconds).
    db::SessionDatabase(g, g.gData_DB, kPassword).SetBusyTimeout(std::chrono::milliseconds(300));
    start.Write(1);
    std::int64_t v = 0;
    ASSERT_TRUE(holding.Read(v)) << "the first run never wrote its database";
  });
  go.Write(1);
  const int status = Wait(first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "first run: status " << status;

  // The second run's steps that needed the database meanwhile (the
  // breakdown comparison reads kept tables, the recording writes) are
  // refused, each telling the reason and the file; a result that was not
  // reached or not written is not recorded, and the user is told last that
  // the file cannot be submitted yet.
  EXPECT_TRUE(second.Has("チェック結果を記録できなかったため、このファイルはまだ提出できません。")) << second.Text();
  ASSERT_EQ(second.summary.workbooks.size(), 1u);
  EXPECT_FALSE(second.summary.workbooks[0].Verified());
  const std::string busy = "\\\"" + home.ResultsFile().string() + "\\\" is busy: another program is using it.";
  for (const auto& line : second.lines) {
    if (line.find("UWYI555134.mdb") != std::string::npos) {
      EXPECT_NE(line.find(busy), std::string::npos) << line;
    }
  }

  EXPECT_EQ(Inspect(home.ResultsFile()).integrity, "ok");
  EXPECT_EQ(Recorded("QTRV008000"), "Verified");
  EXPECT_EQ(Recorded("QTRV002001"), "");
  EXPECT_EQ(KeptRows("QTRV008000"), 120);
  EXPECT_EQ(KeptRows("QTRV002001"), -1);
}

// Two checks of one table at once (two versions of its workbook), while a
// third program reads: the table list's row of the table (the file name)
// and its kept table always come from the same workbook, whichever run
// commits last, and every reading in between sees one complete state. The
// first run pauses after its first commit of the results database (as a
// slow stamp of the workbook would), so that the second run writes in
// between whenever there is an "in between" to write in.
TEST_F(TwoRuns, TwoChecksOfOneTableNeverMixTheirResultAndKeptValues) {
  Report a;
  a.Write(home.Books() / "a.xlsx");
  Report b;
  b.scale = 3;  // row 1's 前期 is 150 instead of 50
  b.Write(home.Books() / "b.xlsx");
  ASSERT_EQ(RunCheck(home, home.Books() / "a.xlsx").summary.workbooks.at(0).result, run::WorkbookResult::Verified);

  // "a" or "b" when the two agree, "?" with what was read when they do not.
  const auto state = [this]() -> std::string {
    db::Database d(home.ResultsFile(), kPassword);
    const db::Recordset rs = d.Query(
        "SELECT h.\"ファイル名\", t.\"前期\" FROM Hyo_Kanri h LEFT JOIN QTRV008000 t "
        "ON t.Sheet_No = 1 AND t.Area_No = 1 AND t.CODE = '1' WHERE h.\"表の番号\" = 'QTRV008000'");
    const std::string file = run::CStr(rs.Field(0));
    const double kept = rs.Field(1).Number();
    if (file.ends_with("/a.xlsx") && kept == 50e6) return "a";
    if (file.ends_with("/b.xlsx") && kept == 150e6) return "b";
    return "? " + file + " " + run::CStr(rs.Field(1));
  };
  ASSERT_EQ(state(), "a");

  const fs::path stop = home.Dir() / "stop";
  for (int trial = 0; trial < 8; ++trial) {
    fs::remove(stop);
    const pid_t reader = Fork([&] {
      long reads = 0;
      while (!fs::exists(stop)) {
        try {
          const std::string seen = state();
          if (seen != "a" && seen != "b") {
            std::fprintf(stderr, "read %s\n", seen.c_str());
            return 1;
          }
          ++reads;
        } catch (const db::DbError&) {
          // busy while a run commits: read again
        }
      }
      return reads > 0 ? 0 : 2;
    });
    const auto check = [&](const char* book, bool pause) {
      return Fork([&, book, pause] {
        const std::string journal = home.ResultsFile().string() + "-journal";
        bool paused = !pause;
        InstallIoHook([&](const IoEvent& e) {
          // The journal deleted: a commit of the results database has ended.
          if (paused || !e.done || e.op != IoOp::Delete || e.file != journal) return;
          paused = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        const Outcome out = RunCheck(home, home.Books() / book);
        return out.summary.workbooks.size() == 1 && out.summary.workbooks[0].result == run::WorkbookResult::Verified
                   ? 0
                   : 1;
      });
    };
    const pid_t first = check(trial % 2 == 0 ? "a.xlsx" : "b.xlsx", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const pid_t second = check(trial % 2 == 0 ? "b.xlsx" : "a.xlsx", false);
    for (const pid_t run : {first, second}) {
      const int status = Wait(run);
      // A run may find the database busy past its wait and not record; it
      // then changes nothing.
      EXPECT_TRUE(WIFEXITED(status)) << "trial " << trial << ": status " << status;
    }
    test::WriteFile(stop, "");
    const int status = Wait(reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "trial " << trial << ": reader status " << status;
    const std::string seen = state();
    EXPECT_TRUE(seen == "a" || seen == "b") << "trial " << trial << ": " << seen;
  }
  EXPECT_EQ(Inspect(home.ResultsFile()).integrity, "ok");
}

}  // namespace
}  // namespace tally::robust
