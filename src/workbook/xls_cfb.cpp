// The compound file container of .xls workbooks (see xls_cfb.h).
//
// Layout: a 512-byte header, then sectors of 512 (version 3) or 4096 bytes
// (version 4); sector n starts at (n + 1) * sector size. The header lists the
// first 109 sectors of the FAT; further ones are listed by a chain of DIFAT
// sectors, each ending with the index of the next. The FAT maps every sector
// to the next of its chain. Directory entries (128 bytes) sit in the chain
// that starts at the header's first directory sector; entry 0 is the root,
// whose chain is the mini stream. Streams smaller than the cutoff (4096) live
// in the mini stream, chained by the mini FAT.
#include "workbook/xls_cfb.h"

#include <algorithm>
#include <cstring>

#include "text/utf8.h"
#include "workbook/error.h"

namespace workbook {

namespace {

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// A FAT entry with this value ends a chain; Chain stops on it without reading the entry.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Marks an absent entry, such as a directory child or sibling that does not exist, or a header
// with no mini FAT.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// Sector values above this one are markers rather than sectors, so SectorCount caps the count here
// to keep every marker out of range of a real index.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint32_t kMiniSectorSize = 64;

// Little-endian and unchecked: each caller must make sure that at + 1 lies inside b.
std::uint16_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

// Folds only ASCII a-z to upper case, so "workbook" matches "Workbook", while any other byte,
// UTF-8 included, must match exactly.
bool SameNameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool CompoundFile::HasSignature(std::string_view bytes) { return bytes.substr(0, kSignature.size()) == kSignature; }

void CompoundFile::Fail(const std::string& what) const {
  throw Error(ErrorKind::Corrupt, label_ + ": the file's container is damaged (" + what + ")");
}

CompoundFile::CompoundFile(std::string bytes, std::string label) : bytes_(std::move(bytes)), label_(std::move(label)) {
  // Checked before the size so that a short file which is not a compound file reports NotWorkbook
  // rather than Corrupt.
  if (!HasSignature(bytes_)) {
    throw Error(ErrorKind::NotWorkbook, label_ + ": not an .xls workbook (no compound file signature)");
  }
  if (bytes_.size() < kHeaderSize) Fail("the header is cut short");
  const std::string_view h(bytes_.data(), kHeaderSize);
  const std::uint16_t major = U16(h, 26);
  const std::uint16_t shift = U16(h, 30);
  if (U16(h, 28) != 0xFFFE) Fail("the byte order mark is wrong");
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) {
    Fail("version " + std::to_string(major) + " with sectors of 2^" + std::to_string(shift) + " bytes");
  }
  if (U16(h, 32) != 6) Fail("mini sectors that are not 64 bytes");
  // A shift of 9 gives 512-byte sectors and a shift of 12 gives 4096-byte sectors.
  sector_size_ = 1u << shift;
  mini_cutoff_ = U32(h, 56);
  if (mini_cutoff_ != 4096) Fail("a mini stream cutoff of " + std::to_string(mini_cutoff_));
  // At least one byte past the header is required, which also keeps the subtraction in SectorCount
  // from wrapping.
  if (bytes_.size() <= sector_size_) Fail("the file holds no sectors");

  // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
  const std::uint32_t sectors = SectorCount();
  const std::uint32_t fat_sectors = U32(h, 44);
  // Bounding the count by the file's sector count also bounds the reserve below and the length of
  // the DIFAT walk.
  if (fat_sectors == 0 || fat_sectors > sectors) {
    Fail("the allocation table claims " + std::to_string(fat_sectors) + " sectors");
  }
  std::vector<std::uint32_t> fat_list;
  fat_list.reserve(fat_sectors);
  // The header lists up to 109 FAT sector indexes at offset 76, four bytes each.
  for (std::uint32_t i = 0; i < 109 && fat_list.size() < fat_sectors; ++i) fat_list.push_back(U32(h, 76 + 4 * i));
  std::vector<bool> seen(sectors, false);
  std::uint32_t difat = U32(h, 68);
  // The last four bytes of each DIFAT sector hold the next DIFAT index: a 512-byte sector lists
  // 127 FAT sectors and a 4096-byte one lists 1023.
  const std::uint32_t per_sector = sector_size_ / 4 - 1;
  while (fat_list.size() < fat_sectors) {
    if (difat >= sectors) Fail("the DIFAT chain ends before listing every allocation table sector");
    if (seen[difat]) Fail("the DIFAT chain runs in a cycle");
    seen[difat] = true;
    const std::string_view s = Sector(difat);
    // The link to the next DIFAT sector sits at the sector's very end, so a short last sector
    // cannot be read.
    if (s.size() < sector_size_) Fail("a DIFAT sector is cut short");
    for (std::uint32_t i = 0; i < per_sector && fat_list.size() < fat_sectors; ++i) fat_list.push_back(U32(s, 4 * i));
    difat = U32(s, 4 * per_sector);
  }
  fat_.reserve(static_cast<std::size_t>(fat_sectors) * (sector_size_ / 4));
  for (const std::uint32_t f : fat_list) {
    if (f >= sectors) Fail("an allocation table sector lies outside the file");
    const std::string_view s = Sector(f);
    // Each FAT sector adds sector_size_ / 4 entries, for example 128 for 512 bytes, and a short
    // last sector adds fewer, so fat_ may cover fewer sectors than the file holds.
    for (std::size_t i = 0; i + 4 <= s.size(); i += 4) fat_.push_back(U32(s, i));
  }

