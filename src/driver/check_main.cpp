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
// Errors (run/errors.h): an operational error of a workbook or database
// operation is ignored as the system ignores it: Ignore() runs a step, and a
// failure leaves its target unchanged and lets the next step run. A check,
// keeping or recording step that fails as a whole goes on the same way, but
// the user is told and the workbook's outcome names the step (TryCheck), so
// a check that could not run never passes for one that found nothing. A
// correction that could not be written is told too (otherwise the re-check
// would silently show the same error again). EndProgram (the system ends the
// program there) releases the workbook through the save question before it
// leaves. Anything else is a bug: the workbook in hand stops, the user is
// told of an internal error, the workbook is released through the save
// question (no correction is lost), and the run ends with the workbook's
// outcome saying so.
#include "driver/check_main.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <typeinfo>

#include "checks/inter/inter.h"
#include "checks/single/check_gyo.h"
#include "checks/single/check_kobetsu.h"
#include "checks/single/check_retu.h"
#include "checks/single/matrix.h"
#include "db/engine.h"
#include "db/hozon.h"
#include "db/results.h"
#include "db/rules.h"
#include "driver/hozon_all.h"
#include "run/answers.h"
#include "run/errors.h"
#include "run/numeric.h"
#include "text/convert.h"
#include "text/utf8.h"

namespace tally::run {
namespace {

// What a fault says of itself, or its type when it says nothing.
std::string FaultText(const std::exception& e) { return *e.what() != '\0' ? e.what() : typeid(e).name(); }

// The message that tells the user a bug stopped the check, and its title.
std::string InternalErrorMessage(const std::string& fault) {
  return "プログラムの内部エラーのため、チェックを中止しました。\r" + fault;
}
constexpr std::string_view kInternalErrorTitle = "内部エラー";

constexpr int kAreas = 10;
constexpr std::string_view kHighestChecked = "QTRV105000";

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

bool EndRequested(const RunState& g) { return g.gAnswer == answer::kFinalEnd; }

std::string JoinPath(const std::string& folder, const std::string& file) {
  return (std::filesystem::path(folder) / file).string();
}

// A cell of worksheet 1 as the identification reads it: full-width letters
// and digits (typed with the input method on) count as their half-width forms.
std::string IdentityText(const Variant& v) { return text::NarrowAscii(CStr(v)); }

// Cell A3 of worksheet 1 holds the text "QTRV" (a report workbook).
bool IsReport(const RunState& g) {
  if (!g.gXlApp || g.gXlApp->IsClosed()) return false;
  Variant a3;
  if (!Ignore([&] { a3 = g.gXlApp->Value(1, "a3"); })) return false;
  return a3.IsText() && IdentityText(a3) == "QTRV";
}

class Driver {
 public:
  Driver(RunState& g, RunSummary& summary) : g_(g), summary_(summary) {}

  // Open, identify, check, keep and record the workbook g.gFile_Name, then
  // release it. Returns false when a bug stopped it: the run ends there.
  bool CheckWorkbook();
  // Releases the workbook (the save question when it changed) and notes
  // what became of its changes.
  void Release();
  // Releases the workbook, tells the front end how it ended and adds the
  // outcome to the summary.
  void Finish();

 private:
  enum class AreaOutcome { Next, Ended };

  void Check();
  void InternalError(const std::exception& e);
  bool Identify(const std::string& open_error);
  void CheckAreas();
  AreaOutcome CheckArea(int sheet, int area);
  void KeepAreaIfAsked();
  void WriteCorrection(bool erase);
  void EndOfChecks();
  void EndOfWorkbook(int errors, int warnings, bool record);
  void TotalsSoFar();
  void Refuse(const std::string& text, Icon icon, const std::string& title);

  // Runs a check, keeping or recording step with its operational errors
  // ignored as Ignore does, but never silently: the step is noted in the
  // workbook's outcome (which is then incomplete) and the user is told, once
  // per step and workbook, so a check that could not run never passes for
  // one that found nothing.
  template <typename F>
  bool TryCheck(std::string_view name, F&& step) {
    try {
      step();
      return true;
    } catch (const Error& e) {
      if (out_.AddFailedStep(std::string(name))) {
        g_.ui->MsgBox(std::string(name) + " を実行できませんでした。\r" + e.what(), Buttons::Ok, Icon::Exclamation,
                      kDefaultTitle);
      }
      return false;
    }
  }

