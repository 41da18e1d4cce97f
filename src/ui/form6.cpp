// The checked-status view's shared logic (see form6.h). Reading the results
// database is in form6_read.cpp.
#include "ui/form6.h"

#include <algorithm>

#include "run/answers.h"

namespace tally::ui {
namespace {

constexpr int kGridRows = 40;
constexpr int kGridCols = 10;
constexpr int kDefaultWidth = 700;
// Columns 0, 1, 2 and 6 (table number, table name, result, check date) are wider.
constexpr std::array<std::pair<int, int>, 4> kWidths{{{0, 1100}, {1, 2500}, {2, 1000}, {6, 1800}}};

}  // namespace

const std::string& StatusGrid::Text(int row, int col) const {
  static const std::string kEmpty;
  if (row < 0 || row >= rows || col < 0 || col >= cols) return kEmpty;
  return text[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

StatusGrid Form6_Load(const CheckedStatusData& data) {
  StatusGrid grid;
  grid.institution = data.institution;
  if (data.records.empty()) return grid;

  // The grid has 40 rows and 10 columns; a database that needs more (which
  // the results database never does) gets them instead of losing records.
  std::size_t width = data.fields.size();
  for (const auto& record : data.records) width = std::max(width, record.size());
  grid.rows = std::max<int>(kGridRows, static_cast<int>(data.records.size()) + 1);
  grid.cols = std::max<int>(kGridCols, static_cast<int>(width));
  grid.widths.assign(static_cast<std::size_t>(grid.cols), kDefaultWidth);
  for (const auto& [col, twips] : kWidths) grid.widths[static_cast<std::size_t>(col)] = twips;
  grid.text.assign(static_cast<std::size_t>(grid.rows), std::vector<std::string>(static_cast<std::size_t>(grid.cols)));

  grid.headings = data.fields;
  for (std::size_t f = 0; f < data.fields.size(); ++f) grid.text[0][f] = data.fields[f];
  for (std::size_t r = 0; r < data.records.size(); ++r) {
    std::vector<std::string> shown;
    for (std::size_t f = 0; f < data.records[r].size(); ++f) {
      grid.text[r + 1][f] = run::CStr(data.records[r][f]);
      shown.push_back(grid.text[r + 1][f]);
    }
    grid.records.push_back(std::move(shown));
  }
  return grid;
}

void Form6_Command1_Click(run::RunState& g, StatusGrid& grid) {
  g.gAnswer = run::answer::kStatusDone;
  for (auto& row : grid.text) {
    for (auto& cell : row) cell.clear();
  }
}

}  // namespace tally::ui
