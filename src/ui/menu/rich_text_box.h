// The menu's document view (RichTextBox1): shows one of the home folder's
// rich-text documents formatted, read with the RTF reader, or a readable
// message in its place when the document is missing or cannot be read.
#pragma once

#include <QTextBrowser>
#include <filesystem>

#include "richtext/rtf.h"

class QTextDocument;

namespace tally::ui {

//! Replaces the content of target by the document: one block per paragraph
//! with its alignment and spacing, one fragment per run with bold, italic, underline
//! and point size (half_points / 2).
void FillTextDocument(const RtfDocument& doc, QTextDocument& target);

class RichTextBox : public QTextBrowser {
  Q_OBJECT
 public:
  explicit RichTextBox(QWidget* parent = nullptr);

  //! LoadFile: shows the document file. Returns true when it was read; else
  //! the view shows why it could not be (the file named) and returns false.
  bool LoadFile(const std::filesystem::path& file);
  //! The file last loaded.
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace tally::ui
