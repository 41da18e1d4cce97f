// A zip package holding one part name twice is damaged: this reader would
// take one copy and another reader the other, so that a workbook could read
// clean here and faulty in the spreadsheet program.
#include <gtest/gtest.h>

#include <string>

#include "robust/robust_support.h"
#include "workbook/error.h"
#include "workbook/workbook.h"
#include "workbook/workbook_parts.h"

namespace tally::robust {
namespace {

TEST(DuplicateParts, APartNamedTwiceIsRefusedAsDamaged) {
  test_parts::Parts p;
  p.sheets = {test_parts::Sheet("<row r=\"1\"><c r=\"B1\"><v>1</v></c></row>")};
  std::vector<ZipEntry> entries;
  for (const auto& [name, data] : Unzip(p.Build())) entries.push_back(Deflated(name, data));
  ASSERT_NO_THROW(workbook::Workbook::FromBytes(BuildZip(entries), "once.xlsx"));

  // The same name, and the same name in other letters (names compare
  // without case in a package).
  for (const std::string twice : {"xl/worksheets/sheet1.xml", "XL/Worksheets/Sheet1.xml"}) {
    SCOPED_TRACE(twice);
    std::vector<ZipEntry> with = entries;
    with.push_back(Deflated(twice, test_parts::Sheet("<row r=\"1\"><c r=\"B1\"><v>2</v></c></row>")));
    try {
      workbook::Workbook::FromBytes(BuildZip(with), "twice.xlsx");
      ADD_FAILURE() << "opened";
    } catch (const workbook::Error& e) {
      EXPECT_EQ(e.kind(), workbook::ErrorKind::Corrupt);
      EXPECT_NE(std::string(e.what()).find("more than once"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tally::robust
