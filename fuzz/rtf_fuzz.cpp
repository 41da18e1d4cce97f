// libFuzzer target for the RTF reader of the home documents: any bytes are
// either read into a document or refused with RtfError; nothing else may
// happen. A document read holds well-formed UTF-8 text, its adjacent runs
// differ in format, and its font sizes stay in the reader's range.
//
// Built and run by scripts/fuzz.sh (see fuzz/CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "richtext/rtf.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tally::ui::RtfDocument doc;
  try {
    doc = tally::ui::ParseRtf(input);
  } catch (const tally::ui::RtfError&) {
    return 0;
  }
  for (const auto& paragraph : doc.paragraphs) {
    for (std::size_t k = 0; k < paragraph.runs.size(); ++k) {
      const auto& run = paragraph.runs[k];
      if (run.text.empty() || !text::IsValid(run.text)) __builtin_trap();
      if (run.format.half_points < 2 || run.format.half_points > 1000) __builtin_trap();
      if (k > 0 && paragraph.runs[k - 1].format == run.format) __builtin_trap();
    }
  }
  return 0;
}
