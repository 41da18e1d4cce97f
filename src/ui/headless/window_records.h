// The record of each window as the front ends without windows of their own
// give it: the headless transcript writes these records, and the web front
// end publishes the same records to the page, so that a run answered from a
// script and a run answered from a browser can be compared line by line.
//
// Each function builds the record of a window as it is shown, without its
// answer; the caller adds "answer" last when the window takes one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "run/interaction.h"
#include "run/state.h"
#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/form6.h"
#include "ui/formq.h"
#include "ui/headless/transcript.h"
#include "ui/tips.h"

namespace tally::ui {

//! "critical", "exclamation", "information" or "none".
std::string_view IconName(run::Icon icon);

//! kind "message": title, text, icon, buttons ("ok" or "okcancel").
JsonObject MessageRecord(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title);
//! kind "prompt": the window ("Form7" or "Form8") and the workbook's file name.
JsonObject PromptRecord(std::string_view window, std::string_view file_name);
//! kind "notice": the wait notice (Form4) and its text.
JsonObject NoticeRecord(std::string_view text);
//! kind "error_list": sheet, sheet_no, area, headings, items, cells and the
//! levels as [row, column, level] of every value cell with a level above 0.
JsonObject ErrorListRecord(const Form2& form, const run::RunState& g);
//! kind "detail": one step of the detail walk.
JsonObject DetailRecord(const Form3& view);
//! kind "inter_table": what the inter-table view shows.
JsonObject InterTableRecord(const InterTableView& view);
//! kind "status_list": the checked-status list.
JsonObject StatusListRecord(const StatusGrid& grid);
//! kind "tips": the tips window's heading and tip.
JsonObject TipsRecord(const TipWindow& window);
//! kind "save": the save question on the workbook's file.
JsonObject SaveRecord(std::string_view file_path);

//! An answer to the error list taken apart: the verb ("HENKOU", "Syoukyo",
//! "detail", "Owari", "Final_End"), the cell, and the text after the cell
//! (the typed correction, spaces around it dropped).
struct ListAnswer {
  std::string verb;
  std::string cell;
  std::string rest;
  //! True when the answer has a form the error list takes: "Owari" or
  //! "Final_End" alone, "HENKOU <cell> [<text>]", "Syoukyo <cell>" or
  //! "detail <cell>". Whether the cell is one of the area is not checked.
  bool Fits() const;
};
//! Splits an answer line at spaces and tabs.
ListAnswer ParseListAnswer(std::string_view line);
//! A message box of the error list's correction, with the answer it takes
//! without asking (a scripted erasure confirms at once) or nullopt to ask.
using ListMessageFn = std::function<run::MsgResult(const Message& message, std::optional<run::MsgResult> preset)>;
//! Carries out an answer about a value cell (row, col) of the error list on
//! the window's logic as its buttons would: the cell is clicked, then
//! "HENKOU" corrects it with the answer's text, "Syoukyo" erases it, and
//! "detail" walks its findings, calling `step` with each step shown.
void AnswerCell(run::RunState& g, Form2& form, const ListAnswer& a, int row, int col, const ListMessageFn& show,
                const std::function<void(Form3& view)>& step);
//! The answers the error list takes, for messages.
inline constexpr std::string_view kErrorListAnswers =
    "HENKOU <cell> <text>, HENKOU <cell>, Syoukyo <cell>, detail <cell>, Owari or Final_End";
//! The decision the error list handed to the driver (gAnswer with gNew_Cell
//! and gNew_Value), as the transcript records it.
std::string DecisiveAnswer(const run::RunState& g);

}  // namespace tally::ui
