// The RTF reader of the menu's documents: text and escapes, formatting,
// skipped destinations, refusals, and the three documents shipped in
// data/home.
#include "richtext/rtf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/support.h"

namespace tally::ui {
namespace {

// --- text: escapes, code pages, destinations ---

struct TextCase {
  // Shown by PrintTo below, so a failing case is reported by this name rather than as the struct's
  // bytes.
  const char* name;
  std::string rtf;
  std::string text;  // the document's plain text (paragraphs joined by '\n')
};

// gtest finds this overload by argument-dependent lookup when it prints a TextCase parameter in a
// failure message.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class RtfText : public ::testing::TestWithParam<TextCase> {};

// Each case is parsed from scratch and only PlainText is compared, so these cases pin down
// decoding and skipping, not formatting.
TEST_P(RtfText, ReadsPlainText) {
  const TextCase& c = GetParam();
  EXPECT_EQ(ParseRtf(c.rtf).PlainText(), c.text) << c.name;
}

const TextCase kTextCases[] = {
    {"plain", R"({\rtf1 Hello world})", "Hello world"},
    {"paragraphs", R"({\rtf1 one\par two\par three})", "one\ntwo\nthree"},
    {"final par adds no empty paragraph", R"({\rtf1 one\par two\par })", "one\ntwo"},
    {"empty paragraph kept between", R"({\rtf1 a\par\par b})", "a\n\nb"},
    {"newlines in the source are not text", "{\\rtf1 ab\r\ncd\nef}", "abcdef"},
    {"backslash newline is a paragraph", "{\\rtf1 ab\\\ncd}", "ab\ncd"},
    {"delimiting space is eaten, second kept", R"({\rtf1 \b  x})", " x"},
    {"control symbols", R"({\rtf1 \{a\}\\ b\~c})", "{a}\\ b\u00A0c"},
    {"line and tab", R"({\rtf1 a\line b\tab c})", "a\u2028b\tc"},
    {"cp932 escapes (default code page)", R"({\rtf1 \'82\'a0\'8a\'bf\'8e\'9a})", "あ漢字"},
    {"cp932 trail byte in the ASCII range", R"({\rtf1 {\'93\'fa}{\'96\'7b}\'96\'40})", "日本法"},
    {"a double-byte character split by a group boundary", R"({\rtf1 {\'93}{\'fa}})", "\uFFFD\uFFFD"},
    {"a lead byte before a control word", R"({\rtf1 \'93\par x})", "\uFFFD\nx"},
    {"half-width katakana single bytes", R"({\rtf1\ansi\ansicpg932 \'b6\'c5})", "ｶﾅ"},
    {"raw cp932 bytes, trail byte a letter", "{\\rtf1 \x93\xfa\x95\x74}", "日付"},
    {"ansicpg1252", R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80 \'93q\'94})", "café € \u201Cq\u201D"},
    {"font charset decides the code page",
     R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset128 MS Mincho;}}\'e9{\f1 \'82\'a0}})",
     "éあ"},
    {"flat font table", R"({\rtf1\ansicpg1252{\fonttbl\f0\fcharset0 A;\f1\fcharset128 B;}\f1\'82\'a0})", "あ"},
    {"unknown code page gives replacement", R"({\rtf1\ansicpg1251 \'c0})", "\uFFFD"},
    {"unicode with default fallback", R"({\rtf1 \u26085?\u26412?})", "日本"},
    {"negative unicode", R"({\rtf1 \u-243?})", "\uFF0D"},
    {"uc2 skips two escapes", R"({\rtf1\uc2 \u12354\'82\'a0x})", "あx"},
    {"uc0 skips nothing", R"({\rtf1\uc0 \u12354 x})", "あx"},
    {"uc scoped to its group", R"({\rtf1 {\uc2 \u12354\'82\'a0}\u12356?})", "あい"},
    {"fallback ends at a group boundary", R"({\rtf1\uc3 {\u12354}ab})", "あab"},
    {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", "\U0001F600"},
    {"lone high surrogate", R"({\rtf1 \u-10179?x})", "\uFFFDx"},
    {"font table, colour table, stylesheet, info skipped",
     R"({\rtf1{\fonttbl{\f0 MS Gothic;}}{\colortbl;\red255\green0\blue0;}{\stylesheet{\s0 Normal;}})"
     R"({\info{\title T}{\author A}}Body})",
     "Body"},
    {"starred destinations skipped, nested too", R"({\rtf1 a{\*\generator X {\b y}}b{\*\unknowndest z}c})", "abc"},
    {"picture skipped", R"({\rtf1 a{\pict\pngblip 89504e47}b})", "ab"},
    {"field result shown, instruction skipped", R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", "link"},
    {"unknown control words ignored", R"({\rtf1\viewkind4\lang1041\sa200\sl276\slmult1 text\zzzunknown42 more})",
     "textmore"},
    {"upr keeps only its unicode part", R"({\rtf1 {\upr{ansi}{\*\ud{uni}}}})", "uni"},
    {"listtext bullet shown", R"({\rtf1 {\listtext \bullet\tab}item})", "\u2022\titem"},
    {"special characters", R"({\rtf1 \emdash\endash\lquote\rquote\ldblquote\rdblquote})",
     "\u2014\u2013\u2018\u2019\u201C\u201D"},
    {"text after the final brace ignored", "{\\rtf1 a}\r\n\x01trailing", "a"},
    {"leading whitespace allowed", " \r\n{\\rtf1 a}", "a"},
    {"huge parameter stays finite", R"({\rtf1\fs99999999999999999999 a\u99999999999999999999?})", "a\uFFFD"},
    {"malformed hex escape dropped", R"({\rtf1 \'zq})", "zq"},
    {"table cells become tabs, rows paragraphs", R"({\rtf1 a\cell b\cell\row c})", "a\tb\t\nc"},
};

// One test per entry of kTextCases, each printed under its own name.
INSTANTIATE_TEST_SUITE_P(Cases, RtfText, ::testing::ValuesIn(kTextCases));

// --- formatting ---

TEST(RtfFormatting, RunsCarryBoldItalicUnderlineAndSize) {
  const RtfDocument doc =
      ParseRtf(R"({\rtf1\fs20 plain {\b bold \i both\i0 } {\ul under\ulnone } {\fs36 big} \ul x\ul0 y\plain z})");
  // No \par appears, so all eleven runs belong to one paragraph.
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  const auto& runs = doc.paragraphs[0].runs;
  struct Want {
    std::string text;
    RtfFormat format;
  };
  const Want want[] = {
      {"plain ", {false, false, false, 20}}, {"bold ", {true, false, false, 20}}, {"both", {true, true, false, 20}},
      {" ", {false, false, false, 20}},      {"under", {false, false, true, 20}}, {" ", {false, false, false, 20}},
      {"big", {false, false, false, 36}},    {" ", {false, false, false, 20}},    {"x", {false, false, true, 20}},
      {"y", {false, false, false, 20}},      {"z", {false, false, false, 24}},
  };
  // Checked before the loop so that indexing want by run position cannot run past its end.
  ASSERT_EQ(runs.size(), std::size(want)) << doc.PlainText();
  for (std::size_t k = 0; k < runs.size(); ++k) {
    EXPECT_EQ(runs[k].text, want[k].text) << "run " << k;
    // Comparing the whole RtfFormat at once relies on its equality operator, which covers all four
    // fields.
    EXPECT_EQ(runs[k].format, want[k].format) << "run " << k << " '" << runs[k].text << "'";
  }
}

TEST(RtfFormatting, GroupsRestoreFormatAndAdjacentRunsMerge) {
  // The two bold groups produce runs with equal format that merge into "ab"; inside the italic
  // group, \b0 turns bold off for d while italic is inherited.
  const RtfDocument doc = ParseRtf(R"({\rtf1 {\b a}{\b b}c{\i {\b0 d}}})");
  const auto& runs = doc.paragraphs.at(0).runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "ab");
  EXPECT_TRUE(runs[0].format.bold);
  EXPECT_EQ(runs[1].text, "c");
  EXPECT_FALSE(runs[1].format.bold);
  EXPECT_EQ(runs[2].text, "d");
  EXPECT_TRUE(runs[2].format.italic);
  EXPECT_FALSE(runs[2].format.bold);
}

TEST(RtfFormatting, FontSizesAreCappedAndDefaulted) {
  // Four letters give only three runs because b and c end up with the same capped size and merge.
  const RtfDocument doc = ParseRtf(R"({\rtf1\fs1 a\fs5000 b\fs0 c\fs d})");
  const auto& runs = doc.paragraphs.at(0).runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].format.half_points, 2);     // \fs1 raised to the smallest size
  EXPECT_EQ(runs[1].format.half_points, 1000);  // \fs5000 capped; \fs0 keeps it
  EXPECT_EQ(runs[1].text, "bc");
  EXPECT_EQ(runs[2].format.half_points, 24);  // \fs without a number: 12 pt
}

