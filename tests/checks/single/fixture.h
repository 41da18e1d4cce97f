// Helpers for the tests of the single-table checks: a run state with a
// recording front end, a value matrix put in directly, and rule rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/rules.h"
#include "run/state.h"
#include "run/variant.h"
#include "support/matrix_fixture.h"
#include "support/recording_ui.h"

namespace tally::test {

//! A run state on area 1 of worksheet 1 of "QTRV002001", sheet part 1.
class CheckTest : public ::testing::Test {
 protected:
  CheckTest() {
    g.ui = &ui;
    g.gHyo_ID = "QTRV002001";
    g.gSheet_Part = 1;
    g.gSheet_No = 1;
    g.gArea_No = 1;
  }

  //! Puts a value matrix into g (PutValueMatrix); `retu`, when given, says
  //! which columns are subject to the column checks.
  void PutMatrix(const std::vector<double>& keys, const std::vector<std::string>& numbers,
                 const std::vector<std::vector<run::Variant>>& rows, std::vector<std::string> retu = {}) {
    PutValueMatrix(g, keys, numbers, rows);
    if (!retu.empty()) g.gRetu_List = std::move(retu);
  }

  //! A Retu_Chk row of the current area.
  db::RuleRow RetuRule(const std::string& code, const std::string& codes, const std::string& coef,
                       const std::string& tolerance, const std::string& exempt = "G") const {
    return {1, g.gHyo_ID, g.gSheet_No, g.gArea_No, code, codes, coef, tolerance, exempt, "", "", "", ""};
  }
  //! A Gyo_Chk row of the current area.
  db::RuleRow GyoRule(const std::string& columns, const std::string& coef, const std::string& tolerance,
                      const std::string& excluded = "") const {
    return {1, g.gHyo_ID, g.gSheet_No, g.gArea_No, columns, coef, tolerance, excluded, "", "", "", ""};
  }
  void UseRetu(std::vector<db::RuleRow> rows) {
    db::RuleTables t;
    t.retu_chk = std::move(rows);
    db::UseRuleTables(g, std::move(t));
  }
  void UseGyo(std::vector<db::RuleRow> rows) {
    db::RuleTables t;
    t.gyo_chk = std::move(rows);
    db::UseRuleTables(g, std::move(t));
  }

  RecordingUi ui;
  run::RunState g;
};

//! An empty cell value.
inline const run::Variant kBlank{};

}  // namespace tally::test
