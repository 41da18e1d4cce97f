// The menu's document view (see rich_text_box.h).
#include "ui/menu/rich_text_box.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace tally::ui {
namespace {

// Left, and any value not listed, falls back to Qt::AlignLeft.
Qt::Alignment ToQt(RtfAlign a) {
  switch (a) {
    case RtfAlign::Center:
      return Qt::AlignHCenter;
    case RtfAlign::Right:
      return Qt::AlignRight;
    case RtfAlign::Justify:
      return Qt::AlignJustify;
    case RtfAlign::Left:
      break;
  }
  return Qt::AlignLeft;
}

}  // namespace

void FillTextDocument(const RtfDocument& doc, QTextDocument& target) {
  target.clear();
  QTextCursor cursor(&target);
  bool first = true;
  for (const RtfParagraph& p : doc.paragraphs) {
    QTextBlockFormat block;
    block.setAlignment(ToQt(p.align));
    // 1440 twips per inch divided by 96 pixels per inch gives 15 twips per pixel, so 240 twips of
    // space before becomes a 16-pixel top margin.
    block.setTopMargin(p.space_before / 15.0);  // twips as pixels at 96 dots per inch
    block.setBottomMargin(p.space_after / 15.0);
    // A cleared document still holds one empty block. The first paragraph reuses it instead of
    // inserting a new one, which would leave a blank line at the top.
    if (first) {
      cursor.setBlockFormat(block);
      first = false;
    } else {
      cursor.insertBlock(block);
    }
    for (const RtfRun& run : p.runs) {
      QTextCharFormat f;
      f.setFontWeight(run.format.bold ? QFont::Bold : QFont::Normal);
      f.setFontItalic(run.format.italic);
      f.setFontUnderline(run.format.underline);
      // RTF sizes are in half points, so half_points 21 becomes 10.5 points.
      f.setFontPointSize(run.format.half_points / 2.0);
      cursor.insertText(QString::fromStdString(run.text), f);
    }
  }
}

RichTextBox::RichTextBox(QWidget* parent) : QTextBrowser(parent) {
  setReadOnly(true);
  // Links are not followed, so clicking one leaves the shown document in place.
  setOpenLinks(false);
}

bool RichTextBox::LoadFile(const std::filesystem::path& file) {
  // file_ is set before the read, so File() names the last file tried even when it could not be
  // read.
  file_ = file;
  try {
    const RtfDocument doc = ReadRtfFile(file);
    FillTextDocument(doc, *document());
    moveCursor(QTextCursor::Start);
    return true;
  } catch (const RtfError& e) {
    // On an RtfError the view shows the error's text in place of the document. Only RtfError is
    // caught here.
    document()->clear();
    setPlainText(QString::fromStdString(e.what()));
    return false;
  }
}

}  // namespace tally::ui
