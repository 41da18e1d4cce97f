// The check run driver end to end through the headless front end: a home
// built from a small rule text, report workbooks written by libxlsxwriter,
// and the transcript the run writes.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "db/engine.h"
#include "db/results.h"
#include "db/rules_text.h"
#include "driver/check_main.h"
#include "run/settings.h"
#include "run/state.h"
#include "run/xl_app.h"
#include "support/support.h"
#include "ui/headless/headless_ui.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using Value = std::variant<double, std::string>;

struct Sheet {
  std::string name;
  std::vector<std::pair<std::string, Value>> cells;
};

// A report workbook of table 8 for institution 0123 (E3 holds 123 shown
// through the format 0000), three department sheets whose area adds up.
struct Book {
  std::vector<Sheet> sheets;
  bool protect_first = true;

  Book& Set(int sheet, const std::string& address, Value v) {
    auto& cells = sheets.at(static_cast<std::size_t>(sheet - 1)).cells;
    for (auto& [a, old] : cells) {
      if (a == address) {
        old = std::move(v);
        return *this;
      }
    }
    cells.emplace_back(address, std::move(v));
    return *this;
  }
};

std::vector<std::pair<std::string, Value>> AreaCells() {
  return {{"B10", 1.0}, {"C10", "資金運用収益"}, {"D10", 30.0}, {"E10", 40.0}, {"F10", 70.0},
          {"B11", 2.0}, {"C11", "貸出金利息"},   {"D11", 10.0}, {"E11", 15.0}, {"F11", 25.0},
          {"B12", 3.0}, {"C12", "有価証券利息"}, {"D12", 20.0}, {"E12", 25.0}, {"F12", 45.0}};
}

Book Report(const std::string& a4 = "008000") {
  Book b;
  Sheet first{"全店", {{"A3", "QTRV"}, {"A4", a4}, {"E3", 123.0}, {"E4", "テスト銀行"}, {"A5", "2001H002"}}};
  for (auto& c : AreaCells()) first.cells.push_back(c);
  b.sheets.push_back(first);
  b.sheets.push_back({"国内", AreaCells()});
  b.sheets.push_back({"国際", AreaCells()});
  return b;
}

void Write(const Book& book, const fs::path& file) {
  lxw_workbook* wb = workbook_new(file.c_str());
  lxw_format* code_format = workbook_add_format(wb);
  format_set_num_format(code_format, "0000");
  // As report templates have it: the sheet is protected, its input cells
  // (the area's values, columns D to F) are not.
  lxw_format* input = workbook_add_format(wb);
  format_set_unlocked(input);
  bool first = true;
  for (const auto& sheet : book.sheets) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
    for (const auto& [address, value] : sheet.cells) {
      const auto row = lxw_name_to_row(address.c_str());
      const auto col = lxw_name_to_col(address.c_str());
      lxw_format* format = col >= 3 && col <= 5 && row >= 9 ? input : nullptr;
      if (first && address == "E3") format = code_format;
      if (const auto* d = std::get_if<double>(&value)) {
        worksheet_write_number(ws, row, col, *d, format);
      } else {
        worksheet_write_string(ws, row, col, std::get<std::string>(value).c_str(), format);
      }
    }
    if (first && book.protect_first) worksheet_protect(ws, "Tarmin", nullptr);
    first = false;
  }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR) << file;
}

struct Outcome {
  run::RunSummary summary;
  std::vector<std::string> lines;  // the transcript
  bool stopped = false;            // the run ended with EndProgram

