// The home-page window FormR: shows the report's home page address (the
// setting run::Settings::homepage), opens it in the desktop's web browser on
// "接続実行", and puts the program's version text on the clipboard as soon
// as it opens.
#pragma once

#include <QWidget>
#include <string>

#include "run/state.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tally::ui {

inline constexpr std::string_view kFormRCaption = "決算状況表ホームページ";
inline constexpr std::string_view kFormRLabel1 = "URL:";
inline constexpr std::string_view kFormRLabel2 = "決算状況表ホームページにアクセスします。";
inline constexpr std::string_view kFormRLabel3 =
    "（注意）決算データが決算状況表ホームページにアップロードされることはありませんが、セキュリティー面で好ましくないと"
    "判断される場合は、「キャンセル」を押してください。";
inline constexpr std::string_view kFormRCommand1 = "接続実行";
inline constexpr std::string_view kFormRCommand2 = "キャンセル";

class FormR : public QWidget {
  Q_OBJECT
 public:
  //! Form load: the labels, Text1 = g.settings.homepage; the clipboard is
  //! cleared and then holds version_text (the main menu's "1.52.nn") as plain
  //! text. The window deletes itself when closed.
  FormR(const run::RunState& g, const std::string& version_text, QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* Text1;
  QLabel* Label2;
  QLabel* Label3;
  QPushButton* Command1;
  QPushButton* Command2;

 public slots:
  //! "接続実行": opens the address of Text1 with the desktop's web browser
  //! (QDesktopServices::openUrl). Only http and https addresses are opened:
  //! the field is editable, and opening any other kind of address could
  //! start a program. Failures are not reported; the window stays open.
  void Command1_Click();
  //! "キャンセル": closes the window.
  void Command2_Click();
};

}  // namespace tally::ui
