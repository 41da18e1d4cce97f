// Reading the answers of a headless run (see script.h).
#include "ui/headless/script.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tally::ui {
namespace {

// Only space, tab, CR and LF count as blanks; a line made only of blanks trims to empty, and
// FromText then skips it.
std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

ScriptError::ScriptError(const std::string& source, int line_number, const std::string& line, const std::string& where,
                         const std::string& expected)
    : run::EndProgram(source + ":" + std::to_string(line_number) + ": the answer \"" + line + "\" does not fit " +
                      where + " (expected " + expected + ")"),
      line_number_(line_number),
      line_(line),
      expected_(expected) {}

Script Script::FromText(std::string_view content, std::string name) {
  Script script;
  script.name_ = std::move(name);
  // The UTF-8 byte-order mark is dropped before numbering starts, so it does not stick to the
  // first answer.
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  int number = 0;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    const std::string_view raw = content.substr(0, end);
    // When no newline is left, the last piece is taken whole and content becomes empty, which ends
    // the loop; a final newline therefore adds no empty line.
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    // The number is counted before skipping, so blank and '#' lines still advance it: in "#
    // a\n\nB3" the answer B3 gets number 3.
    ++number;
    const std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == '#') continue;
    script.lines_.push_back({number, std::string(line)});
  }
  return script;
}

Script Script::FromFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the answers file " + file.string());
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read the answers file " + file.string());
  return FromText(content.str(), file.string());
}

std::optional<ScriptLine> Script::Next() {
  if (AtEnd()) return std::nullopt;
  // Returns a copy and advances the cursor; Peek reads the same slot without moving it.
  return lines_[next_++];
}

}  // namespace tally::ui