  // The directory.
  const std::string dir = ReadChain(U32(h, 48), 0, "the directory");
  if (dir.size() < kEntrySize) Fail("the directory is empty");
  // A trailing piece shorter than one entry is ignored.
  for (std::size_t at = 0; at + kEntrySize <= dir.size(); at += kEntrySize) {
    const std::string_view e(dir.data() + at, kEntrySize);
    Entry entry;
    const std::uint16_t name_bytes = U16(e, 64);
    // The byte count includes the terminating null: 18 bytes give 8 characters, such as
    // "Workbook". Any count that is odd or outside 2 to 64 leaves the name empty.
    if (name_bytes >= 2 && name_bytes <= 64 && name_bytes % 2 == 0) {
      const std::size_t units = name_bytes / 2 - 1;
      for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t cp = U16(e, 2 * i);
        // A high surrogate followed by a low one is combined into one code point; any lone
        // surrogate becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && U16(e, 2 * i + 2) >= 0xDC00 &&
            U16(e, 2 * i + 2) <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (U16(e, 2 * i + 2) - 0xDC00);
          ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
          cp = 0xFFFD;
        }
        text::AppendUtf8(entry.name, cp);
      }
    }
    entry.type = static_cast<std::uint8_t>(e[66]);
    entry.left = U32(e, 68);
    entry.right = U32(e, 72);
    entry.child = U32(e, 76);
    entry.start = U32(e, 116);
    // Version 3 files may leave garbage in the size's high half.
    entry.size = major == 3 ? U32(e, 120) : (static_cast<std::uint64_t>(U32(e, 124)) << 32 | U32(e, 120));
    entries_.push_back(std::move(entry));
  }
  // entries_ holds at least one entry here, because of the size check on the directory above.
  if (entries_[0].type != 5) Fail("the first directory entry is not the root");

  // The mini FAT (read now; the mini stream is read when a small stream is).
  const std::uint32_t mini_fat_start = U32(h, 60);
  // Either marker means there is no mini FAT; mini_fat_ then stays empty, and reading any small
  // stream fails in ReadMini.
  if (mini_fat_start != kEndOfChain && mini_fat_start != kNoStream) {
    const std::string mf = ReadChain(mini_fat_start, 0, "the mini allocation table");
    mini_fat_.reserve(mf.size() / 4);
    for (std::size_t i = 0; i + 4 <= mf.size(); i += 4) mini_fat_.push_back(U32(mf, i));
  }
}

std::uint32_t CompoundFile::SectorCount() const {
  // Sector n starts at (n + 1) * sector size. With 512-byte sectors, a 2000-byte file leaves a
  // body of 1488 bytes, which is 3 sectors, the last one short.
  const std::uint64_t body = bytes_.size() - sector_size_;  // the header takes the first sector's place
  const std::uint64_t n = (body + sector_size_ - 1) / sector_size_;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, kMaxRegularSector));
}

std::string_view CompoundFile::Sector(std::uint32_t index) const {
  const std::uint64_t at = (static_cast<std::uint64_t>(index) + 1) * sector_size_;
  // Past the end of the file an empty view is returned, so callers check the size of what they
  // get.
  if (at >= bytes_.size()) return {};
  return std::string_view(bytes_).substr(at, sector_size_);  // the last one may be short
}

std::vector<std::uint32_t> CompoundFile::Chain(std::uint32_t start, const std::string& what) const {
  std::vector<std::uint32_t> chain;
  const std::uint32_t sectors = SectorCount();
  std::vector<bool> seen(sectors, false);
  std::uint32_t s = start;
  while (s != kEndOfChain) {
    // The index is checked against fat_ as well as the file, since fat_ may list fewer entries
    // than the file has sectors.
    if (s >= sectors || s >= fat_.size()) Fail(what + " runs to a sector outside the file");
    if (seen[s]) Fail(what + " runs in a cycle");
    seen[s] = true;
    chain.push_back(s);
    s = fat_[s];
  }
  return chain;
}

