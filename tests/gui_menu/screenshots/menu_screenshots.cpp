// Writes the screenshots of the menu part's windows (docs/screenshots/menu-*.png)
// from a real home folder, with the fonts of the display it runs on:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb
//       build/bin/menu_screenshots --home HOME --out docs/screenshots
//
// HOME is a laid-out home (tallyscope init) in which some tables were
// checked, so that the checked-status list has results to show. Each window
// is shown, laid out and grabbed as it appears on screen (without the window
// manager's frame). Messages the windows would show go to standard error.
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "run/settings.h"
#include "run/state.h"
#include "ui/menu/form1.h"
#include "ui/menu/form6_window.h"
#include "ui/menu/form_r.h"
#include "ui/menu/form_s.h"
#include "ui/menu/frm_login1.h"

namespace {

// Messages on standard error; every question answered OK.
class PrintingUi : public tally::run::Interaction {
 public:
  tally::run::MsgResult MsgBox(std::string_view text, tally::run::Buttons, tally::run::Icon,
                               std::string_view title) override {
    std::cerr << "[" << title << "] " << text << "\n";
    return tally::run::MsgResult::Ok;
  }
  tally::run::RunMode AskRunMode(std::string_view) override { return tally::run::RunMode::ThisWorkbook; }
  tally::run::NextWorkbook AskNextWorkbook(std::string_view) override { return tally::run::NextWorkbook::End; }
  void ShowNotice(std::string_view) override {}
  void CloseNotice() override {}
  void ErrorList(tally::run::RunState& g) override { g.gAnswer = "Owari"; }
  void InterTable(tally::run::RunState& g) override { g.gQ_Answer = "Next"; }
  void CheckedStatus(tally::run::RunState& g) override { g.gAnswer = "OWARI"; }
  void Tips(tally::run::RunState&, tally::run::TipsMode) override {}
  bool AskSave(std::string_view) override { return false; }
  void Beep() override {}
};

bool Grab(QWidget& w, const std::filesystem::path& file) {
  w.show();
  if (!QTest::qWaitForWindowExposed(&w, 5000)) std::cerr << "window not exposed: " << file << "\n";
  QTest::qWait(300);
  const bool ok = w.grab().save(QString::fromStdString(file.string()), "PNG");
  std::cerr << (ok ? "wrote " : "could not write ") << file.string() << "\n";
  w.hide();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::filesystem::path home;
  std::filesystem::path out = ".";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--home")
      home = argv[i + 1];
    else if (a == "--out")
      out = argv[i + 1];
  }
  if (home.empty()) {
    std::fputs("Usage: menu_screenshots --home HOME [--out DIR]\n", stderr);
    return 2;
  }
  std::filesystem::create_directories(out);

  PrintingUi ui;
  tally::run::RunState g;
  g.settings = tally::run::LoadSettings(home);
  g.gData_DB = g.settings.results_stem + ".mdb";
  g.ui = &ui;
  bool ok = true;

  {
    tally::ui::frmLogin1 login(g);
    login.txtUserName->setText(QStringLiteral("0123"));
    ok &= Grab(login, out / "menu-startup.png");
  }
  {
    tally::ui::Form1 menu(g);
    menu.Form_Load();
    ok &= Grab(menu, out / "menu-main.png");
    menu.Command4_Click();
    ok &= Grab(menu, out / "menu-checks.png");
  }
  {
    tally::ui::Form6 status(g);
    ok &= Grab(status, out / "menu-status.png");
  }
  {
    auto* homepage = new tally::ui::FormR(g, "1.52.03");
    ok &= Grab(*homepage, out / "menu-homepage.png");
    delete homepage;
  }
  {
    g.gQ_Tables = {"QTRV002001", "QTRV001001"};
    g.gQ_TableIdx = 1;
    auto* related = new tally::ui::FormS(g);
    ok &= Grab(*related, out / "menu-related.png");
    delete related;
  }
  return ok ? 0 : 1;
}
