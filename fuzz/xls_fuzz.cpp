// libFuzzer target for the .xls reader: any bytes are either read into a
// workbook or refused with workbook::Error; nothing else may happen. Input
// that begins with the compound file signature is read as a whole file;
// other input is taken as the Workbook stream and put into a sound container
// first, so that the fuzzer reaches the BIFF records without having to find
// the container's structure. Every cell of a workbook read is then read back
// (value, displayed text, format code), and every text must be valid UTF-8.
//
// Built and run by scripts/fuzz.sh (see fuzz/CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <string>

#include "legacy/xls_writer.h"
#include "text/utf8.h"
#include "workbook/error.h"
#include "workbook/workbook.h"
#include "workbook/xls_biff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  if (!workbook::LooksLikeXls(input)) input = tally::test::xls::MakeCfb({{"Workbook", input}}).bytes;
  workbook::Limits limits;
  limits.max_file_size = 8u << 20;
  limits.max_part_size = 8u << 20;
  std::unique_ptr<workbook::Workbook> wb;
  try {
    wb = workbook::XlsFromBytes(std::move(input), "fuzz.xls", limits);
  } catch (const workbook::Error&) {
    return 0;
  }
  if (wb->SheetCount() < 1 || wb->ActiveSheet() < 0 || wb->ActiveSheet() >= wb->SheetCount()) __builtin_trap();
  for (int i = 0; i < wb->SheetCount(); ++i) {
    const workbook::Sheet& s = wb->At(i);
    if (!text::IsValid(s.Name())) __builtin_trap();
    for (const workbook::CellRef r : s.StoredCells()) {
      const workbook::CellValue v = s.Value(r);
      if (!text::IsValid(v.text) || !text::IsValid(s.Text(r))) __builtin_trap();
      s.FormatCode(r);
      s.IsLocked(r);
    }
  }
  return 0;
}