  // The transcript lines of one kind.
  std::vector<std::string> Kind(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (l.find("\"kind\":\"" + kind + "\"") != std::string::npos) out.push_back(l);
    }
    return out;
  }
  bool Has(const std::string& fragment) const {
    for (const auto& l : lines) {
      if (l.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
};

// The headless front end with hooks where a test changes the world: when
// the folder offers the next workbook, when the save question is asked,
// when a message is shown (a check step telling the user something) and
// while the checked-status list waits for the user.
class HookedUi : public ui::HeadlessUi {
 public:
  using HeadlessUi::HeadlessUi;
  std::function<void(std::string_view)> on_offer;
  std::function<void()> on_save;
  std::function<void(std::string_view)> on_message;
  std::function<void()> on_status;
  run::NextWorkbook AskNextWorkbook(std::string_view file_name) override {
    if (on_offer) on_offer(file_name);
    return HeadlessUi::AskNextWorkbook(file_name);
  }
  run::MsgResult MsgBox(std::string_view text, run::Buttons buttons, run::Icon icon, std::string_view title) override {
    if (on_message) on_message(text);
    return HeadlessUi::MsgBox(text, buttons, icon, title);
  }
  void CheckedStatus(run::RunState& g) override {
    if (on_status) on_status();
    HeadlessUi::CheckedStatus(g);
  }
  bool AskSave(std::string_view file_path) override {
    if (on_save) on_save();
    return HeadlessUi::AskSave(file_path);
  }
};

class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    db::BuildRules(fs::path(TALLYSCOPE_TEST_DATA) / "driver/rules.sql", home_ / "VuzivarI.mdb", Settings().db_password);
    run::RunState g;
    g.settings = Settings();
    g.gData_DB = "UWYI555134.mdb";
    db::Make_DataDB(g);
    fs::create_directory(books_);
  }

  run::Settings Settings() const { return run::LoadSettings(home_.path()); }

  Outcome Run(const fs::path& workbook, const std::string& answers, ui::HeadlessOptions options = {},
              const std::string& code = "0123") {
    Outcome out;
    std::ostringstream transcript;
    HookedUi front(ui::Script::FromText(answers), ui::TranscriptSink(transcript), options);
    front.on_offer = on_offer_;
    front.on_save = on_save_;
    front.on_message = on_message_;
    front.on_status = on_status_;
    run::RunState g;
    g.settings = Settings();
    g.ui = &front;
    g.gKinyu_CD = code;
    g.gMulti_Mode = code == "9999";
    g.gData_DB = "UWYI555134" + std::string(g.gMulti_Mode ? code : "") + ".mdb";
    g.gFolder = workbook.parent_path().string();
    g.gFile_Name = workbook.filename().string();
    try {
      out.summary = run::Check_Main(g, &out.summary);
    } catch (const run::EndProgram&) {
      out.stopped = true;
    }
    std::istringstream in(transcript.str());
    for (std::string line; std::getline(in, line);) out.lines.push_back(line);
    return out;
  }

  // The recorded result of a table in the results database ("" for none).
  std::string Recorded(const std::string& id, const std::string& field = "チェック結果") {
    db::Database d(home_ / "UWYI555134.mdb", Settings().db_password);
    auto rs = d.Select("Hyo_Kanri", "表の番号 = ?", {run::Variant(id)});
    if (rs.Eof()) return "";
    return run::CStr(rs.Field(field));
  }

  std::vector<std::string> Tables() {
    db::Database d(home_ / "UWYI555134.mdb", Settings().db_password);
    return d.TableNames();
  }

  test::TempDir home_;
  fs::path books_ = home_ / "books";
  std::function<void(std::string_view)> on_offer_;
  std::function<void()> on_save_;
  std::function<void(std::string_view)> on_message_;
  std::function<void()> on_status_;
};

constexpr const char* kClean =
    R"({"kind":"message","title":"エラー状況","text":"       エラー、警告(Warning)はありません。提出可能です。\r念のため、このファイルを上書き保存することをおすすめします。","icon":"information","buttons":"ok"})";
constexpr const char* kNotReport =
    R"({"kind":"message","title":"シート相違","text":"このシートは決算状況表ではありません。最初からやり直してください。","icon":"none","buttons":"ok"})";

