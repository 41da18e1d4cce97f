// Character access by code point, width and kana conversion, code page 932.
#include <gtest/gtest.h>

#include "text/convert.h"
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
  const std::string bad = "a\xff\xfe" "b";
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
  EXPECT_EQ(FromCp932("a\x82"), "a\uFFFD");   // truncated sequence
}

}  // namespace
}  // namespace text
