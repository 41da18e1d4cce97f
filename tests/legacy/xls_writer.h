// Hand-made .xls files for the reader's tests: a compound file container
// with the streams given, and BIFF8 records built byte by byte, so that a
// test can state exactly which record, string split or damaged index it
// feeds the reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tally::test::xls {

//! A compound file and where its parts were put.
struct Cfb {
  std::string bytes;
  std::uint32_t sector_size = 512;
  std::uint32_t fat_sector = 0;  //!< the (only) FAT sector
  std::uint32_t dir_sector = 0;  //!< the first directory sector
  std::uint32_t mini_fat_sector = 0xFFFFFFFE;
  std::vector<std::uint32_t> stream_start;  //!< per stream: first (mini) sector
  //! The byte offset of sector n.
  std::size_t SectorOffset(std::uint32_t n) const { return (static_cast<std::size_t>(n) + 1) * sector_size; }
  //! The byte offset of directory entry i.
  std::size_t EntryOffset(std::uint32_t i) const { return SectorOffset(dir_sector) + 128 * i; }
  void Put32(std::size_t at, std::uint32_t v);
  std::uint32_t Get32(std::size_t at) const;
};

//! A container (version 3 with 512-byte sectors, or 4 with 4096) holding the
//! streams in the root storage in order: those under 4096 bytes in the mini
//! stream, the others in sectors of their own.
Cfb MakeCfb(const std::vector<std::pair<std::string, std::string>>& streams, int version = 3);

// --- BIFF8 -----------------------------------------------------------------------

void Le16(std::string& out, std::uint32_t v);
void Le32(std::string& out, std::uint32_t v);
void LeF64(std::string& out, double v);
std::string Le16(std::uint32_t v);

//! UTF-8 to UTF-16 code units.
std::u16string Utf16(std::string_view utf8);
//! The characters of a string: compressed (one byte each; all must be
//! below U+0100) or UTF-16.
std::string Chars(std::u16string_view s, bool high);
//! A string with a 16-bit count and a flags byte (the short form: 8-bit count).
std::string XlString(std::string_view utf8, bool high, bool short_count = false);

//! A record: type, length, data. Data over 8224 bytes is not split here.
std::string Rec(std::uint16_t type, std::string_view data);
std::string Bof(std::uint16_t type, std::uint16_t version = 0x0600);
//! A cell format with the number format id, lock and hidden state.
std::string Xf(std::uint16_t format, bool locked = true, bool hidden = false);
std::string Format(std::uint16_t id, std::string_view code);
//! A cell header: row and column (0-based) and the XF.
std::string CellHead(std::uint16_t row, std::uint16_t col, std::uint16_t xf);

//! A workbook stream: the globals (a BOF, the records given, at least one
//! XF, the sheet list, an EOF) and one substream per sheet.
struct Book {
  std::vector<std::string> globals;  //!< records after the BOF (XF, FORMAT, SST, ...)
  struct Sheet {
    std::string name;
    std::vector<std::string> records;  //!< between the sheet's BOF and EOF
    std::uint8_t type = 0;             //!< BOUNDSHEET type: 0 worksheet, 2 chart
  };
  std::vector<Sheet> sheets;
  std::string Stream() const;
  //! The stream in a container, as a file's bytes.
  std::string File() const;
};

}  // namespace tally::test::xls
