// The related-information window FormS: for an inter-table finding, the
// workbook in which the other report table was last checked (its recorded
// file name in the results database's Hyo_Kanri), shown read-only with its
// sheets under the table's name.
//
//   construction (Form load)  looks the table gQ_Tables(gQ_TableIdx) up
//                             (Load_CrossFName) and shows its workbook, or
//                             says there is no related information
//   close (query-unload)      the workbook's event handling off
//   destruction (terminate)   the workbook's event handling on again
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "run/state.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tally::ui {

class WorkbookView;

inline constexpr std::string_view kFormSCaption = "関連情報表示";
inline constexpr std::string_view kFormSLabel1 = "関連情報を表示しています。";
inline constexpr std::string_view kFormSCommand2 = "表示終了";
inline constexpr std::string_view kFormSNoInformation = "関連情報はありません。";
inline constexpr std::string_view kFormSNoInformationTitle = "関連情報";

class FormS : public QWidget {
  Q_OBJECT
 public:
  //! Form load. Looks up gQ_Tables(gQ_TableIdx) in the results database:
  //! Text1 = its table name. When gQ_Tables(1) is not empty, the table name
  //! is not empty and the file name is not "None", the view shows that
  //! workbook (or says that the file is gone or unreadable, or that the
  //! table has no recorded file). Otherwise the message "関連情報はありません。"
  //! (exclamation, title "関連情報") through g.ui, and the view stays empty.
  //! The window deletes itself when closed.
  explicit FormS(run::RunState& g, QWidget* parent = nullptr);
  ~FormS() override;

  //! The recorded file name looked up ("" before or without a lookup).
  const std::string& FileName() const { return file_name_; }

  QLineEdit* Text1;
  WorkbookView* WebBrowser1;
  QLabel* Label1;
  QPushButton* Command2;

 public slots:
  //! "表示終了": closes the window.
  void Command2_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  run::RunState& g_;
  std::string file_name_;
};

//! FormS for the inter-table view, loaded and not shown (it deletes itself
//! when closed).
std::unique_ptr<QWidget> MakeRelatedWindow(run::RunState& g);

}  // namespace tally::ui
