// The zip package of an xlsx file: reading parts safely, writing a new
// package that keeps every untouched part's compressed bytes as they were.
//
// A package is held in memory (the file's bytes), so a save never depends on
// the file on disk staying as it was. Reading a part is capped: a part whose
// declared size or compression ratio is too large is refused before it is
// inflated, and inflating stops at the cap whatever the zip declares (a zip
// can lie about its sizes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

//! What the engine accepts from a file.
struct Limits {
  std::uint64_t max_file_size = 512ull << 20;       //!< bytes of the xlsx file
  std::uint64_t max_part_size = 100ull << 20;       //!< inflated bytes of one part
  std::uint64_t max_total_inflated = 512ull << 20;  //!< inflated bytes of all parts read
  std::uint64_t max_ratio = 1000;                   //!< inflated / compressed, for parts above ratio_floor
  std::uint64_t ratio_floor = 1ull << 20;           //!< parts up to this size may have any ratio
};

//! The bytes of a whole file within limits.max_file_size. Throws Error (Io
//! when it cannot be read, TooLarge past the limit), naming the file.
std::string ReadFileWithin(const std::filesystem::path& file, const Limits& limits);

class Package {
 public:
  //! Opens the package held in bytes; label names the file in messages.
  //! Throws Error (NotWorkbook) when the bytes are not a zip archive.
  Package(std::string bytes, std::string label, const Limits& limits);
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  //! True when the package holds the part (names without a leading "/",
  //! compared case-insensitively as the package format says).
  bool Has(std::string_view part) const;
  //! The inflated content of a part. Throws Error: Corrupt when it is missing
  //! or damaged, TooLarge beyond the limits, Unsupported when encrypted.
  std::string Read(std::string_view part);
  //! Read, or nullopt when the part does not exist.
  std::optional<std::string> ReadIfPresent(std::string_view part);
  //! The package's file bytes.
  const std::string& Bytes() const { return bytes_; }
  const std::string& Label() const { return label_; }

  //! A new package: this one with the given parts replaced (or added) and
  //! removed. Untouched parts keep their compressed bytes. Throws Error (Io).
  std::string Rewrite(const std::map<std::string, std::string>& replace, const std::set<std::string>& remove) const;
  //! A new package of the given parts, in order, deflated at the fastest
  //! level. Throws Error (Io).
  static std::string Build(const std::vector<std::pair<std::string, std::string>>& parts, const std::string& label);

 private:
  std::optional<std::int64_t> Index(std::string_view part) const;

  std::string bytes_;
  std::string label_;
  Limits limits_;
  std::uint64_t inflated_ = 0;
  struct Zip;
  std::unique_ptr<Zip> zip_;
  std::map<std::string, std::int64_t> index_;  // lower-case name -> entry
};

}  // namespace workbook
