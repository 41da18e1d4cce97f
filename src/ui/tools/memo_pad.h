// The memo pad (tallyscope-memo): a plain-text note kept in a file, for the
// figures a user jots down while correcting a report.
//
// The note is read when the pad opens and written back (atomically, UTF-8)
// when the pad closes or "保存" is pressed; a note that cannot be written is
// reported and the pad stays open. The file is the argument, else
// memo.txt in the user's data folder for Tallyscope.
//
// The program tallyscope-memo is this window and its main(); the tests build
// the window directly.
#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;
class QPlainTextEdit;

namespace tally::tools {

class MemoPad : public QWidget {
 public:
  //! The user's memo file: memo.txt in the data folder for Tallyscope.
  static QString DefaultFile();

  //! The pad on the note of file (read when it exists).
  explicit MemoPad(QString file);

  QPlainTextEdit* Editor() const { return text_; }
  const QString& File() const { return file_; }

  //! Writes the note to its file (making its folder); on failure tells the
  //! user and returns false, leaving the file as it was.
  bool Save();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QString file_;
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace tally::tools
