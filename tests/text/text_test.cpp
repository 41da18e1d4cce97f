// Character access by code point, width and kana conversion, code page 932.
#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

#include "text/convert.h"
#include "text/markup.h"
#include "text/utf8.h"

namespace text {
namespace {

TEST(Utf8, CutsByCharacterNotByte) {
  const std::string s = "決算状況表ABC";
  EXPECT_EQ(Length(s), 8u);
  EXPECT_EQ(Left(s, 2), "決算");
  EXPECT_EQ(Right(s, 3), "ABC");
  EXPECT_EQ(Mid(s, 3, 3), "状況表");
  EXPECT_EQ(Mid(s, 7), "BC");
  EXPECT_EQ(LastChar("その他"), "他");
  EXPECT_EQ(FirstChar(""), "");
  EXPECT_EQ(Right("ab", 5), "ab");
  EXPECT_EQ(Mid("ab", 9, 2), "");
}

TEST(Utf8, InvalidBytesCountAsOneCharacterEach) {
  const std::string bad =
      "a\xff\xfe"
      "b";
  EXPECT_FALSE(IsValid(bad));
  EXPECT_EQ(Length(bad), 4u);
  EXPECT_EQ(Right(bad, 1), "b");
  EXPECT_TRUE(IsValid("正しい"));
}

TEST(Convert, WidthAndKana) {
  EXPECT_EQ(NarrowAscii("１２３．５"), "123.5");
  EXPECT_EQ(NarrowAscii("アイウ１"), "アイウ1");  // katakana stays full-width
  EXPECT_EQ(WidenToKatakana("ｱｲｳ"), "アイウ");
  EXPECT_EQ(WidenToKatakana("ｶﾞｷﾞﾊﾟ"), "ガギパ");
  EXPECT_EQ(WidenToKatakana("あいう"), "アイウ");
  EXPECT_EQ(WidenToKatakana("AB 1"), "ＡＢ\u3000１");
}

TEST(Convert, CodePage932) {
  EXPECT_EQ(FromCp932("\x82\xa0\x83\x41"), "あア");
  EXPECT_EQ(FromCp932("\x81\x60"), "\uFF5E");  // wave dash as CP932 maps it
  EXPECT_EQ(FromCp932("\x87\x40"), "\u2460");  // NEC circled one
  EXPECT_EQ(FromCp932("a\x82"), "a\uFFFD");    // truncated sequence
}

// ICU's encoder is the reference, over every plane and the boundaries of
// each encoded length; code points without an encoding become U+FFFD.
TEST(Utf8, AppendEncodesAsIcuDoes) {
  std::vector<char32_t> points = {0x0,    0x7F,   0x80,   0x7FF,   0x800,   0xD7FF,
                                  0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  for (char32_t cp = 1; cp < 0x110000; cp += 0x1234) {
    if (cp < 0xD800 || cp > 0xDFFF) points.push_back(cp);
  }
  for (const char32_t cp : points) {
    std::string mine;
    AppendUtf8(mine, cp);
    std::string icu;
    const auto c = static_cast<UChar32>(cp);
    icu::UnicodeString::fromUTF32(&c, 1).toUTF8String(icu);
    EXPECT_EQ(mine, icu) << "U+" << std::hex << static_cast<unsigned>(cp);
    EXPECT_TRUE(IsValid(mine));
  }
  for (const char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out = "a";
    AppendUtf8(out, bad);
    EXPECT_EQ(out, "a\uFFFD");
  }
}

// One escaper for the workbook's parts and the report's HTML: each case is
// what must come out for XML and for HTML.
TEST(Markup, NothingCanCloseAnElementOrBreakTheFile) {
  struct Case {
    std::string in, xml, html;
  };
  const std::vector<Case> cases = {
      {"<a href=\"x\">&'</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;",
       "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;"},
      {"一\r\n二\r三\n四\t", "一&#13;\n二&#13;三\n四\t", "一\n二\n三\n四\t"},
      // A C0 control cannot stand in XML at all; C1 ones show as nothing in
      // a browser.
      {"a\x01z", "a\uFFFDz", "a\uFFFDz"},
      {"a\xC2\x85z", "a\xC2\x85z", "a\uFFFDz"},
      {"\xEF\xBF\xBE", "\uFFFD", "\uFFFD"},
      // Bytes that are not UTF-8: stray, overlong, surrogate, cut short.
      {"a\xFF"
       "b",
       "a\uFFFDb", "a\uFFFDb"},
      {"\xC0\xAF", "\uFFFD\uFFFD", "\uFFFD\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD"},
      {"x\xE6\xB1", "x\uFFFD\uFFFD", "x\uFFFD\uFFFD"},
      {"𝑥", "𝑥", "𝑥"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeMarkup(c.in, Markup::Xml), c.xml) << c.in;
    EXPECT_EQ(EscapeMarkup(c.in, Markup::Html), c.html) << c.in;
  }
}

}  // namespace
}  // namespace text