TEST_F(DriverTest, CleanReportIsVerifiedRecordedAndStamped) {
  const auto file = books_ / "t2.xlsx";
  Write(Report(), file);
  const auto out = Run(file, "", ui::HeadlessOptions{false, true});

  EXPECT_TRUE(out.Has(kClean)) << testing::PrintToString(out.lines);
  EXPECT_TRUE(out.Kind("error_list").empty());
  ASSERT_EQ(out.summary.workbooks.size(), 1u);
  EXPECT_EQ(out.summary.workbooks[0].result, run::WorkbookResult::Verified);
  EXPECT_EQ(out.summary.workbooks[0].hyo_id, "QTRV008000");
  EXPECT_EQ(Recorded("QTRV008000"), "Verified");
  EXPECT_EQ(Recorded("QTRV008000", "表内"), "0");
  // Kept for the next tables, and saved with the stamp under protection.
  const auto tables = Tables();
  EXPECT_NE(std::find(tables.begin(), tables.end(), "QTRV008000"), tables.end());
  ASSERT_EQ(out.Kind("save").size(), 1u);
  auto xl = run::XlApp::Open(file, nullptr);
  EXPECT_EQ(xl->Value(1, "A15"), run::Variant("Verified001"));
  EXPECT_TRUE(xl->IsProtected(1));
}

TEST_F(DriverTest, RefusalsAreToldAndRecordNothing) {
  struct Case {
    const char* name;
    std::function<void(Book&)> change;
    const char* message;  // a fragment of the message line
    std::string code = "0123";
  };
  const std::vector<Case> cases = {
      {"not a report", [](Book& b) { b.Set(1, "A3", "qtrv"); }, kNotReport},
      {"another institution", [](Book& b) { b.Set(1, "E3", 124.0); },
       R"("title":"シート相違","text":"このシートは貴行の決算状況表ではありません。\r金融機関コードを確認し、最初からやり直してください。","icon":"critical")"},
      {"another period", [](Book& b) { b.Set(1, "A5", "2001H001"); },
       R"("title":"シート相違","text":"このシートは今期の決算状況表ではありません。\r基準日を確認し、最初からやり直してください。","icon":"critical")"},
      {"a code that would name another file", [](Book& b) { b.Set(1, "E3", "../x"); },
       R"("title":"シート相違","text":"このシートの金融機関コード「../x」は正しくありません。)", "9999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Book b = Report();
    c.change(b);
    const auto file = books_ / "refused.xlsx";
    fs::remove(file);
    Write(b, file);
    const auto out = Run(file, "", {}, c.code);
    EXPECT_TRUE(out.Has(c.message)) << testing::PrintToString(out.lines);
    EXPECT_FALSE(out.Has("エラー状況"));
    ASSERT_EQ(out.summary.workbooks.size(), 1u);
    EXPECT_NE(out.summary.workbooks[0].result, run::WorkbookResult::Verified);
    EXPECT_EQ(Recorded("QTRV008000"), "");
    EXPECT_TRUE(out.Kind("save").empty()) << "a refused workbook is not offered for saving";
  }
  EXPECT_FALSE(fs::exists(home_ / "UWYI555134../x.mdb"));
}

TEST_F(DriverTest, TableAboveTheLastCheckedIsRefusedAndNeverStampedVerified) {
  Book b = Report("105001");
  const auto file = books_ / "t105.xlsx";
  Write(b, file);
  const auto out = Run(file, "", ui::HeadlessOptions{false, true});
  EXPECT_TRUE(out.Has(
      R"("title":"チェックせず","text":"この計表はこのプログラムではチェックしません。\r各金融機関で独自にチェックしてください。")"));
  EXPECT_TRUE(out.Kind("error_list").empty());
  ASSERT_EQ(out.summary.workbooks.size(), 1u);
  const run::WorkbookOutcome& w = out.summary.workbooks[0];
  EXPECT_EQ(w.result, run::WorkbookResult::Refused);
  EXPECT_EQ(run::OutcomeText(w),
            "Refused (この計表はこのプログラムではチェックしません。 各金融機関で独自にチェックしてください。)");
  // Nothing was written into the workbook, so nothing was offered for saving.
  EXPECT_TRUE(out.Kind("save").empty());
  auto xl = run::XlApp::Open(file, nullptr);
  EXPECT_NE(xl->Value(1, "A15"), run::Variant("Verified001"));

  // The highest checked identifier itself is checked.
  const auto last = books_ / "t105000.xlsx";
  Write(Report("105000"), last);
  EXPECT_FALSE(Run(last, "").Has("チェックせず"));
}

