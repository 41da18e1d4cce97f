// Shared pieces of the robustness tests: a home folder with real databases,
// report workbooks written by libxlsxwriter, a headless run of Check_Main
// with its transcript, inspection of a database through the sqlcipher shell,
// zip packages built by hand (for broken and hostile workbooks), and child
// processes that the tests kill or hold.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/check_main.h"
#include "run/settings.h"
#include "run/state.h"
#include "support/support.h"
#include "ui/headless/headless_ui.h"

namespace tally::robust {

namespace fs = std::filesystem;

//! The password of both databases in these tests: a raw key (SQLCipher's
//! x'...' form), which spares the key derivation of a passphrase, so that
//! the many opens of the crash tests stay cheap. The files are encrypted all
//! the same.
inline constexpr const char* kPassword = "x'6A1F0C3E9B2D4A5871C0E3F6A9B2C5D8E1F4A7B0C3D6E9F2A5B8C1D4E7F0A3B6'";

//! A temporary folder, on the memory file system when there is one: the
//! crash tests open, kill and inspect hundreds of times, and a flush to disk
//! costs milliseconds there and nothing here. A process that is killed
//! loses nothing the memory file system holds, so the tests see what a disk
//! would show after the same crash.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

//! A home folder: the rule database built from tests/data/robust/rules.sql
//! (tables 8 and 2, forty rows on each of three sheets), an empty results
//! database of single-institution mode, and a folder "books" for workbooks.
class Home {
 public:
  Home();
  const fs::path& Dir() const { return dir_.path(); }
  fs::path Books() const { return dir_.path() / "books"; }
  fs::path RulesFile() const { return dir_.path() / "VuzivarI.mdb"; }
  fs::path ResultsFile() const { return dir_.path() / "UWYI555134.mdb"; }
  run::Settings Settings() const;
  //! Makes g a run of institution `code` in this home, talking to ui, with
  //! the check time fixed (so that two runs record the same row).
  void Prepare(run::RunState& g, run::Interaction* ui, const std::string& code = "0123") const;

 private:
  ScratchDir dir_;
};

//! A report workbook of institution 0123 for this period: worksheet 1 holds
//! the identity cells (E3 is 123 shown through 0000), every worksheet the
//! area rows 10..49 (row code in B, item name in C, values in D, E, F that
//! add up across and down). The first worksheet is protected with "Tarmin";
//! the value cells are unlocked, as in the report templates.
struct Report {
  std::string a3 = "QTRV";
  std::string a4 = "008000";
  std::string e4 = "テスト銀行";
  std::vector<std::string> sheets = {"全店", "国内", "国際"};
  //! Item name of matrix row i (1..40).
  std::function<std::string(int)> item = [](int i) { return "項目" + std::to_string(i); };
  //! Multiplies every value: two reports that differ only in scale keep
  //! different values.
  double scale = 1;

  void Write(const fs::path& file) const;
};

//! What a headless run did.
struct Outcome {
  run::RunSummary summary;
  std::vector<std::string> lines;  //!< the transcript, one JSON object per line
  bool stopped = false;            //!< the run ended the program (EndProgram)

  //! True when a transcript line holds the fragment.
  bool Has(const std::string& fragment) const;
  //! The transcript as one text, for failure messages.
  std::string Text() const;
};

//! Runs Check_Main on the workbook with the headless front end, answering
//! from `answers` (one line per window, as the command's answers file).
//! `before` may change the run state just before the run starts.
Outcome RunCheck(const Home& home, const fs::path& workbook, const std::string& answers = "",
                 ui::HeadlessOptions options = {}, const std::string& code = "0123",
                 const std::function<void(run::RunState&)>& before = {});

//! Runs SQL on a database through the sqlcipher shell (a program that is not
//! ours), keyed with the password; returns what it printed, errors included.
std::string Shell(const fs::path& database, const std::string& sql, const std::string& password = kPassword);
//! A database as the shell sees it: the result of PRAGMA integrity_check and
//! the dump of every table.
struct DatabaseView {
  std::string integrity;  //!< "ok" for a sound file
  std::string dump;
};
DatabaseView Inspect(const fs::path& database, const std::string& password = kPassword);

//! One entry of a zip package as it is stored: raw (compressed) bytes and
//! what the directory says about them, which a hostile file may make up.
struct ZipEntry {
  std::string name;
  std::string raw;
  std::uint16_t method = 8;  //!< 0 stored, 8 deflated
  std::uint32_t crc = 0;
  std::uint64_t size = 0;  //!< the uncompressed size the headers declare
};
//! The entries of a zip package, inflated (libzip). Throws std::runtime_error.
std::vector<std::pair<std::string, std::string>> Unzip(const std::string& zip);
//! An entry holding data, deflated, with true sizes.
ZipEntry Deflated(const std::string& name, const std::string& data);
//! An entry that inflates to `size` bytes of spaces from a few hundred
//! kilobytes, declaring `declared` as its size.
ZipEntry SpaceBomb(const std::string& name, std::uint64_t size, std::uint64_t declared);
//! A zip package of the entries, in order.
std::string BuildZip(const std::vector<ZipEntry>& entries);
//! The package with one part replaced (deflated); other parts as they were.
std::string ReplacePart(const std::string& zip, const std::string& part, const std::string& data);

//! A child process started with fork that runs `body` and exits with the
//! status it returns (never returning into the test). The caller closes
//! every database connection before (none may cross the fork).
pid_t Fork(const std::function<int()>& body);
//! Waits for the child; returns its wait status.
int Wait(pid_t pid);

//! A one-way channel between a parent and a forked child.
class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  //! Writes / reads one 64-bit number; Read returns false at the end of the
  //! channel (the writer died) or after timeout_ms.
  void Write(std::int64_t value);
  bool Read(std::int64_t& value, int timeout_ms = 30000);
  //! Closes the end this process does not use.
  void KeepReadEnd();
  void KeepWriteEnd();

 private:
  int fd_[2] = {-1, -1};
};

}  // namespace tally::robust
