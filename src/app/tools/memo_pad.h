// The memo pad (tallyscope-memo): a plain-text note kept in a file, for the
// figures a user jots down while correcting a report.
//
// The note is read when the pad opens and written back (atomically, UTF-8)
// when the pad closes or "保存" is pressed; a note that cannot be written is
// reported and the pad stays open. The file is the argument, else
// memo.txt in the user's data folder for Tallyscope.
//
// Header-only: the program is this window and its main(); the tests build
// the window directly.
#pragma once

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>

namespace tally::tools {

class MemoPad : public QWidget {
 public:
  //! The user's memo file: memo.txt in the data folder for Tallyscope.
  static QString DefaultFile() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("tallyscope/memo.txt"));
  }

  //! The pad on the note of file (read when it exists).
  explicit MemoPad(QString file) : file_(std::move(file)) {
    setObjectName(QStringLiteral("MemoPad"));
    setWindowTitle(QStringLiteral("メモ帳 - ") + QFileInfo(file_).fileName());
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("Memo"));
    auto* where = new QLabel(QDir::toNativeSeparators(file_), this);
    where->setObjectName(QStringLiteral("File"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("Save"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(where, 1);
    bottom->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addLayout(bottom);
    resize(480, 400);

    QFile in(file_);
    if (in.open(QIODevice::ReadOnly)) text_->setPlainText(QString::fromUtf8(in.readAll()));
    text_->document()->setModified(false);
    connect(save, &QPushButton::clicked, this, [this] { Save(); });
  }

  QPlainTextEdit* Editor() const { return text_; }
  const QString& File() const { return file_; }

  //! Writes the note to its file (making its folder); on failure tells the
  //! user and returns false, leaving the file as it was.
  bool Save() {
    QString problem;
    if (!QDir().mkpath(QFileInfo(file_).absolutePath())) {
      problem = QStringLiteral("フォルダーを作成できません。");
    } else {
      QSaveFile out(file_);
      if (!out.open(QIODevice::WriteOnly) || out.write(text_->toPlainText().toUtf8()) < 0 || !out.commit()) {
        problem = out.errorString();
      }
    }
    if (!problem.isEmpty()) {
      QMessageBox::warning(
          this, windowTitle(),
          QStringLiteral("メモを保存できませんでした。\n%1\n%2").arg(QDir::toNativeSeparators(file_), problem));
      return false;
    }
    text_->document()->setModified(false);
    return true;
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (text_->document()->isModified() && !Save()) {
      event->ignore();
      return;
    }
    event->accept();
  }

 private:
  QString file_;
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace tally::tools
