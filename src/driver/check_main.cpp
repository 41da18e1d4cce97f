// The check run driver (see check_main.h).
//
// States of one workbook, and the step behind each transition:
//
//   Open ──OpenWorkbook──▶ Identify ──refused──────────────────────────┐
//                            │ accepted                                │
//                            ▼                                         │
//                         Prepare (Hozon_Init)                         │
//                            ▼                                         │
//                         Area loop ──"Final_End"──┐                   │
//                            │ (CheckArea, re-checked after            │
//                            │  "HENKOU"/"Syoukyo")│                   │
//                            ▼                     │                   │
//                         End of checks (totals)   │                   │
//                            ▼                     ▼                   │
//                         End-of-workbook work (Hozon_All, Record_Result unless ended;
//                            │                   Close_DB always)      │
//                            ▼                                         │
//                         Release (save question) ◀────────────────────┘
//                            ▼
//                         Next workbook (folder mode) or return
//
// Errors of the workbook and database operations are ignored as the system
// ignores them: Try() runs a step, and a failure leaves its target unchanged
// and lets the next step run. A check, keeping or recording step that fails
// as a whole goes on the same way, but the user is told (TryCheck), so a
// check that could not run never passes for one that found nothing. Two
// kinds of failure are not ignored: EndProgram
// (the system ends the program there), which releases the workbook through the
// save question before it leaves, and a correction that could not be written,
// which the user is told about (otherwise the re-check would silently show the
// same error again).
#include "driver/check_main.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "checks/inter/inter.h"
#include "checks/single/check_gyo.h"
#include "checks/single/check_kobetsu.h"
#include "checks/single/check_retu.h"
#include "checks/single/matrix.h"
#include "db/engine.h"
#include "db/hozon.h"
#include "db/results.h"
#include "db/rules.h"
#include "run/errors.h"
#include "run/numeric.h"
#include "text/utf8.h"

