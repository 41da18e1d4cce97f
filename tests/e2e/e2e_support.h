// What the end-to-end tests share: where the built program and the sample
// institution are, running `tallyscope check` as a process on copies of
// them, and reading its JSON-lines transcript.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/transcript.h"

namespace tally::e2e {

namespace fs = std::filesystem;

// The transcript reader, as these tests name it.
using test::Field;
using test::Json;
using test::Str;

//! The built program, the sample home and a set of sample workbooks
//! ("clean" or "faults"), as the build lays them out.
fs::path Program();
fs::path SampleHome();
fs::path SampleSet(const std::string& set);
//! The generator of the sample workbooks.
fs::path MakeSamples();

//! The rows an SQL query gives on a database of a home ("a|b\n" per row),
//! read by the sqlcipher shell with the home's database password; fails the
//! calling test when the shell fails.
std::string Query(const fs::path& home, const std::string& database, const std::string& sql);

//! A copy of the sample home in the folder dir/home, fresh for one run.
fs::path CopyHome(const fs::path& dir);
//! Copies the named workbooks of a folder into a new folder dir/name.
fs::path CopyWorkbooks(const fs::path& from, const std::vector<std::string>& files, const fs::path& dir,
                       const std::string& name);

//! What one `tallyscope check` run left: its exit status, its standard
//! output (the summary lines), and its transcript, one parsed record per line
//! (a line that is not JSON fails the calling test, see test::ParseTranscript).
struct CheckRun {
  int status = -1;
  std::vector<std::string> summary;
  std::vector<std::string> transcript_lines;
  std::vector<Json> records;
};

//! Runs `tallyscope check --home HOME --transcript ... ARGS... WORKBOOK`, with
//! the answers (one per line) when given. The transcript and answers files
//! go to work.
CheckRun RunCheck(const fs::path& home, const fs::path& workbook, const std::vector<std::string>& args,
                  const std::vector<std::string>& answers, const fs::path& work);

//! A short text of what a record showed, for comparing runs with their
//! expectations: "message TITLE: TEXT [answer]", "error_list SHEET area N
//! LEVELS -> ANSWER", "inter_table TITLE: MESSAGE VALUES"; other kinds give
//! their kind.
std::string Digest(const Json& record);

//! The digests of the records of a folder run, by the workbook they belong
//! to (the file of the prompt before them), leaving out the routine records:
//! prompts, the waiting notice, the checked-status list, the save question,
//! the outcome record and the end-of-folder message.
std::map<std::string, std::vector<std::string>> FindingsByWorkbook(const std::vector<Json>& records);

//! Success when got equals want line for line; otherwise a failure that
//! shows both as plain UTF-8 text (a carriage return shown as "\\r").
::testing::AssertionResult SameLines(const std::vector<std::string>& got, const std::vector<std::string>& want);

//! Runs a Python 3 snippet (with openpyxl) and returns its standard output;
//! fails the calling test when it exits with an error.
std::string Python(const std::string& code);

}  // namespace tally::e2e
