// make_institution: writes a synthetic institution for the benchmarks: its
// report workbooks and the rule text that checks them.
//
//   bench_make_institution --out DIR [--large] [--seed N] [--tables N]
//       [--sheets N] [--areas N] [--rows MIN MAX] [--cols MIN MAX] [--across N]
//
// writes DIR/workbooks/QTRVnnnnnn.xlsx and DIR/rules.sql, and prints the
// counts of what it wrote. The defaults make the institution folder: 21
// workbooks of 5 data sheets x 10 areas x 40-80 rows x 6-12 value columns.
// --large makes the large workbook instead: one table of 20 data sheets x 10
// areas x 200 rows x 12 value columns (areas five abreast).
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "synthetic_institution.h"

namespace {

int Usage() {
  std::cerr << "Usage: bench_make_institution --out DIR [--large] [--seed N] [--tables N] [--sheets N]\n"
               "       [--areas N] [--rows MIN MAX] [--cols MIN MAX] [--across N]\n";
  return 2;
}

// A whole number of at least lo, or -1.
int Number(const char* text, int lo) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return (end != text && *end == '\0' && v >= lo && v <= 100000) ? static_cast<int>(v) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Shape shape;
  std::filesystem::path out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has1 = i + 1 < argc, has2 = i + 2 < argc;
    if (a == "--out" && has1) {
      out = argv[++i];
    } else if (a == "--large") {
      shape.tables = 1;
      shape.sheets = 20;
      shape.rows_min = shape.rows_max = 200;
      shape.cols_min = shape.cols_max = 12;
      shape.across = 5;
    } else if (a == "--seed" && has1) {
      shape.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if ((a == "--tables" || a == "--sheets" || a == "--areas" || a == "--across") && has1) {
      const int v = Number(argv[++i], 1);
      if (v < 0) return Usage();
      (a == "--tables"   ? shape.tables
       : a == "--sheets" ? shape.sheets
       : a == "--areas"  ? shape.areas
                         : shape.across) = v;
    } else if ((a == "--rows" || a == "--cols") && has2) {
      const int lo = Number(argv[i + 1], 1), hi = Number(argv[i + 2], 1);
      i += 2;
      if (lo < 0 || hi < lo) return Usage();
      (a == "--rows" ? shape.rows_min : shape.cols_min) = lo;
      (a == "--rows" ? shape.rows_max : shape.cols_max) = hi;
    } else {
      return Usage();
    }
  }
  if (out.empty()) return Usage();
  if (shape.areas > 10 || shape.tables > 21) {
    std::cerr << "bench_make_institution: at most 10 areas per sheet and 21 tables\n";
    return 2;
  }
  try {
    const bench::SyntheticInstitution inst(shape);
    inst.WriteWorkbooks(out / "workbooks");
    std::ofstream rules(out / "rules.sql", std::ios::binary);
    rules << inst.RuleText();
    if (!rules.flush()) throw std::runtime_error("cannot write " + (out / "rules.sql").string());
    const bench::RuleCounts& n = inst.Counts();
    std::cout << "workbooks=" << inst.Tables().size() << " areas=" << n.areas << " column_rules=" << n.column
              << " row_rules=" << n.row << " cross_rules=" << n.cross << " multi_groups=" << n.multi_groups
              << " multi_members=" << n.multi_members << "\n";
  } catch (const std::exception& e) {
    std::cerr << "bench_make_institution: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
