// The RTF reader (see rtf.h).
//
// One pass over the bytes with an explicit stack of group states (no
// recursion, so the depth cap is the only limit on nesting). 8-bit
// characters, from \'xx escapes or raw bytes, are collected while they come
// one after another and decoded together, because a code-page-932 character
// is two bytes written as two escapes; any other token decodes what was
// collected first.
#include "richtext/rtf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "text/convert.h"
#include "text/utf8.h"

namespace tally::ui {
namespace {

// Messages shown in the document view when a document cannot be read.
constexpr std::string_view kNotRtf = "リッチテキスト形式（RTF）の文書ではありません。";
constexpr std::string_view kBinary = "バイナリデータを含む文書は表示できません。";
constexpr std::string_view kTooDeep = "グループの入れ子が深すぎる文書は表示できません。";
constexpr std::string_view kTruncated = "文書が途中で終わっています（グループが閉じていません）。";
constexpr std::string_view kTooLarge = "文書が大きすぎるため表示できません。";

constexpr int kDefaultCodePage = 932;  // the documents of this system are Japanese
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 1000;  // 500 pt; larger sizes are capped
constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the rest of the upper half is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High{0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                               0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Code page 932 goes whole to text::FromCp932, because its characters span two bytes. Code page
// 1252 is decoded byte by byte: bytes below 0x80 stay as they are, 0x80..0x9F come from
// kCp1252High, and 0xA0..0xFF keep their own value as the code point. Any other code page,
// including the -1 that CharsetCodePage and \mac give, keeps ASCII and turns each high byte into
// U+FFFD.
std::string Decode(std::string_view bytes, int code_page) {
  if (code_page == 932) return text::FromCp932(bytes);
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (code_page == 1252) {
      text::AppendUtf8(out, b < 0x80 ? b : b < 0xA0 ? kCp1252High[b - 0x80] : b);
    } else {
      text::AppendUtf8(out, b < 0x80 ? char32_t{b} : kReplacement);
    }
  }
  return out;
}

// The code page of a font character set (\fcharset); 0 for "the document's".
int CharsetCodePage(int charset) {
  // The result is stored in font_cp_ by \fcharset. CodePage() replaces 0 with the document's
  // \ansicpg. A -1 reaches Decode as an unknown code page, so that font's high bytes become
  // U+FFFD.
  switch (charset) {
    case 0:
      return 1252;
    case 1:
      return 0;
    case 2:
      return 1252;
    case 128:
      return 932;
    case 129:
      return 949;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    default:
      return -1;  // not decoded
  }
}

// Stored per group in GroupState, so a '}' restores the outer destination. Append and Byte drop
// everything unless the destination is Text.
enum class Dest {
  Text,       // the document's text
  FontTable,  // \fonttbl: read for the character sets only
  Skip,       // anything else that is not shown
};

// What a group carries and restores when it closes.
struct GroupState {
  RtfFormat format;
  RtfAlign align = RtfAlign::Left;
  int space_before = 0;
  int space_after = 0;
  Dest dest = Dest::Text;
  Dest upr_outer = Dest::Text;  // the destination around \upr, for its \ud part
  int uc = 1;                   // fallback characters after \uN
  int font = -1;                // -1: the default font (\deff)
};

// Destinations whose content is not shown. (\listtext and \pntext hold the
// rendered number or bullet of a list item, for readers without lists: shown.)
constexpr std::string_view kSkippedDestinations[] = {"colortbl",
                                                     "stylesheet",
                                                     "info",
                                                     "pict",
                                                     "header",
                                                     "headerl",
                                                     "headerr",
                                                     "headerf",
                                                     "footer",
                                                     "footerl",
                                                     "footerr",
                                                     "footerf",
                                                     "fldinst",
                                                     "listtable",
                                                     "listoverridetable",
                                                     "revtbl",
                                                     "rsidtbl",
                                                     "generator",
                                                     "xmlnstbl",
                                                     "object",
                                                     "objdata",
                                                     "themedata",
                                                     "colorschememapping",
                                                     "datastore",
                                                     "latentstyles",
                                                     "filetbl",
                                                     "footnote",
                                                     "annotation",
                                                     "nonshppict",
                                                     "txe",
                                                     "xe",
                                                     "tc",
                                                     "pn",
                                                     "private",
                                                     "mmathPr"};

// Control words that switch underlining on (all the underline styles).
constexpr std::string_view kUnderlineWords[] = {
    "ul",    "uld",      "uldash",    "uldashd",    "uldashdd",  "uldb",       "ulhwave", "ulldash", "ulth",
    "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave"};

bool IsSkippedDestination(std::string_view word) {
  return std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
         std::end(kSkippedDestinations);
}

bool IsUnderlineOn(std::string_view word) {
  return std::find(std::begin(kUnderlineWords), std::end(kUnderlineWords), word) != std::end(kUnderlineWords);
}

class Parser {
 public:
  explicit Parser(std::string_view in) : in_(in) {}