std::string CompoundFile::ReadChain(std::uint32_t start, std::uint64_t size, const std::string& what) const {
  const std::vector<std::uint32_t> chain = Chain(start, what);
  // A size beyond what the chain could hold is refused before any bytes are copied.
  if (size > static_cast<std::uint64_t>(chain.size()) * sector_size_) Fail(what + " is shorter than its size");
  std::string out;
  out.reserve(size != 0 ? size : chain.size() * sector_size_);
  for (const std::uint32_t s : chain) {
    out.append(Sector(s));
    // Stops as soon as size bytes are gathered, so sectors later in the chain are never read.
    if (size != 0 && out.size() >= size) break;
  }
  // A short last sector can leave out below size even when the chain has enough sectors.
  if (out.size() < size) Fail(what + " is cut short by the end of the file");
  if (size != 0) out.resize(size);
  return out;
}

std::string CompoundFile::ReadMini(std::uint32_t start, std::uint64_t size, const std::string& what) const {
  const Entry& root = entries_[0];
  // Only the low 32 bits are used, because small streams are under the 4096-byte cutoff.
  const std::uint64_t root_size = root.size & 0xFFFFFFFFull;  // the mini stream is small by definition
  if (root_size > bytes_.size()) Fail("the mini stream is larger than the file");
  // The whole mini stream is read again on each call.
  const std::string mini = ReadChain(root.start, root_size, "the mini stream");
  std::string out;
  out.reserve(size);
  std::vector<bool> seen(mini_fat_.size(), false);
  std::uint32_t s = start;
  while (out.size() < size) {
    if (s >= mini_fat_.size()) Fail(what + " runs to a mini sector outside the mini stream");
    if (seen[s]) Fail(what + " runs in a cycle");
    seen[s] = true;
    // Mini sector s lies at s * 64 inside the mini stream; the last piece may be short, and the
    // loop then goes on along the chain until size is reached.
    const std::uint64_t at = static_cast<std::uint64_t>(s) * kMiniSectorSize;
    if (at >= mini.size()) Fail(what + " runs past the end of the mini stream");
    out.append(std::string_view(mini).substr(at, kMiniSectorSize));
    s = mini_fat_[s];
  }
  out.resize(size);
  return out;
}

std::vector<std::uint32_t> CompoundFile::RootChildren() const {
  std::vector<std::uint32_t> out;
  std::vector<bool> seen(entries_.size(), false);
  // The root's child is the top of a tree of siblings linked by left and right; this walk visits
  // all of them with an explicit stack rather than recursion.
  std::vector<std::uint32_t> stack{entries_[0].child};
  while (!stack.empty()) {
    const std::uint32_t i = stack.back();
    stack.pop_back();
    if (i == kNoStream) continue;
    // Index 0 is the root itself, so reaching it from its own children counts as an error.
    if (i >= entries_.size() || i == 0) Fail("a directory entry points outside the directory");
    if (seen[i]) Fail("the directory tree runs in a cycle");
    seen[i] = true;
    out.push_back(i);
    stack.push_back(entries_[i].right);
    stack.push_back(entries_[i].left);
  }
  // Sorting by index gives the entries in directory order, whatever the shape of the tree.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> CompoundFile::RootStreams() const {
  std::vector<std::string> names;
  for (const std::uint32_t i : RootChildren())
    if (entries_[i].type == 2) names.push_back(entries_[i].name);
  return names;
}

std::optional<std::string> CompoundFile::ReadStream(std::string_view name, std::uint64_t max_size) const {
  for (const std::uint32_t i : RootChildren()) {
    const Entry& e = entries_[i];
    if (e.type != 2 || !SameNameAscii(e.name, name)) continue;
    const std::string what = "the stream \"" + e.name + "\"";
    // Checked before the caller's limit, so a size that no file could hold reports Corrupt rather
    // than TooLarge.
    if (e.size > bytes_.size()) Fail(what + " claims to be larger than the file");
    if (e.size > max_size) {
      throw Error(ErrorKind::TooLarge,
                  label_ + ": " + what + " is larger than " + std::to_string(max_size >> 20) + " MiB");
    }
    // An empty stream returns at once, without following its start sector.
    if (e.size == 0) return std::string();
    // Streams under the cutoff are chained through the mini FAT; all others are chained through
    // the FAT.
    return e.size < mini_cutoff_ ? ReadMini(e.start, e.size, what) : ReadChain(e.start, e.size, what);
  }
  return std::nullopt;
}

}  // namespace workbook