TEST(RtfFormatting, ParagraphPropertiesPersistUntilPard) {
  // The alignment and spacing set before "title" carry over the \par into "second"; \pard returns
  // "left" to the defaults, and \sa99999 is capped at kMaxRtfSpacing for "right".
  const RtfDocument doc =
      ParseRtf(R"({\rtf1\qc\sb60\sa120 title\par second\par\pard left\par\qr\sa99999 right{\qc\sa0 }})");
  ASSERT_EQ(doc.paragraphs.size(), 4u);
  struct Want {
    RtfAlign align;
    int before, after;
  };
  const Want want[] = {{RtfAlign::Center, 60, 120},
                       {RtfAlign::Center, 60, 120},
                       {RtfAlign::Left, 0, 0},
                       {RtfAlign::Right, 0, kMaxRtfSpacing}};  // the group's \qc\sa0 ended with it
  // The fixed count of 4 is only reached because the ASSERT above stopped the test on any other
  // paragraph count.
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(doc.paragraphs[k].align, want[k].align) << "paragraph " << k;
    EXPECT_EQ(doc.paragraphs[k].space_before, want[k].before) << "paragraph " << k;
    EXPECT_EQ(doc.paragraphs[k].space_after, want[k].after) << "paragraph " << k;
  }
}

// --- refusals ---

