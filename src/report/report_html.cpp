// The findings report as HTML (see report.h): one self-contained document
// for the whole run, readable on screen and printed on A4.
//
// Layout: a summary of the workbooks, then one section per workbook (a new
// printed page each) with its identity, result and totals; under it every
// area with findings, drawn as the error list draws it (item names, column
// names, displayed values, the level colours and their legend), followed by
// each in-table finding with the detail view's lines and the cells it
// belongs to, and the inter-table findings raised in that area; last the
// inter-department findings of the workbook.
//
// The document is well-formed XML as well as HTML (every element closed,
// attributes quoted, only the five predefined entities), so any XML reader
// can take it apart. Every text is escaped; the only markup is our own.
#include <algorithm>
#include <fstream>
#include <system_error>

#include "report/report.h"
#include "run/answers.h"
#include "run/output_file.h"
#include "text/markup.h"
#include "text/utf8.h"
#include "ui/form3.h"

namespace tally::ui {
namespace {

// ---------------------------------------------------------------- escaping

// A text as HTML (and XML) character data or attribute value: nothing from a
// workbook or a rule can close an element or break the file.
std::string Escape(std::string_view s) { return text::EscapeMarkup(s, text::Markup::Html); }

// ---------------------------------------------------------------- wording

// The report's own headings; the windows' captions come from their headers.
constexpr std::string_view kTitle = "チェック結果報告書";
// WriteSummary prints this in place of the summary table when the run recorded no workbook; the
// body then holds no workbook sections either.
constexpr std::string_view kNoWorkbook = "チェックした計表はありません。";
// NothingShown's last case: a verified workbook with no area, inter-table or inter-department
// findings to show.
constexpr std::string_view kClean = "エラー、警告(Warning)はありません。";
constexpr std::string_view kNotChecked = "この計表はチェックされていません。";
// For a workbook whose result is "Ended" or "Stopped" and that shows no findings.
constexpr std::string_view kNotFinished = "この計表のチェックは途中で終了しました。";
// For an unverified workbook whose result is none of the five names NothingShown tests, such as
// "Failed" with nothing to show.
constexpr std::string_view kNotComplete =
    "エラー、警告(Warning)は見つかりませんでしたが、チェックは完了していません（上記のとおり）。";
// Heads an area whose finished flag is false, above any inter-table findings it did record.
constexpr std::string_view kUnfinishedArea =
    "このエリアは表間のチェックの途中でチェックが終了したため、表内のチェックの結果はありません。";
// Shown only when an area counts errors but holds no grid; a grid-less area without errors says
// nothing.
constexpr std::string_view kNoGrid = "このエリアのエラー確率表は作成できませんでした。";
// Written under an inter-table finding answered with Final_End.
constexpr std::string_view kEndedHere = "ここで「チェック終了」が選ばれ、チェックが終了しました。";
// Written under an inter-table finding whose answer is empty, i.e. the run stopped at that view.
constexpr std::string_view kStoppedHere = "ここでチェックが中断されました。";

// What a workbook without findings says.
std::string_view NothingShown(const ReportWorkbook& wb) {
  // The tests run in order, so the result name decides before the verified flag. For example,
  // result "Failed" with verified false falls through both name tests and gives kNotComplete,
  // while "Stopped" gives kNotFinished whatever the flag.
  if (wb.result == "Refused" || wb.result == "Unreadable" || wb.result == "Not a report") return kNotChecked;
  if (wb.result == "Ended" || wb.result == "Stopped") return kNotFinished;
  if (!wb.verified) return kNotComplete;
  return kClean;
}

// Picks the badge class (.result.ok/.bad/.other in the style sheet). Verified wins over the name,
// so "bad" is only an unverified "Failed"; Refused, Ended, Stopped and the rest are "other".
std::string ResultClass(const ReportWorkbook& wb) {
  if (wb.verified) return "ok";
  if (wb.result == "Failed") return "bad";
  return "other";
}

// An unrecognised kind gives an empty reading; the finding still shows its raw kind and rule
// number in the rule span.
std::string_view KindReading(std::string_view kind) {
  if (kind == kRetuChk) return "列のチェック";
  if (kind == kGyoChk) return "行のチェック";
  if (kind == kCalcChk) return "計算のチェック";
  return "";
}

// ---------------------------------------------------------------- styles

std::string RgbText(const Rgb& c) {
  // Each component goes through std::to_string, so components 255, 0, 0 give "rgb(255, 0, 0)".
  return "rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The style sheet. The level colours come from the error list's own table:
// class Ln is a cell of level n (5 for 5 and more), class Kn its legend square.
// (No "<" or "&" may appear here: the document stays well-formed XML.)
std::string StyleSheet() {
  // The fixed rules; the per-level classes are appended below. The print block starts each
  // .workbook on a new page, and table.grid.wide matches the class WriteGrid gives a grid of more
  // than 8 value columns.
  std::string css = R"(
:root { --ink: #1c2330; --muted: #5a6372; --rule: #c7ccd4; --soft: #f3f5f8; --accent: #1f4e79; }
* { box-sizing: border-box; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
html { background: #e9ecf0; }
body { margin: 0 auto; max-width: 1180px; padding: 28px 32px 40px; background: #fff; color: var(--ink);
  font-family: "Noto Sans CJK JP", "Noto Sans JP", "Hiragino Sans", "Yu Gothic", "Meiryo", sans-serif;
  font-size: 14px; line-height: 1.55; }
h1 { font-size: 24px; margin: 0 0 2px; letter-spacing: 0.04em; }
h2 { font-size: 19px; margin: 0; }
h3 { font-size: 16px; margin: 26px 0 8px; padding: 4px 10px; background: var(--soft); border-left: 5px solid var(--accent); }
h4 { font-size: 14px; margin: 16px 0 6px; color: var(--accent); }
.byline { color: var(--muted); margin: 0 0 18px; }
table { border-collapse: collapse; }
th, td { border: 1px solid var(--rule); padding: 3px 8px; vertical-align: top; }
th { background: var(--soft); font-weight: 600; text-align: left; }
.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
table.summary { width: 100%; margin-bottom: 8px; }
table.summary td:first-child, table.summary td:nth-child(4) { white-space: nowrap; }
table.summary a { color: var(--accent); text-decoration: none; }
.result { display: inline-block; padding: 1px 10px; border-radius: 10px; font-weight: 700; font-size: 13px;
  border: 1px solid currentColor; white-space: nowrap; }
.result.ok { color: #1d6b2f; background: #e5f4e8; }
.result.bad { color: #a11d1d; background: #fbe6e6; }
.result.other { color: #7a5200; background: #fbf1dc; }
ul.outcome { margin: 4px 0 8px; padding-left: 20px; color: #7a5200; }
.workbook { margin-top: 34px; padding-top: 18px; border-top: 3px solid var(--ink); }
.wb-head { display: flex; flex-wrap: wrap; align-items: baseline; gap: 6px 14px; }
.wb-head .id { font-family: "Noto Sans Mono CJK JP", monospace; font-size: 15px; color: var(--muted); }
dl.identity { display: grid; grid-template-columns: max-content 1fr; gap: 2px 14px; margin: 10px 0; }
dl.identity dt { color: var(--muted); }
dl.identity dd { margin: 0; overflow-wrap: anywhere; }
table.totals td { min-width: 5em; font-size: 16px; font-weight: 700; }
section.audit { margin: 10px 0 18px; }
section.audit .label { font-weight: 700; }
table.corrections { border-collapse: collapse; margin: 6px 0 14px; }
table.corrections th, table.corrections td { border: 1px solid var(--rule); padding: 3px 8px; text-align: left; }
table.corrections th { background: var(--soft); font-weight: 600; }
table.corrections td.num { text-align: right; font-variant-numeric: tabular-nums; }
.counts { font-weight: 400; font-size: 13px; color: var(--muted); margin-left: 10px; }
.gridwrap { overflow-x: auto; }
table.grid { margin: 4px 0; }
table.grid caption { text-align: left; font-weight: 600; padding-bottom: 2px; }
table.grid th { text-align: center; white-space: nowrap; }
table.grid th.item { text-align: left; min-width: 11em; white-space: normal; }
table.grid td { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; min-width: 6.5em; }
.legend { display: flex; flex-wrap: wrap; align-items: center; gap: 4px 14px; margin: 6px 0 4px; font-size: 12px; }
.legend .sq { display: inline-block; width: 12px; height: 12px; border: 1px solid #555; vertical-align: -1px; margin-right: 4px; }
ol.findings { list-style: none; padding: 0; margin: 0; }
.finding, .inter { border: 1px solid var(--rule); border-radius: 6px; padding: 8px 12px; margin: 0 0 10px; }
.finding .kind, .inter .kind { font-weight: 700; }
.finding .rule { color: var(--muted); margin-left: 8px; font-size: 12px; }
.line { white-space: pre-wrap; margin: 2px 0; }
.line.reason { font-weight: 600; }
.cells { display: grid; grid-template-columns: repeat(auto-fill, minmax(24em, 1fr)); gap: 2px 18px; margin-top: 6px;
  font-size: 13px; }
.cell { display: flex; align-items: baseline; gap: 8px; padding: 2px 0; border-bottom: 1px dotted var(--rule); }
.cell .sw { flex: none; width: 12px; height: 12px; border: 1px solid #555; align-self: center; }
.cell .addr { flex: none; min-width: 3.4em; font-family: "Noto Sans Mono CJK JP", monospace; }
.cell .where { flex: 1; color: var(--muted); }
.cell .col::before { content: "／"; }
.cell .ref { flex: none; margin: 0; }
.message { white-space: pre-wrap; margin: 4px 0 6px; }
table.pairs { margin: 4px 0; }
table.pairs th { font-weight: 400; white-space: pre-wrap; }
.inter .badge { display: inline-block; padding: 0 8px; margin-right: 8px; border-radius: 4px; background: #ffd84d;
  font-weight: 700; font-size: 12px; }
.notice { color: #7a5200; font-weight: 600; }
.quiet { color: var(--muted); }
footer { margin-top: 30px; color: var(--muted); font-size: 12px; }
@page { size: A4; margin: 12mm 11mm; }
@media print {
  html { background: none; }
  body { max-width: none; padding: 0; font-size: 9pt; }
  .workbook { break-before: page; margin-top: 0; padding-top: 6px; border-top: none; }
  h3 { margin-top: 14px; }
  h2, h3, h4 { break-after: avoid; }
  .finding, .inter, .legend, tr { break-inside: avoid; }
  .gridwrap { overflow: visible; }
  table.grid { font-size: 8pt; }
  table.grid.wide { font-size: 6.5pt; }
  table.grid td { min-width: 0; }
  .cells { font-size: 8pt; grid-template-columns: repeat(auto-fill, minmax(27em, 1fr)); }
  .cell { break-inside: avoid; }
  table.summary a { color: inherit; }
}
)";
  // One pair of rules per entry of kLevelColours: .Ln colours grid cells and cell swatches, .Kn
  // the legend squares. A class LevelClass produces for a level the table has no entry for gets no
  // rule and so no colour.
  for (const LevelColour& lc : kLevelColours) {
    const std::string n = std::to_string(lc.level);
    css += ".L" + n + " { background-color: " + RgbText(lc.cell) + "; }\n";
    css += ".K" + n + " { background-color: " + RgbText(lc.legend) + "; }\n";
  }
  return css;
}

// ---------------------------------------------------------------- writer

// The document under construction.
class Html {
 public:
  using Attrs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  // Unescaped: used only for the doctype, the meta lines and the style sheet, all of them this
  // file's own text.
  void Raw(std::string_view s) { out_ += s; }
  void Text(std::string_view s) { out_ += Escape(s); }
  // Attribute values are escaped and double-quoted; names are written as given, so they must be
  // the literal names used in this file.
  void Open(std::string_view tag, Attrs attrs = {}) {
    out_ += '<';
    out_ += tag;
    for (const auto& [name, value] : attrs) {
      out_ += ' ';
      out_ += name;
      out_ += "=\"";
      out_ += Escape(value);
      out_ += '"';
    }
    out_ += '>';
  }
  // Every end tag is followed by a newline. Elements are never self-closed, so each Open needs its
  // matching Close for the document to stay well-formed XML.
  void Close(std::string_view tag) {
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
  }
  //! An element holding one text.
  void Element(std::string_view tag, Attrs attrs, std::string_view text) {
    Open(tag, attrs);
    Text(text);
    Close(tag);
  }
  // Moves the buffer out, leaving the writer's string moved-from; ReportHtml calls it once, at the
  // very end.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Builds the area section's id from the workbook's 1-based index and the area's numbers: workbook
// 2, sheet 3, area 1 gives "wb2-s3-a1". It is unique only while a workbook holds one area per
// sheet and area.
std::string AreaId(std::size_t wb, const ReportArea& area) {
  return "wb" + std::to_string(wb) + "-s" + std::to_string(area.sheet_no) + "-a" + std::to_string(area.area_no);
}

// Level 0 or below means an unflagged cell and gives no class; 1 to 4 give L1 to L4; every level
// from 5 up shares L5, so level 7 gives "L5".
std::string LevelClass(int level) {
  if (level <= 0) return std::string();
  return "L" + std::to_string(level >= 5 ? 5 : level);
}

// Sheet name, three spaces, then the area: "Area 2" alone when the name is empty.
std::string AreaHeading(std::string_view sheet_name, int area_no) {
  std::string heading(sheet_name);
  if (!heading.empty()) heading += "   ";
  return heading + "Area " + std::to_string(area_no);
}

// Row 0 of the grid holds the column names, with the item heading at (0, 0), and column 0 holds
// the item names. Value columns run 1..value_cols inclusive and data rows 1..rows-1, so rows
// counts the heading row.
void WriteGrid(Html& h, const ErrorGrid& grid) {
  h.Open("div", {{"class", "gridwrap"}});
  // More than 8 value columns mark the table "wide", which the print rules set in 6.5pt instead of
  // 8pt.
  h.Open("table", {{"class", grid.value_cols > 8 ? "grid wide" : "grid"}});
  h.Element("caption", {}, kForm2Caption);
  h.Open("thead");
  h.Open("tr");
  h.Element("th", {{"class", "item"}}, grid.Text(0, 0));
  for (int c = 1; c <= grid.value_cols; ++c) h.Element("th", {}, grid.Text(0, c));
  h.Close("tr");
  h.Close("thead");
  h.Open("tbody");
  for (int r = 1; r < grid.rows; ++r) {
    h.Open("tr");
    h.Element("th", {{"class", "item"}}, grid.Text(r, 0));
    for (int c = 1; c <= grid.value_cols; ++c) {
      // The level is read at the same (r, c) as the text; a cell with no level class is written as
      // a bare td rather than with an empty class attribute.
      const std::string level_class = LevelClass(grid.level.get(r, c));
      if (level_class.empty()) {
        h.Element("td", {}, grid.Text(r, c));
      } else {
        h.Element("td", {{"class", level_class}}, grid.Text(r, c));
      }
    }
    h.Close("tr");
  }
  h.Close("tbody");
  h.Close("table");
  h.Close("div");

  // The legend, as the error list shows it beside the grid.
  h.Open("div", {{"class", "legend"}});
  // The legend follows the grid inside the same area section, with its title and explanation
  // before the colour entries.
  h.Element("span", {{"class", "legend-title"}}, kForm2Label3);
  h.Element("span", {}, kForm2Label2);
  // One entry per level colour: a square classed "sq Kn" (the legend colour, not the cell colour)
  // and that level's caption.
  for (const LevelColour& lc : kLevelColours) {
    h.Open("span");
    h.Element("span", {{"class", "sq K" + std::to_string(lc.level)}}, "");
    h.Text(LevelCaption(lc.level));
    h.Close("span");
  }
  h.Close("div");
}

// The cells' item and column names are read from the grid the area was drawn with, so every cell's
// row and col must lie within it: the item name comes from column 0 of its row, the column name
// from row 0 of its column.
void WriteFinding(Html& h, const ReportFinding& f, const ErrorGrid& grid) {
  h.Open("li", {{"class", "finding"}});
  h.Open("div");
  h.Element("span", {{"class", "kind"}}, KindReading(f.kind));
  // The raw kind and number, e.g. "Gyo_Chk 3", shown beside its reading.
  h.Element("span", {{"class", "rule"}}, f.kind + " " + std::to_string(f.rule));
  h.Close("div");
  h.Element("p", {{"class", "line reason"}}, f.reason);
  // The note line is left out when empty; the reason and formula lines are written even when
  // empty.
  if (!f.note.empty()) h.Element("p", {{"class", "line note"}}, f.note);
  h.Element("p", {{"class", "line formula"}}, f.formula);
  h.Open("div", {{"class", "cells"}});
  for (const ReportCell& cell : f.cells) {
    h.Open("div", {{"class", "cell"}});
    // A level 0 cell gets the class "sw " with no colour. std::min caps the tooltip caption's
    // level at 5, just as LevelClass caps the colour.
    h.Element("span", {{"class", "sw " + LevelClass(cell.level)}, {"title", LevelCaption(std::min(cell.level, 5))}},
              "");
    h.Element("span", {{"class", "addr"}}, cell.address);
    h.Open("span", {{"class", "where"}});
    h.Element("span", {{"class", "item"}}, grid.Text(cell.row, 0));
    h.Element("span", {{"class", "col"}}, grid.Text(0, cell.col));
    h.Close("span");
    // Written even when empty, so every cell row keeps the same shape.
    h.Element("span", {{"class", "line ref"}}, cell.reference);
    h.Close("div");
  }
  h.Close("div");
  h.Close("li");
}

// One boxed block per display of the inter-table view, in the view's own words; used both for an
// area's findings and for the inter-department ones.
void WriteInterTable(Html& h, const ReportInterTable& f) {
  const InterTableView& v = f.view;
  h.Open("div", {{"class", "inter"}});
  h.Open("div");
  h.Element("span", {{"class", "badge"}}, kFormQLabel1);
  h.Element("span", {{"class", "kind"}}, v.title);
  h.Close("div");
  h.Element("p", {{"class", "message"}}, v.message);
  // Values are indexed by the captions' index, so values must be at least as long as captions. The
  // table is written only when some pair has text, and pairs empty on both sides are skipped.
  bool any_pair = false;
  for (std::size_t i = 0; i < v.captions.size(); ++i)
    any_pair = any_pair || !v.captions[i].empty() || !v.values[i].empty();
  if (any_pair) {
    h.Open("table", {{"class", "pairs"}});
    for (std::size_t i = 0; i < v.captions.size(); ++i) {
      if (v.captions[i].empty() && v.values[i].empty()) continue;
      h.Open("tr");
      h.Element("th", {}, v.captions[i]);
      h.Element("td", {{"class", "num"}}, v.values[i]);
      h.Close("tr");
    }
    h.Close("table");
  }
  // Note and formula are always written, even when the view left them empty.
  h.Element("p", {{"class", "line note"}}, v.note);
  h.Element("p", {{"class", "line formula"}}, v.formula);
  std::string tables;
  // Only tables whose button is set and whose name is non-empty, joined by "、"; the loop stops at
  // the shorter vector. Tables {"A","B","C"} with buttons {true,false,true} give "A、C".
  for (std::size_t i = 0; i < v.tables.size() && i < v.table_buttons.size(); ++i) {
    if (!v.table_buttons[i] || v.tables[i].empty()) continue;
    if (!tables.empty()) tables += "、";
    tables += v.tables[i];
  }
  if (!tables.empty()) h.Element("p", {{"class", "quiet"}}, "関連する表： " + tables);
  // "Next" adds neither notice; only Final_End or an empty answer says where the run ended.
  if (f.answer == run::answer::kFinalEnd) h.Element("p", {{"class", "notice"}}, kEndedHere);
  if (f.answer.empty()) h.Element("p", {{"class", "notice"}}, kStoppedHere);
  h.Close("div");
}

void WriteArea(Html& h, std::size_t wb, const ReportArea& area) {
  h.Open("section", {{"class", "area"}, {"id", AreaId(wb, area)}});
  h.Open("h3");
  h.Text(AreaHeading(area.sheet_name, area.area_no));
  // The two counts go inside the heading, in a smaller span after the area name.
  std::string counts = "エラー数 " + std::to_string(area.errors) + "　警告(Warning) ";
  // A finished area shows its recorded gWarn_Count; an unfinished one shows the inter-table
  // findings recorded so far, so one left after two such views shows 2.
  counts += std::to_string(area.finished ? area.warnings : static_cast<int>(area.inter.size()));
  h.Element("span", {{"class", "counts"}}, counts);
  h.Close("h3");

  if (!area.finished) h.Element("p", {{"class", "notice"}}, kUnfinishedArea);
  // Findings are drawn only under a grid, because WriteFinding takes its item and column names
  // from it; without a grid the area's in-table findings are not listed.
  if (area.grid) {
    WriteGrid(h, *area.grid);
    if (!area.findings.empty()) {
      h.Element("h4", {}, kForm3Caption);
      h.Open("ol", {{"class", "findings"}});
      for (const ReportFinding& f : area.findings) WriteFinding(h, f, *area.grid);
      h.Close("ol");
    }
  } else if (area.errors > 0) {
    h.Element("p", {{"class", "notice"}}, kNoGrid);
  }
  // Inter-table findings are written whether or not the area has a grid.
  if (!area.inter.empty()) {
    h.Element("h4", {}, kFormQCaption);
    for (const ReportInterTable& f : area.inter) WriteInterTable(h, f);
  }
  h.Close("section");
}

// What became of the corrected workbook, as the clerk reads it.
std::string_view SaveReading(ReportSave saved) {
  // Unknown breaks to the shared fallback after the switch, which also catches any value outside
  // the enumerators.
  switch (saved) {
    case ReportSave::NotChanged:
      return "変更がないため、保存していません。";
    case ReportSave::Saved:
      return "訂正したブックを保存しました。";
    case ReportSave::NotSaved:
      return "保存していません（ファイルはチェック前のままです）。";
    case ReportSave::Failed:
      return "保存できませんでした（ファイルはチェック前のままです）。";
    case ReportSave::Unknown:
      break;
  }
  return "不明（ブックを閉じる前にチェックが終わりました）。";
}

// The audit trail: every correction and erasure of the workbook, and
// whether it was saved.
void WriteCorrections(Html& h, const ReportWorkbook& wb) {
  // The section is written for every workbook: a quiet line when nothing was corrected, and always
  // the save line at its end.
  h.Open("section", {{"class", "audit"}});
  h.Element("h3", {}, "訂正・消去の記録");
  if (wb.corrections.empty()) {
    h.Element("p", {{"class", "quiet"}}, "チェック中に訂正・消去したセルはありません。");
  } else {
    h.Open("table", {{"class", "corrections"}});
    h.Open("thead");
    h.Open("tr");
    for (std::string_view heading :
         {"日時", "シート", "セル", "訂正前", "訂正後", "操作", "入力した画面", "再チェック"}) {
      h.Element("th", {}, heading);
    }
    h.Close("tr");
    h.Close("thead");
    h.Open("tbody");
    for (const ReportCorrection& c : wb.corrections) {
      h.Open("tr");
      h.Element("td", {}, c.time);
      // Falls back to the sheet number when the name is unknown.
      h.Element("td", {}, c.sheet_name.empty() ? std::to_string(c.sheet_no) : c.sheet_name);
      h.Element("td", {}, c.address);
      // Before and after are right-aligned as numbers; an erasure leaves the after column empty.
      h.Element("td", {{"class", "num"}}, c.old_value);
      h.Element("td", {{"class", "num"}}, c.new_value);
      h.Element("td", {}, c.erased ? "消去" : "訂正");
      h.Element("td", {}, c.in_workbook_window ? "ブック画面" : "エラー確率表");
      h.Element("td", {}, c.rechecked ? "済" : "なし");
      h.Close("tr");
    }
    h.Close("tbody");
    h.Close("table");
  }
  h.Open("p");
  h.Element("span", {{"class", "label"}}, "ブックの保存：");
  h.Text(SaveReading(wb.saved));
  h.Close("p");
  h.Close("section");
}

// The identifier the workbook carries (the one checked when it is unknown;
// the file's name for a workbook that could not be opened).
std::string SheetId(const ReportWorkbook& wb) {
  // Falls back from the workbook's identifier to the checked one, then to the file name alone:
  // "in/ab.xlsx" gives "ab.xlsx".
  if (!wb.sheet_id.empty()) return wb.sheet_id;
  if (!wb.hyo_id.empty()) return wb.hyo_id;
  return std::filesystem::path(wb.file).filename().string();
}

// index is 1-based and must equal the summary's link target, "#wb" followed by the position plus
// one.
void WriteWorkbook(Html& h, std::size_t index, const ReportWorkbook& wb) {
  h.Open("section", {{"class", "workbook"}, {"id", "wb" + std::to_string(index)}});
  h.Open("div", {{"class", "wb-head"}});
  // The table's name when known, otherwise the same identifier the span beside it shows.
  h.Element("h2", {}, wb.table_name.empty() ? SheetId(wb) : wb.table_name);
  h.Element("span", {{"class", "id"}}, SheetId(wb));
  // The checked identifier is mentioned only when it differs from the one displayed.
  if (!wb.hyo_id.empty() && SheetId(wb) != wb.hyo_id) {
    h.Element("span", {{"class", "quiet"}}, "（" + wb.hyo_id + " の規則でチェック）");
  }
  h.Element("span", {{"class", "result " + ResultClass(wb)}}, wb.result_ja);
  h.Close("div");

  // Why it was not checked to the end, and what is missing or happened.
  if (!wb.reason.empty() || !wb.notes.empty()) {
    h.Open("ul", {{"class", "outcome"}});
    // Carriage returns in the reason become ideographic spaces, keeping a multi-line reason on one
    // list line.
    if (!wb.reason.empty()) h.Element("li", {}, text::ReplaceAll(wb.reason, "\r", "　"));
    for (const std::string& note : wb.notes) h.Element("li", {}, note);
    h.Close("ul");
  }

  h.Open("dl", {{"class", "identity"}});
  // The institution name follows its code after an ideographic space only when there is a name.
  const std::pair<std::string_view, std::string> identity[] = {
      {"ファイル", wb.file},
      {"金融機関", wb.kinyu_cd + (wb.kinyu_name.empty() ? "" : "　" + wb.kinyu_name)},
      {"基準日", wb.kijun_bi},
      {"チェック日時", wb.checked_at},
  };
  for (const auto& [term, value] : identity) {
    h.Element("dt", {}, term);
    h.Element("dd", {}, value);
  }
  h.Close("dl");

  h.Open("table", {{"class", "totals"}});
  h.Open("tr");
  h.Element("th", {}, "エラー総数");
  h.Element("td", {{"class", "num"}}, std::to_string(wb.errors));
  h.Element("th", {}, "警告(Warning)総数");
  h.Element("td", {{"class", "num"}}, std::to_string(wb.warnings));
  h.Element("th", {}, kBumonTitle);
  h.Element("td", {{"class", "num"}}, std::to_string(wb.bumon));
  h.Close("tr");
  h.Close("table");
  // The audit trail comes before the areas, for every workbook, findings or not.
  WriteCorrections(h, wb);

  // Starts true when there are inter-department findings. Areas without findings are skipped
  // entirely, so NothingShown's line appears only when no area and no inter-department finding had
  // anything to show.
  bool any = !wb.bumon_findings.empty();
  for (const ReportArea& area : wb.areas) {
    if (!area.HasFindings()) continue;
    any = true;
    WriteArea(h, index, area);
  }
  if (!wb.bumon_findings.empty()) {
    h.Open("section", {{"class", "area bumon"}});
    h.Element("h3", {}, kBumonTitle);
    for (const ReportInterTable& f : wb.bumon_findings) WriteInterTable(h, f);
    h.Close("section");
  }
  if (!any) h.Element("p", {{"class", "quiet"}}, NothingShown(wb));
  h.Close("section");
}

// One row per workbook, in the recorder's order; each identifier links to its section through the
// same 1-based number WriteWorkbook puts in the id.
void WriteSummary(Html& h, const std::vector<ReportWorkbook>& workbooks) {
  if (workbooks.empty()) {
    h.Element("p", {{"class", "quiet"}}, kNoWorkbook);
    return;
  }
  h.Open("table", {{"class", "summary"}});
  h.Open("thead");
  h.Open("tr");
  for (std::string_view heading :
       {"シート識別子", "表名", "金融機関", "基準日", "結果", "エラー総数", "警告(Warning)総数", "部門間"}) {
    h.Element("th", {}, heading);
  }
  h.Close("tr");
  h.Close("thead");
  h.Open("tbody");
  for (std::size_t i = 0; i < workbooks.size(); ++i) {
    const ReportWorkbook& wb = workbooks[i];
    h.Open("tr");
    h.Open("td");
    h.Element("a", {{"href", "#wb" + std::to_string(i + 1)}}, SheetId(wb));
    h.Close("td");
    h.Element("td", {}, wb.table_name);
    h.Element("td", {}, wb.kinyu_cd + (wb.kinyu_name.empty() ? "" : "　" + wb.kinyu_name));
    h.Element("td", {}, wb.kijun_bi);
    h.Open("td");
    h.Element("span", {{"class", "result " + ResultClass(wb)}}, wb.result_ja);
    h.Close("td");
    h.Element("td", {{"class", "num"}}, std::to_string(wb.errors));
    h.Element("td", {{"class", "num"}}, std::to_string(wb.warnings));
    h.Element("td", {{"class", "num"}}, std::to_string(wb.bumon));
    h.Close("tr");
  }
  h.Close("tbody");
  h.Close("table");
}

}  // namespace

// Builds the whole document in memory: doctype, head with charset and style sheet, a header with
// title, byline and summary, one section per workbook numbered from 1, then the footer.
std::string ReportHtml(const std::vector<ReportWorkbook>& workbooks) {
  Html h;
  h.Raw("<!DOCTYPE html>\n");
  h.Open("html", {{"lang", "ja"}});
  h.Open("head");
  // The meta tags are self-closed with " />" so the document stays well-formed XML.
  h.Raw("<meta charset=\"utf-8\" />\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n");
  h.Element("title", {}, kTitle);
  h.Open("style");
  h.Raw(StyleSheet());
  h.Close("style");
  h.Close("head");
  h.Open("body");
  h.Open("header");
  h.Element("h1", {}, kTitle);
  h.Element("p", {{"class", "byline"}}, std::string(run::kDefaultTitle) + "　決算状況表のチェック");
  WriteSummary(h, workbooks);
  h.Close("header");
  for (std::size_t i = 0; i < workbooks.size(); ++i) WriteWorkbook(h, i + 1, workbooks[i]);
  h.Element("footer", {}, std::string(run::kDefaultTitle));
  h.Close("body");
  h.Close("html");
  return h.Take();
}

// The document is built before any file is touched, so a failure while building it leaves the file
// as it was. An OutputError is rethrown as ReportError naming the file and keeping its message;
// other exceptions pass unchanged.
void WriteReport(const ReportRecorder& recorder, const std::filesystem::path& file) {
  const std::string html = ReportHtml(recorder.Workbooks());
  // Never in place of a file that is not a report (run/output_file.h).
  try {
    run::WriteOutput(file, html, run::OutputKind::Report);
  } catch (const run::OutputError& e) {
    throw ReportError("The report " + file.string() + " cannot be written: " + e.what());
  }
}

}  // namespace tally::ui
