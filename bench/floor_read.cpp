// floor_read: the floor a check is measured against. Reads each workbook file
// given, inflates every XML part with libzip and parses it with pugixml (the
// libraries and parse flags the workbook engine uses), keeping nothing.
//
//   bench_floor_read WORKBOOK.xlsx...
//
// Prints the parts parsed; exits 1 when a file cannot be read.
#include <cstdio>
#include <string>

#include "floor_parts.h"

namespace {

struct Tally {
  long long parts = 0, nodes = 0;  // nodes: root elements
};

bool Read(const char* file, Tally& tally) {
  return tally::bench::ForEachXmlPart(file, [&](const std::string&, const pugi::xml_document& doc) {
    tally.parts += 1;
    tally.nodes += doc.document_element() ? 1 : 0;  // the root, so that the parse is used
    return true;
  });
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
