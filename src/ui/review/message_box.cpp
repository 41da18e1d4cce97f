// The system's message boxes as Qt dialogs (see message_box.h).
#include "ui/review/message_box.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <algorithm>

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

// Where a line may end: after punctuation or a space.
bool BreaksAfter(QChar c) {
  static const QString kBreaks = QStringLiteral("、。，．,.・：:；;）)」』】 　");
  return kBreaks.contains(c);
}

// The widest a line of a message may be before it is broken: about half
// the screen, between 320 and 600 pixels.
int LineLimit(const QWidget* box) {
  const QScreen* screen = box->screen() != nullptr ? box->screen() : QGuiApplication::primaryScreen();
  const int width = screen != nullptr ? screen->availableGeometry().width() : 1024;
  return std::clamp(width * 11 / 20, 320, 600);
}

// Sizes the box to its text and title: the lines are broken evenly by us
// and the label is kept as wide as the widest of them (the platform's box
// would wrap them again at its own width and leave a character or two on
// a last line), and the box is wide enough for its whole title beside the
// window system's buttons.
void FitToText(QMessageBox& box, std::string_view text) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const QFontMetrics metrics(label != nullptr ? label->font() : box.font());
  const QString lines = BalancedLines(Lines(text), metrics, LineLimit(&box));
  box.setText(lines);
  box.setProperty(kMsgBoxTextProperty, Lines(text));
  if (label != nullptr) {
    int widest = 0;
    for (const QString& line : lines.split(QLatin1Char('\n')))
      widest = std::max(widest, metrics.horizontalAdvance(line));
    label->setMinimumWidth(widest + 4);
  }
  const QFontMetrics title_metrics(QApplication::font("QMdiSubWindowTitleBar"));
  const int title_width = title_metrics.horizontalAdvance(box.windowTitle()) + 160;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(title_width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
}

}  // namespace

QString BalancedLines(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList out;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const int total = metrics.horizontalAdvance(line);
    if (total <= width || line.size() < 2) {
      out << line;
      continue;
    }
    const int parts = (total + width - 1) / width;
    const int target = (total + parts - 1) / parts;
    QStringList pieces;
    qsizetype start = 0;
    while (start < line.size()) {
      if (metrics.horizontalAdvance(line.mid(start)) <= target) {
        pieces << line.mid(start);
        break;
      }
      // The longest piece within the target (one character at least, never
      // splitting a surrogate pair) ...
      qsizetype end = start + 1;
      while (end < line.size() &&
             (line[end].isLowSurrogate() || metrics.horizontalAdvance(line.mid(start, end + 1 - start)) <= target)) {
        ++end;
      }
      // ... ending after punctuation when there is some in its last fifth.
      for (qsizetype at = end; at > start; --at) {
        if (metrics.horizontalAdvance(line.mid(start, at - start)) < target * 4 / 5) break;
        if (BreaksAfter(line[at - 1])) {
          end = at;
          break;
        }
      }
      pieces << line.mid(start, end - start);
      start = end;
    }
    // A short remainder joins the line before it when both fit.
    if (pieces.size() >= 2 && metrics.horizontalAdvance(pieces.back()) < target / 3 &&
        metrics.horizontalAdvance(pieces[pieces.size() - 2] + pieces.back()) <= width) {
      pieces[pieces.size() - 2] += pieces.back();
      pieces.removeLast();
    }
    out << pieces;
  }
  return out.join(QLatin1Char('\n'));
}

run::MsgResult ShowMessageBox(QWidget* parent, std::string_view text, run::Buttons buttons, run::Icon icon,
                              std::string_view title) {
  QMessageBox box(Owner(parent));
  box.setObjectName(kMsgBoxName);
  box.setWindowTitle(Q(title.empty() ? run::kDefaultTitle : title));
  box.setIcon(QtIcon(icon));
  box.setTextFormat(Qt::PlainText);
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
  FitToText(box, text);
  box.exec();
  if (cancel != nullptr && box.clickedButton() != ok) return run::MsgResult::Cancel;
  return run::MsgResult::Ok;
}

bool ConfirmStop(QWidget* parent) {
  QMessageBox box(Owner(parent));
  box.setObjectName(kMsgBoxName);
  box.setWindowTitle(QString::fromUtf8(kStopTitle));
  box.setIcon(QMessageBox::Question);
  box.setTextFormat(Qt::PlainText);
  QPushButton* yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
  yes->setObjectName(kMsgBoxYes);
  QPushButton* no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
  no->setObjectName(kMsgBoxNo);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  FitToText(box, kStopQuestion);
  box.exec();
  return box.clickedButton() == yes;
}

bool AskSaveQuestion(QWidget* parent, std::string_view file_path) {
  const QString name = QFileInfo(Q(file_path)).fileName();
  for (;;) {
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
    // The close box and Escape answer neither: an unseen button takes them,
    // so that closing the question never discards the corrections.
    QPushButton* closed = box.addButton(QStringLiteral("閉じる"), QMessageBox::RejectRole);
    closed->hide();
    box.setDefaultButton(yes);
    box.setEscapeButton(closed);
    box.exec();
    if (box.clickedButton() == yes) return true;
    if (box.clickedButton() == no) return false;
    ShowMessageBox(
        parent,
        "変更を保存するかどうか、「はい」か「いいえ」で選んでください。\r「いいえ」を選ぶと、このブックへの修正は"
        "失われます。",
        run::Buttons::Ok, run::Icon::Exclamation, run::kDefaultTitle);
  }
}

std::optional<std::string> AskSaveAsFile(QWidget* parent, std::string_view file_path) {
  // Proposed: beside the workbook, "<name>_修正.xlsx".
  const QFileInfo info(Q(file_path));
  const QString proposed = info.dir().filePath(info.completeBaseName() + QStringLiteral("_修正.xlsx"));
  QFileDialog dialog(Owner(parent), QStringLiteral("名前を付けて保存"), proposed,
                     QStringLiteral("Excel ブック (*.xlsx)"));
  dialog.setObjectName(kSaveAsDialogName);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("xlsx"));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return U8(chosen.front());
}

}  // namespace tally::ui
