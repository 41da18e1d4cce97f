// The main menu Form1: the system's title, edition and version, the document
// view with the introduction, the operating guide or the description of the
// checks, and the buttons that start a check, show or clear the checked
// status, open the home-page window, start the tools and end the program.
//
// Starting a check: Command1 reads the profile's folder, asks for a workbook
// with the open-file dialog (injectable for tests), takes the chosen file
// into gFile_Name and gFolder (Form_Unload) and emits checkRequested; the
// program then closes the menu and runs Check_Main, and ends when it
// returns. Command2 emits endRequested.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "run/state.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tally::ui {

class FormR;
class RichTextBox;

inline constexpr std::string_view kForm1Caption = "決算状況表";
//! The program's version; the rule database adds the last part ("1.52.03").
inline constexpr std::string_view kProgramVersion = "1.52";
inline constexpr std::string_view kIntroductionFile = "前説.rtf";
inline constexpr std::string_view kOperationFile = "操作方法.rtf";
inline constexpr std::string_view kChecksFile = "チェック内容.rtf";
//! The open-file dialog's filter: the report workbooks.
inline constexpr std::string_view kWorkbookFilter = "Excelファイル(*.xls *.xlsx)";

inline constexpr std::string_view kVersionErrorTitle = "Version Error";
inline constexpr std::string_view kVersionErrorText =
    "Tallyscopeのバージョンにエラーがあります。\r「ホームページに接続」ボタンを押した後、最新版をダウンロードしてくださ"
    "い。";
inline constexpr std::string_view kNoFileText = "ファイルは選択されていません。";
inline constexpr std::string_view kNoFileTitle = "ファイルなし";
inline constexpr std::string_view kClearTitle = "チェック済み情報の消去";
inline constexpr std::string_view kClearQuestion =
    "「OK」を押すと、この金融機関のチェック済み情報がすべてクリアされます。\r\r"
    "複数の金融機関をチェックする場合でも, この操作は、今回から不要です。\r";
inline constexpr std::string_view kClearCancelled = "キャンセルされました。";

class Form1 : public QWidget {
  Q_OBJECT
 public:
  //! Chooses a workbook: returns its full path, or "" when cancelled. folder
  //! is the folder to start in.
  using FileChooser = std::function<std::string(QWidget* parent, const std::string& folder)>;
  //! Starts a tool (the memo pad, the check calculator, the calculator).
  using ToolStarter = std::function<void()>;

  //! g.ui must be set; g.settings names the home folder. Form_Load is not
  //! run yet.
  explicit Form1(run::RunState& g, QWidget* parent = nullptr);
  ~Form1() override;

  //! Form load: empties gAnswer; reads the edition and the version suffix
  //! (Check_Version) and shows "Version Error" when the edition is not this
  //! program's (the menu opens all the same); Label1, Label2; the
  //! introduction in the document view.
  void Form_Load();
  //! The menu's unload step after the file choice: gFile_Name = the chosen
  //! file's name, gFolder = its folder without a trailing separator (the
  //! root stays "/"). An empty choice: "ファイルは選択されていません。" and
  //! gFile_Name = "".
  void Form_Unload(const std::string& chosen_path);

  //! "1.52." + the rule database's version suffix (after Form_Load).
  const std::string& VersionText() const { return version_text_; }
  //! The home-page window, while it is open.
  FormR* HomePage() const;

  void SetFileChooser(FileChooser chooser) { choose_file_ = std::move(chooser); }
  void SetTools(ToolStarter memo, ToolStarter check_calculator, ToolStarter calculator);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Picture1;
  RichTextBox* RichTextBox1;
  QPushButton* Command1;
  QPushButton* Command2;
  QPushButton* Command3;
  QPushButton* Command4;
  QPushButton* Command8;
  QPushButton* Command9;
  QPushButton* Command10;
  QGroupBox* Frame1;
  QPushButton* Command5;
  QPushButton* Command6;
  QPushButton* Command7;

 signals:
  //! Check_Main may run: gFile_Name and gFolder hold the choice ("" when
  //! none was made; the run then ends at once).
  void checkRequested();
  //! The program ends.
  void endRequested();

 public slots:
  //! "チェック開始": gFolder = the profile's folder (Read_User), else the
  //! home folder; the open-file dialog; Form_Unload; checkRequested.
  void Command1_Click();
  //! "チェック終了": endRequested.
  void Command2_Click();
  //! "操作方法" / "チェックの内容説明": the document into the view.
  void Command3_Click();
  void Command4_Click();
  //! "チェック済み情報の表示": Form6, waited on until it answers.
  void Command8_Click();
  //! "チェック済み情報の消去": the question; on OK Clear_Checked, else
  //! "キャンセルされました。". A database failure is reported.
  void Command9_Click();
  //! "ホームページに接続": the home-page window (modeless; one at a time).
  void Command10_Click();
  //! The tools of "小道具類". Failures are not reported.
  void Command5_Click();
  void Command6_Click();
  void Command7_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  run::RunState& g_;
  std::string version_text_;
  FileChooser choose_file_;
  ToolStarter memo_, check_calculator_, calculator_;
  QPointer<FormR> form_r_;
  bool status_open_ = false;
};

//! The platform's open-file dialog for report workbooks, starting in folder.
std::string ChooseWorkbook(QWidget* parent, const std::string& folder);

}  // namespace tally::ui
