// The tips window's shared logic (see tips.h).
#include "ui/tips.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "run/numeric.h"
#include "text/convert.h"

namespace tally::ui {

// The file name appears twice in the text; the line ends are CR LF.
std::string TipFileNotFound(std::string_view name) {
  const std::string n(name);
  return "ﾌｧｲﾙ " + n + " が見つかりませんでした。 \r\n\r\n「メモ帳」を使用して、1 行に 1 つのﾜﾝﾎﾟｲﾝﾄという形式でﾃｷｽﾄ " +
         "ﾌｧｲﾙを作成し、" + n +
         " という名前で保存してください。 その後、そのﾌｧｲﾙをｱﾌﾟﾘｹｰｼｮﾝと同じﾌｫﾙﾀﾞに保存してください。";
}

// An unopenable file streams no bytes and yields no lines.
std::vector<std::string> ReadTipLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string content = text::FromCp932(bytes.str());

  std::vector<std::string> lines;
  std::string line;
  // Worked splits: "a\r\nb" gives "a" and "b"; "a\r\n" gives only "a"; "a\n\nb" keeps the empty
  // line between.
  bool open = false;  // a line has begun since the last line end
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char ch = content[i];
    if (ch == '\r' || ch == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      // CR LF counts as one line end, not two.
      if (ch == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
      continue;
    }
    line += ch;
    open = true;
  }
  if (open) lines.push_back(line);
  return lines;
}

TipWindow::TipWindow(const run::RunState& g, run::TipsMode mode) {
  const double advice = run::Val(g.gAdvice_No);
  std::string_view name;
  // An advice number of 0 falls back to the operation tips.
  if (mode == run::TipsMode::Operation || advice == 0) {
    current_ = 0;
    heading_ = std::string(kTipsHeading);
    name = kTipsFile;
  } else {
    // CurrentTip = advice - 1 as a whole number; below the first tip the
    // walk starts at tip 1, far past the last it wraps to tip 1 as well.
    const double start = std::nearbyint(advice - 1);
    // current_ is one below the tip to show, since LoadTips steps once: gAdvice_No 3 gives 2, then
    // tip 3; negative starts give 0, then tip 1; the upper clamp keeps the increment from
    // overflowing, and a start past the last tip wraps to tip 1 at that first step.
    current_ = start < 0 ? 0 : start > INT_MAX - 1 ? INT_MAX - 1 : static_cast<int>(start);
    heading_ = std::string(kAdviceHeading);
    name = kAdviceFile;
  }
  if (!LoadTips(g.settings.InHome(std::string(name)))) text_ = TipFileNotFound(name);
}

bool TipWindow::LoadTips(const std::filesystem::path& file) {
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return false;
  std::ifstream probe(file, std::ios::binary);
  if (!probe) return false;
  tips_ = ReadTipLines(file);
  NextTip();
  return true;
}

void TipWindow::NextTip() {
  ++current_;
  // With 10 tips, 10 steps to 1. An empty file still sets 1, but DisplayCurrentTip then leaves
  // text_ empty.
  if (current_ > static_cast<int>(tips_.size())) current_ = 1;
  DisplayCurrentTip();
}

void TipWindow::DisplayCurrentTip() {
  if (!tips_.empty()) text_ = tips_[static_cast<std::size_t>(current_) - 1];
}

}  // namespace tally::ui
