// What the findings report's tests share: reading a headless transcript,
// taking a report apart with an XML reader (pugixml), running a check with
// the report recorder around the headless front end, and the comparison of
// a report with the transcript of the same run.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "driver/check_main.h"
#include "report/report.h"
#include "run/settings.h"
#include "support/transcript.h"
#include "ui/headless/headless_ui.h"

namespace tally::report_test {

namespace fs = std::filesystem;

// The transcript reader, as these tests name it.
using test::Field;
using test::Json;
using test::Str;
using test::Texts;

//! The text of a node and everything under it.
std::string TextOf(pugi::xml_node node);
//! True when the element's class attribute holds the token.
bool HasClass(pugi::xml_node node, std::string_view token);
//! The elements under node (node included) that have the class token, in document order.
std::vector<pugi::xml_node> WithClass(pugi::xml_node node, std::string_view token);
//! The section of an area (sheet, area) of workbook wb (from 1); empty when none.
pugi::xml_node AreaSection(const pugi::xml_document& doc, int wb, int sheet, int area);
//! Parses the report; fails the calling test (and returns false) when it is not well-formed.
bool LoadReport(const std::string& html, pugi::xml_document& doc);

//! A home for the tests' table (tests/data/report/rules.sql): the rule
//! database and an empty results database, in dir.
void MakeHome(const fs::path& dir);

//! The tests' report workbook of table 6 for institution 0123: a protected
//! cover sheet (表紙) with one value, and the sheets 全店, 国内, 国際 whose
//! areas add up down and across, with correct growth rates, and whose
//! all-offices figures are domestic plus international. With `faults`:
//! 表紙 D10 reads 310 for 300 (a cross-table warning), 全店 D11 210 for 200
//! (a row and a column error), 国内 F10 46 for 36 (a row, a column and a
//! growth-rate error, and an inter-department finding) and 国内 G12 2.5 for
//! 25 (a growth-rate error). The item name of row 12 holds markup. Without
//! `international` the 国際 sheet is left empty.
void WriteBook(const fs::path& file, bool faults = true, bool international = true);
//! The item name of row 12.
inline constexpr std::string_view kMarkupItem = "地方債<script>alert(\"x\")</script>";

//! One run of Check_Main with the headless front end, wrapped by the report
//! recorder when `record` is set.
struct CheckRun {
  run::RunSummary summary;
  bool stopped = false;         //!< the run ended with EndProgram
  std::string transcript_text;  //!< the transcript as written
  std::vector<Json> transcript;
  std::vector<ui::ReportWorkbook> workbooks;  //!< what the recorder kept
  std::string html;                           //!< the report of the run
};

//! Checks `workbook` (or its folder) against the home, answering from the
//! script; the clock reads 2002-05-20 10:00 local time throughout.
CheckRun CheckWithReport(const fs::path& home, const fs::path& workbook, const std::string& answers,
                         ui::HeadlessOptions options, bool record = true);

//! Expects the report to show everything the transcript shows of the run,
//! each once: the last error list of every area (headings, item names,
//! values, the level of every cell as its level colour) or none when that
//! list ended with a correction, every finding the detail view showed in it,
//! every inter-table finding with its captions, values, note and formula,
//! and each workbook's totals. Assumes every error question was answered OK.
void ExpectReportShowsTranscript(const CheckRun& run);

}  // namespace tally::report_test
