// The related information of an inter-table finding, for the page: what the
// desktop's related-information window shows when one of the inter-table
// view's "左表表示" buttons is pressed.
//
// The table of the pressed button is looked up in the institution's results
// database (its name and the file recorded when it was last checked). When
// the finding has a second table, the table has a name and a file is
// recorded, the page gets that workbook read-only, sheet by sheet, each cell
// as the spreadsheet displays it; otherwise the messages the desktop shows
// ("関連情報はありません。"). The recorded file name is outside input: only
// a workbook uploaded to one of the institution's own runs is ever read
// (Runs::RelatedWorkbook), and the page is told the file's name, never where
// the server keeps it.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "run/settings.h"
#include "web/runs.h"

namespace tally::web {

// The related-information window's texts (the desktop window's own).
inline constexpr std::string_view kRelatedCaption = "関連情報表示";
inline constexpr std::string_view kRelatedLabel1 = "関連情報を表示しています。";
inline constexpr std::string_view kRelatedClose = "表示終了";
inline constexpr std::string_view kRelatedNone = "関連情報はありません。";
inline constexpr std::string_view kRelatedNoneTitle = "関連情報";

//! The largest sheet sent whole; cells beyond are left out (and said so).
inline constexpr std::uint32_t kRelatedMaxRows = 1000;
inline constexpr std::uint32_t kRelatedMaxCols = 100;

//! The related information of tables[index] for the institution's signed-in
//! user:
//!   {"table", "table_name",
//!    "state": "shown" | "none" | "unrecorded" | "missing" | "refused" | "unreadable",
//!    "messages": [{"text", "icon", "title"}]   the message boxes, in order,
//!    "view_message": the text shown in place of the workbook ("" when shown),
//!    "workbook": null | {"file", "active",
//!                        "sheets": [{"name", "rows", "cols", "cells": [[text]],
//!                                    "numbers": [[row, col]], "clipped"}]}}
//! Rows and columns count from 1 in "numbers"; "cells" holds row 1 first.
nlohmann::json RelatedInformation(const run::Settings& settings, const Runs& runs, const std::string& institution,
                                  const std::vector<std::string>& tables, std::size_t index,
                                  std::size_t max_workbook_bytes);

}  // namespace tally::web