// Identifiers and codes typed with the input method on (full-width letters
// and digits) identify the workbook as their half-width forms do.
TEST_F(DriverTest, FullWidthIdentifierAndCodeAreReadAsHalfWidth) {
  Book b = Report("００８０００");
  b.Set(1, "E3", "０１２３");
  b.Set(1, "A5", "２００１Ｈ００２");
  const auto file = books_ / "wide.xlsx";
  Write(b, file);
  const auto out = Run(file, "");
  ASSERT_EQ(out.summary.workbooks.size(), 1u);
  EXPECT_EQ(out.summary.workbooks[0].hyo_id, "QTRV008000");
  EXPECT_EQ(out.summary.workbooks[0].sheet_id, "QTRV００８０００");
  EXPECT_TRUE(out.summary.workbooks[0].Verified()) << run::OutcomeText(out.summary.workbooks[0]);
  EXPECT_EQ(Recorded("QTRV008000"), "Verified");
}

// A results database that cannot be used: the keeping and the cross-table
// reads fail. The user is told once per step, the clean totals message is
// not shown, "Verified" is neither recorded nor stamped, and the outcome
// names what could not run.
TEST_F(DriverTest, StepsThatCouldNotRunLeaveTheWorkbookIncompleteNeverVerified) {
  const auto file = books_ / "t8.xlsx";
  Write(Report(), file);
  test::WriteFile(home_ / "UWYI555134.mdb", std::string(8192, 'x'));
  const auto out = Run(file, "", ui::HeadlessOptions{false, true});
  ASSERT_EQ(out.summary.workbooks.size(), 1u);
  const run::WorkbookOutcome& w = out.summary.workbooks[0];
  EXPECT_EQ(w.result, run::WorkbookResult::Verified);  // no errors were found ...
  EXPECT_FALSE(w.Verified());                          // ... but the verdict is not reached
  EXPECT_TRUE(w.Incomplete());
  EXPECT_FALSE(w.recorded);
  ASSERT_FALSE(w.failed_steps.empty());
  EXPECT_EQ(w.failed_steps.front(), "Hozon_Init");
  EXPECT_TRUE(run::OutcomeText(w).starts_with("Incomplete (Hozon_Init could not run")) << run::OutcomeText(w);
  EXPECT_TRUE(run::OutcomeText(w).ends_with("not recorded)")) << run::OutcomeText(w);
  EXPECT_EQ(run::ExitStatusOf(out.summary), run::kRunIncomplete);
  EXPECT_FALSE(out.Has("提出可能です"));
  EXPECT_TRUE(out.Has("実行できなかったチェックがあります")) << testing::PrintToString(out.lines);
  std::size_t told = 0;
  for (const auto& l : out.Kind("message")) told += l.find("Hozon_Init を実行できませんでした。") != std::string::npos;
  EXPECT_EQ(told, 1u);
  // The outcome record of the transcript says the same.
  ASSERT_EQ(out.Kind("outcome").size(), 1u);
  EXPECT_NE(out.Kind("outcome")[0].find(R"("result":"Verified","outcome":"Incomplete (Hozon_Init could not run;)"),
            std::string::npos)
      << out.Kind("outcome")[0];
  auto xl = run::XlApp::Open(file, nullptr);
  EXPECT_NE(xl->Value(1, "A15"), run::Variant("Verified001"));
}

// A save that was asked for but could not be written leaves the run
// incomplete; a declined save does not.
TEST_F(DriverTest, SaveOutcomeIsPartOfTheWorkbooksOutcome) {
  const auto file = books_ / "t8.xlsx";
  Write(Report(), file);
  auto out = Run(file, "");
  ASSERT_EQ(out.summary.workbooks.size(), 1u);
  EXPECT_EQ(out.summary.workbooks[0].save, run::SaveOutcome::Declined);
  EXPECT_TRUE(out.summary.workbooks[0].Verified());

  fs::remove(file);
  Write(Report(), file);
  on_save_ = [&] { fs::rename(books_, home_ / "moved"); };
  out = Run(file, "", ui::HeadlessOptions{false, true});
  ASSERT_EQ(out.summary.workbooks.size(), 1u);
  const run::WorkbookOutcome& w = out.summary.workbooks[0];
  EXPECT_EQ(w.save, run::SaveOutcome::SaveFailed);
  EXPECT_FALSE(w.Verified());
  EXPECT_EQ(run::OutcomeText(w), "Incomplete (save failed)");
  EXPECT_EQ(run::ExitStatusOf(out.summary), run::kRunIncomplete);
  EXPECT_TRUE(out.Has("ブックを保存できませんでした。"));
}

// A workbook that cannot be saved under its own name, for which no other
// name is chosen: a save that was asked for (--save) did not happen, and the
// run is incomplete; without --save the headless run would have said no, as
// it does to a workbook it could save. The result stays recorded; the file on
// disk is never written.
TEST_F(DriverTest, AWorkbookThatCouldNotBeSavedAsAskedLeavesTheRunIncomplete) {
  struct Case {
    const char* name;
    bool save;
    const char* answers;                         // a script answering the save question that is not asked
    std::function<void(const fs::path&)> block;  // before the run, or while the status list waits
    bool while_waiting;
    run::SaveOutcome outcome;
    const char* text;
    int status;
  };
  const auto read_only = [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read | fs::perms::group_read); };
  // Another program writes its own version of the file (a new file renamed over it).
  const auto replaced = [](const fs::path& f) {
    Book other = Report();
    other.Set(1, "E4", "ほかのプログラム");
    Write(other, f.string() + ".new");
    fs::rename(f.string() + ".new", f);
  };
  const std::vector<Case> cases = {
      {"read-only, --save", true, "", read_only, false, run::SaveOutcome::NotSaved, "Incomplete (not saved)",
       run::kRunIncomplete},
      {"read-only, the script says yes", false, "0\nOWARI\nyes\n", read_only, false, run::SaveOutcome::NotSaved,
       "Incomplete (not saved)", run::kRunIncomplete},
      {"read-only, the script says no, --save", true, "0\nOWARI\nno\n", read_only, false, run::SaveOutcome::Declined,
       "Verified", run::kRunVerified},
      {"read-only, no save asked for", false, "", read_only, false, run::SaveOutcome::Declined, "Verified",
       run::kRunVerified},
      {"changed on disk while the run waited, --save", true, "", replaced, true, run::SaveOutcome::NotSaved,
       "Incomplete (not saved)", run::kRunIncomplete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = books_ / "t8.xlsx";
    if (fs::exists(file)) fs::permissions(file, fs::perms::owner_all);
    fs::remove(file);
    Write(Report(), file);
    // The file as the other program (or the permissions) left it: never written over.
    std::string left;
    on_status_ = nullptr;
    if (c.while_waiting) {
      on_status_ = [&] {
        c.block(file);
        left = test::ReadFile(file);
      };
    } else {
      c.block(file);
      left = test::ReadFile(file);
    }
    const auto out = Run(file, c.answers, ui::HeadlessOptions{false, c.save});
    ASSERT_EQ(out.summary.workbooks.size(), 1u);
    const run::WorkbookOutcome& w = out.summary.workbooks[0];
    EXPECT_EQ(w.save, c.outcome);
    ASSERT_EQ(out.Kind("save_wanted").size(), 1u) << testing::PrintToString(out.lines);
    EXPECT_NE(out.Kind("save_wanted")[0].find(c.outcome == run::SaveOutcome::NotSaved ? R"("answer":"yes")"
                                                                                      : R"("answer":"no")"),
              std::string::npos)
        << out.Kind("save_wanted")[0];
    EXPECT_EQ(run::OutcomeText(w), c.text);
    EXPECT_EQ(run::ExitStatusOf(out.summary), c.status);
    EXPECT_EQ(w.Verified(), c.status == run::kRunVerified);
    EXPECT_TRUE(out.Kind("save").empty()) << "the question whose yes could not be kept is not asked";
    EXPECT_TRUE(out.Has("保存されていません")) << testing::PrintToString(out.lines);
    EXPECT_EQ(Recorded("QTRV008000"), "Verified");
    EXPECT_FALSE(left.empty());
    EXPECT_TRUE(test::ReadFile(file) == left) << "the file on disk was written";
    ASSERT_EQ(out.Kind("outcome").size(), 1u);
    EXPECT_NE(out.Kind("outcome")[0].find(std::string(R"("outcome":")") + c.text + "\""), std::string::npos)
        << out.Kind("outcome")[0];
  }
}

// A bug inside a check step (here: thrown while the cell cleaning of
// Set_Matrix tells the user about a cell it erases) is never ignored as an
// operational error: the workbook stops, the user is told of an internal
// error, the correction made before it is saved through the save question,
// nothing is recorded or stamped, and the run is incomplete.
TEST_F(DriverTest, ABugInACheckStepStopsTheRunAndReleasesTheWorkbookThroughTheSaveQuestion) {
  Book b = Report();
  b.Set(1, "F11", 26.0);   // an error the user corrects first
  b.Set(2, "D11", "abc");  // the cleaning erases it and tells the user
  const auto file = books_ / "bug.xlsx";
  Write(b, file);
  on_message_ = [](std::string_view text) {
    if (text.find("数字以外のデータがあります") != std::string_view::npos) {
      throw std::out_of_range("vector::_M_range_check: __n (which is 7) >= this->size() (which is 7)");
    }
  };
  const auto out = Run(file, "0\nok\nHENKOU F11 25\n", ui::HeadlessOptions{false, true});

  EXPECT_FALSE(out.stopped);
  ASSERT_EQ(out.summary.workbooks.size(), 1u);
  const run::WorkbookOutcome& w = out.summary.workbooks[0];
  EXPECT_EQ(w.result, run::WorkbookResult::Stopped);
  EXPECT_TRUE(w.internal_error);
  EXPECT_TRUE(w.failed_steps.empty()) << "a bug passed for a step that could not run";
  EXPECT_EQ(w.save, run::SaveOutcome::Saved);
  EXPECT_TRUE(run::OutcomeText(w).starts_with("Stopped (internal error; saved; プログラムの内部エラーのため"))
      << run::OutcomeText(w);
  EXPECT_NE(run::OutcomeText(w).find("_M_range_check"), std::string::npos);
  EXPECT_NE(out.summary.internal_error.find("_M_range_check"), std::string::npos);
  EXPECT_EQ(run::ExitStatusOf(out.summary), run::kRunIncomplete);
  // Told before the save question, which was asked.
  const auto told = std::find_if(out.lines.begin(), out.lines.end(), [](const std::string& l) {
    return l.find(R"("title":"内部エラー")") != std::string::npos;
  });
  const auto asked = std::find_if(out.lines.begin(), out.lines.end(),
                                  [](const std::string& l) { return l.find(R"("kind":"save")") != std::string::npos; });
  ASSERT_NE(told, out.lines.end()) << testing::PrintToString(out.lines);
  ASSERT_NE(asked, out.lines.end());
  EXPECT_LT(told, asked);
  EXPECT_FALSE(out.Has("提出可能です"));
  EXPECT_EQ(Recorded("QTRV008000"), "");
  auto xl = run::XlApp::Open(file, nullptr);
  EXPECT_EQ(xl->Value(1, "F11"), run::Variant(25.0));  // the correction is kept
  EXPECT_NE(xl->Value(1, "A15"), run::Variant("Verified001"));
}

TEST_F(DriverTest, SecondPartIsCheckedWithTheFirstPartsRules) {
  Book b = Report("002002");
  b.Set(1, "F11", 26.0);  // row and column rule both fail
  const auto file = books_ / "t2b.xlsx";
  Write(b, file);
  const auto out = Run(file, "0\nok\nOwari\n");
  ASSERT_FALSE(out.Kind("error_list").empty());
  EXPECT_EQ(out.summary.workbooks.at(0).hyo_id, "QTRV002001");
  EXPECT_EQ(out.summary.workbooks.at(0).result, run::WorkbookResult::Failed);
  EXPECT_EQ(Recorded("QTRV002001"), "Failed");
}

TEST_F(DriverTest, CorrectionIsWrittenAndTheAreaCheckedAgain) {
  Book b = Report();
  b.Set(1, "F11", 26.0);
  const auto file = books_ / "fix.xlsx";
  Write(b, file);
  const auto out = Run(file, "0\nok\nHENKOU F11 25\n", ui::HeadlessOptions{false, true});

  const auto question =
      R"({"kind":"message","title":"全店   Area 1","text":"このシート内のエラー数：　2 回\r\rエラーを表示・訂正する場合は「ＯＫ」、チェックを終了する場合は「キャンセル」","icon":"critical","buttons":"okcancel","answer":"ok"})";
  EXPECT_TRUE(out.Has(question)) << testing::PrintToString(out.lines);
  ASSERT_EQ(out.Kind("error_list").size(), 1u) << testing::PrintToString(out.lines);
  EXPECT_NE(out.Kind("error_list")[0].find(R"("answer":"HENKOU F11 25")"), std::string::npos);
  EXPECT_TRUE(out.Has(kClean)) << testing::PrintToString(out.lines);
  EXPECT_EQ(out.summary.workbooks.at(0).result, run::WorkbookResult::Verified);
  auto xl = run::XlApp::Open(file, nullptr);
  EXPECT_EQ(xl->Value(1, "F11"), run::Variant(25.0));
}

TEST_F(DriverTest, FinalEndInTheFirstAreaKeepsAndRecordsNothing) {
  Book b = Report();
  b.Set(1, "F11", 26.0);
  const auto file = books_ / "end.xlsx";
  Write(b, file);
  const auto out = Run(file, "0\nok\nFinal_End\n");
  EXPECT_FALSE(out.Has("全シートのエラー、警告トータル"));
  EXPECT_FALSE(out.Has("エラー状況"));
  EXPECT_EQ(out.summary.workbooks.at(0).result, run::WorkbookResult::Ended);
  // What was found before the end still counts.
  EXPECT_EQ(out.summary.workbooks.at(0).errors, 2);
  EXPECT_EQ(Recorded("QTRV008000"), "");
  const auto tables = Tables();
  EXPECT_EQ(std::find(tables.begin(), tables.end(), "QTRV008000"), tables.end());
}

TEST_F(DriverTest, DomesticSheetLeftEmptyIsToldBeforeTheTotals) {
  Book b = Report();
  b.sheets[1].cells.clear();
  b.sheets[2].cells.clear();
  const auto file = books_ / "dom.xlsx";
  Write(b, file);
  const auto out = Run(file, "");
  const auto messages = out.Kind("message");
  ASSERT_GE(messages.size(), 2u);
  EXPECT_NE(messages[0].find("国内のシートにデータがありません。\\r国際業務部門、海外部門のない金融機関でも国内のシート"
                             "に数値を記入してください。"),
            std::string::npos)
      << messages[0];
  EXPECT_NE(messages[0].find(R"("icon":"exclamation")"), std::string::npos);
  EXPECT_EQ(messages[1], kClean);
}

TEST_F(DriverTest, FolderModeSkipsANonReportSilently) {
  Write(Report(), books_ / "a_table2.xlsx");
  Book memo = Report();
  memo.Set(1, "A3", "memo");
  Write(memo, books_ / "b_memo.xlsx");
  const auto out = Run(books_ / "b_memo.xlsx", "", ui::HeadlessOptions{true, false});

  EXPECT_FALSE(out.Has(kNotReport));
  ASSERT_EQ(out.Kind("prompt").size(), 2u);  // Form7, then Form8 for the second file
  EXPECT_NE(out.Kind("prompt")[1].find(R"("file":"b_memo.xlsx")"), std::string::npos);
  EXPECT_TRUE(out.Has(R"("title":"終了","text":"すべての表のチェックが終わりました")"));
  ASSERT_EQ(out.summary.workbooks.size(), 2u);
  EXPECT_EQ(out.summary.workbooks[0].result, run::WorkbookResult::Verified);
  EXPECT_FALSE(out.summary.workbooks[1].counted);
}

// A workbook of the folder that cannot be opened (here: deleted after the
// folder was listed) is named with the reason and counts as unreadable.
TEST_F(DriverTest, FolderModeNamesAWorkbookThatCannotBeOpened) {
  Write(Report(), books_ / "a.xlsx");
  Write(Report(), books_ / "b.xlsx");
  on_offer_ = [&](std::string_view name) {
    if (name == "b.xlsx") fs::remove(books_ / "b.xlsx");
  };
  const auto out = Run(books_ / "a.xlsx", "", ui::HeadlessOptions{true, false});
  ASSERT_EQ(out.summary.workbooks.size(), 2u);
  const run::WorkbookOutcome& w = out.summary.workbooks[1];
  EXPECT_EQ(w.result, run::WorkbookResult::Unreadable);
  EXPECT_TRUE(w.counted);
  EXPECT_TRUE(w.reason.starts_with("ファイルを開けませんでした。\r")) << w.reason;
  EXPECT_NE(w.reason.find("b.xlsx"), std::string::npos) << w.reason;
  EXPECT_TRUE(out.Has(R"("text":"ファイルを開けませんでした。\r)")) << testing::PrintToString(out.lines);
  EXPECT_EQ(run::ExitStatusOf(out.summary), run::kRunIncomplete);
}

TEST_F(DriverTest, FolderModeNeverChecksADeclinedWorkbook) {
  for (int i = 0; i < 33; ++i) Write(Report(), books_ / ("t" + std::to_string(100 + i) + ".xlsx"));
  std::string answers = "1\nOWARI\nno\n";  // Form7, the checked-status list, the save question
  for (int i = 0; i < 32; ++i) answers += "OFF\n";
  const auto out = Run(books_ / "t100.xlsx", answers, ui::HeadlessOptions{true, false});
  EXPECT_EQ(out.summary.workbooks.size(), 1u) << testing::PrintToString(out.lines);
  EXPECT_TRUE(out.Has("すべての表のチェックが終わりました"));
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

TEST_F(DriverTest, UnreadableRuleDatabaseStopsTheWorkbookInsteadOfPassingIt) {
  const auto file = books_ / "t8.xlsx";
  Write(Report(), file);
  test::WriteFile(home_ / "VuzivarI.mdb", std::string(4096, 'x'));
  const auto out = Run(file, "");
  EXPECT_TRUE(out.Has("Load_Area を実行できませんでした。")) << testing::PrintToString(out.lines);
  EXPECT_FALSE(out.Has("エラー状況"));
  ASSERT_EQ(out.summary.workbooks.size(), 1u);
  EXPECT_EQ(out.summary.workbooks[0].result, run::WorkbookResult::Stopped);
  EXPECT_EQ(Recorded("QTRV008000"), "");
}

}  // namespace
}  // namespace tally
