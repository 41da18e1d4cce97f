// The compound file container of legacy .xls workbooks: a little file system
// of fixed-size sectors inside one file, with a sector allocation table (FAT)
// located through the DIFAT, a directory of storages and streams kept as a
// red-black tree, and a mini stream of 64-byte sectors for small streams.
//
// The file is untrusted. Every sector index is checked against the file's
// sector count before use, every chain is followed with a visited set (a
// cycle or a chain that leaves the file is an error, never a hang or an
// over-read), the directory tree is walked with a visited set too, and a
// stream's size is capped by the file's own size and by the caller's limit.
// Nothing here asserts on file content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

class CompoundFile {
 public:
  //! True when the bytes begin with the compound file signature.
  static bool HasSignature(std::string_view bytes);

  //! Parses the container held in bytes (kept by the object). label names
  //! the file in messages. Throws Error: NotWorkbook without the signature,
  //! Corrupt for a header, allocation table or directory that cannot be
  //! read safely.
  CompoundFile(std::string bytes, std::string label);

  //! The names of the streams directly inside the root storage, in
  //! directory order.
  std::vector<std::string> RootStreams() const;
  //! The content of the root storage's stream of that name (compared
  //! case-insensitively for ASCII, as the container does), or nullopt when
  //! there is none. Throws Error: Corrupt for a broken chain, TooLarge when
  //! the stream is larger than max_size.
  std::optional<std::string> ReadStream(std::string_view name, std::uint64_t max_size) const;

 private:
  struct Entry {
    std::string name;       // UTF-8
    std::uint8_t type = 0;  // 0 unused, 1 storage, 2 stream, 5 root
    std::uint32_t left = 0, right = 0, child = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  std::uint32_t SectorCount() const;
  std::string_view Sector(std::uint32_t index) const;
  //! The sectors of the chain from start (FAT), checked; what names the chain in messages.
  std::vector<std::uint32_t> Chain(std::uint32_t start, const std::string& what) const;
  //! The bytes of a regular (FAT) chain, at least size bytes long.
  std::string ReadChain(std::uint32_t start, std::uint64_t size, const std::string& what) const;
  std::string ReadMini(std::uint32_t start, std::uint64_t size, const std::string& what) const;
  std::vector<std::uint32_t> RootChildren() const;
  [[noreturn]] void Fail(const std::string& what) const;

  std::string bytes_;
  std::string label_;
  std::uint32_t sector_size_ = 512;
  std::uint32_t mini_cutoff_ = 4096;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  std::string mini_stream_;
  std::vector<Entry> entries_;
};

}  // namespace workbook
