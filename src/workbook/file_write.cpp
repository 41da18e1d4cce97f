// Writing a file without ever destroying what was there (see file_write.h).
#include "workbook/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "workbook/error.h"

namespace workbook {

namespace {

// The modification time becomes one nanosecond count, so two stamps are equal only when device,
// inode, size and time all match; for example 2 seconds and 5 nanoseconds give 2000000005.
FileStamp FromStat(const struct stat& st) {
  FileStamp s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

std::string Errno(int err) { return std::strerror(err); }

// pwrite may write fewer bytes than asked, so this loops, moving the absolute offset forward by
// what was written. The descriptor's own position is never used. An EINTR is retried; any other
// error returns false with errno left from pwrite.
bool WriteAll(int fd, std::string_view bytes, off_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Flushing the folder makes the rename itself durable. A folder that cannot be opened is skipped
// without an error.
void SyncFolder(const std::filesystem::path& folder) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace

std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return std::nullopt;
  return FromStat(st);
}

std::optional<FileStamp> StampOfFd(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return FromStat(st);
}

// A path that does not exist makes symlink_status fail, so it is returned unchanged and can still
// be created; canonical follows a whole chain of links.
std::filesystem::path RealFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) return file;
  const std::filesystem::path real = std::filesystem::canonical(file, ec);
  if (ec) {
    throw Error(ErrorKind::Io, file.string() + ": the symbolic link leads to no file (" + ec.message() + ")");
  }
  return real;
}

// A missing file gives nullopt, like a writable one. The 0222 test refuses a file with no write
// bit at all, even where access would allow the write.
std::optional<std::string> WhyNotWritable(const std::filesystem::path& real_file) {
  struct stat st {};
  if (stat(real_file.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) return real_file.string() + ": not a regular file";
  if ((st.st_mode & 0222) == 0) return real_file.string() + ": the file is read-only";
  if (access(real_file.c_str(), W_OK) != 0)
    return real_file.string() + ": the file cannot be written (" + Errno(errno) + ")";
  return std::nullopt;
}

// The pick range stops at sizeof - 2 because sizeof counts the terminating NUL, which leaves the
// 36 letters. O_EXCL turns a name clash into EEXIST, which tries a new name up to 100 times; any
// other error stops at once.
int CreateTempBeside(const std::filesystem::path& folder, std::filesystem::path& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 rng(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  int err = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string leaf = ".~ts";
    for (int i = 0; i < 6; ++i) leaf += kLetters[pick(rng)];
    name = folder / leaf;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    err = errno;
    if (err != EEXIST) break;
  }
  throw Error(ErrorKind::Io, "cannot create a temporary file in " + folder.string() + " (" + Errno(err) + ")");
}

void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  const std::filesystem::path real = RealFile(file);
  const auto fail = [&](const std::string& what) {
    return Error(ErrorKind::Io, real.string() + ": cannot save the file (" + what + ")");
  };
  if (auto why = WhyNotWritable(real)) throw Error(ErrorKind::Io, *why);
  struct stat st {};
  const bool exists = stat(real.c_str(), &st) == 0;
  const std::filesystem::path folder = real.has_parent_path() ? real.parent_path() : std::filesystem::path(".");
  // With more than one hard link, a rename would leave the other names on the old content, so the
  // file is rewritten in place.
  bool in_place = exists && st.st_nlink > 1;

  std::filesystem::path temp;
  int fd = -1;
  try {
    fd = CreateTempBeside(folder, temp);
  } catch (const Error& e) {
    throw fail(e.what());
  }
  // Cleanup holds references, so it sees fd after it is set to -1 and the name CreateTempBeside
  // chose. On any throw it removes the temporary file unless keep is set.
  struct Cleanup {
    int& fd;
    const std::filesystem::path& temp;
    bool keep = false;
    ~Cleanup() {
      if (fd >= 0) close(fd);
      if (!keep) unlink(temp.c_str());
    }
  } guard{fd, temp};

  // Ownership is only copied when it differs from the process's own; if fchown is refused, writing
  // in place keeps the owner instead.
  if (exists && !in_place && (st.st_uid != geteuid() || st.st_gid != getegid()) &&
      fchown(fd, st.st_uid, st.st_gid) != 0) {
    in_place = true;  // a new file would change the owner: write in place instead
  }
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // umask can only be read by setting it, so it is restored at once; a mask of 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (!in_place) fchmod(fd, mode);

  if (!WriteAll(fd, bytes, 0)) throw fail("write failed: " + Errno(errno));
  if (fsync(fd) != 0) throw fail("flush failed: " + Errno(errno));
  // fd becomes -1 before close, so the guard never closes it a second time, even when close fails.
  const int closing = fd;
  fd = -1;
  if (close(closing) != 0) throw fail("close failed: " + Errno(errno));

  if (!in_place) {
    // The temporary file sits in the same folder, so rename replaces the file in one step.
    if (rename(temp.c_str(), real.c_str()) != 0) throw fail("rename failed: " + Errno(errno));
    guard.keep = true;  // it is the file now
    SyncFolder(folder);
    return;
  }

  // In place: the temporary file holds the complete new content meanwhile.
  const int out = open(real.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) throw fail("cannot open the file for writing: " + Errno(errno));
  const bool ok = WriteAll(out, bytes, 0) && ftruncate(out, static_cast<off_t>(bytes.size())) == 0 && fsync(out) == 0;
  // errno is saved before close can overwrite it.
  const int err = errno;
  const bool closed = close(out) == 0;
  // The temporary file is kept because the file itself may now hold partial content.
  if (!ok || !closed) {
    guard.keep = true;
    throw fail("writing in place failed: " + Errno(ok ? errno : err) + "; the complete new content is kept in " +
               temp.string());
  }
}

}  // namespace workbook
