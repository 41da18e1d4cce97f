// Helpers for the tests of the single-table checks: a run state with a
// recording front end, a value matrix put in directly, and rule rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/rules.h"
#include "run/state.h"
#include "run/variant.h"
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

  //! Puts a value matrix into g as Set_Matrix leaves it: row codes `keys`
  //! (matrix rows 1..), column numbers `numbers` (element 0 for the key
  //! column), values `rows[i][c - 1]` for row i + 1 and value column c, and
  //! every value column subject to the column checks unless `retu` says.
  void PutMatrix(const std::vector<double>& keys, const std::vector<std::string>& numbers,
                 const std::vector<std::vector<run::Variant>>& rows, std::vector<std::string> retu = {}) {
    g.gRow_Count = static_cast<int>(keys.size());
    g.gCol_Count = static_cast<int>(numbers.size()) - 1;
    g.gKey_Val.ReDim(g.gRow_Count);
    for (int i = 0; i < g.gRow_Count; ++i) g.gKey_Val.at(i + 1) = keys[static_cast<std::size_t>(i)];
    g.gData.ReDim(g.gCol_Count, g.gRow_Count);
    g.gCell_Adr.ReDim(g.gCol_Count, g.gRow_Count);
    for (int c = 0; c <= g.gCol_Count; ++c) g.gData.at(c, 0) = run::Variant(numbers[static_cast<std::size_t>(c)]);
    g.gData_Count = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        g.gData.at(static_cast<long>(c) + 1, static_cast<long>(r) + 1) = rows[r][c];
        if (!rows[r][c].IsBlank()) ++g.gData_Count;
      }
    }
    if (retu.empty()) retu.assign(numbers.size(), "1");
    g.gRetu_List = retu;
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
