// The answers of a headless run: one answer per line, read in order by the
// interactions that offer a choice.
//
// Blank lines and lines starting with '#' are passed over; surrounding
// spaces, tabs and a CR of a CR LF line end are dropped. Line numbers count
// every line of the file, so a message can point at the line as the user
// sees it in an editor.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/errors.h"

namespace tally::ui {

//! An answer line that does not fit the interaction that reads it. It ends
//! the run as the system's own ends do (run::EndProgram): the driver releases
//! the workbook and stops; the headless command exits with status 2.
class ScriptError : public run::EndProgram {
 public:
  //! source: the answers file's name; where: the interaction that read the
  //! line ("the error list"); expected: the answers it takes.
  ScriptError(const std::string& source, int line_number, const std::string& line, const std::string& where,
              const std::string& expected);

  int LineNumber() const { return line_number_; }
  const std::string& Line() const { return line_; }
  const std::string& Expected() const { return expected_; }

 private:
  int line_number_;
  std::string line_;
  std::string expected_;
};

//! One answer line and its line number in the file (from 1).
struct ScriptLine {
  int number = 0;
  std::string text;
};

class Script {
 public:
  //! A script without answers: every interaction takes its default.
  Script() = default;
  //! The answers of a text; name is how messages call the source.
  static Script FromText(std::string_view content, std::string name = "answers");
  //! The answers of a file (UTF-8; a byte-order mark is skipped). Throws
  //! std::runtime_error naming the file when it cannot be read.
  static Script FromFile(const std::filesystem::path& file);

  //! The next answer, or nullopt when none is left.
  std::optional<ScriptLine> Next();
  //! The next answer without taking it, or nullptr when none is left.
  const ScriptLine* Peek() const { return AtEnd() ? nullptr : &lines_[next_]; }
  //! True when no answer is left.
  bool AtEnd() const { return next_ >= lines_.size(); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_ = "answers";
  std::vector<ScriptLine> lines_;
  std::size_t next_ = 0;
};

}  // namespace tally::ui