  RunState& g_;
  RunSummary& summary_;
  // The outcome of the workbook in hand.
  WorkbookOutcome out_;
  // Working counters of one workbook.
  std::array<int, kAreas + 1> area_err_{};
  std::array<int, kAreas + 1> area_warn_{};
  std::vector<int> sheet_err_;
  std::vector<int> sheet_warn_;
  int total_err_ = 0;
  int total_warn_ = 0;
  int areas_defined_ = 0;
  // The workbook in hand went through Finish (its release was begun), and
  // its outcome was added to the summary.
  bool finished_ = false;
  bool summed_ = false;
};

bool Driver::CheckWorkbook() {
  try {
    Check();
    return true;
  } catch (const EndProgram&) {
    throw;
  } catch (const std::exception& e) {
    InternalError(e);
    return false;
  }
}

// A bug stopped the workbook in hand: the user is told, nothing more is kept
// or recorded, and the workbook is released through the save question so
// that no correction is lost.
void Driver::InternalError(const std::exception& e) {
  const std::string what = FaultText(e);
  summary_.internal_error = what;
  out_.result = WorkbookResult::Stopped;
  out_.counted = true;
  out_.internal_error = true;
  out_.reason = InternalErrorMessage(what);
  if (finished_) {
    // The release or the front end's report of it failed: what is left is
    // to count the workbook.
    if (!summed_) summary_.workbooks.push_back(out_);
    summed_ = true;
    return;
  }
  g_.ui->MsgBox(out_.reason, Buttons::Ok, Icon::Critical, kInternalErrorTitle);
  TotalsSoFar();
  out_.bumon = g_.gBumon_Count;
  Ignore([&] { db::Close_DB(g_); });
  Finish();
}

void Driver::Check() {
  finished_ = false;
  summed_ = false;
  out_ = WorkbookOutcome{};
  out_.file = JoinPath(g_.gFolder, g_.gFile_Name);
  area_err_.fill(0);
  area_warn_.fill(0);
  sheet_err_.clear();
  sheet_warn_.clear();
  total_err_ = 0;
  total_warn_ = 0;
  areas_defined_ = 0;

  // Open. There is no running application to find here: the driver always
  // starts (and so always quits) the one that holds the workbook.
  std::string open_error;
  try {
    g_.gXlApp = XlApp::Open(out_.file, g_.ui);
    g_.ui->WorkbookShown(g_.gXlApp.get());
  } catch (const Error& e) {
    open_error = e.what();
    if (open_error.empty()) open_error = "(理由不明)";
  }

  if (!Identify(open_error)) {
    Finish();
    return;
  }

  if (g_.gHyo_ID > kHighestChecked) {
    // Not checked here: the end-of-workbook work runs (the values are kept),
    // but no result is recorded or stamped, so the workbook never reads as
    // checked.
    Refuse("この計表はこのプログラムではチェックしません。\r各金融機関で独自にチェックしてください。", Icon::None,
           "チェックせず");
    EndOfWorkbook(0, 0, false);
    Finish();
    return;
  }

  // Prepare.
  const int sheets = g_.gXlApp->SheetsCount();
  sheet_err_.assign(static_cast<std::size_t>(sheets) + 1, 0);
  sheet_warn_.assign(static_cast<std::size_t>(sheets) + 1, 0);
  g_.gBumon_Data.ReDim(5);
  // Without its rules no area would be defined and the workbook would pass
  // unchecked: a rule database that cannot be read stops this workbook.
  if (!TryCheck("Load_Area", [&] { db::Rules(g_); })) {
    out_.result = WorkbookResult::Stopped;
    out_.reason = "ルールデータベースを読めないため、このブックのチェックを中止しました。";
    Ignore([&] { db::Close_DB(g_); });
    Finish();
    return;
  }
  TryCheck("Hozon_Init", [&] { db::Hozon_Init(g_); });

  try {
    CheckAreas();
  } catch (const EndProgram& e) {
    out_.result = WorkbookResult::Stopped;
    out_.reason = std::string("チェックを中止しました。\r") + e.what();
    TotalsSoFar();
    out_.bumon = g_.gBumon_Count;
    Ignore([&] { db::Hozon_Commit(g_); });  // the areas kept at once stay, as on "Final_End"
    Ignore([&] { db::Close_DB(g_); });
    Finish();
    throw;
  }

  const bool ended = EndRequested(g_);
  out_.no_rules = areas_defined_ == 0;
  if (ended) {
    TotalsSoFar();
  } else {
    EndOfChecks();
  }
  out_.errors = total_err_;
  out_.warnings = total_warn_;
  // A table without rules was not checked: its values are kept, but no
  // result is recorded or stamped.
  EndOfWorkbook(total_err_, total_warn_, !out_.no_rules);
  out_.bumon = g_.gBumon_Count;
  if (ended) {
    out_.result = WorkbookResult::Ended;
    out_.reason = "「チェック終了」が選ばれ、チェックを途中で終了しました。";
  } else {
    out_.result = total_err_ == 0 ? WorkbookResult::Verified : WorkbookResult::Failed;
  }
  Finish();
}

void Driver::Refuse(const std::string& text, Icon icon, const std::string& title) {
  g_.ui->MsgBox(text, Buttons::Ok, icon, title);
  out_.result = WorkbookResult::Refused;
  out_.reason = text;
}

// Identification. Returns false when the workbook is not checked (the
// message, if any, shown).
bool Driver::Identify(const std::string& open_error) {
  const bool folder_mode = g_.gRun_Mode == RunModeText(RunMode::WholeFolder);
  if (!open_error.empty()) {
    // A file that cannot be opened is named with the reason in either mode:
    // in a folder it would otherwise be passed over as if it were no report.
    out_.result = WorkbookResult::Unreadable;
    out_.reason = "ファイルを開けませんでした。\r" + open_error;
    g_.ui->MsgBox(out_.reason, Buttons::Ok, Icon::Critical, "シート相違");
    if (!folder_mode) {
      g_.ui->MsgBox("このシートは決算状況表ではありません。最初からやり直してください。", Buttons::Ok, Icon::None,
                    "シート相違");
    }
    return false;
  }
  if (!IsReport(g_)) {
    out_.result = WorkbookResult::NotReport;
    out_.counted = !folder_mode;
    if (!folder_mode) {
      g_.ui->MsgBox("このシートは決算状況表ではありません。最初からやり直してください。", Buttons::Ok, Icon::None,
                    "シート相違");
    }
    return false;
  }
  XlApp& xl = *g_.gXlApp;
  Variant a3;
  Variant a4;
  std::string e3;
  Ignore([&] { a3 = xl.Value(1, "a3"); });
  Ignore([&] { a4 = xl.Value(1, "a4"); });
  out_.sheet_id = CStr(a3) + CStr(a4);
  g_.gHyo_ID = IdentityText(a3) + IdentityText(a4);
  out_.hyo_id = g_.gHyo_ID;
  Ignore([&] { e3 = xl.Text(1, "E3"); });
  out_.kinyu_cd = e3;
  e3 = text::NarrowAscii(e3);
  Ignore([&] { g_.gKinyu_Name = xl.Text(1, "E4"); });
  Ignore([&] { g_.gKijun_Bi = text::NarrowAscii(xl.Text(1, "A5")); });

  if (g_.gMulti_Mode) {
    // The results database is named after the workbook's own code, which
    // anyone can type: a code that could change the path never reaches it.
    if (!IsSafeInstitutionCode(e3)) {
      Refuse("このシートの金融機関コード「" + e3 +
                 "」は正しくありません。金融機関コードは4桁の数字です。\r金融機関コードを確認し、最初からやり直し"
                 "てください。",
             Icon::Critical, "シート相違");
      return false;
    }
    g_.gKinyu_CD = e3;
    g_.gData_DB = g_.settings.results_stem + g_.gKinyu_CD + ".mdb";
    std::error_code ec;
    const auto path = g_.settings.InHome(g_.gData_DB);
    if (!std::filesystem::exists(path, ec) || std::filesystem::file_size(path, ec) == 0) {
      Ignore([&] { db::Make_DataDB(g_); });
    }
  } else if (g_.gKinyu_CD != e3) {
    Refuse("このシートは貴行の決算状況表ではありません。\r金融機関コードを確認し、最初からやり直してください。",
           Icon::Critical, "シート相違");
    return false;
  }
  if (g_.gKijun_Bi != g_.settings.period) {
    Refuse("このシートは今期の決算状況表ではありません。\r基準日を確認し、最初からやり直してください。", Icon::Critical,
           "シート相違");
    return false;
  }
  g_.gSheet_Part = static_cast<int>(Val(text::LastChar(g_.gHyo_ID)));
  g_.gHyo_ID = ReplaceSecondPart(g_.gHyo_ID);
  out_.hyo_id = g_.gHyo_ID;
  return true;
}

// Every worksheet, every area.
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
    area_err_.fill(0);
    area_warn_.fill(0);
  }
}