  // The size cap is tested before any scan. Leading spaces and line breaks are allowed. pos_ is
  // left on the '{', so the main loop opens the document group itself and \rtf1 passes through
  // Word as an ignored control word.
  RtfDocument Run() {
    if (in_.size() > kMaxRtfBytes) throw RtfError(std::string(kTooLarge));
    while (pos_ < in_.size() && (in_[pos_] == ' ' || in_[pos_] == '\t' || in_[pos_] == '\r' || in_[pos_] == '\n')) {
      ++pos_;
    }
    if (in_.substr(pos_, 5) != "{\\rtf") throw RtfError(std::string(kNotRtf));

    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        OpenGroup();
      } else if (c == '}') {
        ++pos_;
        // Bytes after the outermost '}' are never read.
        if (CloseGroup()) return Finish();
      } else if (c == '\\') {
        ++pos_;
        ControlToken();
      } else if (c == '\0') {
        throw RtfError(std::string(kBinary));
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        Character(static_cast<unsigned char>(c));
      }
    }
    throw RtfError(std::string(kTruncated));
  }

 private:
  // --- groups ---
  void OpenGroup() {
    Flush();
    skip_ = 0;
    // The document's own '{' pushes too, so with kMaxRtfDepth 100 the 101st nested '{' is refused.
    if (stack_.size() >= static_cast<std::size_t>(kMaxRtfDepth)) throw RtfError(std::string(kTooDeep));
    stack_.push_back(cur_);
  }

  // Returns true when the outermost group closed.
  bool CloseGroup() {
    Flush();
    skip_ = 0;
    // Closing the document group does not restore the pushed state. cur_ still holds the alignment
    // and spacing that Finish gives the last paragraph.
    if (stack_.size() <= 1) return true;  // the document's group: its state ends the last paragraph
    cur_ = stack_.back();
    stack_.pop_back();
    return stack_.empty();
  }

  // Only a non-empty trailing paragraph is added. A document ending in \par therefore gets no
  // empty last paragraph, while \par\par in the middle keeps an empty one.
  RtfDocument Finish() {
    Flush();
    if (!para_.runs.empty()) EndParagraph();
    return std::move(doc_);
  }

