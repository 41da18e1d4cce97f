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

  //! Puts a value matrix into g as Set_Matrix leaves it: row codes `keys`
  //! (matrix rows 1..) on sheet rows 10, 11, ...; column numbers `numbers`
  //! (element 0 for the key column, in column B; value columns C, D, ...);
  //! values `rows[i][c - 1]` for row i + 1 and value column c; every column
  //! subject to the column checks.
  void PutMatrix(const std::vector<double>& keys, const std::vector<std::string>& numbers,
                 const std::vector<std::vector<run::Variant>>& rows) {
    g.gRow_Count = static_cast<int>(keys.size());
    g.gCol_Count = static_cast<int>(numbers.size()) - 1;
    g.gKey_Val.ReDim(g.gRow_Count);
    for (int i = 0; i < g.gRow_Count; ++i) g.gKey_Val.at(i + 1) = keys[static_cast<std::size_t>(i)];
    g.gData.ReDim(g.gCol_Count, g.gRow_Count);
    g.gCell_Adr.ReDim(g.gCol_Count, g.gRow_Count);
    for (int c = 0; c <= g.gCol_Count; ++c) g.gData.at(c, 0) = run::Variant(numbers[static_cast<std::size_t>(c)]);
    for (int r = 1; r <= g.gRow_Count; ++r) {
      for (int c = 1; c <= g.gCol_Count; ++c) {
        g.gCell_Adr.at(c, r) = std::string(1, static_cast<char>('B' + c)) + std::to_string(9 + r);
        const auto& row = rows.at(static_cast<std::size_t>(r) - 1);
        g.gData.at(c, r) = static_cast<std::size_t>(c) <= row.size() ? row[static_cast<std::size_t>(c) - 1]
                                                                     : run::Variant(std::string());
      }
    }
    g.gData_Count = 0;
    g.gRetu_List.assign(numbers.size(), "1");
    ClearMarks(0, 0);
  }

  //! Empty finding tables for `retu` column rules and `gyo` row rules.
  void ClearMarks(int retu, int gyo) {
    g.gRetu_Row.ReDim(retu, g.gRow_Count);
    g.gRetu_Col.ReDim(retu, g.gCol_Count);
    g.gRetu_Diff.ReDim(retu, g.gCol_Count);
    g.gGyo_Err.ReDim(gyo, g.gRow_Count);
    g.gGyo_Diff.ReDim(gyo, g.gRow_Count);
    g.gCalc_Err.ReDim(gyo, g.gRow_Count);
    g.gCalc_Val.ReDim(gyo, g.gRow_Count);
  }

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
