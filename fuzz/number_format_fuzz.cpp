// Fuzz target: the number-format renderer. The first eight bytes are a
// double (any bit pattern: NaN, infinities, subnormals), the rest a format
// code as a cell's style may hold it. Compiling a code never fails and
// rendering never throws; a rendering is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "run/format.h"
#include "text/utf8.h"
#include "workbook/number_format.h"

namespace {

void Valid(const std::string& s) {
  if (!text::IsValid(s)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8 || size > 4096 + 8) return 0;
  double value = 0;
  std::memcpy(&value, data, sizeof value);
  const std::string_view code(reinterpret_cast<const char*>(data) + 8, size - 8);

  const workbook::NumberFormat format(code);
  const bool valid_code = text::IsValid(code);
  for (const bool date1904 : {false, true}) {
    for (const bool drop : {false, true}) {
      const std::string shown = format.Format(value, workbook::RenderOptions{date1904, drop});
      if (valid_code) Valid(shown);
    }
  }
  const std::string as_text = format.FormatText(code);
  if (valid_code) Valid(as_text);
  (void)format.IsDate();
  (void)workbook::IsGeneralCode(code);
  (void)workbook::BuiltinFormatCode(data[0]);
  Valid(workbook::FormatGeneral(value));
  const std::string pattern = tally::run::Format(value, code);
  if (valid_code) Valid(pattern);
  return 0;
}