  // --- text ---
  void Character(unsigned char b) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    // The 0x40 test lets an ASCII-range trail byte join its lead byte. Example: raw 0x82 then 'A'
    // (0x41) under code page 932 are decoded as one pair.
    if (b >= 0x80 || (awaiting_trail_ && b >= 0x40)) {
      Byte(b);
      return;
    }
    // Pending 8-bit bytes are decoded first, so the text stays in order.
    Flush();
    if (b == '\t') {
      Append("\t");
    } else if (b >= 0x20 && b != 0x7F) {
      Append(std::string(1, static_cast<char>(b)));
    }
  }

  // An 8-bit character byte (or the second byte of a double-byte character,
  // which may lie in the ASCII range), decoded with the bytes around it.
  void Byte(unsigned char b) {
    if (cur_.dest != Dest::Text) return;
    if (awaiting_trail_) {
      pending_ += static_cast<char>(b);
      awaiting_trail_ = false;
      return;
    }
    const int cp = CodePage();
    // A code page change between bytes decodes the earlier bytes under their own code page.
    if (!pending_.empty() && cp != pending_cp_) Flush();
    pending_cp_ = cp;
    pending_ += static_cast<char>(b);
    // Only a code-page-932 lead byte (0x81..0x9F, 0xE0..0xFC) makes the next byte a trail,
    // whatever its value.
    awaiting_trail_ = cp == 932 && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC));
  }

  void Flush() {
    // Cleared even when nothing is pending. Any token that flushes therefore ends a half-read
    // pair, and the lead byte is decoded alone.
    awaiting_trail_ = false;
    if (pending_.empty()) return;
    const std::string decoded = Decode(pending_, pending_cp_);
    pending_.clear();
    Append(decoded);
  }

  void Append(std::string_view s) {
    if (cur_.dest != Dest::Text || s.empty()) return;
    // The field is reset before AppendChar, which calls Append again; the second call therefore
    // finds it zero and does not repeat.
    if (high_surrogate_ != 0) {  // a high surrogate that no low one followed
      high_surrogate_ = 0;
      AppendChar(kReplacement);
    }
    // Text is merged into the last run only when the format is equal. Every append passes here,
    // which keeps adjacent runs different in format.
    if (!para_.runs.empty() && para_.runs.back().format == cur_.format) {
      para_.runs.back().text += s;
    } else {
      para_.runs.push_back(RtfRun{std::string(s), cur_.format});
    }
  }

  void AppendChar(char32_t c) {
    std::string s;
    text::AppendUtf8(s, c);
    Append(s);
  }

  // Alignment and spacing are taken at the paragraph break, so a \qc anywhere before \par applies
  // to the whole paragraph.
  void EndParagraph() {
    para_.align = cur_.align;
    para_.space_before = cur_.space_before;
    para_.space_after = cur_.space_after;
    doc_.paragraphs.push_back(std::move(para_));
    para_ = RtfParagraph{};
  }

  // The current font, or \deff when none is set, picks the entry. A font missing from the table,
  // or mapped to 0, falls back to \ansicpg. Example: \deff0 with {\f0\fcharset128} gives 932.
  int CodePage() const {
    const int font = cur_.font >= 0 ? cur_.font : deff_;
    const auto it = font_cp_.find(font);
    const int cp = it == font_cp_.end() ? 0 : it->second;
    return cp == 0 ? ansicpg_ : cp;
  }

  // --- control words and symbols (after the backslash) ---
  void ControlToken() {
    if (pos_ >= in_.size()) throw RtfError(std::string(kTruncated));
    const char c = in_[pos_];
    // pos_ stays on the first letter, where ControlWord starts reading.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      ControlWord();
      return;
    }
    ++pos_;
    if (c == '\'') {
      HexEscape();
      return;
    }
    if (c == '\0') throw RtfError(std::string(kBinary));
    // Every other control symbol is a token of its own.
    Flush();
    if (skip_ > 0) {
      --skip_;
      return;
    }
    switch (c) {
      case '\\':
      case '{':
      case '}':
        Append(std::string(1, c));
        break;
      case '~':
        AppendChar(0x00A0);
        break;
      case '_':
        AppendChar(0x2011);
        break;
      // This skips the rest of the group whether or not the destination is known; the group's '}'
      // restores the outer destination.
      case '*':
        cur_.dest = Dest::Skip;
        break;
      case '\r':
      case '\n':
        Paragraph();
        break;
      default:
        break;  // \- optional hyphen, \| \: and unknown symbols
    }
  }

  // Example: \'82\'a0 under code page 932. 0x82 sets awaiting_trail_, 0xA0 joins it, and both are
  // decoded together at the next flush.
  void HexEscape() {
    int value = 0;
    for (int k = 0; k < 2; ++k) {
      if (pos_ >= in_.size()) throw RtfError(std::string(kTruncated));
      const char h = in_[pos_];
      int digit = -1;
      if (h >= '0' && h <= '9')
        digit = h - '0';
      else if (h >= 'a' && h <= 'f')
        digit = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F')
        digit = h - 'A' + 10;
      if (digit < 0) return;  // a malformed escape is dropped; the character is read normally
      value = value * 16 + digit;
      ++pos_;
    }
    // Both digits are consumed before the skip test, so an escape in a fallback counts as one
    // whole character.
    if (skip_ > 0) {
      --skip_;
      return;
    }
    // An escaped ASCII value goes through Character, so \'41 reads as 'A' and \'09 as a tab.
    if (value >= 0x80 || (awaiting_trail_ && value >= 0x40)) {
      Byte(static_cast<unsigned char>(value));
    } else {
      Flush();
      Character(static_cast<unsigned char>(value));
    }
  }

  void ControlWord() {
    const std::size_t start = pos_;
    while (pos_ < in_.size() && ((in_[pos_] >= 'a' && in_[pos_] <= 'z') || (in_[pos_] >= 'A' && in_[pos_] <= 'Z'))) {
      ++pos_;
    }
    const std::string_view word = in_.substr(start, pos_ - start);
    bool has_param = false;
    long long param = 0;
    bool negative = false;
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && in_[pos_ + 1] >= '0' &&
        in_[pos_ + 1] <= '9') {
      negative = true;
      ++pos_;
    }
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
      has_param = true;
      // The cap is applied at every digit, so a long digit string cannot overflow.
      param = std::min<long long>(param * 10 + (in_[pos_] - '0'), 1LL << 40);  // absurd numbers stay finite
      ++pos_;
    }
    if (negative) param = -param;
    // Only one space is consumed, so "\b bold" shows "bold".
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiting space belongs to the word

    Flush();
    if (word == "bin") throw RtfError(std::string(kBinary));
    if (word == "u") {
      Unicode(has_param ? param : 0);
      return;
    }
    skip_ = 0;  // a control word ends the fallback of a \uN
    Word(word, has_param, param);
  }

  void Unicode(long long n) {
    if (skip_ > 0) {  // a \uN inside another's fallback counts as one character
      --skip_;
      return;
    }
    // Negative values wrap: -3913 + 65536 = 61623. A value above 0xFFFF becomes U+FFFD.
    if (n < 0) n += 65536;
    char32_t c = (n < 0 || n > 0xFFFF) ? kReplacement : static_cast<char32_t>(n);
    if (c >= 0xDC00 && c <= 0xDFFF && high_surrogate_ != 0) {
      c = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (c - 0xDC00);
      high_surrogate_ = 0;
    } else {
      if (high_surrogate_ != 0) AppendChar(kReplacement);
      high_surrogate_ = 0;
      if (c >= 0xD800 && c <= 0xDBFF) {
        high_surrogate_ = c;
        // The high half waits unwritten while its fallback is skipped; any later text then turns
        // it into U+FFFD through Append.
        skip_ = cur_.uc;
        return;
      }
    }
    if (c != 0) AppendChar(c);
    skip_ = cur_.uc;
  }

  void Paragraph() {
    // A \par inside a header or another skipped destination does not break the document's text.
    if (cur_.dest == Dest::Text) EndParagraph();
  }

  void Word(std::string_view w, bool has_param, long long param) {
    // A bare word or a nonzero parameter switches on: \b is on, \b0 is off.
    const bool on = !has_param || param != 0;
    // Clamping keeps the int conversion in range; the field checks below clamp further. Example:
    // \sb2000 gives 1440 and \sb-5 gives 0.
    const int p = static_cast<int>(std::clamp<long long>(param, -1'000'000'000LL, 1'000'000'000LL));
    if (w == "par" || w == "sect" || w == "page" || w == "row") {
      Paragraph();
    } else if (w == "line") {
      AppendChar(0x2028);
    } else if (w == "tab" || w == "cell" || w == "nestcell") {
      Append("\t");
    } else if (w == "pard") {
      cur_.align = RtfAlign::Left;
      cur_.space_before = 0;
      cur_.space_after = 0;
    } else if (w == "sb") {
      cur_.space_before = std::clamp(p, 0, kMaxRtfSpacing);
    } else if (w == "sa") {
      cur_.space_after = std::clamp(p, 0, kMaxRtfSpacing);
    } else if (w == "plain") {
      // Paragraph alignment and spacing are not touched; only \pard resets those.
      cur_.format = RtfFormat{};
      cur_.font = -1;
    } else if (w == "b") {
      cur_.format.bold = on;
    } else if (w == "i") {
      cur_.format.italic = on;
    } else if (w == "ul" && has_param && param == 0) {
      cur_.format.underline = false;
    } else if (w == "ulnone") {
      cur_.format.underline = false;
    } else if (IsUnderlineOn(w)) {
      cur_.format.underline = on;
    } else if (w == "fs") {
      // A bare \fs gives 24. \fs0 or a negative size keeps the current one. \fs1 gives 2 and
      // \fs3000 gives 1000.
      cur_.format.half_points = !has_param ? 24
                                : p > 0    ? std::clamp(p, kMinHalfPoints, kMaxHalfPoints)
                                           : cur_.format.half_points;
    } else if (w == "ql") {
      cur_.align = RtfAlign::Left;
    } else if (w == "qc") {
      cur_.align = RtfAlign::Center;
    } else if (w == "qr") {
      cur_.align = RtfAlign::Right;
    } else if (w == "qj") {
      cur_.align = RtfAlign::Justify;
    } else if (w == "uc") {
      cur_.uc = std::clamp(p, 0, 16);
    } else if (w == "f") {
      // Inside the font table \f only chooses the entry that the next \fcharset or \cpg describes.
      if (cur_.dest == Dest::FontTable)
        table_font_ = p;
      else
        cur_.font = p;
    } else if (w == "fcharset") {
      if (cur_.dest == Dest::FontTable) font_cp_[table_font_] = CharsetCodePage(p);
    } else if (w == "cpg") {
      // Whichever of \fcharset and \cpg comes last in an entry wins.
      if (cur_.dest == Dest::FontTable) font_cp_[table_font_] = p;
    } else if (w == "deff") {
      deff_ = p;
    } else if (w == "ansicpg") {
      ansicpg_ = p;
    } else if (w == "sjis") {
      ansicpg_ = 932;
    } else if (w == "mac" || w == "pc" || w == "pca") {
      ansicpg_ = -1;
    } else if (w == "fonttbl") {
      // Only a Text group becomes the font table, so a \fonttbl inside a skipped group stays
      // skipped.
      if (cur_.dest == Dest::Text) cur_.dest = Dest::FontTable;
    } else if (w == "upr") {
      cur_.upr_outer = cur_.dest;
      cur_.dest = Dest::Skip;
    } else if (w == "ud") {
      cur_.dest = cur_.upr_outer;
    } else if (w == "emdash") {
      AppendChar(0x2014);
    } else if (w == "endash") {
      AppendChar(0x2013);
    } else if (w == "emspace") {
      AppendChar(0x2003);
    } else if (w == "enspace") {
      AppendChar(0x2002);
    } else if (w == "qmspace") {
      AppendChar(0x2005);
    } else if (w == "bullet") {
      AppendChar(0x2022);
    } else if (w == "lquote") {
      AppendChar(0x2018);
    } else if (w == "rquote") {
      AppendChar(0x2019);
    } else if (w == "ldblquote") {
      AppendChar(0x201C);
    } else if (w == "rdblquote") {
      AppendChar(0x201D);
    } else if (IsSkippedDestination(w)) {
      cur_.dest = Dest::Skip;
    }
    // Every other control word is read and ignored.
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::vector<GroupState> stack_;
  GroupState cur_;
  RtfDocument doc_;
  RtfParagraph para_;
  std::string pending_;
  // The code page of the bytes in pending_, set by each byte that starts a new run of bytes.
  int pending_cp_ = kDefaultCodePage;
  bool awaiting_trail_ = false;  // pending_ ends with the first byte of a double-byte character
  int skip_ = 0;
  char32_t high_surrogate_ = 0;
  int ansicpg_ = kDefaultCodePage;
  int deff_ = 0;
  // The last \f read inside the font table.
  int table_font_ = 0;
  std::map<int, int> font_cp_;  // font number -> code page (0: the document's)
};

}  // namespace

