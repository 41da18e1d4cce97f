// Hand-made .xls files for the reader's tests (see xls_writer.h).
#include "legacy/xls_writer.h"

#include <cstring>
#include <stdexcept>

namespace tally::test::xls {

namespace {

// kEnd closes a sector chain, kFree marks an unused FAT or mini FAT slot, kFatSect marks the FAT's
// own sector, and kNone means no entry or no mini start; kFree and kNone share one value.
constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;

// Rounds up to whole units: Ceil(100, 64) is 2.
std::uint32_t Ceil(std::size_t n, std::size_t unit) { return static_cast<std::uint32_t>((n + unit - 1) / unit); }

}  // namespace

// Little-endian, low byte first; the caller must have sized bytes to cover at + 4.
void Cfb::Put32(std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
}

std::uint32_t Cfb::Get32(std::size_t at) const {
  std::uint32_t v = 0;
  // Reads from the highest byte down, so each shift moves the bytes already read up by eight bits.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// Sector n starts at (n + 1) * sector_size, because the header fills the first sector; the sectors
// are laid out in order as the FAT, directory, mini FAT, mini stream and big streams, each run
// contiguous.
Cfb MakeCfb(const std::vector<std::pair<std::string, std::string>>& streams, int version) {
  Cfb c;
  c.sector_size = version == 4 ? 4096 : 512;
  const std::uint32_t ss = c.sector_size;
  // Plan the sectors: FAT, directory, mini FAT, mini stream, big streams.
  std::size_t mini_total = 0;
  std::vector<std::uint32_t> mini_start, big_sectors;
  for (const auto& [name, data] : streams) {
    // An empty stream gets no sectors: its mini start is kNone and its big start stays kEnd, so
    // its directory entry starts at kEnd with size 0.
    if (data.empty()) {
      mini_start.push_back(kNone);  // no sectors at all
    } else if (data.size() < 4096) {
      // Mini positions count 64-byte mini sectors: streams of 100 and 10 bytes start at 0 and 2,
      // and mini_total becomes 192.
      mini_start.push_back(static_cast<std::uint32_t>(mini_total / 64));
      mini_total += Ceil(data.size(), 64) * 64ull;
    } else {
      mini_start.push_back(kNone);
    }
  }
  // One 128-byte entry per stream plus the root: three streams need 512 bytes, one 512-byte
  // sector.
  const std::uint32_t dir_sectors = Ceil((streams.size() + 1) * 128, ss);
  const std::uint32_t mini_sectors = static_cast<std::uint32_t>(mini_total / 64);
  const std::uint32_t mini_fat_sectors = Ceil(mini_sectors * 4ull, ss);
  const std::uint32_t mini_stream_sectors = Ceil(mini_total, ss);
  std::uint32_t next = 1;  // sector 0 is the FAT
  c.fat_sector = 0;
  c.dir_sector = next;
  next += dir_sectors;
  if (mini_fat_sectors > 0) c.mini_fat_sector = next;
  next += mini_fat_sectors;
  const std::uint32_t mini_stream_first = mini_stream_sectors > 0 ? next : kEnd;
  next += mini_stream_sectors;
  std::vector<std::uint32_t> big_start(streams.size(), kEnd);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].second.size() >= 4096) {
      big_start[i] = next;
      next += Ceil(streams[i].second.size(), ss);
    }
  }
  // Only one FAT sector is written, and it indexes ss / 4 sectors (128 at 512 bytes), so a larger
  // layout is refused rather than written wrong.
  if (next > ss / 4) throw std::runtime_error("test container too large for one FAT sector");

  // next + 1 sectors: the header's sector plus sectors 0 to next - 1.
  c.bytes.assign(static_cast<std::size_t>(next + 1) * ss, '\0');
  // Header.
  std::memcpy(c.bytes.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    c.bytes[at] = static_cast<char>(v & 0xFF);
    c.bytes[at + 1] = static_cast<char>(v >> 8);
  };
  put16(24, 0x3E);
  put16(26, static_cast<std::uint16_t>(version));
  put16(28, 0xFFFE);
  put16(30, version == 4 ? 12 : 9);
  put16(32, 6);
  c.Put32(40, version == 4 ? dir_sectors : 0);
  c.Put32(44, 1);
  c.Put32(48, c.dir_sector);
  c.Put32(56, 4096);
  c.Put32(60, mini_fat_sectors > 0 ? c.mini_fat_sector : kEnd);
  c.Put32(64, mini_fat_sectors);
  c.Put32(68, kEnd);
  c.Put32(72, 0);
  // The header's list of FAT sectors names sector 0 in its first slot and marks the other 108
  // free.
  for (int i = 0; i < 109; ++i) c.Put32(76 + 4 * static_cast<std::size_t>(i), i == 0 ? 0 : kFree);
  // FAT.
  std::vector<std::uint32_t> fat(ss / 4, kFree);
  fat[0] = kFatSect;
  // Links count consecutive sectors from first, each to the next and the last to kEnd; a count of
  // 0 writes nothing.
  auto chain = [&](std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) fat[first + k] = k + 1 == count ? kEnd : first + k + 1;
  };
  chain(c.dir_sector, dir_sectors);
  if (mini_fat_sectors > 0) chain(c.mini_fat_sector, mini_fat_sectors);
  if (mini_stream_sectors > 0) chain(mini_stream_first, mini_stream_sectors);
  for (std::size_t i = 0; i < streams.size(); ++i)
    if (big_start[i] != kEnd) chain(big_start[i], Ceil(streams[i].second.size(), ss));
  for (std::size_t k = 0; k < fat.size(); ++k) c.Put32(c.SectorOffset(0) + 4 * k, fat[k]);
  // Mini FAT and mini stream.
  std::vector<std::uint32_t> mini_fat(mini_fat_sectors * (ss / 4), kFree);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (mini_start[i] == kNone) continue;
    const std::uint32_t n = Ceil(streams[i].second.size(), 64);
    // Each small stream's data goes at its mini position times 64 inside the contiguous mini
    // stream sectors.
    for (std::uint32_t k = 0; k < n; ++k) mini_fat[mini_start[i] + k] = k + 1 == n ? kEnd : mini_start[i] + k + 1;
    std::memcpy(c.bytes.data() + c.SectorOffset(mini_stream_first) + mini_start[i] * 64ull, streams[i].second.data(),
                streams[i].second.size());
  }
  for (std::size_t k = 0; k < mini_fat.size(); ++k) c.Put32(c.SectorOffset(c.mini_fat_sector) + 4 * k, mini_fat[k]);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (big_start[i] != kEnd) {
      std::memcpy(c.bytes.data() + c.SectorOffset(big_start[i]), streams[i].second.data(), streams[i].second.size());
    }
  }
  // Directory: the root, then the streams as a chain of right siblings.
  auto entry = [&](std::uint32_t i, std::u16string_view name, std::uint8_t type, std::uint32_t child,
                   std::uint32_t right, std::uint32_t start, std::uint32_t size) {
    const std::size_t at = c.EntryOffset(i);
    for (std::size_t k = 0; k < name.size(); ++k) put16(at + 2 * k, name[k]);
    put16(at + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
    c.bytes[at + 66] = static_cast<char>(type);
    c.bytes[at + 67] = 1;  // black
    c.Put32(at + 68, kNone);
    c.Put32(at + 72, right);
    c.Put32(at + 76, child);
    c.Put32(at + 116, start);
    c.Put32(at + 120, size);
  };
  // Unused entries after the last stream get kNone links, so none points at a sibling or child
  // that does not exist.
  for (std::uint32_t i = 1 + static_cast<std::uint32_t>(streams.size()); i < dir_sectors * (ss / 128); ++i) {
    c.Put32(c.EntryOffset(i) + 68, kNone);
    c.Put32(c.EntryOffset(i) + 72, kNone);
    c.Put32(c.EntryOffset(i) + 76, kNone);
  }
  // The root's child is the first stream, and its start and size describe the mini stream.
  entry(0, u"Root Entry", 5, streams.empty() ? kNone : 1, kNone, mini_stream_first,
        static_cast<std::uint32_t>(mini_total));
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const std::u16string name = Utf16(streams[i].first);
    // Small streams report their mini sector, others their first big sector, which stays kEnd for
    // an empty stream.
    const std::uint32_t start = mini_start[i] != kNone ? mini_start[i] : big_start[i];
    c.stream_start.push_back(start);
    // Each stream's right sibling is the next entry and the last has none, a tree that leans
    // entirely right.
    entry(static_cast<std::uint32_t>(i + 1), name, 2, kNone,
          i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : kNone, start,
          static_cast<std::uint32_t>(streams[i].second.size()));
  }
  return c;
}

