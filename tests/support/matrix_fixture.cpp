// A value matrix put into a run state directly (see matrix_fixture.h).
#include "support/matrix_fixture.h"

namespace tally::test {

// gCol_Count is one less than the size of numbers, because element 0 names the key column; for
// example numbers {"K", "1", "2"} gives two value columns.
void PutValueMatrix(run::RunState& g, const std::vector<double>& keys, const std::vector<std::string>& numbers,
                    const std::vector<std::vector<run::Variant>>& rows) {
  g.gRow_Count = static_cast<int>(keys.size());
  g.gCol_Count = static_cast<int>(numbers.size()) - 1;
  g.gKey_Val.ReDim(g.gRow_Count);
  g.gData.ReDim(g.gCol_Count, g.gRow_Count);
  g.gCell_Adr.ReDim(g.gCol_Count, g.gRow_Count);
  // Row 0 of gData holds the column numbers for every c from 0 (the key column) up to gCol_Count,
  // so this loop includes both ends.
  for (int c = 0; c <= g.gCol_Count; ++c) g.gData.at(c, 0) = run::Variant(numbers[static_cast<std::size_t>(c)]);
  g.gData_Count = 0;
  for (int r = 1; r <= g.gRow_Count; ++r) {
    g.gKey_Val.at(r) = keys[static_cast<std::size_t>(r) - 1];
    // When rows has fewer entries than keys, row is null: that matrix row gets addresses but no
    // values, and it adds nothing to gData_Count.
    const std::vector<run::Variant>* row =
        static_cast<std::size_t>(r) <= rows.size() ? &rows[static_cast<std::size_t>(r) - 1] : nullptr;
    for (int c = 1; c <= g.gCol_Count; ++c) {
      // The letter is 'B' + c and the sheet row is 9 + r, so c = 2, r = 3 gives "D12".
      g.gCell_Adr.at(c, r) = std::string(1, static_cast<char>('B' + c)) + std::to_string(9 + r);
      if (row != nullptr && static_cast<std::size_t>(c) <= row->size()) {
        g.gData.at(c, r) = (*row)[static_cast<std::size_t>(c) - 1];
        if (!g.gData.at(c, r).IsBlank()) ++g.gData_Count;
      }
    }
  }
  // gRetu_List gets one entry per element of numbers, so element 0 for the key column is included.
  g.gRetu_List.assign(numbers.size(), "1");
}

void ClearMarks(run::RunState& g, int retu, int gyo) {
  // The tables are sized from gRow_Count and gCol_Count, so PutValueMatrix must run before this.
  g.gRetu_Row.ReDim(retu, g.gRow_Count);
  g.gRetu_Col.ReDim(retu, g.gCol_Count);
  g.gRetu_Diff.ReDim(retu, g.gCol_Count);
  g.gGyo_Err.ReDim(gyo, g.gRow_Count);
  g.gGyo_Diff.ReDim(gyo, g.gRow_Count);
  g.gCalc_Err.ReDim(gyo, g.gRow_Count);
  g.gCalc_Val.ReDim(gyo, g.gRow_Count);
}

}  // namespace tally::test
