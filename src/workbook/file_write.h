// Writing a file without ever destroying what was there.
//
// ReplaceFile writes new content over a file through a temporary file that
// is created exclusively beside it under a short unique name (a long file
// name leaves no room for a longer one), flushed to disk and renamed over
// the file. The file keeps its permissions and owner. A symbolic link is
// followed to the real file, which gets the content (the link stays a link).
// A file with several hard links, or one whose owner could not be kept on a
// new file, is written back in place, so that every name keeps seeing it:
// the complete new content is flushed to the temporary file first and stays
// there, named in the error, if the write in place fails.
//
// Nothing is written over a file that is not a regular file (a device, a
// named pipe, a folder), nor over one that is read-only, even for a user
// (root) whom the system would let write it.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace workbook {

//! What tells one version of a file on disk from another.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

//! The stamp of the file a path names (through symbolic links), or nullopt
//! when there is none.
std::optional<FileStamp> StampOf(const std::filesystem::path& file);
//! The stamp of an open file.
std::optional<FileStamp> StampOfFd(int fd);

//! The file a path names: the path itself, or for a symbolic link the file
//! it leads to. Throws Error (Io) for a link that leads nowhere.
std::filesystem::path RealFile(const std::filesystem::path& file);

//! Why the existing file cannot be written over (not a regular file,
//! read-only), in English, or nullopt when it can (or does not exist).
std::optional<std::string> WhyNotWritable(const std::filesystem::path& real_file);

//! Creates a new file exclusively in folder under a short unique name
//! (".~ts" and six letters), mode 0600. Returns the descriptor and sets
//! name. Throws Error (Io).
int CreateTempBeside(const std::filesystem::path& folder, std::filesystem::path& name);

//! Writes bytes over file as described above. Throws Error (Io) naming the
//! file, leaving it as it was (or, in place, naming the complete copy kept).
void ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace workbook
