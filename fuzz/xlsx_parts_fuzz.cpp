// Fuzz target: the parts of a workbook, packed into a valid zip by the
// target, so that mutations reach the XML readers (a mutated zip mostly
// fails its checksums). The input is a list of parts, each a header line
// "==> NAME <==" followed by the part's content, as `head` prints files;
// the seeds are real workbooks written by libxlsxwriter and LibreOffice,
// unpacked. The package is opened and read as xlsx_fuzz reads a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "workbook/package.h"

namespace {

std::vector<std::pair<std::string, std::string>> SplitParts(std::string_view in) {
  std::vector<std::pair<std::string, std::string>> parts;
  constexpr std::string_view kOpen = "==> ";
  constexpr std::string_view kClose = " <==\n";
  std::size_t at = in.find(kOpen);
  while (at != std::string_view::npos) {
    const std::size_t name_end = in.find(kClose, at + kOpen.size());
    if (name_end == std::string_view::npos) break;
    const std::string name(in.substr(at + kOpen.size(), name_end - at - kOpen.size()));
    const std::size_t body = name_end + kClose.size();
    std::size_t next = in.find(std::string("\n") + std::string(kOpen), body);
    const std::size_t end = next == std::string_view::npos ? in.size() : next;
    if (!name.empty() && name.size() < 200) parts.emplace_back(name, std::string(in.substr(body, end - body)));
    at = next == std::string_view::npos ? next : next + 1;
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = SplitParts(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parts.empty() || parts.size() > 64) return 0;
  std::string zip;
  try {
    zip = workbook::Package::Build(parts, "fuzz.xlsx");
  } catch (const workbook::Error&) {
    return 0;  // names the zip cannot hold
  }
  std::unique_ptr<workbook::Workbook> wb;
  try {
    wb = workbook::Workbook::FromBytes(std::move(zip), "fuzz.xlsx");
  } catch (const workbook::Error&) {
    return 0;
  }
  tally::fuzz::ReadEveryCell(*wb);
  tally::fuzz::DriveFacade(std::move(wb));
  return 0;
}
