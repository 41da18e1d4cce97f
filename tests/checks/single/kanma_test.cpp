// The comma-list helpers: counting, splitting and the list tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/single/fixture.h"
#include "checks/single/matrix.h"
#include "run/errors.h"
#include "run/vb_array.h"

namespace tally::test {
namespace {

using checks::Kanma_Count;
using checks::Kanma_Split;

// The row codes 7, 7.1 and 8 give the ZT tokens something to resolve against.
class KanmaTest : public CheckTest {
 protected:
  // Row codes 7, 7.1 (unnumbered), 8, as the matrix builder makes them.
  KanmaTest() { PutMatrix({7, 7 + 0.1, 8}, {"", "1"}, {}); }

  // The output vector is sized by Kanma_Count, because Kanma_Split fills a vector it is given.
  std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out(static_cast<std::size_t>(Kanma_Count(g, list)));
    Kanma_Split(g, out, list);
    return out;
  }
};

// Min and Max become ±1.0E+14, and ZTn becomes the nth row code's text, so ZT002 gives 7.1. Every
// other element, empty ones included, passes through unchanged.
TEST_F(KanmaTest, SplitsElementsAndReadsTheTokens) {
  struct Case {
    std::string list;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"1,Max,ZT002,", {"1", "1.0E+14", "7.1"}},
      {"Min,ZT001,ZT003,", {"-1.0E+14", "7", "8"}},
      {"B,D,E,F,", {"B", "D", "E", "F"}},
      {"5,,-1,", {"5", "", "-1"}},
      {"max,MAX,Max1,", {"max", "MAX", "Max1"}},  // exact and case-sensitive
      {"12.5,", {"12.5"}},
      {",", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(Split(c.list), c.want);
  }
  EXPECT_TRUE(ui.msgs.empty());
}

// The count is the number of commas, capped at 201, so a missing trailing comma counts one element
// fewer.
TEST_F(KanmaTest, CountsCommasUpTo201) {
  EXPECT_EQ(Kanma_Count(g, "1,2,3,"), 3);
  EXPECT_EQ(Kanma_Count(g, "1,2,3"), 2);
  EXPECT_EQ(Kanma_Count(g, std::string(201, ',')), 201);
  EXPECT_EQ(Kanma_Count(g, std::string(250, ',')), 201);
  EXPECT_TRUE(ui.msgs.empty());
}

// The report uses an OK button and no icon, and the count is 0.
TEST_F(KanmaTest, EmptyListIsReportedAndCountsNothing) {
  EXPECT_EQ(Kanma_Count(g, ""), 0);
  ASSERT_EQ(ui.msgs.size(), 1u);
  EXPECT_EQ(ui.msgs[0].text, "データがデータベースに入っていません");
  EXPECT_EQ(ui.msgs[0].buttons, run::Buttons::Ok);
  EXPECT_EQ(ui.msgs[0].icon, run::Icon::None);
}

// The message is shown before run::EndProgram is thrown.
TEST_F(KanmaTest, ListWithoutTrailingCommaEndsTheProgram) {
  std::vector<std::string> out(2);
  EXPECT_THROW(Kanma_Split(g, out, "1,2"), run::EndProgram);
  ASSERT_EQ(ui.msgs.size(), 1u);
  EXPECT_EQ(ui.msgs[0].text, "カンマがありません。VuzivarIのデータベースを確認してください");
}

// ZT004 asks for a fourth code when only three exist, which throws SubscriptError and shows no
// message.
TEST_F(KanmaTest, RowTokenBeyondTheAreaIsAnIndexFault) {
  std::vector<std::string> out(1);
  EXPECT_THROW(Kanma_Split(g, out, "ZT004,"), run::SubscriptError);
}

// Slots beyond the list's elements are set empty.
TEST_F(KanmaTest, ElementsPastTheLastCommaAreEmpty) {
  std::vector<std::string> out(3);
  Kanma_Split(g, out, "1,");
  EXPECT_EQ(out, (std::vector<std::string>{"1", "", ""}));
}

}  // namespace
}  // namespace tally::test
