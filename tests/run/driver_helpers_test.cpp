// The driver's folder listing and its guard on institution codes that name files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/check_main.h"
#include "run/output_file.h"
#include "support/support.h"

namespace tally::run {
namespace {

TEST(ListWorkbooks, SortedByNameAnyExtensionCase) {
  test::TempDir dir;
  for (const char* name : {"b.xlsx", "A.XLS", "c.Xlsx", "notes.txt", "a.xls", "d.xlsm"})
    test::WriteFile(dir / name, "x");
  std::filesystem::create_directory(dir / "sub.xlsx");
  EXPECT_EQ(ListWorkbooks(dir.path().string()), (std::vector<std::string>{"A.XLS", "a.xls", "b.xlsx", "c.Xlsx"}));
  EXPECT_TRUE(ListWorkbooks((dir / "missing").string()).empty());
}

TEST(InstitutionCode, OnlyFourDigits) {
  for (const char* ok : {"0123", "9999", "0000"}) EXPECT_TRUE(IsSafeInstitutionCode(ok)) << ok;
  for (const char* bad : {"", "../x", "a/b", "a\\b", "..", "12345", "1.2", "a\rb", "\x01", "\xff", "ＡＢ", "12", "34ab",
                          "ab*?", "１２３４", "12 4", "-123"}) {
    EXPECT_FALSE(IsSafeInstitutionCode(bad)) << bad;
  }
}

// An output takes only the place of its own kind of file: a database whose
// random first byte happens to be "{" is no transcript.
TEST(OutputFile, ReplacesOnlyItsOwnKind) {
  test::TempDir dir;
  struct Case {
    std::string bytes;
    OutputKind kind;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"", OutputKind::Transcript, true},
      {"{\"kind\":\"message\",\"text\":\"x\"}\n", OutputKind::Transcript, true},
      {"\xEF\xBB\xBF\n{\"kind\":\"outcome\"}", OutputKind::Transcript, true},
      {std::string("{\x9c\x01\x00\xfe", 5), OutputKind::Transcript, false},
      {"{\"other\":1}", OutputKind::Transcript, false},
      {"SQLite format 3", OutputKind::Transcript, false},
      {"<!DOCTYPE html><html>", OutputKind::Report, true},
      {"PK\x03\x04", OutputKind::Report, false},
  };
  for (const Case& c : cases) {
    const auto file = dir / "out";
    test::WriteFile(file, c.bytes);
    EXPECT_EQ(!WhyNotOutput(file, c.kind).has_value(), c.replaced) << c.bytes;
  }
}

}  // namespace
}  // namespace tally::run
