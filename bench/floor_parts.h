// The floors' reading of a workbook file: the whole file read, every XML part
// inflated with libzip and parsed with pugixml, with the libraries and parse
// flags the workbook engine uses. Shared by bench_floor_read and
// bench_floor_keep, so that both floors read exactly alike.
#pragma once

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "workbook/xml.h"

namespace tally::bench {

//! Calls each(name, doc) for every XML part (".xml", ".rels") of the file, in
//! the zip's order. Returns false when the file or a part cannot be read or
//! parsed, or when each returns false.
template <typename Each>
bool ForEachXmlPart(const char* file, Each&& each) {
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
    if (!each(name, doc)) return false;
  }
  zip_error_fini(&err);
  return true;
}

}  // namespace tally::bench
