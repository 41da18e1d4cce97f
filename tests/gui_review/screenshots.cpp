// Screenshots of the review windows for the documentation (not a test).
//
//   xvfb-run -a -s "-screen 0 1280x800x24"
//       env QT_QPA_PLATFORM=xcb build/bin/review_screenshots docs/screenshots
//
// writes review-form2.png, review-form3.png, review-formq.png,
// review-formq-aligned.png (table button 0 hidden), review-confirm-stop.png
// (the question before a close box ends the run), review-form7.png,
// review-form8.png, review-form4.png, review-tips.png, review-workbook.png
// and review-calc.png: each window filled with a small area of the sample's
// kind and grabbed as it draws itself (the window frame belongs to the
// window manager and is not part of the picture). It also writes
// report-corrections.html, a findings report whose audit trail holds a
// correction, an erasure and an edit in the workbook window, for a browser
// to picture (chromium --headless --screenshot).
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "db/rules.h"
#include "gui_support.h"
#include "report/report.h"
#include "run/xl_app.h"
#include "support/xlsx_fixture.h"
#include "ui/form3.h"
#include "ui/formq.h"
#include "ui/prompts.h"
#include "ui/review/form2_window.h"
#include "ui/review/form3_window.h"
#include "ui/review/formq_window.h"
#include "ui/review/message_box.h"
#include "ui/review/prompt_windows.h"
#include "ui/review/qt_ui.h"
#include "ui/review/tip_window.h"
#include "ui/review/tools.h"
#include "ui/review/waiter.h"
#include "ui/review/workbook_window.h"
#include "ui/tools/check_calculator.h"
#include "workbook/workbook.h"

using namespace tally;

