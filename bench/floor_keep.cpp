// floor_keep: the floor of a check that keeps every value: the reading of
// floor_read (every XML part inflated with libzip and parsed with pugixml),
// then every cell value of every worksheet written once into an encrypted
// database (SQLCipher, its default key derivation) in a single transaction,
// with the keys of two databases derived, as a check opens the rule database
// and the results database. One row per worksheet row, its values in up to
// 16 DOUBLE columns (a longer row goes on in the next row), as the kept
// tables hold an area row's values in one row.
//
//   bench_floor_keep FOLDER WORKBOOK.xlsx...
//
// FOLDER receives the two database files (made afresh). Prints the cells
// written; exits 1 when a file cannot be read or a database written.
#include <zip.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "floor_parts.h"
#include "sqldb/sqldb.h"

namespace {

constexpr int kColumns = 16;
constexpr const char* kPassphrase = "floor-keep-passphrase";

struct Writer {
  sqldb::Statement* insert = nullptr;
  long long cells = 0;
  std::int64_t row_id = 0;
  std::vector<sqldb::Value> values;

  void Flush(const std::string& part, long row) {
    if (values.empty()) return;
    std::vector<sqldb::Value> bound = {part, std::int64_t{row}};
    for (int i = 0; i < kColumns; ++i) {
      bound.push_back(i < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(i)] : sqldb::Value{});
    }
    insert->BindAll(bound);
    insert->Step();
    insert->Reset();
    values.clear();
  }
  void Add(const std::string& part, long row, const char* text) {
    double d = 0;
    const char* end = text + std::char_traits<char>::length(text);
    if (std::from_chars(text, end, d).ec != std::errc()) return;
    values.emplace_back(d);
    ++cells;
    if (static_cast<int>(values.size()) == kColumns) Flush(part, row);
  }
};

bool Read(const char* file, Writer& w) {
  return tally::bench::ForEachXmlPart(file, [&](const std::string& name, const pugi::xml_document& doc) {
    if (!name.starts_with("xl/worksheets/")) return true;
    const std::string label = std::string(file) + ":" + name;
    for (const pugi::xml_node row : doc.document_element().child("sheetData").children("row")) {
      const long r = row.attribute("r").as_int();
      for (const pugi::xml_node c : row.children("c")) {
        if (const pugi::xml_node v = c.child("v")) w.Add(label, r, v.child_value());
      }
      w.Flush(label, r);
    }
    return true;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_floor_keep FOLDER WORKBOOK.xlsx...\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  try {
    std::filesystem::create_directories(folder);
    for (const char* name : {"rules.db", "kept.db", "kept.db-journal"}) std::filesystem::remove(folder / name);
    // The first database: its key derived and checked, as the rule database's.
    sqldb::Connection rules(folder / "rules.db", sqldb::OpenMode::ReadWriteCreate, kPassphrase);
    rules.Exec("CREATE TABLE r (x)");
    // The second: every value, in one transaction.
    sqldb::Connection kept(folder / "kept.db", sqldb::OpenMode::ReadWriteCreate, kPassphrase);
    std::string columns = "part TEXT, row INTEGER";
    std::string marks = "?, ?";
    for (int i = 1; i <= kColumns; ++i) {
      columns += ", v" + std::to_string(i) + " DOUBLE";
      marks += ", ?";
    }
    kept.Exec("CREATE TABLE kept (" + columns + ")");
    Writer w;
    {
      sqldb::Transaction tx(kept);
      sqldb::Statement insert = kept.Prepare("INSERT INTO kept VALUES (" + marks + ")");
      w.insert = &insert;
      for (int i = 2; i < argc; ++i) {
        if (!Read(argv[i], w)) {
          std::fprintf(stderr, "bench_floor_keep: cannot read %s\n", argv[i]);
          return 1;
        }
      }
      tx.Commit();
    }
    std::printf("files=%d cells=%lld\n", argc - 2, w.cells);
  } catch (const sqldb::Error& e) {
    std::fprintf(stderr, "bench_floor_keep: %s\n", e.what());
    return 1;
  }
  return 0;
}
