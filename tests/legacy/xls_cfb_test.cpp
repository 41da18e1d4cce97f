// The compound file container on files made byte by byte: streams in the
// mini stream and in sectors of their own, both sector sizes, and damaged
// containers (cycles, indexes outside the file, sizes that lie), each
// refused with a message instead of a hang, a crash or an over-read.
#include "workbook/xls_cfb.h"

#include <gtest/gtest.h>

#include <functional>

#include "legacy/xls_writer.h"
#include "workbook/error.h"

namespace {

namespace x = tally::test::xls;
using workbook::CompoundFile;

// The bytes repeat every 251, which divides none of the sector sizes, so data from a wrong sector
// or offset does not compare equal.
std::string Pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) % 251);
  return s;
}

TEST(CompoundFile, ReadsSmallAndLargeStreamsInBothVersions) {
  // 1000 bytes goes into the mini stream; 4096 is exactly the size from which a stream gets
  // sectors of its own.
  const std::string small = Pattern(1000, 1), large = Pattern(20000, 2), edge = Pattern(4096, 3);
  // Version 3 uses 512-byte sectors and version 4 4096-byte sectors.
  for (const int version : {3, 4}) {
    SCOPED_TRACE(version);
    const x::Cfb c = x::MakeCfb({{"Small", small}, {"Workbook", large}, {"Edge", edge}, {"Empty", ""}}, version);
    const CompoundFile f(c.bytes, "t.xls");
    EXPECT_EQ(f.RootStreams(), (std::vector<std::string>{"Small", "Workbook", "Edge", "Empty"}));
    EXPECT_EQ(f.ReadStream("small", 1 << 20), small);  // names compare without case
    EXPECT_EQ(f.ReadStream("Workbook", 1 << 20), large);
    EXPECT_EQ(f.ReadStream("Edge", 1 << 20), edge);
    // An empty stream reads as "", while a name that is absent gives std::nullopt.
    EXPECT_EQ(f.ReadStream("Empty", 1 << 20), "");
    EXPECT_EQ(f.ReadStream("Book", 1 << 20), std::nullopt);
    try {
      // The second argument is a byte limit: the 20000-byte stream over a limit of 10000 throws
      // TooLarge.
      f.ReadStream("Workbook", 10000);
      ADD_FAILURE() << "a stream over the limit was read";
    } catch (const workbook::Error& e) {
      EXPECT_EQ(e.kind(), workbook::ErrorKind::TooLarge);
    }
  }
}

struct Damage {
  const char* name;
  std::function<void(x::Cfb&)> apply;
  const char* says;
};

