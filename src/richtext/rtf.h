// A reader for the rich-text documents of the home folder ("前説.rtf",
// "操作方法.rtf", "チェック内容.rtf"): the subset of RTF that such documents
// use, read into a small document model that the menu shows formatted.
//
// Read: groups, paragraphs (\par, \pard, \sect, \page), line breaks and tabs,
// bold, italic, underline (\b \i \ul and their "0" forms, \ulnone, \plain),
// font sizes (\fs, in half-points), paragraph alignment (\ql \qc \qr \qj)
// and spacing (\sb \sa, in twips),
// Unicode characters (\uN with its \ucN fallback, surrogate pairs joined),
// 8-bit characters (\'xx escapes and raw bytes) in the document's code page
// (\ansicpg) or the current font's character set (\fcharset in the font
// table): 932 (Shift_JIS) and 1252 are decoded, other code pages give U+FFFD.
// The common special characters (\emdash, \bullet, \lquote, \~ ...) are read.
// Skipped: the font table (read only for its character sets), the colour
// table, the style sheet, document information, pictures, headers and
// footers, every "\*" destination, field instructions, and every control word
// it does not know.
//
// Refused with RtfError, never a crash: a text that does not begin with
// "{\rtf", binary data (\bin, a NUL byte), groups nested deeper than
// kMaxRtfDepth, a document that ends before its groups close, and a text
// larger than kMaxRtfBytes. This reader knows nothing of Qt, so it can be
// tested and fuzzed alone.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tally::ui {

//! Deepest group nesting read; a deeper document is refused.
inline constexpr int kMaxRtfDepth = 100;
//! Largest paragraph spacing kept (twips, one inch); larger values are capped.
inline constexpr int kMaxRtfSpacing = 1440;
//! Largest document read (bytes).
inline constexpr std::size_t kMaxRtfBytes = 16u << 20;

//! A document that cannot be read; the message says which and why.
class RtfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

//! Character formatting of a run of text.
struct RtfFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int half_points = 24;  //!< font size in half-points (\fs); 24 is 12 pt
  bool operator==(const RtfFormat&) const = default;
};

enum class RtfAlign { Left, Center, Right, Justify };

//! Text in one format. Line breaks (\line) are U+2028, tabs '\t'.
struct RtfRun {
  std::string text;  //!< UTF-8
  RtfFormat format;
};

struct RtfParagraph {
  std::vector<RtfRun> runs;  //!< adjacent runs always differ in format
  RtfAlign align = RtfAlign::Left;
  int space_before = 0;  //!< twips (\sb), 0..kMaxRtfSpacing
  int space_after = 0;   //!< twips (\sa), 0..kMaxRtfSpacing

  //! The paragraph's text without formatting.
  std::string Text() const;
};

struct RtfDocument {
  std::vector<RtfParagraph> paragraphs;  //!< the text after the last \par is a paragraph too

  //! The document's text, paragraphs joined by '\n'.
  std::string PlainText() const;
};

//! Reads an RTF text. Throws RtfError (message in Japanese, as shown to the
//! user) for a text outside the subset above.
RtfDocument ParseRtf(std::string_view rtf);

//! Reads an RTF file. Throws RtfError naming the file when it is missing,
//! cannot be read, or ParseRtf refuses it.
RtfDocument ReadRtfFile(const std::filesystem::path& file);

}  // namespace tally::ui
