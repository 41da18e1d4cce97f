// The headless front end: answers read from a script, the transcript written
// line by line, the defaults when the script runs out, and the stop on an
// answer that does not fit.
#include <xlsxwriter.h>

#include <sstream>

#include "run/xl_app.h"
#include "ui/headless/headless_ui.h"
#include "ui/prompts.h"
#include "ui_fixture.h"

namespace tally::test {
namespace {

using ui::HeadlessUi;
using ui::Script;
using ui::ScriptError;
using ui::TranscriptSink;

// An area of two rows (codes 1, 2; items 現金, 預金 in column A) and two
// value columns C and D (report columns 2 and 3) on the worksheet "国内",
// flagged by one row rule on row 1 and one column rule over rows 1 and 2 in
// column 1.
class HeadlessTest : public UiTest {
 protected:
  // Builds a real workbook whose two items sit in zero-based rows 9 and 10 of column A, so the
  // first item's value cells are C10 and D10 and the second's are C11 and D11, the cell names the
  // scripts use; the error_list record shows the first item as "現金", without the full-width space
  // written here.
  void SetUp() override {
    const auto file = home / "report.xlsx";
    lxw_workbook* wb = workbook_new(file.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "国内");
    worksheet_write_string(ws, 9, 0, "現　金", nullptr);
    worksheet_write_string(ws, 10, 0, "預金", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    g.gXlApp.reset();  // released before it is opened again, as the driver does
    g.gXlApp = run::XlApp::Open(file, &ui);
    g.gKoumoku_Retu = "A,";

    // Values 1234 and 5 for code 1 and 6 and an empty string for code 2; the transcript renders
    // them as "1,234", "5", "6" and "", so an empty string becomes an empty cell.
    PutMatrix({1, 2}, {"1", "2", "3"},
              {{run::Variant(1234.0), run::Variant(5.0)}, {run::Variant(6.0), run::Variant(std::string())}});
    db::RuleTables t;
    t.retu_mei = {{2, "当期"}, {3, "前期"}};
    t.retu_chk = {RetuRule("1,2,", "D", "", "列理由", "列注", "列式")};
    t.gyo_chk = {GyoRule("1,2,3,", "0,1,-1,", "", "行理由", "", "行式")};
    db::UseRuleTables(g, std::move(t));
    // One column rule and one row rule need finding tables sized for one each before the marks
    // below can be set.
    ClearMarks(1, 1);
    g.gGyo_Err.at(1, 1) = 1;
    g.gGyo_Diff.at(1, 1) = 1229;  // 1234 - 5
    g.gRetu_Row.at(1, 0) = 1;
    g.gRetu_Row.at(1, 1) = 2;
    g.gRetu_Col.at(1, 1) = 1;
    // The detail records' reference values are the other side of each difference: the row rule on
    // C10 shows 5 (1234 - 1229) and the column rule shows 6 (1234 - 1228).
    g.gRetu_Diff.at(1, 1) = 1228;  // 1234 - 6
  }

  // A front end on the script's text, writing to `out`.
  std::unique_ptr<HeadlessUi> Make(const std::string& script, ui::HeadlessOptions options = {}) {
    // Each call builds a fresh front end over a fresh script but writes into the same `out`, so
    // tests that make several clear it first.
    auto h = std::make_unique<HeadlessUi>(Script::FromText(script), TranscriptSink(out), options);
    // The status view's data comes from this reader rather than from a results file; the empty
    // Variant in the first record is written as "".
    h->SetStatusReader([](run::RunState&) {
      ui::CheckedStatusData d;
      d.institution = "テスト銀行";
      d.fields = {"表の番号", "表名", "チェック結果"};
      d.records = {{run::Variant("QTRV001001"), run::Variant("1.総括表"), run::Variant()},
                   {run::Variant("QTRV002001"), run::Variant("2.利益の内訳"), run::Variant("Verified")}};
      return d;
    });
    // The run state reaches the front end only through g.ui, so g must not call it after the
    // returned pointer is released.
    g.ui = h.get();
    return h;
  }

  // The inter-table record shows 1000 as "1,000", 999.5 as "999.5" and empty Variants as ""; the
  // single true button becomes five buttons, and advice number "2" gives "advice":true.
  void FillFinding() {
    g.gQ_Title = "表間チェック";
    g.gQ_Message = "差があります。\r確認してください。";
    g.gQ_Caption = {"表２", "表１", "", "", "", ""};
    g.gQ_Value = {run::Variant(1000.0), run::Variant(999.5), run::Variant(),
                  run::Variant(),       run::Variant(),      run::Variant()};
    g.gQ_Note = {"注", "式"};
    g.gQ_Tables = {"QTRV002001", "QTRV001001"};
    g.gQ_TableBtn = {true};
    g.gAdvice_No = "2";
  }

  std::ostringstream out;
};

// The part shared by every error_list record over this area; "levels" follows from the marks set
// in SetUp.
const char* const kGrid =
    R"("sheet":"国内","sheet_no":1,"area":1,"headings":["科目名","当期","前期"],"items":["現金","預金"],)"
    R"("cells":[["1,234","5"],["6",""]],"levels":[[1,1,2],[1,2,1],[2,1,1]])";

// Blank and "#" lines are skipped, and only windows that ask something take a line: the Ok-only
// message, the notice and the tips take none.
TEST_F(HeadlessTest, ScriptedRunThroughEveryInteraction) {
  const auto h = Make(
      "# a scripted run\r\n"
      "1\r\n"
      "ok\r\n"
      "HENKOU D10 abc\r\n"
      "detail C10\r\n"
      "\r\n"
      "HENKOU C10\r\n"
      "cancel\r\n"
      "HENKOU C10 12,000\r\n"
      "Syoukyo D11\r\n"
      "Next\r\n"
      "OFF\r\n"
      "OWARI\r\n"
      "yes\r\n");
  // Tips in advice mode with advice number "2" show the second line, "A2".
  WriteFile(home / "ADVOFDAY.TXT", "A1\r\nA2\r\nA3\r\n");

  EXPECT_EQ(h->AskRunMode("a.xlsx"), run::RunMode::WholeFolder);
  EXPECT_EQ(h->MsgBox("このシート内のエラー数：　2 回", run::Buttons::OkCancel, run::Icon::Critical, "国内   Area 1"),
            run::MsgResult::Ok);
  // This one list consumes five lines: D10 with "abc" raises the "not a number" message, "detail
  // C10" writes one detail record per rule on C10, the bare "HENKOU C10" asks to erase 1,234 and
  // is cancelled, and "HENKOU C10 12,000" closes the list.
  h->ErrorList(g);
  EXPECT_EQ(g.gAnswer, "HENKOU");
  EXPECT_EQ(g.gNew_Cell, "C10");
  EXPECT_EQ(g.gNew_Value, "12,000");
  h->ErrorList(g);
  EXPECT_EQ(g.gAnswer, "Syoukyo");
  EXPECT_EQ(g.gNew_Cell, "D11");
  h->MsgBox("合計\r不一致", run::Buttons::Ok, run::Icon::Exclamation, "全シートのエラー、警告トータル");
  h->ShowNotice(ui::kForm4Text);
  h->CloseNotice();
  FillFinding();
  h->InterTable(g);
  EXPECT_EQ(g.gQ_Answer, "Next");
  EXPECT_EQ(g.gWarn_Count, 1);
  EXPECT_EQ(h->AskNextWorkbook("b.xlsx"), run::NextWorkbook::Skip);
  h->CheckedStatus(g);
  EXPECT_EQ(g.gAnswer, "OWARI");
  g.gAdvice_No = "2";
  h->Tips(g, run::TipsMode::Advice);
  EXPECT_TRUE(h->AskSave("/x/a.xlsx"));
  EXPECT_FALSE(h->Failure().has_value());

  // Each error_list record carries the answer that closed the list yet comes before the messages
  // and detail records raised while it was open.
  const std::string expected =
      std::string() +
      R"({"kind":"prompt","window":"Form7","file":"a.xlsx","answer":"1"})"
      "\n"
      R"({"kind":"message","title":"国内   Area 1","text":"このシート内のエラー数：　2 回","icon":"critical","buttons":"okcancel","answer":"ok"})"
      "\n"
      R"({"kind":"error_list",)" +
      kGrid +
      R"(,"answer":"HENKOU C10 12,000"})"
      "\n"
      R"({"kind":"message","title":"選択してない","text":"数値が選択されていません。","icon":"none","buttons":"ok"})"
      "\n"
      R"({"kind":"detail","rule_kind":"Retu_Chk","rule":1,"reason":"(エラー理由） 列理由","note":"(注意)  列注","formula":"(計算式)  列式","reference":"（参考値）  6"})"
      "\n"
      R"({"kind":"detail","rule_kind":"Gyo_Chk","rule":1,"reason":"(エラー理由）   行理由","note":"(注意)  列注","formula":"(計算式)  行式","reference":"（参考値）  5"})"
      "\n"
      R"({"kind":"message","title":"データの消去","text":"このセルの値 1,234 を消去します｡","icon":"none","buttons":"okcancel","answer":"cancel"})"
      "\n"
      R"({"kind":"error_list",)" +
      kGrid +
      R"(,"answer":"Syoukyo D11"})"
      "\n"
      R"({"kind":"message","title":"データの消去","text":"このセルの値  を消去します｡","icon":"none","buttons":"okcancel","answer":"ok"})"
      "\n"
      R"({"kind":"message","title":"全シートのエラー、警告トータル","text":"合計\r不一致","icon":"exclamation","buttons":"ok"})"
      "\n"
      R"({"kind":"notice","window":"Form4","text":"          しばらくお待ちください。\rデータをプログラム中に保存しています。\r\r"})"
      "\n"
      R"({"kind":"inter_table","title":"表間チェック","message":"差があります。\r確認してください。","captions":["表２","表１","","","",""],"values":["1,000","999.5","","","",""],"note":"（注意）　注","formula":"（計算式） 式","advice":true,"tables":["QTRV002001","QTRV001001"],"buttons":[true,false,false,false,false],"answer":"Next"})"
      "\n"
      R"({"kind":"prompt","window":"Form8","file":"b.xlsx","answer":"OFF"})"
      "\n"
      R"({"kind":"status_list","institution":"テスト銀行","headings":["表の番号","表名","チェック結果"],"rows":[["QTRV001001","1.総括表",""],["QTRV002001","2.利益の内訳","Verified"]],"answer":"OWARI"})"
      "\n"
      R"({"kind":"tips","heading":"会計処理のワンポイント","text":"A2"})"
      "\n"
      R"({"kind":"save","file":"/x/a.xlsx","answer":"yes"})"
      "\n";
  EXPECT_EQ(out.str(), expected);

  // Every line is JSON to a reader nobody here wrote, with the keys in order.
  WriteFile(home / "t.jsonl", out.str());
  // The names of each record's keys, comma-joined, one record per line, in the order Python's json
  // module keeps.
  std::string keys;
  ASSERT_EQ(RunCommand("python3 -c 'import json,sys\n"
                       "for l in open(sys.argv[1], encoding=\"utf-8\"): print(\",\".join(json.loads(l)))' " +
                           (home / "t.jsonl").string(),
                       &keys),
            0);
  EXPECT_EQ(keys.substr(0, keys.find('\n')), "kind,window,file,answer");
  EXPECT_NE(keys.find("kind,sheet,sheet_no,area,headings,items,cells,levels,answer\n"), std::string::npos);
}

// With nothing left in the script every window takes its default; only the run mode and the save
// answer follow the options, the other defaults stay the same.
TEST_F(HeadlessTest, DefaultsWhenTheScriptRunsOut) {
  struct Case {
    ui::HeadlessOptions options;
    run::RunMode run_mode;
    bool save;
  };
  for (const Case& c :
       {Case{{false, false}, run::RunMode::ThisWorkbook, false}, Case{{true, true}, run::RunMode::WholeFolder, true}}) {
    SCOPED_TRACE(c.save);
    // The transcript is shared across cases, so it is emptied before each new front end writes to
    // it.
    out.str("");
    const auto h = Make("# nothing but a comment\n", c.options);
    EXPECT_EQ(h->AskRunMode("a.xlsx"), c.run_mode);
    EXPECT_EQ(h->AskNextWorkbook("b.xlsx"), run::NextWorkbook::Check);
    EXPECT_EQ(h->MsgBox("q", run::Buttons::OkCancel, run::Icon::None, "t"), run::MsgResult::Ok);
    h->ErrorList(g);
    EXPECT_EQ(g.gAnswer, "Owari");
    FillFinding();
    h->InterTable(g);
    EXPECT_EQ(g.gQ_Answer, "Next");
    h->CheckedStatus(g);
    EXPECT_EQ(g.gAnswer, "OWARI");
    EXPECT_EQ(h->AskSave("a.xlsx"), c.save);
    // Defaults are still written as answers, so the transcript shows what the run went on with.
    EXPECT_NE(out.str().find(R"("levels":[[1,1,2],[1,2,1],[2,1,1]],"answer":"Owari"})"), std::string::npos);
    EXPECT_NE(out.str().find(R"("buttons":"okcancel","answer":"ok"})"), std::string::npos);
  }
}

// An answer that does not fit: the run stops with the line named, the window
// goes without a decision (its record without an answer), and from then on
// every interaction takes its default without reading further lines.
TEST_F(HeadlessTest, MisfitLineStopsTheRun) {
  struct Case {
    const char* name;
    const char* script;
    std::function<void(HeadlessUi&)> call;
    int line;
    const char* fragment;
  };
  const Case cases[] = {
      {"message box", "maybe\nok", [](HeadlessUi& h) { h.MsgBox("q", run::Buttons::OkCancel, run::Icon::None, "t"); },
       1, "ok or cancel"},
      {"Form7", "\n\n2", [](HeadlessUi& h) { h.AskRunMode("a.xlsx"); }, 3, "0 or 1"},
      {"Form8", "next", [](HeadlessUi& h) { h.AskNextWorkbook("a.xlsx"); }, 1, "ON, OFF or END"},
      {"error list, wrong word", "# c\nOWARI", [this](HeadlessUi& h) { h.ErrorList(g); }, 2, "the error list"},
      {"error list, no such cell", "HENKOU Z99 5", [this](HeadlessUi& h) { h.ErrorList(g); }, 1, "value cell"},
      {"error list, key column", "detail B10", [this](HeadlessUi& h) { h.ErrorList(g); }, 1, "value cell"},
      {"error list, extra word", "Syoukyo C10 5", [this](HeadlessUi& h) { h.ErrorList(g); }, 1, "the error list"},
      {"erase question", "HENKOU C10\nOwari", [this](HeadlessUi& h) { h.ErrorList(g); }, 2, "ok or cancel"},
      {"inter-table view", "OFF",
       [this](HeadlessUi& h) {
         FillFinding();
         h.InterTable(g);
       },
       1, "Next or Final_End"},
      {"status view", "Owari", [this](HeadlessUi& h) { h.CheckedStatus(g); }, 1, "OWARI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    g.gAnswer.clear();
    // The lines after the misfit would be valid answers for the two calls at the end of the loop,
    // so defaults there show they were never read.
    const auto h = Make(std::string(c.script) + "\nEND\nno");
    try {
      c.call(*h);
      ADD_FAILURE() << "no ScriptError";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.LineNumber(), c.line);
      // The message starts with the script's name, here "answers", and the line number.
      EXPECT_NE(std::string(e.what()).find("answers:" + std::to_string(c.line) + ": "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
    ASSERT_TRUE(h->Failure().has_value());
    EXPECT_EQ(h->Failure()->LineNumber(), c.line);
    // No record in the transcript holds an answer, so the failing window records no decision.
    EXPECT_EQ(out.str().find("\"answer\""), std::string::npos);  // no decision recorded
    // The lines after the misfit are never read.
    EXPECT_EQ(h->AskNextWorkbook("b.xlsx"), run::NextWorkbook::Check);
    EXPECT_FALSE(h->AskSave("a.xlsx"));
  }
}

TEST_F(HeadlessTest, MisfitInTheErrorListEndsTheRunAndKeepsWhatWasShown) {
  const auto h = Make("HENKOU D10 x\nOWARI");
  EXPECT_THROW(h->ErrorList(g), run::EndProgram);  // the driver stops the run as for any end of the program
  EXPECT_EQ(g.gAnswer, "Final_End");
  const std::string expected =
      std::string() + R"({"kind":"error_list",)" + kGrid + "}\n" +
      R"({"kind":"message","title":"選択してない","text":"数値が選択されていません。","icon":"none","buttons":"ok"})"
      "\n";
  EXPECT_EQ(out.str(), expected);
}

// The second option is the save default, so "maybe" leaves AskSave at true; the failure is kept,
// and the default is written as the answer.
TEST_F(HeadlessTest, MisfitAtTheSaveQuestionIsRecordedButNotThrown) {
  const auto h = Make("maybe", {false, true});
  EXPECT_TRUE(h->AskSave("a.xlsx"));  // the default with --save
  ASSERT_TRUE(h->Failure().has_value());
  EXPECT_EQ(h->Failure()->Line(), "maybe");
  EXPECT_EQ(out.str(), "{\"kind\":\"save\",\"file\":\"a.xlsx\",\"answer\":\"yes\"}\n");
}

// Besides the answer, "Final_End" sets gForm3_Mode to "Owari".
TEST_F(HeadlessTest, FinalEndClosesTheList) {
  const auto h = Make("Final_End");
  h->ErrorList(g);
  EXPECT_EQ(g.gAnswer, "Final_End");
  EXPECT_EQ(g.gForm3_Mode, "Owari");
  EXPECT_NE(out.str().find(R"("answer":"Final_End"})"), std::string::npos);
}

TEST(HeadlessScript, LinesCommentsAndNumbers) {
  // The byte-order mark is dropped and lines are trimmed at both ends, keeping inner spaces;
  // comment and whitespace-only lines are skipped but still counted, so "HENKOU" keeps number 4.
  Script s = Script::FromText("\xEF\xBB\xBFok\r\n  # note\r\n\t\r\n  HENKOU F21  1,234  \r\nlast", "a.txt");
  std::vector<std::pair<int, std::string>> read;
  while (auto line = s.Next()) read.emplace_back(line->number, line->text);
  EXPECT_EQ(read, (std::vector<std::pair<int, std::string>>{{1, "ok"}, {4, "HENKOU F21  1,234"}, {5, "last"}}));
  EXPECT_TRUE(s.AtEnd());
  // A script file that cannot be opened throws at once rather than acting as an empty script.
  EXPECT_THROW(Script::FromFile("/nonexistent/answers.txt"), std::runtime_error);
}

TEST(HeadlessTranscript, JsonStrings) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a\rb\nc", R"("a\rb\nc")"},
      {"\"q\" \\", R"("\"q\" \\")"},
      {std::string("\x01\t\x7f", 3), R"("\u0001\t\u007f")"},
      {"科目名", "\"科目名\""},
      {"x\xff"
       "y\xe3\x81",
       "\"x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD\""},                // bytes that are not UTF-8
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(ui::JsonString(c.in), c.out);
}

// The factory takes an optional script path, an optional transcript path and the options; with no
// script every answer is a default.
TEST(HeadlessTranscript, FileSinkAndFactory) {
  TempDir dir;
  {
    // The inner scope ends the front end's life before the file is read back.
    const auto h = ui::MakeHeadlessUi(std::nullopt, (dir / "t.jsonl").string(), {});
    h->MsgBox("a", run::Buttons::Ok, run::Icon::Information, "b");
  }
  EXPECT_EQ(ReadFile(dir / "t.jsonl"),
            "{\"kind\":\"message\",\"title\":\"b\",\"text\":\"a\",\"icon\":\"information\",\"buttons\":\"ok\"}\n");
  // A transcript in a missing folder, or a missing script file, fails when the front end is made
  // rather than on first use.
  EXPECT_THROW(ui::MakeHeadlessUi(std::nullopt, (dir / "no" / "t.jsonl").string(), {}), std::runtime_error);
  EXPECT_THROW(ui::MakeHeadlessUi(dir / "missing.txt", std::nullopt, {}), std::runtime_error);
}

}  // namespace
}  // namespace tally::test
