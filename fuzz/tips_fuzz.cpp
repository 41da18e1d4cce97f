// Fuzz target: the tip files of the home folder, in code page 932, as a user
// or the association may replace them. The bytes become both TIPOFDAY.TXT
// and ADVOFDAY.TXT; the tips window opens on each, at an advice number
// taken from the first line, and steps through the tips. Every line read is
// valid UTF-8 and the window's tip number stays within the tips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "text/convert.h"
#include "text/utf8.h"
#include "ui/tips.h"

namespace {

const std::filesystem::path& Home() {
  static const std::filesystem::path home =
      tally::fuzz::ProcessFolder(std::filesystem::temp_directory_path(), "tallyscope-tips-fuzz");
  return home;
}

void Write(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Check(const tally::ui::TipWindow& w) {
  if (!text::IsValid(w.TipText())) __builtin_trap();
  if (w.TipCount() > 0 && (w.CurrentTip() < 1 || static_cast<std::size_t>(w.CurrentTip()) > w.TipCount())) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!text::IsValid(text::FromCp932(bytes))) __builtin_trap();

  Write(Home() / tally::ui::kTipsFile, data, size);
  Write(Home() / tally::ui::kAdviceFile, data, size);
  for (const auto& line : tally::ui::ReadTipLines(Home() / tally::ui::kTipsFile)) {
    if (!text::IsValid(line)) __builtin_trap();
  }

  tally::run::RunState g;
  g.settings.home = Home();
  g.gAdvice_No = bytes.substr(0, bytes.find_first_of("\r\n"));
  for (const auto mode : {tally::run::TipsMode::Operation, tally::run::TipsMode::Advice}) {
    tally::ui::TipWindow w(g, mode);
    Check(w);
    for (int i = 0; i < 3; ++i) {
      w.NextTip();
      Check(w);
    }
  }
  return 0;
}
