// The tips window: which file and tip it opens with, stepping and wrapping,
// the tip files' line format, the not-found text, and the shipped tip files.
#include "ui/tips.h"

#include <filesystem>

#include "text/utf8.h"
#include "ui_fixture.h"

namespace tally::test {
namespace {

using ui::TipWindow;

class TipsTest : public UiTest {
 protected:
  // Five advice tips "A1".."A5" and three operation tips, CR LF, code page 932.
  void WriteBoth() {
    WriteFile(home / "ADVOFDAY.TXT", "A1\r\nA2\r\nA3\r\nA4\r\nA5\r\n");
    WriteFile(home / "TIPOFDAY.TXT", "T1\r\nT2\r\nT3\r\n");
  }
  // The tips shown on opening and after each of `steps` presses of the next button.
  std::vector<std::string> Shown(run::TipsMode mode, int steps) {
    TipWindow w(g, mode);
    std::vector<std::string> out{w.TipText()};
    for (int i = 0; i < steps; ++i) {
      w.NextTip();
      out.push_back(w.TipText());
    }
    return out;
  }
};

TEST_F(TipsTest, AdviceStartsAtItsNumberAndWraps) {
  WriteBoth();
  struct Case {
    const char* advice;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"3", {"A3", "A4", "A5", "A1", "A2"}},
      {"5", {"A5", "A1"}},
      {"9", {"A1", "A2"}},  // past the last tip: the first
      {"1", {"A1", "A2"}},
      {"-4", {"A1", "A2"}},  // below the first tip: the first
  };
  for (const Case& c : cases) {
    g.gAdvice_No = c.advice;
    EXPECT_EQ(Shown(run::TipsMode::Advice, static_cast<int>(c.shown.size()) - 1), c.shown) << "advice " << c.advice;
  }
}

TEST_F(TipsTest, OperationTipsFromTheFirst) {
  WriteBoth();
  g.gAdvice_No = "4";
  EXPECT_EQ(Shown(run::TipsMode::Operation, 3), (std::vector<std::string>{"T1", "T2", "T3", "T1"}));
  EXPECT_EQ(TipWindow(g, run::TipsMode::Operation).Heading(), "操作方法のワンポイント");
  // Advice mode without an advice number is the operation tips, as the number decides.
  for (const char* advice : {"", "0"}) {
    g.gAdvice_No = advice;
    const TipWindow w(g, run::TipsMode::Advice);
    EXPECT_EQ(w.Heading(), "操作方法のワンポイント");
    EXPECT_EQ(w.TipText(), "T1");
  }
  g.gAdvice_No = "2";
  EXPECT_EQ(TipWindow(g, run::TipsMode::Advice).Heading(), "会計処理のワンポイント");
}

TEST_F(TipsTest, MissingFileShowsTheNotFoundTextNamingIt) {
  g.gAdvice_No = "2";
  const TipWindow advice(g, run::TipsMode::Advice);
  EXPECT_EQ(
      advice.TipText(),
      "ﾌｧｲﾙ ADVOFDAY.TXT が見つかりませんでした。 \r\n\r\n「メモ帳」を使用して、1 行に 1 つのﾜﾝﾎﾟｲﾝﾄという形式でﾃｷｽﾄ "
      "ﾌｧｲﾙを作成し、ADVOFDAY.TXT という名前で保存してください。 その後、そのﾌｧｲﾙをｱﾌﾟﾘｹｰｼｮﾝと同じﾌｫﾙﾀﾞに保存"
      "してください。");
  EXPECT_EQ(advice.TipCount(), 0U);
  const TipWindow operation(g, run::TipsMode::Operation);
  EXPECT_EQ(operation.TipText(), ui::TipFileNotFound("TIPOFDAY.TXT"));
  EXPECT_NE(operation.TipText().find("TIPOFDAY.TXT"), std::string::npos);

  TipWindow w(g, run::TipsMode::Operation);
  EXPECT_FALSE(w.LoadTips(""));
  EXPECT_FALSE(w.LoadTips(home.path()));  // a folder is no tip file
}

TEST_F(TipsTest, TipLinesDecodeCodePage932AtEveryLineEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF", "\x88\xea\r\n\x81\x60\r\n", {"一", "～"}},
      {"LF, last line open", "a\nb\n\x87\x40", {"a", "b", "①"}},
      {"empty line in between", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"half-width kana", "\xb1\r\n", {"ｱ"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    WriteFile(home / "t.txt", c.bytes);
    EXPECT_EQ(ui::ReadTipLines(home / "t.txt"), c.lines) << c.name;
  }
  WriteFile(home / "TIPOFDAY.TXT", "");
  const TipWindow empty(g, run::TipsMode::Operation);
  EXPECT_EQ(empty.TipText(), "");
  EXPECT_EQ(empty.TipCount(), 0U);
}

// The tip files that ship with the program: code page 932, CR LF, one
// non-empty tip per line, every advice number a rule may name present.
TEST(ShippedTips, FilesAreWellFormed) {
  const std::filesystem::path dir = std::filesystem::path(TALLYSCOPE_SOURCE_DIR) / "data" / "home";
  for (const char* name : {"TIPOFDAY.TXT", "ADVOFDAY.TXT"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadFile(dir / name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
      }
    }
    const auto lines = ui::ReadTipLines(dir / name);
    EXPECT_GE(lines.size(), 15U);
    EXPECT_LE(lines.size(), 25U);
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.empty());
      EXPECT_EQ(line.find("\xEF\xBF\xBD"), std::string::npos) << line;  // decoded without loss
      EXPECT_LE(text::Length(line), 200U) << line;
    }
  }
}

}  // namespace
}  // namespace tally::test