struct RefusalCase {
  const char* name;
  std::string rtf;
  // Matched as a substring of what(), so a message may be reworded around it.
  std::string message_part;  // a part of the message the user reads
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RtfRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Returning normally records a failure; an exception other than RtfError leaves the test and gtest
// reports it as uncaught.
TEST_P(RtfRefusal, IsRefusedWithAReadableMessage) {
  const RefusalCase& c = GetParam();
  try {
    ParseRtf(c.rtf);
    ADD_FAILURE() << c.name << ": accepted";
  } catch (const RtfError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.name << ": " << e.what();
  }
}

// The NUL cases are built with an explicit length of 11 because the literal would otherwise end at
// the NUL; "nesting too deep" has 201 levels counting the outer group, and "too large" wraps
// kMaxRtfBytes letters in 8 more bytes of header and brace.
const RefusalCase kRefusalCases[] = {
    {"empty", "", "RTF"},
    {"plain text", "Hello", "RTF"},
    {"other format", "PK\x03\x04", "RTF"},
    {"\\bin data", R"({\rtf1 a{\pict\bin4 ab}c})", "バイナリ"},
    {"NUL byte", std::string("{\\rtf1 a\0b}", 11), "バイナリ"},
    {"NUL after backslash", std::string("{\\rtf1 a\\\0}", 11), "バイナリ"},
    {"unclosed group", R"({\rtf1 {\b a})", "途中"},
    {"ends after backslash", "{\\rtf1 a\\", "途中"},
    {"ends inside hex escape", "{\\rtf1 a\\'8", "途中"},
    {"nesting too deep", "{\\rtf1 " + std::string(200, '{') + "x" + std::string(200, '}') + "}", "入れ子"},
    {"too large", "{\\rtf1 " + std::string(kMaxRtfBytes, 'a') + "}", "大きすぎ"},
};

// Each refusal runs as its own test, printed under its name.
INSTANTIATE_TEST_SUITE_P(Cases, RtfRefusal, ::testing::ValuesIn(kRefusalCases));

TEST(RtfLimits, NestingUpToTheCapIsRead) {
  // The outer group is the first level.
  const auto nested = [](int depth) {
    // depth counts the outer group, so depth 3 builds `{\rtf1 {{x}}}`: one outer and two inner
    // groups.
    return "{\\rtf1 " + std::string(depth - 1, '{') + "x" + std::string(depth - 1, '}') + "}";
  };
  // Exactly kMaxRtfDepth levels must still read, and one more must be refused, which fixes the cap
  // at its value on both sides.
  EXPECT_EQ(ParseRtf(nested(kMaxRtfDepth)).PlainText(), "x");
  const std::string deeper = nested(kMaxRtfDepth + 1);
  EXPECT_THROW(ParseRtf(deeper), RtfError);
}

// The file name must appear in the message for both a missing file and a file whose bytes are not
// RTF.
TEST(RtfFile, MissingAndBrokenFilesNameTheFile) {
  // A fresh temporary folder, so the first name is certain not to exist.
  test::TempDir dir;
  try {
    ReadRtfFile(dir / "前説.rtf");
    ADD_FAILURE() << "a missing file was read";
  } catch (const RtfError& e) {
    EXPECT_NE(std::string(e.what()).find("前説.rtf"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("見つかりません"), std::string::npos) << e.what();
  }
  test::WriteFile(dir / "操作方法.rtf", "\x89PNG\r\n\x1a\n");
  try {
    ReadRtfFile(dir / "操作方法.rtf");
    ADD_FAILURE() << "a non-RTF file was read";
  } catch (const RtfError& e) {
    EXPECT_NE(std::string(e.what()).find("操作方法.rtf"), std::string::npos) << e.what();
  }
  // The folder itself is passed as the file path; reading it must also fail as RtfError.
  EXPECT_THROW(ReadRtfFile(dir.path()), RtfError);  // a folder of that name
}

// --- the documents the program ships ---

struct ShippedCase {
  const char* file;
  std::vector<std::string> phrases;  // texts the document must contain
};

void PrintTo(const ShippedCase& c, std::ostream* os) { *os << c.file; }

class ShippedDocument : public ::testing::TestWithParam<ShippedCase> {};

TEST_P(ShippedDocument, ReadsAsFormattedJapaneseText) {
  const ShippedCase& c = GetParam();
  // Read from the source tree through the build's TALLYSCOPE_SOURCE_DIR macro, so the test checks
  // the documents exactly as they are kept there.
  const auto path = std::filesystem::path(TALLYSCOPE_SOURCE_DIR) / "data/home" / c.file;
  const RtfDocument doc = ReadRtfFile(path);
  const std::string text = doc.PlainText();
  // A replacement character would mean some byte sequence failed to decode under the code page the
  // document selects.
  EXPECT_EQ(text.find("\uFFFD"), std::string::npos) << c.file << ": an undecodable character";
  for (const auto& phrase : c.phrases) EXPECT_NE(text.find(phrase), std::string::npos) << c.file << ": " << phrase;
  // Each flag only has to be set by some run somewhere in the document, not by the same run.
  bool bold = false, italic = false, underline = false, larger = false;
  for (const auto& p : doc.paragraphs) {
    for (const auto& r : p.runs) {
      bold |= r.format.bold;
      italic |= r.format.italic;
      underline |= r.format.underline;
      // Above 24 half-points means larger than the 12-point default size.
      larger |= r.format.half_points > 24;
    }
  }
  EXPECT_TRUE(bold && italic && underline && larger)
      << c.file << ": bold " << bold << " italic " << italic << " underline " << underline << " larger " << larger;
  // At least five paragraphs, so a document read as one flattened paragraph is caught.
  EXPECT_GE(doc.paragraphs.size(), 5u) << c.file;
}

// Each shipped document is listed with phrases from its own text; the third one's phrases name the
// kinds of check it describes.
INSTANTIATE_TEST_SUITE_P(Files, ShippedDocument,
                         ::testing::Values(ShippedCase{"前説.rtf", {"決算状況表", "Tallyscope", "金融機関コード"}},
                                           ShippedCase{"操作方法.rtf",
                                                       {"チェック開始", "エラー一覧", "チェック済み情報の表示"}},
                                           ShippedCase{"チェック内容.rtf",
                                                       {"列", "行", "伸び率", "利回り", "千分率", "リスク", "表間",
                                                        "部門間", "内訳", "第7表", "第13表"}}));

}  // namespace
}  // namespace tally::ui