namespace {

// Lets the window system show and lay out the window, then saves its picture.
bool Shoot(QWidget& w, const QDir& dir, const char* name) {
  w.show();
  for (int i = 0; i < 5; ++i) {
    QEventLoop loop;
    QTimer::singleShot(60, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const QString file = dir.filePath(QString::fromLatin1(name));
  const bool ok = w.grab().save(file);
  std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
  w.hide();
  return ok;
}

// The cover of table 2 as the sample has it, with the transposed figure in
// row 1 and, to show the legend's range, more findings on rows 2 and 3.
struct Cover {
  Cover()
      : area({1, 2, 3, 4, 5}, {"1", "5", "6", "3", "4"},
             {{6800.0, 6111.0, -31.0, -0.5},
              {5840.0, 5839.0, 1.0, 0.01},
              {4960.0, 5031.0, -71.0, -1.41},
              {3620.0, 3730.0, -110.0, -2.94},
              {1110.0, 1060.0, 50.0, 4.71}},
             2, 2) {
    run::RunState& g = area.g;
    auto book = workbook::Workbook::Create();
    workbook::Sheet& sheet = book->AddSheet("表紙");
    const char* items[] = {"経常収益", "業務収益", "資金運用収益", "うち貸出金利息", "うち有価証券利息配当金"};
    for (int r = 0; r < 5; ++r) sheet.SetText(workbook::CellAt("A" + std::to_string(10 + r)), items[r]);
    g.gXlApp = run::XlApp::Adopt(std::move(book), area.home / "QTRV002001.xlsx", nullptr);
    g.gKoumoku_Retu = "A,";
    db::RuleTables t;
    t.gyo_chk = {db::RuleRow{1.0, g.gHyo_ID, 1.0, 1.0, "5,6,3,", "1,-1,-1,", "D", "4", "",
                             "当期と前期の差が増減額と一致しません。", "増減額は当期から前期を差し引いた額です。",
                             "当期－前期－増減額＝０"},
                 db::RuleRow{2.0, g.gHyo_ID, 1.0, 1.0, "5,6,3,", "1,-1,-1,", "D", "", "", "二", "", "式"}};
    t.retu_chk = {db::RuleRow{1.0, g.gHyo_ID, 1.0, 1.0, "A", "2,3,", "1,-1,", "D", "G", "", "内訳の不一致", "",
                              "業務収益－資金運用収益"},
                  db::RuleRow{2.0, g.gHyo_ID, 1.0, 1.0, "A", "3,4,", "1,-1,", "D", "G", "", "三", "", "式"}};
    t.retu_mei = {{5.0, "当期"}, {6.0, "前期"}, {3.0, "増減額"}, {4.0, "増減率"}};
    db::UseRuleTables(g, std::move(t));
    g.gGyo_Err.at(1, 1) = 1;
    g.gGyo_Diff.at(1, 1) = 720;
    g.gGyo_Err.at(2, 3) = 1;
    g.gCalc_Err.at(2, 3) = 1;
    g.gCalc_Col = 4;
    g.gRetu_Row.at(1, 0) = 2;
    g.gRetu_Row.at(1, 1) = 3;
    g.gRetu_Col.at(1, 1) = 1;
    g.gRetu_Row.at(2, 0) = 3;
    g.gRetu_Col.at(2, 1) = 1;
    g.gRetu_Col.at(2, 4) = 1;
  }
  test::Area area;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: review_screenshots OUTPUT-FOLDER\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(dir.path());
  bool ok = true;
  ui::Waiter waiter;
  const ui::Tools tools(QApplication::applicationDirPath(), [](const QString&, const QStringList&) { return true; });

  Cover cover;
  run::RunState& g = cover.area.g;
  {
    ui::Form2Window form2(g, waiter, tools);
    ok &= Shoot(form2, dir, "review-form2.png");
  }
  {
    ui::Form3 view(g, 1, 1);
    view.Next();
    ui::Form3Window form3(g, waiter, tools, nullptr);
    form3.ShowStep(view);
    ok &= Shoot(form3, dir, "review-form3.png");
  }
  {
    g.gQ_Title = "クロスチェック";
    g.gQ_Message = "表2の経常収益と表5の経常収益が一致しません。\r両表の数値を確認してください。";
    g.gQ_Caption = {"表2 表紙 経常収益 (D18)", "表5 全店 経常収益 (F12)", "差額", "", "", ""};
    g.gQ_Value = {6800.0, 6080.0, 720.0, std::string(), std::string(), std::string()};
    g.gQ_Note = {"単位は百万円です。", "表2 経常収益－表5 経常収益＝０"};
    g.gQ_Tables = {"QTRV002001", "QTRV005001"};
    g.gQ_TableBtn = {true, true};
    g.gAdvice_No = "2";
    const ui::InterTableView view = ui::FormQ_Load(g);
    ui::FormQWindow formq(g, waiter, {}, view);
    ok &= Shoot(formq, dir, "review-formq.png");
  }
  {
    // Only the second table's button: it stays beside its own line.
    g.gQ_Tables = {"QTRV002001", "QTRV005001"};
    g.gQ_TableBtn = {false, true};
    g.gAdvice_No = "2";
    g.gQ_Note = {"単位は百万円です。", "表2 経常収益－表5 経常収益＝０"};
    const ui::InterTableView view = ui::FormQ_Load(g);
    ui::FormQWindow formq(g, waiter, {}, view);
    ok &= Shoot(formq, dir, "review-formq-aligned.png");
    // The question of its close box, over it.
    formq.show();
    QTimer::singleShot(400, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        const QString file = dir.filePath(QStringLiteral("review-confirm-stop.png"));
        const bool saved = box->grab().save(file);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
        ok &= saved;
        if (auto* no = box->findChild<QWidget*>(QString::fromLatin1(ui::kMsgBoxNo))) {
          QMetaObject::invokeMethod(no, "click");
        }
      }
    });
    ui::ConfirmStop(&formq);
    formq.hide();
  }
  {
    ui::Form7Window form7(waiter, "QTRV002001.xlsx");
    ok &= Shoot(form7, dir, "review-form7.png");
    ui::Form8Window form8(waiter, "QTRV003001.xlsx");
    ok &= Shoot(form8, dir, "review-form8.png");
    ui::Form4Window form4(ui::kForm4Text);
    ok &= Shoot(form4, dir, "review-form4.png");
  }
  {
    g.settings.home = std::filesystem::path(TALLYSCOPE_SOURCE_DIR) / "data" / "home";  // the shipped tips
    g.gAdvice_No = "1";
    auto* tips = new ui::FrmTipWindow(g, run::TipsMode::Advice);
    ok &= Shoot(*tips, dir, "review-tips.png");
    delete tips;
  }
  {
    test::XlsxFixture f;
    f.Sheet("表紙")
        .Text("A3", "QTRV")
        .Text("A4", "002001")
        .Number("E3", 123, "0000")
        .Text("E4", "みなと中央銀行")
        .Text("A5", "2001H002")
        .Text("A17", "科目名")
        .Text("D17", "当期")
        .Text("E17", "前期")
        .Text("F17", "増減額")
        .Text("A18", "経常収益")
        .Number("D18", 6080, "#,##0")
        .Number("E18", 6111, "#,##0")
        .Number("F18", -31, "#,##0")
        .Unlocked("D18")
        .Unlocked("E18")
        .Unlocked("F18")
        .Protect("Tarmin");
    f.Sheet("全店");
    f.Sheet("国内");
    const auto file = cover.area.home / "QTRV002001-book.xlsx";
    f.Write(file);
    auto xl = run::XlApp::Open(file, nullptr);
    xl->Select(1, "D18");
    ui::WorkbookWindow book([](const std::string&) {});
    book.SetApp(xl.get());
    ok &= Shoot(book, dir, "review-workbook.png");
    book.SetApp(nullptr);
  }
  {
    tools::CalcWindow calc({"F6800", "D-6111", "D-31"});
    ok &= Shoot(calc, dir, "review-calc.png");
  }
  {
    ui::ReportWorkbook wb;
    wb.file = "/home/keiri/決算状況表/QTRV002001.xlsx";
    wb.sheet_id = wb.hyo_id = "QTRV002001";
    wb.table_name = "表紙・損益状況";
    wb.kinyu_cd = "0123";
    wb.kinyu_name = "みなと中央銀行";
    wb.kijun_bi = "2001H002";
    wb.checked_at = "2026-12-13 15:12:40";
    wb.result = "Verified";
    const auto correction = [](const char* time, const char* cell, const char* before, const char* after,
                               bool workbook_window) {
      ui::ReportCorrection c;
      c.time = time;
      c.sheet_no = 1;
      c.sheet_name = "表紙";
      c.address = cell;
      c.old_value = before;
      c.new_value = after;
      c.erased = *after == '\0';
      c.in_workbook_window = workbook_window;
      return c;
    };
    wb.corrections = {correction("2026-12-13 15:09:03", "D18", "6,080", "6,800", false),
                      correction("2026-12-13 15:10:27", "F20", "12", "", false),
                      correction("2026-12-13 15:11:55", "E19", "5,031", "5,013", true)};
    wb.saved = ui::ReportSave::Saved;
    const QString file = dir.filePath(QStringLiteral("report-corrections.html"));
    std::ofstream out(file.toStdString(), std::ios::binary);
    out << ui::ReportHtml({wb});
    ok &= static_cast<bool>(out);
    std::printf("wrote %s\n", qPrintable(file));
  }
  return ok ? 0 : 1;
}
