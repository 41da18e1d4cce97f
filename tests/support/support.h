// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <string>

namespace tally::test {

//! A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

//! The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& file);
//! Writes text to a file, replacing it.
void WriteFile(const std::filesystem::path& file, const std::string& content);
//! Runs a shell command; returns its exit status and, in out, its standard output.
int RunCommand(const std::string& command, std::string* out = nullptr);

//! Whether every test peer (LibreOffice, Chromium, openpyxl, the built sample)
//! must be present: the environment variable TALLYSCOPE_REQUIRE_PEERS is set
//! to anything but "0" or "". scripts/test.sh installs the peers and sets it,
//! so that a broken setup fails instead of passing with tests skipped.
bool PeersRequired();

}  // namespace tally::test

//! In a test body: skips the test when `present` is false and the peers are
//! not required, fails it when they are. `what` says what is missing.
#define TALLYSCOPE_NEEDS_PEER(present, what)                    \
  if (!(present)) {                                             \
    if (::tally::test::PeersRequired()) {                       \
      FAIL() << (what) << " (TALLYSCOPE_REQUIRE_PEERS is set)"; \
    } else {                                                    \
      GTEST_SKIP() << (what);                                   \
    }                                                           \
  }

namespace tally::test {}  // namespace tally::test
