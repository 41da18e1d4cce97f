// The files a run writes besides its databases and the workbook (see
// output_file.h).
#include "run/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ext/stdio_filebuf.h>

#include "workbook/error.h"
#include "workbook/file_write.h"

namespace tally::run {

namespace {

std::string Errno(int err) { return std::strerror(err); }

// True when the first bytes are those the output of this kind begins with.
bool BeginsAsOutput(std::string_view head, OutputKind kind) {
  std::size_t at = 0;
  if (head.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  while (at < head.size() && (head[at] == ' ' || head[at] == '\n' || head[at] == '\r' || head[at] == '\t')) ++at;
  const std::string_view rest = head.substr(at);
  if (rest.empty()) return true;
  // Every transcript line is a record that opens with its kind; a file that
  // merely starts with "{" (an encrypted database's random first byte can be
  // that) is not a transcript.
  if (kind == OutputKind::Transcript) return rest.starts_with(R"({"kind":")");
  std::string lower(rest.substr(0, 14));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "<!doctype html" || lower.starts_with("<html");
}

// Why the open file (fd, named file) cannot take the output, or nullopt.
std::optional<std::string> WhyNotOpenOutput(int fd, const std::filesystem::path& file, OutputKind kind) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return file.string() + ": " + Errno(errno);
  if (!S_ISREG(st.st_mode)) return file.string() + ": not a regular file (a device, a named pipe or a folder)";
  if (st.st_nlink > 1) return file.string() + ": the file has other names (hard links)";
  char head[64] = {};
  const ssize_t n = pread(fd, head, sizeof head, 0);
  if (n < 0) return file.string() + ": the file cannot be read (" + Errno(errno) + ")";
  if (!BeginsAsOutput(std::string_view(head, static_cast<std::size_t>(n)), kind)) {
    return file.string() + ": the file is not " + (kind == OutputKind::Report ? "a report" : "a transcript") +
           " (a workbook, a database or another file is never replaced)";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WhyNotOutput(const std::filesystem::path& file, OutputKind kind) {
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return file.string() + ": " + Errno(errno);
  }
  if (S_ISLNK(st.st_mode)) return file.string() + ": a symbolic link is never replaced by an output";
  if (!S_ISREG(st.st_mode)) return file.string() + ": not a regular file (a device, a named pipe or a folder)";
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return file.string() + ": the file cannot be read (" + Errno(errno) + ")";
  auto why = WhyNotOpenOutput(fd, file, kind);
  close(fd);
  return why;
}

void WriteOutput(const std::filesystem::path& file, std::string_view bytes, OutputKind kind) {
  if (auto why = WhyNotOutput(file, kind)) throw OutputError(*why);
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::filesystem::path temp;
  int fd = -1;
  try {
    fd = workbook::CreateTempBeside(folder, temp);
  } catch (const workbook::Error& e) {
    throw OutputError(file.string() + ": " + e.what());
  }
  struct Cleanup {
    int& fd;
    const std::filesystem::path& temp;
    ~Cleanup() {
      if (fd >= 0) close(fd);
      unlink(temp.c_str());
    }
  } guard{fd, temp};
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw OutputError(file.string() + ": writing failed (" + Errno(errno) + ")");
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) throw OutputError(file.string() + ": flushing failed (" + Errno(errno) + ")");
  // A new name is linked, so that nothing that appeared meanwhile is
  // replaced; an old report is checked again and replaced.
  if (link(temp.c_str(), file.c_str()) == 0) return;
  const int err = errno;
  const bool no_links = err == EPERM || err == ENOTSUP || err == ENOSYS;  // a file system without hard links
  if (err != EEXIST && !no_links) throw OutputError(file.string() + ": cannot be written (" + Errno(err) + ")");
  if (auto why = WhyNotOutput(file, kind)) throw OutputError(*why);
  if (rename(temp.c_str(), file.c_str()) != 0) {
    throw OutputError(file.string() + ": cannot be written (" + Errno(errno) + ")");
  }
}

std::unique_ptr<std::ostream> OpenOutputStream(const std::filesystem::path& file, OutputKind kind) {
  if (auto why = WhyNotOutput(file, kind)) throw OutputError(*why);
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) throw OutputError(file.string() + ": cannot be written (" + Errno(errno) + ")");
  if (auto why = WhyNotOpenOutput(fd, file, kind)) {
    close(fd);
    throw OutputError(*why);
  }
  if (ftruncate(fd, 0) != 0) {
    const int err = errno;
    close(fd);
    throw OutputError(file.string() + ": cannot be emptied (" + Errno(err) + ")");
  }
  // The stream owns the descriptor from here.
  struct FdStream : std::ostream {
    explicit FdStream(int fd) : std::ostream(nullptr), buf(fd, std::ios::out) { rdbuf(&buf); }
    __gnu_cxx::stdio_filebuf<char> buf;
  };
  return std::make_unique<FdStream>(fd);
}

}  // namespace tally::run