std::string RtfParagraph::Text() const {
  std::string out;
  for (const auto& run : runs) out += run.text;
  return out;
}

// Line breaks (U+2028) stay inside the paragraphs' text.
std::string RtfDocument::PlainText() const {
  std::string out;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) out += '\n';
    out += paragraphs[i].Text();
  }
  return out;
}

// The Parser holds a view of rtf, which lives until Run returns.
RtfDocument ParseRtf(std::string_view rtf) { return Parser(rtf).Run(); }

RtfDocument ReadRtfFile(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  std::error_code ec;
  // A failed status query is reported as a missing file.
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw RtfError("文書「" + name + "」が見つかりません。（" + file.string() + "）");
  }
  const auto size = std::filesystem::file_size(file, ec);
  // A size that cannot be read skips this test; ParseRtf applies the same cap.
  if (!ec && size > kMaxRtfBytes) throw RtfError("文書「" + name + "」：" + std::string(kTooLarge));
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A file that cannot be opened leaves the stream failed without eof, so it is reported here.
  if (!in && !in.eof()) throw RtfError("文書「" + name + "」を読み込めません。（" + file.string() + "）");
  try {
    return ParseRtf(bytes.str());
  } catch (const RtfError& e) {
    // Parser messages are repeated with the file name in front.
    throw RtfError("文書「" + name + "」：" + e.what());
  }
}

}  // namespace tally::ui