// The totals of a workbook whose checks ended early: every finished
// worksheet, and the areas of the worksheet in hand counted so far.
void Driver::TotalsSoFar() {
  total_err_ = 0;
  total_warn_ = 0;
  for (std::size_t i = 1; i < sheet_err_.size(); ++i) {
    total_err_ += sheet_err_[i];
    total_warn_ += sheet_warn_[i];
  }
  for (std::size_t j = 1; j < area_err_.size(); ++j) {
    total_err_ += area_err_[j];
    total_warn_ += area_warn_[j];
  }
  out_.errors = total_err_;
  out_.warnings = total_warn_;
}

// Area `area` of worksheet `sheet`, checked again after each correction.
Driver::AreaOutcome Driver::CheckArea(int sheet, int area) {
  // An area whose checks the user ended still counts what it found so far.
  const auto ended = [&] {
    area_err_[static_cast<std::size_t>(area)] = g_.gErr_Count;
    area_warn_[static_cast<std::size_t>(area)] = g_.gWarn_Count;
    return AreaOutcome::Ended;
  };
  for (;;) {
    g_.gAnswer.clear();
    g_.gErr_Count = 0;
    g_.gWarn_Count = 0;

    db::AreaDef def;
    TryCheck("Load_Area", [&] { db::Load_Area(g_, sheet, area, def); });
    if (def.found != 1) {
      KeepAreaIfAsked();
      return AreaOutcome::Next;
    }
    ++areas_defined_;
    g_.gKoumoku_Retu = def.koumoku;
    // An unreadable key cell ends the program from inside (EndProgram).
    TryCheck("Set_Matrix", [&] {
      checks::Set_Matrix(g_, sheet, area, def.row_range, def.col_letters, def.col_kinds, def.col_numbers, def.excluded);
    });
    g_.gSheet_No = sheet;
    g_.gArea_No = area;

    TryCheck("Check_Kobetsu", [&] { checks::Check_Kobetsu(g_); });
    if (EndRequested(g_)) return ended();
    TryCheck("Check_Uchiwake", [&] { checks::Check_Uchiwake(g_); });
    if (EndRequested(g_)) return ended();
    TryCheck("Check_Cross", [&] { checks::Check_Cross(g_); });
    TryCheck("Check_Multi", [&] { checks::Check_Multi(g_); });
    if (EndRequested(g_)) return ended();

    if (g_.gData_Count > 0) {
      TryCheck("Check_Gyo", [&] { checks::Check_Gyo(g_, g_.gKoumoku_Retu); });
      TryCheck("Check_Retu", [&] { checks::Check_Retu(g_, g_.gKoumoku_Retu); });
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
    Ignore([&] { sheet_name = g_.gXlApp->SheetName(sheet); });
    const MsgResult ask =
        g_.ui->MsgBox("このシート内のエラー数：　" + std::to_string(g_.gErr_Count) +
                          " 回\r\rエラーを表示・訂正する場合は「ＯＫ」、チェックを終了する場合は「キャンセル」",
                      Buttons::OkCancel, Icon::Critical, sheet_name + "   Area " + std::to_string(area));
    if (ask == MsgResult::Cancel) {
      KeepAreaIfAsked();
      return AreaOutcome::Next;
    }

    g_.ui->ErrorList(g_);
    if (g_.gAnswer == answer::kCorrect || g_.gAnswer == answer::kErase) {
      WriteCorrection(g_.gAnswer == answer::kErase);
      KeepAreaIfAsked();
      continue;  // check the same area again
    }
    if (g_.gAnswer == answer::kFinalEnd) return AreaOutcome::Ended;
    KeepAreaIfAsked();  // "Owari"
    return AreaOutcome::Next;
  }
}

// The area's values are kept when a check asked for it.
void Driver::KeepAreaIfAsked() {
  if (g_.gHozon_Flag == answer::kKeepNow) {
    TryCheck("Hozon_Area", [&] { db::Hozon_Area(g_); });
    g_.gHozon_Flag = answer::kKeepNotNow;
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
  } catch (const XlToldError&) {
    // The facade has said why the cell keeps its value.
  } catch (const Error& e) {
    g_.ui->MsgBox("セル " + g_.gNew_Cell + " に書き込めませんでした。\r" + e.what(), Buttons::Ok, Icon::Exclamation,
                  kDefaultTitle);
  }
}

// End of the checks: the department test and the totals.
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
  if (out_.no_rules) {
    // Nothing was checked: "no errors" would be a verdict without a check.
    g_.ui->MsgBox(
        "ルールデータベースにこの計表（" + g_.gHyo_ID +
            "）のチェックルールがありません。\rこのファイルはチェックされていません。ルールデータベースを確認してくだ"
            "さい。",
        Buttons::Ok, Icon::Exclamation, "チェックルールなし");
  } else if (total_err_ > 0 || total_warn_ > 0) {
    g_.ui->MsgBox("このファイル全体のエラー総数は、 " + std::to_string(total_err_) + " です。\r警告(Warning)総数は、 " +
                      std::to_string(total_warn_) + " です。\r訂正後に再度チェックプログラムを実行してください。",
                  Buttons::Ok, Icon::Exclamation, "全シートのエラー、警告トータル");
  } else if (!out_.failed_steps.empty()) {
    // A check that could not run found nothing, which is not the same as
    // finding that nothing is wrong.
    std::string steps;
    for (const auto& step : out_.failed_steps) steps += (steps.empty() ? "" : "、") + step;
    g_.ui->MsgBox("エラー、警告(Warning)は見つかりませんでしたが、実行できなかったチェックがあります（" + steps +
                      "）。\rまだ提出できません。原因を取り除いてから、再度チェックプログラムを実行してください。",
                  Buttons::Ok, Icon::Exclamation, "エラー状況");
  } else {
    g_.ui->MsgBox(
        "       "
        "エラー、警告(Warning)"
        "はありません。提出可能です。\r念のため、このファイルを上書き保存することをおすすめします。",
        Buttons::Ok, Icon::Information, "エラー状況");
  }
}

