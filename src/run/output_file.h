// The files a run writes besides its databases and the workbook: the
// findings report and the transcript.
//
// An output never takes the place of a file that is not one of its kind. A
// name may be given to an output when nothing is there, or when a regular
// file is there that is empty or begins as that output does (an HTML page
// for the report, a JSON line for the transcript): a workbook, a database, a
// device, a named pipe, a folder, a symbolic link and a file with several
// hard links are refused, with the reason, before the run starts.
//
// The report is written whole through a temporary file created exclusively
// beside it (a link planted under a foreseeable name is never followed),
// flushed and then renamed over the old report, or linked to a new name so
// that a file appearing meanwhile is not replaced. The transcript grows
// while the run goes on: its file is opened without following links, checked
// again once open, and only then emptied.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tally::run {

enum class OutputKind { Report, Transcript };

//! A refused or failed output, with the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

//! Why file cannot take the output (in English, naming it), or nullopt.
std::optional<std::string> WhyNotOutput(const std::filesystem::path& file, OutputKind kind);

//! Writes the whole output. Throws OutputError, leaving what was there.
void WriteOutput(const std::filesystem::path& file, std::string_view bytes, OutputKind kind);

//! Opens a growing output, emptied, as a stream the caller owns. Throws
//! OutputError.
std::unique_ptr<std::ostream> OpenOutputStream(const std::filesystem::path& file, OutputKind kind);

}  // namespace tally::run
