// Fuzz target: a workbook file as it comes by mail. The bytes are opened as
// an .xlsx package; every cell's value and displayed text is read, through
// the workbook engine and through the spreadsheet facade, a run's writes
// are made and the package a save would write must open again. Opening may
// only fail with the engine's own error (workbook::Error).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small caps keep a fuzzed zip bomb cheap; the caps themselves are tested
  // in the test suite.
  workbook::Limits limits;
  limits.max_file_size = 1u << 20;
  limits.max_part_size = 8u << 20;
  limits.max_total_inflated = 32u << 20;
  limits.ratio_floor = 1u << 20;
  std::unique_ptr<workbook::Workbook> wb;
  try {
    wb = workbook::Workbook::FromBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.xlsx", limits);
  } catch (const workbook::Error&) {
    return 0;
  }
  tally::fuzz::ReadEveryCell(*wb);
  tally::fuzz::DriveFacade(std::move(wb));
  return 0;
}
