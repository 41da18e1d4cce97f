// Helpers for the tests of the review windows' shared logic and of the
// headless front end: a run state on one area with a value matrix and marks
// put in directly, rule rows of that area, and a home folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/rules.h"
#include "run/state.h"
#include "run/variant.h"
#include "support/matrix_fixture.h"
#include "support/recording_ui.h"
#include "support/support.h"

namespace tally::test {

//! A run state on area 1 of worksheet 1 of "QTRV002001", with the home folder
//! a fresh temporary folder and a recording front end.
class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    g.ui = &ui;
    g.settings.home = home.path();
    g.gHyo_ID = "QTRV002001";
    g.gSheet_Part = 1;
    g.gSheet_No = 1;
    g.gArea_No = 1;
  }

  //! Puts a value matrix into g (PutValueMatrix) with no findings marked.
  void PutMatrix(const std::vector<double>& keys, const std::vector<std::string>& numbers,
                 const std::vector<std::vector<run::Variant>>& rows) {
    PutValueMatrix(g, keys, numbers, rows);
    ClearMarks(0, 0);
  }

  //! Empty finding tables for `retu` column rules and `gyo` row rules.
  void ClearMarks(int retu, int gyo) { test::ClearMarks(g, retu, gyo); }

  //! A Retu_Chk row of the current area with its texts.
  db::RuleRow RetuRule(const std::string& codes, const std::string& coef, const std::string& advice,
                       const std::string& reason, const std::string& note, const std::string& formula) const {
    return {1, g.gHyo_ID, g.gSheet_No, g.gArea_No, "A", codes, coef, "D", "G", advice, reason, note, formula};
  }
  //! A Gyo_Chk row of the current area with its texts.
  db::RuleRow GyoRule(const std::string& columns, const std::string& coef, const std::string& advice,
                      const std::string& reason, const std::string& note, const std::string& formula) const {
    return {1, g.gHyo_ID, g.gSheet_No, g.gArea_No, columns, coef, "D", advice, "", reason, note, formula};
  }

  TempDir home;
  RecordingUi ui;
  run::RunState g;
};

}  // namespace tally::test
