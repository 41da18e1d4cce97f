// Helpers shared by the test programs (see support.h).
#include "support/support.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace tally::test {

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in the buffer in place and creates the folder, so the path is read
  // back only after it succeeds.
  std::string tmpl = (std::filesystem::temp_directory_path() / "tallyscope-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions are added first so that remove_all can enter folders a test made unreadable.
  // The error_code overloads make both steps ignore failure instead of throwing from the
  // destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& file) {
  // When the file cannot be opened, nothing is inserted into ss and the result is empty.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

int RunCommand(const std::string& command, std::string* out) {
  // Only the command's standard output is read through the pipe; its standard error is not
  // captured.
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  std::array<char, 4096> buf{};
  std::string text;
  std::size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
  const int status = pclose(p);
  if (out != nullptr) *out = text;
  // Only a normal exit yields its status; a command ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PeersRequired() {
  const char* v = std::getenv("TALLYSCOPE_REQUIRE_PEERS");
  // An unset, empty or "0" variable means the peers are not required.
  return v != nullptr && std::string_view(v) != "" && std::string_view(v) != "0";
}

}  // namespace tally::test
