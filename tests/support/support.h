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

}  // namespace tally::test
