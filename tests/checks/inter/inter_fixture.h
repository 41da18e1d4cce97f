// Helpers for the tests of the inter-table checks: a run state with a
// recording front end that keeps a copy of every finding shown, kept data in
// memory, and a value matrix put in directly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "checks/inter/inter_detail.h"
#include "run/state.h"
#include "run/variant.h"
#include "support/matrix_fixture.h"
#include "support/recording_ui.h"

namespace tally::test {

//! A parameterised case's name for GoogleTest: its `name` with every
//! character that is not a letter or digit made "_".
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  std::string n = param.param.name;
  for (char& ch : n) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
}

//! The finding record as the inter-table view saw it.
struct Shown {
  std::string title;
  std::string message;
  std::vector<std::string> tables;
  std::vector<bool> buttons;
  int table_idx = 0;
  std::array<std::string, 6> captions;
  std::array<run::Variant, 6> values;
  std::array<std::string, 2> notes;
  std::string advice;
};

//! Kept data in memory. A kept table's value columns are named by their
//! column numbers ("5", "6" ...), so that Value (the kept-value lookup) finds
//! a column by its number as the real lookup does through Retu_Mei.
class MemoryKept : public checks::KeptData {
 public:
  //! Adds a kept row (values in units, stored x 1,000,000; an empty value is
  //! a blank cell) to table `hyo_id`, created with `columns` on first use.
  void Row(const std::string& hyo_id, int sheet, int area, const std::string& koumoku, const std::string& code,
           const std::vector<run::Variant>& values, const std::vector<std::string>& columns = {"5", "6", "7", "8"}) {
    auto [it, added] = tables_.try_emplace(hyo_id);
    if (added) {
      order_.push_back(hyo_id);
      it->second.columns = {"Hyo_ID", "Sheet_No", "Area_No", "Koumoku", "CODE"};
      it->second.columns.insert(it->second.columns.end(), columns.begin(), columns.end());
    }
    db::RuleRow row{hyo_id, sheet, area, koumoku.empty() ? run::Variant() : run::Variant(koumoku), code};
    for (const auto& v : values) row.push_back(v.IsNumber() ? run::Variant(v.Number() * 1000000.0) : v);
    it->second.rows.push_back(row);
  }
  //! An empty kept table (the table was kept, the row is missing).
  void EmptyTable(const std::string& hyo_id) {
    Row(hyo_id, 0, 0, "", "", {});
    tables_[hyo_id].rows.clear();
  }

  run::Variant Value(const std::string& hyo_id, int sheet_no, int area_no, const std::string& column, double code,
                     const std::string& koumoku) override {
    ++lookups;
    const auto it = tables_.find(hyo_id);
    if (it == tables_.end()) return "None";
    const auto& cols = it->second.columns;
    const auto col = std::find(cols.begin(), cols.end(), column);
    for (const auto& row : it->second.rows) {
      if (row[1] != run::Variant(sheet_no) || row[2] != run::Variant(area_no)) continue;
      const bool match = code == 0 ? run::CStr(row[3]) == koumoku : run::CStr(row[4]) == run::NumberText(code);
      if (!match) continue;
      if (col == cols.end()) return std::string();
      const auto pos = static_cast<std::size_t>(col - cols.begin());
      return pos < row.size() ? run::CStr(row[pos]) : std::string();
    }
    return std::string();
  }
  std::vector<std::string> TableNames() override { return order_; }
  std::optional<checks::KeptTable> Table(const std::string& name) override {
    const auto it = tables_.find(name);
    if (it == tables_.end()) return std::nullopt;
    return it->second;
  }

  int lookups = 0;  //!< Value calls

 private:
  std::map<std::string, checks::KeptTable> tables_;
  std::vector<std::string> order_;
};

//! A run state on a given area, a recording front end that copies each
//! finding, and kept data in memory.
class InterTest : public ::testing::Test {
 protected:
  InterTest() {
    g.ui = &ui;
    ui.on_inter_table = [this](run::RunState& s) {
      shown.push_back(Shown{s.gQ_Title, s.gQ_Message, s.gQ_Tables, s.gQ_TableBtn, s.gQ_TableIdx, s.gQ_Caption,
                            s.gQ_Value, s.gQ_Note, s.gAdvice_No});
    };
  }

  void At(const std::string& hyo_id, int sheet, int area) {
    g.gHyo_ID = hyo_id;
    g.gSheet_No = sheet;
    g.gArea_No = area;
  }

  //! Puts a value matrix into g (PutValueMatrix): row codes `keys`, column
  //! numbers `numbers` of the value columns 1.., and values rows[i][c - 1]
  //! of row i + 1, column c.
  void PutMatrix(const std::vector<double>& keys, const std::vector<std::string>& numbers,
                 const std::vector<std::vector<run::Variant>>& rows) {
    std::vector<std::string> with_key{""};
    with_key.insert(with_key.end(), numbers.begin(), numbers.end());
    PutValueMatrix(g, keys, with_key, rows);
  }

  RecordingUi ui;  // outlives g, whose workbook tells it when it goes
  run::RunState g;
  MemoryKept kept;
  std::vector<Shown> shown;
};

}  // namespace tally::test