// Writes the low 16 bits of v; higher bits are dropped.
void Le16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void Le32(std::string& out, std::uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}
void LeF64(std::string& out, double v) {
  std::uint64_t bits = 0;
  // Copies the double's bit pattern, then emits it low byte first.
  std::memcpy(&bits, &v, sizeof v);
  for (int i = 0; i < 8; ++i) out += static_cast<char>(bits >> (8 * i) & 0xFF);
}
std::string Le16(std::uint32_t v) {
  std::string s;
  Le16(s, v);
  return s;
}

// The lead byte sets the sequence length and its payload bits, and each following byte adds six
// bits; a sequence cut short at the end uses the bytes present, and code points from U+10000
// become surrogate pairs: U+1F600 gives D83D DE00.
std::u16string Utf16(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = b;
    std::size_t n = 1;
    if (b >= 0xF0) {
      cp = b & 0x07;
      n = 4;
    } else if (b >= 0xE0) {
      cp = b & 0x0F;
      n = 3;
    } else if (b >= 0xC0) {
      cp = b & 0x1F;
      n = 2;
    }
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// High form writes two bytes per code unit; the compressed form writes one byte and refuses
// anything above U+00FF.
std::string Chars(std::u16string_view s, bool high) {
  std::string out;
  for (const char16_t u : s) {
    if (high) {
      Le16(out, u);
    } else {
      if (u > 0xFF) throw std::runtime_error("a compressed string holds only characters below U+0100");
      out += static_cast<char>(u);
    }
  }
  return out;
}

// The count is in UTF-16 code units, not bytes, and the flags byte is 1 for UTF-16 and 0 for
// compressed characters; the short form keeps only the low eight bits of the count.
std::string XlString(std::string_view utf8, bool high, bool short_count) {
  const std::u16string u = Utf16(utf8);
  std::string out;
  if (short_count)
    out += static_cast<char>(u.size());
  else
    Le16(out, static_cast<std::uint32_t>(u.size()));
  out += static_cast<char>(high ? 1 : 0);
  return out + Chars(u, high);
}

// The length field holds only the low 16 bits of data.size().
std::string Rec(std::uint16_t type, std::string_view data) {
  std::string out;
  Le16(out, type);
  Le16(out, static_cast<std::uint32_t>(data.size()));
  return out + std::string(data);
}

std::string Bof(std::uint16_t type, std::uint16_t version) {
  std::string d;
  Le16(d, version);
  Le16(d, type);
  Le16(d, 0x0DBB);
  Le16(d, 0x07CC);
  Le32(d, 0);
  Le32(d, 0x06);
  return Rec(0x0809, d);
}

// The third field carries the lock state as bit 0 and hidden as bit 1, and zero padding brings the
// data to 20 bytes.
std::string Xf(std::uint16_t format, bool locked, bool hidden) {
  std::string d;
  Le16(d, 0);
  Le16(d, format);
  Le16(d, (locked ? 1u : 0u) | (hidden ? 2u : 0u));
  d.append(14, '\0');
  return Rec(0x00E0, d);
}

std::string Format(std::uint16_t id, std::string_view code) {
  std::string d;
  Le16(d, id);
  bool ascii = true;
  // Any byte of 0x80 or above forces the UTF-16 form, since compressed characters cannot hold it.
  for (const char c : code) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  return Rec(0x041E, d + XlString(code, !ascii));
}

// Six bytes; callers append the cell's value after it, as SmallXls appends an eight-byte double.
std::string CellHead(std::uint16_t row, std::uint16_t col, std::uint16_t xf) {
  std::string d;
  Le16(d, row);
  Le16(d, col);
  Le16(d, xf);
  return d;
}

std::string Book::Stream() const {
  std::string head = Bof(0x0005);
  for (const std::string& r : globals) head += r;
  // BOUNDSHEET records, their offsets patched once the globals' size is known.
  std::vector<std::size_t> offset_at;
  for (const Sheet& s : sheets) {
    std::string d;
    Le32(d, 0);
    d += '\0';
    d += static_cast<char>(s.type);
    bool ascii = true;
    for (const char c : s.name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    d += XlString(s.name, !ascii, true);
    // The offset field is the first field of the record's data, which starts after the four-byte
    // record header.
    offset_at.push_back(head.size() + 4);
    head += Rec(0x0085, d);
  }
  head += Rec(0x000A, "");
  std::string out = head;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // The sheet's BOF begins at the current end of the stream; that position is written into the
    // sheet's BOUNDSHEET before its records follow.
    const auto offset = static_cast<std::uint32_t>(out.size());
    for (int k = 0; k < 4; ++k)
      out[offset_at[i] + static_cast<std::size_t>(k)] = static_cast<char>(offset >> (8 * k) & 0xFF);
    // A sheet of type 2 gets a chart substream BOF, any other type a worksheet BOF.
    out += Bof(sheets[i].type == 2 ? 0x0020 : 0x0010);
    for (const std::string& r : sheets[i].records) out += r;
    out += Rec(0x000A, "");
  }
  return out;
}

// The workbook stream alone, named Workbook, in a version 3 container.
std::string Book::File() const { return MakeCfb({{"Workbook", Stream()}}).bytes; }

}  // namespace tally::test::xls