// End-of-workbook work: keeping and recording (unless the user ended the
// checks, or `record` is false for a workbook that was not checked), and
// the database closed in every case.
void Driver::EndOfWorkbook(int errors, int warnings, bool record) {
  if (!EndRequested(g_)) {
    TryCheck("Hozon_All", [&] { run::Hozon_All(g_); });
    if (record) {
      int bumon = g_.gBumon_Count;
      out_.record_due = true;
      // "Verified" goes into the workbook and the results database only when
      // every check and keeping step ran: a verdict that was not reached is
      // not recorded. Errors found are recorded whatever else failed.
      // Record_Result answers for the stamp itself, an earlier verdict taken
      // out when it cannot record.
      bool answered = false;
      if (errors > 0 || out_.failed_steps.empty()) {
        TryCheck("Record_Result", [&] {
          out_.recorded = db::Record_Result(g_, errors, warnings, bumon);
          answered = true;
        });
      }
      // An earlier check's verdict never stays on values this check did not
      // record a result for.
      if (!answered) Ignore([&] { db::Unstamp(g_); });
      // The totals may have said the file can be submitted; without its
      // recorded result it cannot, and the last word says so.
      if (!out_.recorded && errors == 0) {
        g_.ui->MsgBox(
            "チェック結果を記録できなかったため、このファイルはまだ提出できません。\r原因を取り除いてから、再度チェック"
            "プロ"
            "グラムを実行してください。",
            Buttons::Ok, Icon::Exclamation, "エラー状況");
      }
    }
  } else {
    // Ended early: the areas kept at once replace the table, in one transaction.
    TryCheck("Hozon_Area", [&] { db::Hozon_Commit(g_); });
  }
  Ignore([&] { db::Close_DB(g_); });
}

