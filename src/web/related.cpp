// The related information of an inter-table finding (see related.h).
#include "web/related.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "db/results.h"
#include "run/state.h"
#include "workbook/workbook.h"
#include "workbook/xls_biff.h"

namespace tally::web {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Builds one entry of the "messages" array in the shape the header documents; the icon text is
// passed through as given, so the page decides how "none", "critical" or "exclamation" are drawn.
json Message(std::string_view text, const char* icon, std::string_view title) {
  return {{"text", std::string(text)}, {"icon", icon}, {"title", std::string(title)}};
}

// One sheet as the page draws it: rows and columns up to the last used
// cell (at least 1 x 1, at most the caps), each cell's displayed text.
json SheetJson(const workbook::Sheet& sheet) {
  // Starting at 1 x 1 means a sheet with no used range still yields one blank cell rather than an
  // empty grid.
  std::uint32_t rows = 1;
  std::uint32_t cols = 1;
  if (const auto used = sheet.UsedRange()) {
    rows = std::max<std::uint32_t>(used->second.row, 1);
    cols = std::max<std::uint32_t>(used->second.col, 1);
  }
  // The clipped flag is taken before capping, so the page can say cells were left out; e.g. a 1500
  // x 20 sheet becomes rows 1000, cols 20, clipped true.
  const bool clipped = rows > kRelatedMaxRows || cols > kRelatedMaxCols;
  rows = std::min(rows, kRelatedMaxRows);
  cols = std::min(cols, kRelatedMaxCols);
  json cells = json::array();
  json numbers = json::array();
  for (std::uint32_t r = 1; r <= rows; ++r) {
    json row = json::array();
    for (std::uint32_t c = 1; c <= cols; ++c) {
      const workbook::CellRef ref{r, c};
      row.push_back(sheet.Text(ref));
      // Only numeric cells are listed, as 1-based [row, col] pairs, so the page can tell a number
      // from text that displays the same.
      if (sheet.Value(ref).type == workbook::CellType::Number) numbers.push_back({r, c});
    }
    cells.push_back(std::move(row));
  }
  return {{"name", sheet.Name()}, {"rows", rows},       {"cols", cols},
          {"cells", cells},       {"numbers", numbers}, {"clipped", clipped}};
}

// The file's bytes, or "" with *why set when it cannot be read whole within
// the cap (the message names the file, never its folder).
std::string ReadWorkbook(const fs::path& file, const std::string& name, std::size_t max_bytes, std::string* why) {
  std::error_code ec;
  // The size is checked before anything is read, so a file over the cap is never loaded into
  // memory; the message shows the cap in whole MiB (e.g. 20971520 >> 20 = 20).
  const auto size = fs::file_size(file, ec);
  if (ec) {
    *why = "ファイル「" + name + "」を読めません。";
    return {};
  }
  if (size > max_bytes) {
    *why = "ファイル「" + name + "」が大きすぎます（上限 " + std::to_string(max_bytes >> 20) + " MB）。";
    return {};
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in) {
    *why = "ファイル「" + name + "」を読めません。";
    return {};
  }
  return content.str();
}

}  // namespace

json RelatedInformation(const run::Settings& settings, const Runs& runs, const std::string& institution,
                        const std::vector<std::string>& tables, std::size_t index, std::size_t max_workbook_bytes) {
  // An index past the end gives an empty id, which skips the database lookup below and ends in the
  // "none" message.
  const std::string hyo_id = index < tables.size() ? tables[index] : std::string();
  json out = {{"table", hyo_id},           {"table_name", ""},   {"state", "none"},
              {"messages", json::array()}, {"view_message", ""}, {"workbook", nullptr}};

  // The table's record in the institution's results database.
  std::string table_name;
  std::string file_name;
  // This run state exists only so Load_CrossFName knows which institution and which results
  // database to read.
  run::RunState g;
  g.settings = settings;
  g.gKinyu_CD = institution;
  g.gData_DB = runs.ResultsDatabase(institution);
  std::error_code ec;
  // When the results database file does not exist yet, no lookup is made and table_name stays
  // empty, which leads to the "none" answer.
  if (!hyo_id.empty() && fs::exists(settings.InHome(g.gData_DB), ec)) {
    try {
      db::Load_CrossFName(g, hyo_id, table_name, file_name);
      // A "None" file name with no table name means no record; because file_name stays "None", the
      // general "none" message is pushed after this one, so the page shows both in order.
      if (file_name == "None" && table_name.empty()) {
        out["messages"].push_back(Message("該当するレコードがありません。(Cross_FName)", "none", run::kDefaultTitle));
      }
    } catch (const std::exception& e) {
      out["messages"].push_back(
          Message(std::string("関連情報を読み込めませんでした。\r") + e.what(), "critical", kRelatedNoneTitle));
      // Clearing both names after a failed lookup makes the test below fall into the "none" case.
      table_name.clear();
      file_name.clear();
    }
  }
  out["table_name"] = table_name;

  // Without a second table in the finding the answer is "none", even when the first table's record
  // was found.
  const bool second_table = tables.size() > 1 && !tables[1].empty();
  if (!second_table || table_name.empty() || file_name == "None") {
    out["messages"].push_back(Message(kRelatedNone, "exclamation", kRelatedNoneTitle));
    return out;
  }
  // A named table with an empty file name has a record but no checked workbook yet.
  if (file_name.empty()) {
    out["state"] = "unrecorded";
    out["view_message"] = "「" + table_name + "」はまだチェックされていないため、ファイルが記録されていません。";
    return out;
  }

  // RelatedWorkbook alone decides whether the recorded path may be read; only Found carries a file
  // to open.
  const RelatedFile related = runs.RelatedWorkbook(file_name, institution);
  const std::string& name = related.name;
  switch (related.state) {
    case RelatedFile::State::Refused:
      out["state"] = "refused";
      out["view_message"] = "ファイル「" + name +
                            "」は表示できません。\r記録されたファイルは、この金融機関がこのサーバーでチェックした"
                            "ワークブックではありません。";
      return out;
    case RelatedFile::State::Missing:
      out["state"] = "missing";
      out["view_message"] = "ファイル「" + name +
                            "」は見つかりません。移動または削除された可能性があります。\r"
                            "チェックのファイルは、保管期間を過ぎると削除されます。";
      return out;
    case RelatedFile::State::Found:
      break;
  }

  std::string why;
  // The format is chosen from the bytes, not the extension, and the bytes are moved into whichever
  // parser takes them.
  std::string bytes = ReadWorkbook(related.file, name, max_workbook_bytes, &why);
  std::unique_ptr<workbook::Workbook> book;
  if (why.empty()) {
    try {
      book = workbook::LooksLikeXls(bytes) ? workbook::XlsFromBytes(std::move(bytes), name)
                                           : workbook::Workbook::FromBytes(std::move(bytes), name);
    } catch (const std::exception& e) {
      why = "ファイル「" + name + "」を表示できません。\r" + e.what();
    }
  }
  // The book is null either because the read failed or because parsing threw; in both cases why
  // already holds the text to show.
  if (!book) {
    out["state"] = "unreadable";
    out["view_message"] = why;
    return out;
  }
  json sheets = json::array();
  for (int n = 0; n < book->SheetCount(); ++n) sheets.push_back(SheetJson(book->At(n)));
  out["state"] = "shown";
  // The active sheet is clamped into 0 .. count-1; a workbook with no sheets gives 0.
  out["workbook"] = {{"file", name},
                     {"active", std::clamp(book->ActiveSheet(), 0, std::max(0, book->SheetCount() - 1))},
                     {"sheets", sheets}};
  return out;
}

}  // namespace tally::web
