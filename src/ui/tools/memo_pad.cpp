// The memo pad (see memo_pad.h).
#include "ui/tools/memo_pad.h"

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
#include <utility>

namespace tally::tools {

QString MemoPad::DefaultFile() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // The memo lies under the user's writable data folder, in tallyscope/memo.txt.
  return QDir(base).filePath(QStringLiteral("tallyscope/memo.txt"));
}

MemoPad::MemoPad(QString file) : file_(std::move(file)) {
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
  // A file that cannot be opened, as before the first save, leaves the pad empty.
  if (in.open(QIODevice::ReadOnly)) text_->setPlainText(QString::fromUtf8(in.readAll()));
  // Loading does not count as a change, so closing without typing writes nothing.
  text_->document()->setModified(false);
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
}

bool MemoPad::Save() {
  QString problem;
  // The folder is made first, since on the first save it may not exist yet.
  if (!QDir().mkpath(QFileInfo(file_).absolutePath())) {
    problem = QStringLiteral("フォルダーを作成できません。");
  } else {
    // QSaveFile writes to a temporary file and replaces the memo only on commit, so a failed write
    // leaves the previous memo intact.
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly) || out.write(text_->toPlainText().toUtf8()) < 0 || !out.commit()) {
      problem = out.errorString();
    }
  }
  if (!problem.isEmpty()) {
    QMessageBox::warning(
        this, windowTitle(),
        QStringLiteral("メモを保存できませんでした。\n%1\n%2").arg(QDir::toNativeSeparators(file_), problem));
    // The modified flag stays set on failure, so the next close tries to save again.
    return false;
  }
  text_->document()->setModified(false);
  return true;
}

void MemoPad::closeEvent(QCloseEvent* event) {
  // A failed save keeps the window open so the text is not lost; an unmodified memo closes without
  // writing.
  if (text_->document()->isModified() && !Save()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace tally::tools
