// The end-to-end tests' helpers (see e2e_support.h).
#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include "run/settings.h"
#include "support/support.h"

namespace tally::e2e {
namespace {

// A text as one word of a shell command.
std::string Quote(const std::string& text) {
  // Wraps the text in single quotes and turns each quote inside it into '\'' (close the word, add
  // an escaped quote, reopen), so it's becomes 'it'\''s' and the shell passes it on as one word.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// std::getline drops each newline, so a trailing newline adds no empty last line, and a carriage
// return before a newline stays in its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

fs::path Program() { return fs::path(TALLYSCOPE_BINARY_DIR) / "bin" / "tallyscope"; }
fs::path SampleHome() { return fs::path(TALLYSCOPE_BINARY_DIR) / "sample-home"; }
fs::path SampleSet(const std::string& set) { return fs::path(TALLYSCOPE_BINARY_DIR) / "samples" / set; }
fs::path MakeSamples() { return fs::path(TALLYSCOPE_BINARY_DIR) / "samples" / "make_samples"; }

// Runs the SQL through the sqlcipher command line against the encrypted database, using the key
// from the home's settings, and returns the merged stdout and stderr even when the command fails.
std::string Query(const fs::path& home, const std::string& database, const std::string& sql) {
  std::string key = run::LoadSettings(home).db_password;
  std::string escaped;
  // The key sits inside a single-quoted SQL literal, so each quote in it is doubled (ab'c becomes
  // ab''c); only then is the whole statement quoted again for the shell.
  for (char c : key) escaped += c == '\'' ? std::string("''") : std::string(1, c);
  std::string out;
  const int status = test::RunCommand(
      "sqlcipher " + Quote((home / database).string()) + " " + Quote("PRAGMA key='" + escaped + "'; " + sql) + " 2>&1",
      &out);
  // The command holds the key: only the query is named in a failure.
  if (status != 0) ADD_FAILURE() << "sqlcipher failed (" << status << ") on " << sql << ":\n" << out;
  return out;
}

fs::path CopyHome(const fs::path& dir) {
  const fs::path home = dir / "home";
  // The copy is recursive with default options, so a file already present under dir/home makes it
  // throw; each call needs a fresh dir.
  fs::copy(SampleHome(), home, fs::copy_options::recursive);
  return home;
}

fs::path CopyWorkbooks(const fs::path& from, const std::vector<std::string>& files, const fs::path& dir,
                       const std::string& name) {
  const fs::path to = dir / name;
  fs::create_directories(to);
  // copy_file with default options throws if the target exists, so each name may be listed only
  // once.
  for (const auto& f : files) fs::copy_file(from / f, to / f);
  return to;
}

CheckRun RunCheck(const fs::path& home, const fs::path& workbook, const std::vector<std::string>& args,
                  const std::vector<std::string>& answers, const fs::path& work) {
  const fs::path transcript = work / "transcript.jsonl";
  // The transcript path is always passed, and the file is read back after the run, so a run that
  // writes no transcript leaves its lines empty.
  std::string command = Quote(Program().string()) + " check --home " + Quote(home.string()) + " --transcript " +
                        Quote(transcript.string());
  // The answers file is written, and --answers passed, only when answers are given, with one
  // answer per line.
  if (!answers.empty()) {
    std::string text;
    for (const auto& a : answers) text += a + "\n";
    test::WriteFile(work / "answers.txt", text);
    command += " --answers " + Quote((work / "answers.txt").string());
  }
  // The extra arguments go in unquoted, so a caller can pass flags and values as they would be
  // typed.
  for (const auto& a : args) command += " " + a;
  command += " " + Quote(workbook.string()) + " 2>&1";

  CheckRun run;
  std::string out;
  run.status = test::RunCommand(command, &out);
  // With 2>&1, the summary lines hold the program's stderr as well as its stdout.
  run.summary = Lines(out);
  const std::string transcript_text = test::ReadFile(transcript);
  run.transcript_lines = Lines(transcript_text);
  run.records = test::ParseTranscript(transcript_text);
  return run;
}

std::string Digest(const Json& r) {
  const std::string kind = Str(r, "kind");
  if (kind == "message") {
    std::string d = "message " + Str(r, "title") + ": " + Str(r, "text");
    // The answer is appended in brackets only when the record has one; any kind not handled here
    // is reduced to its kind alone.
    if (!Field(r, "answer").is_null()) d += " [" + Str(r, "answer") + "]";
    return d;
  }
  if (kind == "error_list") {
    return "error_list " + Str(r, "sheet") + " area " + Str(r, "area") + " " + Str(r, "levels") + " -> " +
           Str(r, "answer");
  }
  if (kind == "inter_table") {
    return "inter_table " + Str(r, "title") + ": " + Str(r, "message") + " " + Str(r, "values");
  }
  return kind;
}

std::map<std::string, std::vector<std::string>> FindingsByWorkbook(const std::vector<Json>& records) {
  std::map<std::string, std::vector<std::string>> by_book;
  std::string current;
  for (const Json& r : records) {
    const std::string kind = Str(r, "kind");
    if (kind == "prompt") {
      current = Str(r, "file");
      // Touching the key makes a workbook with no findings still appear with an empty list;
      // records before any prompt are grouped under an empty name.
      by_book[current];
      continue;
    }
    if (kind == "notice" || kind == "status_list" || kind == "save" || kind == "outcome") continue;
    if (kind == "message" && Str(r, "title") == "終了") continue;
    by_book[current].push_back(Digest(r));
  }
  return by_book;
}

::testing::AssertionResult SameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  if (got == want) return ::testing::AssertionSuccess();
  auto show = [](const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
      out += "    ";
      // Carriage returns are shown as \r, so a message line that holds one stays on a single line
      // of the failure text.
      for (char c : line) out += c == '\r' ? std::string("\\r") : std::string(1, c);
      out += "\n";
    }
    return out;
  };
  return ::testing::AssertionFailure() << "got:\n" << show(got) << "want:\n" << show(want);
}

std::string Python(const std::string& code) {
  // Debian's interpreter, which has python3-openpyxl, whatever else is on PATH.
  std::string out;
  const int status = test::RunCommand("/usr/bin/python3 -c " + Quote(code) + " 2>&1", &out);
  // A failure is added to the test, but the output is still returned to the caller.
  if (status != 0) ADD_FAILURE() << "python3 failed (" << status << "):\n" << out;
  return out;
}

}  // namespace tally::e2e
