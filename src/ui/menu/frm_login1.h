// The start-up window frmLogin1: learns the institution code from the user
// profile of the rule database or asks for it, sets the several-institutions
// flag and the results database's file name, and hands over to the main
// menu.
//
//   Form_Load        profile code known  -> menuRequested (never shown)
//                    no code             -> the window is shown and waits
//                    profile unreadable  -> message, endRequested
//   cmdOK_Click      4 characters        -> menuRequested
//                    any other length    -> message, endRequested
//   cmdCancel_Click  (also Escape and the close box) -> endRequested
#pragma once

#include <QDialog>

#include "run/state.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tally::ui {

inline constexpr std::string_view kLoginCaption = "金融機関コードの入力";
inline constexpr std::string_view kLoginLabel = "金融機関コード:";
inline constexpr std::string_view kLoginNote = "（複数金融機関をチェックする場合は、９９９９　を指定）";
inline constexpr std::string_view kLoginCancel = "ｷｬﾝｾﾙ";
inline constexpr std::string_view kLoginWrongLength = "金融機関コードは4桁の数字です。";
//! The institution code that checks several institutions.
inline constexpr std::string_view kMultiInstitutionCode = "9999";

class frmLogin1 : public QDialog {
  Q_OBJECT
 public:
  //! g.ui must be set (messages go through it); g.settings names the home.
  explicit frmLogin1(run::RunState& g, QWidget* parent = nullptr);

  //! Form load: gKinyu_CD = the profile's institution code (Read_Profile),
  //! gMulti_Mode = (code is "9999"), gData_DB = stem + ".mdb", or stem +
  //! code + ".mdb" in several-institutions mode. With a code: emits
  //! menuRequested without showing the window. Without one: shows the
  //! window. A rule database that cannot be read is reported and ends the
  //! program (endRequested).
  void Form_Load();

  QLabel* lblLabels;
  QLineEdit* txtUserName;
  QLabel* Label1;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;

 signals:
  //! Open the main menu; this window is hidden.
  void menuRequested();
  //! The program ends.
  void endRequested();

 public slots:
  //! OK: gKinyu_CD = the typed text. Not four characters long: the message
  //! "金融機関コードは4桁の数字です。" and the program ends. Else gMulti_Mode
  //! = (code is "9999") and the menu opens. gData_DB stays as Form_Load set
  //! it (the run names each institution's file in several-institutions mode).
  void cmdOK_Click();
  //! Cancel: hides the window and ends the program.
  void cmdCancel_Click();

 protected:
  void reject() override;

 private:
  run::RunState& g_;
};

}  // namespace tally::ui