TEST(CompoundFile, DamagedContainersAreRefused) {
  // Header offsets: 28 byte order mark, 30 sector size exponent, 44 number of FAT sectors, 68
  // first DIFAT sector, 76 first FAT entry held in the header.
  const std::vector<Damage> damages = {
      {"byte order", [](x::Cfb& c) { c.bytes[28] = 0; }, "byte order"},
      {"sector size", [](x::Cfb& c) { c.bytes[30] = 10; }, "version 3 with sectors of 2^10"},
      {"no FAT sectors", [](x::Cfb& c) { c.Put32(44, 0); }, "claims 0 sectors"},
      {"FAT sector outside the file", [](x::Cfb& c) { c.Put32(76, 5000); }, "outside the file"},
      {"DIFAT chain outside the file",
       [](x::Cfb& c) {
         // The header holds 109 FAT sector entries, so a count of 110 needs a DIFAT sector; its
         // index 4000 lies past the 120 sectors left.
         c.bytes.resize(c.SectorOffset(120));
         c.Put32(44, 110);
         c.Put32(68, 4000);
       },
       "DIFAT chain ends"},
      {"DIFAT cycle",
       [](x::Cfb& c) {
         // A DIFAT sector that names itself as the next one.
         const std::uint32_t s = c.stream_start[1];
         // A 512-byte DIFAT sector holds 127 FAT sector indexes and, last, the index of the next
         // DIFAT sector, here itself.
         c.bytes.resize(c.SectorOffset(401));  // room for 400 FAT sectors
         c.Put32(44, 400);
         c.Put32(68, s);
         for (std::uint32_t i = 0; i < 127; ++i) c.Put32(c.SectorOffset(s) + 4 * i, 0);
         c.Put32(c.SectorOffset(s) + 4 * 127, s);
       },
       "DIFAT chain runs in a cycle"},
      {"stream chain cycle",
       [](x::Cfb& c) {
         const std::uint32_t s = c.stream_start[1];
         // The stream's sectors follow one another from its start, so the FAT entry of its fourth
         // sector pointing back to its second makes a loop.
         c.Put32(c.SectorOffset(c.fat_sector) + 4 * (s + 3), s + 1);
       },
       "runs in a cycle"},
      {"stream chain leaves the file",
       [](x::Cfb& c) { c.Put32(c.SectorOffset(c.fat_sector) + 4 * (c.stream_start[1] + 2), 70000); },
       "outside the file"},
      {"stream chain ends early",
       [](x::Cfb& c) { c.Put32(c.SectorOffset(c.fat_sector) + 4 * (c.stream_start[1] + 2), 0xFFFFFFFE); },
       "shorter than its size"},
      {"stream larger than the file", [](x::Cfb& c) { c.Put32(c.EntryOffset(2) + 120, 0x7FFFFFFF); },
       "larger than the file"},
      {"directory cycle", [](x::Cfb& c) { c.Put32(c.EntryOffset(2) + 72, 1); }, "directory tree runs in a cycle"},
      {"directory entry outside", [](x::Cfb& c) { c.Put32(c.EntryOffset(1) + 72, 999); }, "outside the directory"},
      {"directory chain cycle",
       [](x::Cfb& c) { c.Put32(c.SectorOffset(c.fat_sector) + 4 * c.dir_sector, c.dir_sector); }, "runs in a cycle"},
      {"mini chain cycle",
       [](x::Cfb& c) { c.Put32(c.SectorOffset(c.mini_fat_sector) + 4 * (c.stream_start[0] + 1), c.stream_start[0]); },
       "runs in a cycle"},
      {"mini chain outside", [](x::Cfb& c) { c.Put32(c.SectorOffset(c.mini_fat_sector), 90000); },
       "outside the mini stream"},
      {"mini stream larger than the file", [](x::Cfb& c) { c.Put32(c.EntryOffset(0) + 120, 0x7FFFFFFF); },
       "mini stream is larger than the file"},
      {"file cut short in a sector", [](x::Cfb& c) { c.bytes.resize(c.bytes.size() - 500); },
       "cut short by the end of the file"},
      {"file cut short by sectors", [](x::Cfb& c) { c.bytes.resize(c.bytes.size() - 3000); }, "outside the file"},
      {"header only", [](x::Cfb& c) { c.bytes.resize(300); }, "header is cut short"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // Stream 0 lives in the mini stream, stream 1 in sectors of its own.
    x::Cfb c = x::MakeCfb({{"Small", Pattern(1000, 1)}, {"Workbook", Pattern(20000, 2)}});
    d.apply(c);
    try {
      // Damage may be found when the container is opened or only when a stream is read, so both
      // streams are read inside the try.
      const CompoundFile f(c.bytes, "bad.xls");
      f.ReadStream("Small", 1 << 20);
      f.ReadStream("Workbook", 1 << 20);
      ADD_FAILURE() << "read without error";
    } catch (const workbook::Error& e) {
      // Each damage must give Corrupt with its own message: no hang, crash or other kind of error.
      EXPECT_EQ(e.kind(), workbook::ErrorKind::Corrupt) << e.what();
      EXPECT_NE(std::string(e.what()).find(d.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
