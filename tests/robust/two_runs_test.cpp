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

  // The keeping and the recording of the second run are refused, and so is
  // every other step that needed the database meanwhile (the breakdown
  // comparison reads kept tables), each telling the reason and the file.
  EXPECT_TRUE(second.Has("Hozon_All を実行できませんでした。")) << second.Text();
  EXPECT_TRUE(second.Has("チェック結果を結果データベースに記録できませんでした。")) << second.Text();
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

}  // namespace
}  // namespace tally::robust
