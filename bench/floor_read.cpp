// floor_read: the floor a check is measured against. Reads each workbook file
// given, inflates every XML part with libzip and parses it with pugixml (the
// libraries and parse flags the workbook engine uses), keeping nothing.
//
//   bench_floor_read WORKBOOK.xlsx...
//
// Prints the parts parsed; exits 1 when a file cannot be read.
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "workbook/xml.h"

namespace {

struct Tally {
  long long parts = 0, nodes = 0;  // nodes: root elements
};

bool Read(const char* file, Tally& tally) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return false;
  std::string bytes(size, '\0');
  std::ifstream in(file, std::ios::binary);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return false;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (src == nullptr) return false;
  std::unique_ptr<zip_t, decltype(&zip_discard)> za(zip_open_from_source(src, ZIP_RDONLY, &err), &zip_discard);
  if (!za) {
    zip_source_free(src);
    zip_error_fini(&err);
    return false;
  }
  const zip_int64_t n = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) return false;
    const std::string name = st.name;
    const bool xml = name.ends_with(".xml") || name.ends_with(".rels");
    if (!xml) continue;
    std::string part(st.size, '\0');
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(za.get(), static_cast<zip_uint64_t>(i), 0),
                                                         &zip_fclose);
    if (!f || zip_fread(f.get(), part.data(), st.size) != static_cast<zip_int64_t>(st.size)) return false;
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(part.data(), part.size(), workbook::kReadFlags, pugi::encoding_auto)) return false;
    tally.parts += 1;
    tally.nodes += doc.document_element() ? 1 : 0;  // the root, so that the parse is used
  }
  zip_error_fini(&err);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Tally tally;
  for (int i = 1; i < argc; ++i) {
    if (!Read(argv[i], tally)) {
      std::fprintf(stderr, "bench_floor_read: cannot read %s\n", argv[i]);
      return 1;
    }
  }
  std::printf("files=%d parts=%lld roots=%lld\n", argc - 1, tally.parts, tally.nodes);
  return 0;
}
