// Small report workbooks for the tests of the value matrix, as tables of
// cells: written by libxlsxwriter through the shared fixture writer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run/variant.h"
#include "support/xlsx_fixture.h"

namespace tally::test {

//! One cell: its address, its value (a number or a text) and whether it has
//! the text format "@".
struct BookCell {
  std::string address;
  run::Variant value;
  bool text_format = false;
};

struct BookSheet {
  std::string name;
  std::vector<BookCell> cells;
};

//! Writes the sheets, in order, to an .xlsx file.
inline void WriteBook(const std::filesystem::path& file, const std::vector<BookSheet>& sheets) {
  XlsxFixture f;
  for (const BookSheet& s : sheets) {
    XlsxFixture::SheetBuilder& b = f.Sheet(s.name);
    for (const BookCell& c : s.cells) {
      const std::string format = c.text_format ? "@" : "";
      if (c.value.IsNumber()) {
        b.Number(c.address, c.value.Number(), format);
      } else {
        b.Text(c.address, c.value.Text(), format);
      }
    }
  }
  f.Write(file);
}

}  // namespace tally::test