namespace tally::run {
namespace {

constexpr int kAreas = 10;
constexpr std::string_view kHighestChecked = "QTRV105000";

// Runs one step with its errors ignored; EndProgram passes through.
template <typename F>
bool Try(F&& step) {
  try {
    step();
    return true;
  } catch (const EndProgram&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

// Runs a check or a keeping step with its errors ignored as Try does, but
// tells the user: a check that could not run (an unreadable database, a fault
// in the rule data) must not pass for a check that found nothing.
template <typename F>
bool TryCheck(RunState& g, std::string_view name, F&& step) {
  try {
    step();
    return true;
  } catch (const EndProgram&) {
    throw;
  } catch (const std::exception& e) {
    g.ui->MsgBox(std::string(name) + " を実行できませんでした。\r" + e.what(), Buttons::Ok, Icon::Exclamation,
                 kDefaultTitle);
    return false;
  }
}

// The second part of tables 1, 2, 3, 4-1 and 4-2 is checked with the rules of the first.
std::string ReplaceSecondPart(const std::string& id) {
  static const std::array<std::pair<std::string_view, std::string_view>, 5> kMap{{
      {"QTRV001002", "QTRV001001"},
      {"QTRV002002", "QTRV002001"},
      {"QTRV003002", "QTRV003001"},
      {"QTRV004102", "QTRV004101"},
      {"QTRV004202", "QTRV004201"},
  }};
  for (const auto& [read, used] : kMap) {
    if (id == read) return std::string(used);
  }
  return id;
}

bool EndRequested(const RunState& g) { return g.gAnswer == "Final_End"; }

std::string JoinPath(const std::string& folder, const std::string& file) {
  return (std::filesystem::path(folder) / file).string();
}

// Cell A3 of worksheet 1 holds the text "QTRV" exactly (a report workbook).
bool IsReport(const RunState& g) {
  if (!g.gXlApp || g.gXlApp->IsClosed()) return false;
  Variant a3;
  if (!Try([&] { a3 = g.gXlApp->Value(1, "a3"); })) return false;
  return a3.IsText() && a3.Text() == "QTRV";
}

class Driver {
 public:
  Driver(RunState& g, RunSummary& summary) : g_(g), summary_(summary) {}

  // Steps 2 to 8 for the workbook g.gFile_Name.
  void CheckWorkbook();
  // Step 8: releases the workbook (the save question when it changed).
  void Release();
  // Tells the front end how an identified workbook ended, releases the
  // workbook and adds the outcome to the summary.
  void Finish(const WorkbookOutcome& out);

 private:
  enum class AreaOutcome { Next, Ended };

  bool Identify(WorkbookOutcome& out, const std::string& open_error);
  void CheckAreas();
  AreaOutcome CheckArea(int sheet, int area);
  void KeepAreaIfAsked();
  void WriteCorrection(bool erase);
  void EndOfChecks();
  void EndOfWorkbook(int errors, int warnings);

  RunState& g_;
  RunSummary& summary_;
  // Working counters of one workbook.
  std::array<int, kAreas + 1> area_err_{};
  std::array<int, kAreas + 1> area_warn_{};
  std::vector<int> sheet_err_;
  std::vector<int> sheet_warn_;
  int total_err_ = 0;
  int total_warn_ = 0;
};

void Driver::CheckWorkbook() {
  WorkbookOutcome out;
  out.file = JoinPath(g_.gFolder, g_.gFile_Name);

  // 2. Open. There is no running application to find here: the driver always
  // starts (and so always quits) the one that holds the workbook.
  std::string open_error;
  try {
    g_.gXlApp = XlApp::Open(out.file, g_.ui);
    g_.ui->WorkbookShown(g_.gXlApp.get());
  } catch (const EndProgram&) {
    throw;
  } catch (const std::exception& e) {
    open_error = e.what();
  }

  if (!Identify(out, open_error)) {
    Finish(out);
    return;
  }

  if (g_.gHyo_ID > kHighestChecked) {
    g_.ui->MsgBox("この計表はこのプログラムではチェックしません。\r各金融機関で独自にチェックしてください。",
                  Buttons::Ok, Icon::None, "チェックせず");
    out.result = WorkbookResult::Refused;
    EndOfWorkbook(0, 0);
    Finish(out);
    return;
  }

  // 4. Prepare.
  const int sheets = g_.gXlApp->SheetsCount();
  sheet_err_.assign(static_cast<std::size_t>(sheets) + 1, 0);
  sheet_warn_.assign(static_cast<std::size_t>(sheets) + 1, 0);
  g_.gBumon_Data.ReDim(5);
  // Without its rules no area would be defined and the workbook would pass
  // unchecked: a rule database that cannot be read stops this workbook.
  if (!TryCheck(g_, "Load_Area", [&] { db::Rules(g_); })) {
    out.result = WorkbookResult::Stopped;
    Try([&] { db::Close_DB(g_); });
    Finish(out);
    return;
  }
  TryCheck(g_, "Hozon_Init", [&] { db::Hozon_Init(g_); });

  try {
    CheckAreas();
  } catch (const EndProgram&) {
    out.result = WorkbookResult::Stopped;
    out.errors = total_err_;
    out.warnings = total_warn_;
    out.bumon = g_.gBumon_Count;
    g_.ui->WorkbookFinished(g_, out.errors, out.warnings, out.bumon, ResultName(out.result));
    summary_.workbooks.push_back(out);
    Try([&] { db::Hozon_Commit(g_); });  // the areas kept at once stay, as on "Final_End"
    Try([&] { db::Close_DB(g_); });
    throw;
  }

  const bool ended = EndRequested(g_);
  if (!ended) EndOfChecks();
  out.errors = total_err_;
  out.warnings = total_warn_;
  EndOfWorkbook(total_err_, total_warn_);
  out.bumon = g_.gBumon_Count;
  if (ended) {
    out.result = WorkbookResult::Ended;
  } else {
    out.result = total_err_ == 0 ? WorkbookResult::Verified : WorkbookResult::Failed;
  }
  Finish(out);
}

// Step 3. Returns false when the workbook is refused (the message, if any, shown).
bool Driver::Identify(WorkbookOutcome& out, const std::string& open_error) {
  const bool folder_mode = g_.gRun_Mode == "1";
  if (!IsReport(g_)) {
    out.result = WorkbookResult::NotReport;
    out.counted = !folder_mode;
    if (!folder_mode) {
      // A file that cannot be opened is no report either; the user also
      // learns why it could not be opened.
      if (!open_error.empty()) {
        g_.ui->MsgBox("ファイルを開けませんでした。\r" + open_error, Buttons::Ok, Icon::Critical, "シート相違");
      }
      g_.ui->MsgBox("このシートは決算状況表ではありません。最初からやり直してください。", Buttons::Ok, Icon::None,
                    "シート相違");
    }
    return false;
  }
  XlApp& xl = *g_.gXlApp;
  Variant a3;
  Variant a4;
  std::string e3;
  Try([&] { a3 = xl.Value(1, "a3"); });
  Try([&] { a4 = xl.Value(1, "a4"); });
  g_.gHyo_ID = CStr(a3) + CStr(a4);
  out.hyo_id = g_.gHyo_ID;
  Try([&] { e3 = xl.Text(1, "E3"); });
  Try([&] { g_.gKinyu_Name = xl.Text(1, "E4"); });
  Try([&] { g_.gKijun_Bi = xl.Text(1, "A5"); });

  out.result = WorkbookResult::Refused;
  if (g_.gMulti_Mode) {
    // The results database is named after the workbook's own code, which
    // anyone can type: a code that could change the path never reaches it.
    if (!IsSafeInstitutionCode(e3)) {
      g_.ui->MsgBox(
          "このシートの金融機関コード「" + e3 +
              "」は正しくありません。金融機関コードは4桁の数字です。\r金融機関コードを確認し、最初からやり直し"
              "てください。",
          Buttons::Ok, Icon::Critical, "シート相違");
      return false;
    }
    g_.gKinyu_CD = e3;
    g_.gData_DB = g_.settings.results_stem + g_.gKinyu_CD + ".mdb";
    std::error_code ec;
    const auto path = g_.settings.InHome(g_.gData_DB);
    if (!std::filesystem::exists(path, ec) || std::filesystem::file_size(path, ec) == 0) {
      Try([&] { db::Make_DataDB(g_); });
    }
  } else if (g_.gKinyu_CD != e3) {
    g_.ui->MsgBox("このシートは貴行の決算状況表ではありません。\r金融機関コードを確認し、最初からやり直してください。",
                  Buttons::Ok, Icon::Critical, "シート相違");
    return false;
  }
  if (g_.gKijun_Bi != g_.settings.period) {
    g_.ui->MsgBox("このシートは今期の決算状況表ではありません。\r基準日を確認し、最初からやり直してください。",
                  Buttons::Ok, Icon::Critical, "シート相違");
    return false;
  }
  g_.gSheet_Part = static_cast<int>(Val(text::LastChar(g_.gHyo_ID)));
  g_.gHyo_ID = ReplaceSecondPart(g_.gHyo_ID);
  out.hyo_id = g_.gHyo_ID;
  return true;
}

// Step 5: every worksheet, every area.
void Driver::CheckAreas() {
  const int sheets = g_.gXlApp->SheetsCount();
  for (int i = 1; i <= sheets; ++i) {
    area_err_.fill(0);
    area_warn_.fill(0);
    for (int j = 1; j <= kAreas; ++j) {
      if (CheckArea(i, j) == AreaOutcome::Ended) return;
    }
    int e = 0;
    int w = 0;
    for (int j = 1; j <= kAreas; ++j) {
      e += area_err_[static_cast<std::size_t>(j)];
      w += area_warn_[static_cast<std::size_t>(j)];
    }
    sheet_err_[static_cast<std::size_t>(i)] = e;
    sheet_warn_[static_cast<std::size_t>(i)] = w;
  }
}

// Step 5.2 for area j of sheet i, repeated after each correction.
Driver::AreaOutcome Driver::CheckArea(int sheet, int area) {
  for (;;) {
    g_.gAnswer.clear();
    g_.gErr_Count = 0;
    g_.gWarn_Count = 0;

    db::AreaDef def;
    Try([&] { db::Load_Area(g_, sheet, area, def); });
    if (def.found != 1) {
      KeepAreaIfAsked();
      return AreaOutcome::Next;
    }
    g_.gKoumoku_Retu = def.koumoku;
    // An unreadable key cell ends the program from inside (EndProgram).
    Try([&] {
      checks::Set_Matrix(g_, sheet, area, def.row_range, def.col_letters, def.col_kinds, def.col_numbers, def.excluded);
    });
    g_.gSheet_No = sheet;
    g_.gArea_No = area;

    TryCheck(g_, "Check_Kobetsu", [&] { checks::Check_Kobetsu(g_); });
    if (EndRequested(g_)) return AreaOutcome::Ended;
    TryCheck(g_, "Check_Uchiwake", [&] { checks::Check_Uchiwake(g_); });
    if (EndRequested(g_)) return AreaOutcome::Ended;
    TryCheck(g_, "Check_Cross", [&] { checks::Check_Cross(g_); });
    TryCheck(g_, "Check_Multi", [&] { checks::Check_Multi(g_); });
    if (EndRequested(g_)) return AreaOutcome::Ended;

    if (g_.gData_Count > 0) {
      TryCheck(g_, "Check_Gyo", [&] { checks::Check_Gyo(g_, g_.gKoumoku_Retu); });
      TryCheck(g_, "Check_Retu", [&] { checks::Check_Retu(g_, g_.gKoumoku_Retu); });
    }
    // Warnings count whether or not the area holds values.
    area_err_[static_cast<std::size_t>(area)] = g_.gErr_Count;
    area_warn_[static_cast<std::size_t>(area)] = g_.gWarn_Count;
    g_.ui->AreaChecked(g_);
    if (g_.gErr_Count == 0) {
      KeepAreaIfAsked();
      return AreaOutcome::Next;
    }

    std::string sheet_name;
    Try([&] { sheet_name = g_.gXlApp->SheetName(sheet); });
    const MsgResult ask =
        g_.ui->MsgBox("このシート内のエラー数：　" + std::to_string(g_.gErr_Count) +
                          " 回\r\rエラーを表示・訂正する場合は「ＯＫ」、チェックを終了する場合は「キャンセル」",
                      Buttons::OkCancel, Icon::Critical, sheet_name + "   Area " + std::to_string(area));
    if (ask == MsgResult::Cancel) {
      KeepAreaIfAsked();
      return AreaOutcome::Next;
    }

    g_.ui->ErrorList(g_);
    if (g_.gAnswer == "HENKOU" || g_.gAnswer == "Syoukyo") {
      WriteCorrection(g_.gAnswer == "Syoukyo");
      KeepAreaIfAsked();
      continue;  // check the same area again
    }
    if (g_.gAnswer == "Final_End") return AreaOutcome::Ended;
    KeepAreaIfAsked();  // "Owari"
    return AreaOutcome::Next;
  }
}

// Step 5.2.9.
void Driver::KeepAreaIfAsked() {
  if (g_.gHozon_Flag == "ON") {
    TryCheck(g_, "Hozon_Area", [&] { db::Hozon_Area(g_); });
    g_.gHozon_Flag = "OFF";
  }
}

// "HENKOU": the number gNew_Value denotes goes into gNew_Cell; "Syoukyo": the cell is emptied.
void Driver::WriteCorrection(bool erase) {
  try {
    if (erase) {
      g_.gXlApp->SetValue(g_.gSheet_No, g_.gNew_Cell, Variant(std::string()));
    } else if (const auto number = ParseNumeric(g_.gNew_Value)) {
      g_.gXlApp->SetValue(g_.gSheet_No, g_.gNew_Cell, Variant(*number));
    }
  } catch (const EndProgram&) {
    throw;
  } catch (const std::exception& e) {
    g_.ui->MsgBox("セル " + g_.gNew_Cell + " に書き込めませんでした。\r" + e.what(), Buttons::Ok, Icon::Exclamation,
                  kDefaultTitle);
  }
}

// Step 6: the department test and the totals.
void Driver::EndOfChecks() {
  if (g_.gBumon_Data.get(1) > 0 && g_.gBumon_Data.get(2) == 0 && g_.gBumon_Data.get(3) == 0) {
    g_.ui->MsgBox(
        "国内のシートにデータがありません。\r国際業務部門、海外部門のない金融機関でも国内のシートに数値を記入してくださ"
        "い。",
        Buttons::Ok, Icon::Exclamation, kDefaultTitle);
  }
  total_err_ = 0;
  total_warn_ = 0;
  for (std::size_t i = 1; i < sheet_err_.size(); ++i) {
    total_err_ += sheet_err_[i];
    total_warn_ += sheet_warn_[i];
  }
  if (total_err_ > 0 || total_warn_ > 0) {
    g_.ui->MsgBox("このファイル全体のエラー総数は、 " + std::to_string(total_err_) + " です。\r警告(Warning)総数は、 " +
                      std::to_string(total_warn_) + " です。\r訂正後に再度チェックプログラムを実行してください。",
                  Buttons::Ok, Icon::Exclamation, "全シートのエラー、警告トータル");
  } else {
    g_.ui->MsgBox(
        "       "
        "エラー、警告(Warning)"
        "はありません。提出可能です。\r念のため、このファイルを上書き保存することをおすすめします。",
        Buttons::Ok, Icon::Information, "エラー状況");
  }
}

// Step 7.
void Driver::EndOfWorkbook(int errors, int warnings) {
  if (!EndRequested(g_)) {
    TryCheck(g_, "Hozon_All", [&] { db::Hozon_All(g_); });
    int bumon = g_.gBumon_Count;
    TryCheck(g_, "Record_Result", [&] { db::Record_Result(g_, errors, warnings, bumon); });
  } else {
    // Ended early: the areas kept at once replace the table, in one transaction.
    TryCheck(g_, "Hozon_Area", [&] { db::Hozon_Commit(g_); });
  }
  Try([&] { db::Close_DB(g_); });
}

void Driver::Finish(const WorkbookOutcome& out) {
  if (!out.hyo_id.empty()) {
    g_.ui->WorkbookFinished(g_, out.errors, out.warnings, out.bumon, ResultName(out.result));
  }
  Release();
  summary_.workbooks.push_back(out);
}

void Driver::Release() {
  if (g_.gXlApp) {
    XlApp& xl = *g_.gXlApp;
    // A report's corrections and stamp are offered for saving; anything
    // else is closed without asking.
    if (!IsReport(g_)) xl.displayalerts = false;
    xl.enableevents = false;
    Try([&] { xl.Quit(); });
    xl.enableevents = true;
    xl.displayalerts = true;
    g_.ui->WorkbookShown(nullptr);
    g_.gXlApp.reset();
  }
  Clear_Globals(g_);
}

}  // namespace

std::string ResultName(WorkbookResult r) {
  switch (r) {
    case WorkbookResult::Verified:
      return "Verified";
    case WorkbookResult::Failed:
      return "Failed";
    case WorkbookResult::Refused:
      return "Refused";
    case WorkbookResult::NotReport:
      return "Not a report";
    case WorkbookResult::Ended:
      return "Ended";
    case WorkbookResult::Stopped:
      return "Stopped";
  }
  return "";
}

RunSummary Check_Main(RunState& g, RunSummary* partial) {
  RunSummary summary;
  Driver driver(g, summary);
  try {
    // 1. Start.
    g.gAnswer.clear();
    if (g.gFile_Name.empty()) return summary;
    g.gRun_Mode = g.ui->AskRunMode(g.gFile_Name);
    std::vector<std::string> listing;
    std::size_t next = 0;
    if (g.gRun_Mode == "1") {
      listing = ListWorkbooks(g.gFolder);
      g.gFile_Name = listing.empty() ? std::string() : listing.front();
      next = 1;
    }

    for (;;) {
      driver.CheckWorkbook();

      // 9. Next workbook.
      if (g.gRun_Mode != "1") break;
      // Every workbook of the folder is offered in turn, however many the
      // user skips: a declined workbook is never checked.
      for (;;) {
        g.gNext_Answer.clear();
        if (next >= listing.size()) {
          g.ui->MsgBox("すべての表のチェックが終わりました", Buttons::Ok, Icon::None, "終了");
          g.gXlApp.reset();
          Clear_Globals(g);
          return summary;
        }
        g.gFile_Name = listing[next++];
        g.gNext_Answer = g.ui->AskNextWorkbook(g.gFile_Name);
        if (g.gNext_Answer != "OFF") break;
      }
      if (g.gNext_Answer == "END") {
        g.ui->MsgBox("チェックを終了します。", Buttons::Ok, Icon::Information, "チェック処理の終了");
        break;
      }
    }
  } catch (const EndProgram&) {
    driver.Release();
    if (partial != nullptr) *partial = summary;
    throw;
  }
  // 10.
  g.gXlApp.reset();
  Clear_Globals(g);
  return summary;
}

}  // namespace tally::run
