// The system's message boxes as Qt dialogs (see message_box.h).
#include "ui/review/message_box.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "ui/review/qt_text.h"

namespace tally::ui {
namespace {

QMessageBox::Icon QtIcon(run::Icon icon) {
  switch (icon) {
    case run::Icon::Critical:
      return QMessageBox::Critical;
    case run::Icon::Exclamation:
      return QMessageBox::Warning;
    case run::Icon::Information:
      return QMessageBox::Information;
    case run::Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QWidget* Owner(QWidget* parent) { return parent != nullptr ? parent : QApplication::activeWindow(); }

}  // namespace

run::MsgResult ShowMessageBox(QWidget* parent, std::string_view text, run::Buttons buttons, run::Icon icon,
                              std::string_view title) {
  QMessageBox box(Owner(parent));
  box.setObjectName(kMsgBoxName);
  box.setWindowTitle(Q(title.empty() ? run::kDefaultTitle : title));
  box.setIcon(QtIcon(icon));
  box.setTextFormat(Qt::PlainText);
  box.setText(Lines(text));
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  ok->setObjectName(kMsgBoxOk);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  QPushButton* cancel = nullptr;
  if (buttons == run::Buttons::OkCancel) {
    cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    cancel->setObjectName(kMsgBoxCancel);
    box.setEscapeButton(cancel);
  }
  box.exec();
  if (cancel != nullptr && box.clickedButton() != ok) return run::MsgResult::Cancel;
  return run::MsgResult::Ok;
}

bool AskSaveQuestion(QWidget* parent, std::string_view file_path) {
  const QString name = QFileInfo(Q(file_path)).fileName();
  QMessageBox box(Owner(parent));
  box.setObjectName(kMsgBoxName);
  box.setWindowTitle(Q(run::kDefaultTitle));
  box.setIcon(QMessageBox::Warning);
  box.setTextFormat(Qt::PlainText);
  box.setText(QStringLiteral("'%1' への変更を保存しますか?").arg(name));
  box.setInformativeText(Q(file_path));
  QPushButton* yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
  yes->setObjectName(kMsgBoxYes);
  QPushButton* no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
  no->setObjectName(kMsgBoxNo);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

}  // namespace tally::ui
