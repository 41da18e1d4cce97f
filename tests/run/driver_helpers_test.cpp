// The driver's folder listing and its guard on institution codes that name files.
#include <gtest/gtest.h>

#include "driver/check_main.h"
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

}  // namespace
}  // namespace tally::run