void Driver::Finish() {
  finished_ = true;
  Release();
  g_.ui->WorkbookFinished(g_, out_);
  summary_.workbooks.push_back(out_);
  summed_ = true;
  Clear_Globals(g_);
}

void Driver::Release() {
  if (g_.gXlApp) {
    XlApp& xl = *g_.gXlApp;
    // A report's corrections and stamp are offered for saving; anything
    // else is closed without asking.
    if (!IsReport(g_)) xl.displayalerts = false;
    xl.enableevents = false;
    const bool changed = !xl.IsClosed() && xl.displayalerts && xl.Changed();
    if (Ignore([&] { xl.Quit(); })) {
      switch (xl.LastSave()) {
        case SaveResult::NotAsked:
          out_.save = SaveOutcome::Unchanged;
          break;
        case SaveResult::Saved:
          out_.save = SaveOutcome::Saved;
          break;
        case SaveResult::Declined:
          out_.save = SaveOutcome::Declined;
          break;
        case SaveResult::NotSaved:
          // It could not be saved under its name and no other was chosen:
          // the user never said no, so a save that was wanted did not happen.
          out_.save = g_.ui->SaveWanted(xl.Path().string()) ? SaveOutcome::NotSaved : SaveOutcome::Declined;
          break;
        case SaveResult::Failed:
          out_.save = SaveOutcome::SaveFailed;
          break;
      }
    } else if (changed) {
      out_.save = SaveOutcome::SaveFailed;  // the release itself failed: nothing is known to be saved
    }
    xl.enableevents = true;
    xl.displayalerts = true;
    g_.ui->WorkbookShown(nullptr);
    g_.gXlApp.reset();
  }
}

}  // namespace

