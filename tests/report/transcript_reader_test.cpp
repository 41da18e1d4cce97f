// The transcript reader the report and end-to-end tests share: a line that is
// not JSON fails the test that reads it, naming the line, and the records
// stay in step with the lines; a value reads as the text the tests compare
// (the transcript's escapes decoded, lists and objects as compact JSON in
// the order they were written).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/transcript.h"

namespace tally::test {
namespace {

TEST(TranscriptReader, AMalformedLineFailsTheTestWithTheLineAndKeepsItsPlace) {
  const std::string cut = R"({"kind":"message","title":"終了","text":"途中)";
  ::testing::TestPartResultArray failures;
  std::vector<Json> records;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    records = ParseTranscript(R"({"kind":"prompt","answer":"0"})"
                              "\n" +
                              cut + "\n" + R"({"kind":"save","answer":"yes"})" + "\n");
  }
  ASSERT_EQ(failures.size(), 1);
  const std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find("transcript line 2 is not JSON"), std::string::npos) << message;
  EXPECT_NE(message.find("\n" + cut), std::string::npos) << message;
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(Str(records[0], "kind"), "prompt");
  EXPECT_TRUE(records[1].is_null());
  EXPECT_EQ(Str(records[2], "answer"), "yes");
}

TEST(TranscriptReader, ValuesReadAsTheTextsTheTestsCompare) {
  struct Case {
    const char* line;
    const char* key;
    std::string want;
  };
  const Case cases[] = {
      {R"({"v":"全店\r国内"})", "v", "全店\r国内"},
      {R"({"v":"\u5168\u5e97 \ud83d\ude00 \"x\""})", "v", "全店 😀 \"x\""},
      {R"({"v":1})", "v", "1"},
      {R"({"v":-2.5})", "v", "-2.5"},
      {R"({"v":[[1,2,1],[3,4,2]]})", "v", "[[1,2,1],[3,4,2]]"},
      {R"({"v":["1,500","","a\"b\rc"]})", "v", R"(["1,500","","a\"b\rc"])"},
      {R"({"v":{"z":1,"a":["x"]}})", "v", R"({"z":1,"a":["x"]})"},
      {R"({"v":1})", "missing", "null"},
      {R"(["v"])", "v", "null"},
  };
  for (const Case& c : cases) {
    const std::vector<Json> records = ParseTranscript(c.line);
    ASSERT_EQ(records.size(), 1u) << c.line;
    EXPECT_EQ(Str(records[0], c.key), c.want) << c.line;
  }
  EXPECT_EQ(Texts(ParseTranscript(R"(["a","","全店"])").at(0)), (std::vector<std::string>{"a", "", "全店"}));
  EXPECT_TRUE(Texts(ParseTranscript(R"({"a":"b"})").at(0)).empty());
}

}  // namespace
}  // namespace tally::test
