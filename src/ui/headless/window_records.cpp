// The records of the windows (see window_records.h).
#include "ui/headless/window_records.h"

#include <array>
#include <string>
#include <vector>

#include "run/answers.h"

namespace tally::ui {

// Icon None, and any value outside the listed cases, both give "none".
std::string_view IconName(run::Icon icon) {
  switch (icon) {
    case run::Icon::Critical:
      return "critical";
    case run::Icon::Exclamation:
      return "exclamation";
    case run::Icon::Information:
      return "information";
    case run::Icon::None:
      break;
  }
  return "none";
}

// Keys appear in this order, kind first; any Buttons value other than Ok is written as "okcancel".
JsonObject MessageRecord(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title) {
  JsonObject record;
  record.Add("kind", "message")
      .Add("title", title)
      .Add("text", text)
      .Add("icon", IconName(icon))
      .Add("buttons", buttons == run::Buttons::Ok ? "ok" : "okcancel");
  return record;
}

JsonObject PromptRecord(std::string_view window, std::string_view file_name) {
  JsonObject record;
  record.Add("kind", "prompt").Add("window", window).Add("file", file_name);
  return record;
}

JsonObject NoticeRecord(std::string_view text) {
  JsonObject record;
  record.Add("kind", "notice").Add("window", "Form4").Add("text", text);
  return record;
}

// Row 0 of the grid holds the headings and column 0 the item names; values sit at rows 1 to rows-1
// and columns 1 to value_cols inclusive. With rows 3 and value_cols 2, the record has 3 headings,
// 2 items, 2 rows of 2 cells and at most 4 level triples.
JsonObject ErrorListRecord(const Form2& form, const run::RunState& g) {
  const ErrorGrid& grid = form.Grid();
  std::vector<std::string> headings;
  for (int c = 0; c <= grid.value_cols; ++c) headings.push_back(grid.Text(0, c));
  std::vector<std::string> items;
  std::vector<std::vector<std::string>> cells;
  std::vector<std::array<int, 3>> levels;
  for (int r = 1; r < grid.rows; ++r) {
    items.push_back(grid.Text(r, 0));
    std::vector<std::string> row;
    for (int c = 1; c <= grid.value_cols; ++c) {
      row.push_back(grid.Text(r, c));
      const int level = grid.level.get(r, c);
      // Levels keep the grid's own row and column numbers, so [1,1,2] refers to cells[0][0], not
      // cells[1][1].
      if (level > 0) levels.push_back({r, c, level});
    }
    cells.push_back(std::move(row));
  }
  JsonObject record;
  // sheet_no and area come from the run state rather than from the form.
  record.Add("kind", "error_list")
      .Add("sheet", form.SheetName())
      .Add("sheet_no", g.gSheet_No)
      .Add("area", g.gArea_No)
      .Add("headings", headings)
      .Add("items", items)
      .Add("cells", cells)
      .Add("levels", levels);
  return record;
}

JsonObject DetailRecord(const Form3& view) {
  JsonObject record;
  // The form's labels are written under other keys: Label1 as reason, Label2 as note, Label4 as
  // formula and Label5 as reference.
  record.Add("kind", "detail")
      .Add("rule_kind", view.Disp_Kind())
      .Add("rule", view.Rule())
      .Add("reason", view.Label1())
      .Add("note", view.Label2())
      .Add("formula", view.Label4())
      .Add("reference", view.Label5());
  return record;
}

JsonObject InterTableRecord(const InterTableView& view) {
  // table_buttons, captions and values are copied into vectors so that the matching vector
  // overloads of JsonObject::Add apply.
  std::vector<bool> buttons(view.table_buttons.begin(), view.table_buttons.end());
  JsonObject record;
  record.Add("kind", "inter_table")
      .Add("title", view.title)
      .Add("message", view.message)
      .Add("captions", std::vector<std::string>(view.captions.begin(), view.captions.end()))
      .Add("values", std::vector<std::string>(view.values.begin(), view.values.end()))
      .Add("note", view.note)
      .Add("formula", view.formula)
      .Add("advice", view.advice)
      .Add("tables", view.tables)
      .Add("buttons", buttons);
  return record;
}

JsonObject StatusListRecord(const StatusGrid& grid) {
  JsonObject record;
  record.Add("kind", "status_list")
      .Add("institution", grid.institution)
      .Add("headings", grid.headings)
      .Add("rows", grid.records);
  return record;
}

JsonObject TipsRecord(const TipWindow& window) {
  JsonObject record;
  record.Add("kind", "tips").Add("heading", window.Heading()).Add("text", window.TipText());
  return record;
}

JsonObject SaveRecord(std::string_view file_path) {
  JsonObject record;
  record.Add("kind", "save").Add("file", file_path);
  return record;
}

namespace {
// Only spaces and tabs separate words; any other whitespace stays inside a word.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool ListAnswer::Fits() const {
  // Without a cell, only kClose or kFinalEnd with nothing after it is accepted. With a cell,
  // kCorrect takes any rest, including none, while kErase and "detail" take none.
  if (cell.empty()) return rest.empty() && (verb == run::answer::kClose || verb == run::answer::kFinalEnd);
  return verb == run::answer::kCorrect || ((verb == run::answer::kErase || verb == "detail") && rest.empty());
}

void AnswerCell(run::RunState& g, Form2& form, const ListAnswer& a, int row, int col, const ListMessageFn& show,
                const std::function<void(Form3& view)>& step) {
  form.Click(row, col);
  if (a.verb == run::answer::kCorrect || a.verb == run::answer::kErase) {
    const bool erase = a.verb == run::answer::kErase;
    // Erasing sends an empty text; correcting sends rest as typed, which may itself be empty.
    form.SetText1(erase ? std::string() : a.rest);
    // A preset Ok answers the erasure's confirmation without asking; a correction passes nullopt,
    // so show decides.
    const std::optional<run::MsgResult> preset = erase ? std::optional(run::MsgResult::Ok) : std::nullopt;
    form.Command1_Click([&](const Message& m) { return show(m, preset); });
    return;
  }
  // Any verb other than kCorrect or kErase walks the findings; gForm3_Mode is cleared first, so
  // the walk does not start with a mode left from before.
  g.gForm3_Mode.clear();
  Hyoji(g, row, col, [&](Form3& view) {
    // step sees each view first; only afterwards is the mode set to kNextFinding.
    step(view);
    g.gForm3_Mode = run::answer::kNextFinding;
  });
}

ListAnswer ParseListAnswer(std::string_view line) {
  ListAnswer a;
  std::size_t i = 0;
  // word skips leading blanks and returns the next run of non-blanks, or an empty string at the
  // end of the line.
  auto word = [&]() {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    return std::string(line.substr(start, i - start));
  };
  a.verb = word();
  a.cell = word();
  while (i < line.size() && IsBlank(line[i])) ++i;
  // The rest keeps its inner spaces and loses trailing blanks: "HENKOU  B3  12 345 " gives verb
  // HENKOU, cell B3 and rest "12 345".
  a.rest = std::string(line.substr(i));
  while (!a.rest.empty() && IsBlank(a.rest.back())) a.rest.pop_back();
  return a;
}

std::string DecisiveAnswer(const run::RunState& g) {
  // With gNew_Cell B3 and gNew_Value 120, this gives kCorrect followed by " B3 120"; an empty
  // value leaves a trailing space.
  if (g.gAnswer == run::answer::kCorrect)
    return std::string(run::answer::kCorrect) + " " + g.gNew_Cell + " " + g.gNew_Value;
  if (g.gAnswer == run::answer::kErase) return std::string(run::answer::kErase) + " " + g.gNew_Cell;
  // Any other answer is recorded as gAnswer alone.
  return g.gAnswer;
}

}  // namespace tally::ui