RunSummary Check_Main(RunState& g, RunSummary* partial) {
  RunSummary summary;
  Driver driver(g, summary);
  try {
    // Start.
    g.gAnswer.clear();
    if (g.gFile_Name.empty()) return summary;
    const RunMode mode = g.ui->AskRunMode(g.gFile_Name);
    g.gRun_Mode = RunModeText(mode);
    std::vector<std::string> listing;
    std::size_t next = 0;
    if (mode == RunMode::WholeFolder) {
      listing = ListWorkbooks(g.gFolder);
      if (listing.empty()) {
        g.ui->MsgBox("このフォルダには決算状況表のブック（.xls、.xlsx）がありません。\r" + g.gFolder, Buttons::Ok,
                     Icon::Exclamation, "ファイルなし");
        Clear_Globals(g);
        return summary;
      }
      g.gFile_Name = listing.front();
      next = 1;
    }

    NextWorkbook answer = NextWorkbook::Check;
    for (;;) {
      if (!driver.CheckWorkbook()) break;  // a bug ends the run

      // Next workbook.
      if (mode != RunMode::WholeFolder) break;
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
        answer = g.ui->AskNextWorkbook(g.gFile_Name);
        g.gNext_Answer = NextWorkbookText(answer);
        if (answer != NextWorkbook::Skip) break;
      }
      if (answer == NextWorkbook::End) {
        g.ui->MsgBox("チェックを終了します。", Buttons::Ok, Icon::Information, "チェック処理の終了");
        break;
      }
    }
  } catch (const EndProgram&) {
    driver.Release();
    Clear_Globals(g);
    if (partial != nullptr) *partial = summary;
    throw;
  } catch (const std::exception& e) {
    // A bug between workbooks (the prompts, the folder listing): whatever
    // workbook is still held is released through the save question.
    summary.internal_error = FaultText(e);
    driver.Release();
    g.ui->MsgBox(InternalErrorMessage(summary.internal_error), Buttons::Ok, Icon::Critical, kInternalErrorTitle);
  }
  g.gXlApp.reset();
  Clear_Globals(g);
  return summary;
}

}  // namespace tally::run
