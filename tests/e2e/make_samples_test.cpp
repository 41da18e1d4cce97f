// The sample generator refuses a malformed description or fault file with
// the file, the line and what is wrong, and writes no workbook then.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "support/support.h"

namespace tally::e2e {
namespace {

// One malformed input for the generator: a workbook description, a fault file (empty in most
// rows), and the exact error text expected after the "make_samples: " prefix.
struct BadInput {
  const char* name;
  const char* description;  // the workbook description
  const char* faults;       // the fault file
  const char* message;      // what the generator says (after the folder)
};

// Lets gtest name a failing parameter by its row name instead of printing its bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class MakeSamplesTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(MakeSamplesTest, RefusesWithFileLineAndReason) {
  ASSERT_TRUE(fs::exists(MakeSamples())) << MakeSamples() << " is missing: cmake --build build --target sample";
  const BadInput& c = GetParam();
  test::TempDir tmp;
  // A well-formed institution file, so each row's refusal can come only from its own book.txt or
  // faults.md.
  test::WriteFile(tmp / "institution.txt", "code 123\nname テスト銀行\nperiod 2001H002\nsheet_password Tarmin\n");
  test::WriteFile(tmp / "book.txt", c.description);
  test::WriteFile(tmp / "faults.md", c.faults);
  std::string out;
  // Runs inside the temporary folder so the generator reports relative names such as "book.txt:3";
  // 2>&1 puts its error text into the captured output.
  const int status = test::RunCommand("cd '" + tmp.path().string() + "' && '" + MakeSamples().string() +
                                          "' --institution institution.txt --faults faults.md --out out book.txt 2>&1",
                                      &out);
  EXPECT_NE(status, 0);
  EXPECT_EQ(out, std::string("make_samples: ") + c.message + "\n");
  // A refused input must leave no output folder at all, not even a partial one.
  EXPECT_FALSE(fs::exists(tmp / "out"));
}

// A description valid on its own, so the fault rows fail only on faults.md.
constexpr const char* kGood =
    "workbook QTRV002001.xlsx\n"
    "sheet 表紙\n"
    "identity 002001 ２．利益の内訳\n"
    "cols B C D\n"
    "row 18 1 経常収益 6080\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, MakeSamplesTest,
    ::testing::Values(BadInput{"UnknownLine", "workbook QTRV002001.xlsx\nsheet 表紙\ncolour red\n", "",
                               "book.txt:3: unknown line \"colour\""},
                      BadInput{"TooManyValues", "workbook QTRV002001.xlsx\nsheet 表紙\ncols B C\nrow 5 1 資金 10\n", "",
                               "book.txt:4: 3 values for 2 columns"},
                      BadInput{"RowBeforeCols", "workbook QTRV002001.xlsx\nsheet 表紙\nrow 5 1\n", "",
                               "book.txt:3: a \"row\" line needs a \"cols\" line before it"},
                      BadInput{"BadIdentity", "workbook QTRV002001.xlsx\nsheet 表紙\nidentity 2001 表\n", "",
                               "book.txt:3: identity needs the six digits of the sheet identifier, not \"2001\""},
                      BadInput{"FaultOnUnknownSheet", kGood, "# faults\n\n```change\nQTRV002001.xlsx 全店 D5 1\n```\n",
                               "faults.md:4: QTRV002001.xlsx has no sheet 全店"},
                      BadInput{"FaultOnUnknownWorkbook", kGood, "```change\nQTRV009000.xlsx 表紙 D18 1\n```\n",
                               "faults.md:2: no workbook QTRV009000.xlsx is described"},
                      BadInput{"UnclosedChangeBlock", kGood, "```change\nQTRV002001.xlsx 表紙 D18 1\n",
                               "faults.md: a ```change block is not closed"}),
    [](const ::testing::TestParamInfo<BadInput>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tally::e2e
