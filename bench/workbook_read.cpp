// Reading a large report workbook through the workbook engine, beside the
// floor: merely inflating every part and parsing its XML with the same
// libraries (libzip, pugixml). The workbook has 20 sheets of 10 areas x 200
// rows x 12 value columns plus a key column, written by libxlsxwriter.
//
//   bench_workbook_read                      all benchmarks
//   bench_workbook_read --benchmark_filter=Floor|OpenAndRead
//
// Counters: cells per second, and heap_MiB, the heap a held workbook takes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string>

#include "run/format.h"
#include "workbook/workbook.h"
#include "workbook/xml.h"

namespace {

constexpr int kSheets = 20;
constexpr int kRows = 10 * 200;
constexpr int kCols = 13;  // key column + 12 value columns

// A file removed when the process ends.
struct TempFile {
  std::filesystem::path path;
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// The benchmark workbook, written once per process into the temp folder.
const std::filesystem::path& BigWorkbook() {
  static const TempFile file{[] {
    const auto path =
        std::filesystem::temp_directory_path() / ("tallyscope-bench-" + std::to_string(getpid()) + ".xlsx");
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_format* amount = workbook_add_format(wb);
    format_set_num_format(amount, "#,##0");
    lxw_format* rate = workbook_add_format(wb);
    format_set_num_format(rate, "0.00");
    for (int s = 0; s < kSheets; ++s) {
      lxw_worksheet* ws = workbook_add_worksheet(wb, ("部門" + std::to_string(s + 1)).c_str());
      for (int r = 0; r < kRows; ++r) {
        worksheet_write_number(ws, static_cast<lxw_row_t>(r), 0, r % 200 + 1, nullptr);
        for (int c = 1; c < kCols; ++c) {
          const auto row = static_cast<lxw_row_t>(r);
          const auto col = static_cast<lxw_col_t>(c);
          if (c == 1 && r % 50 == 0) {
            worksheet_write_string(ws, row, col, "その他", nullptr);
          } else if (c == 12) {
            worksheet_write_number(ws, row, col, (r * 7 % 1000) / 100.0, rate);
          } else {
            worksheet_write_number(ws, row, col, (r + 1) * 1000.0 + c * 13, amount);
          }
        }
      }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) std::abort();
    return path;
  }()};
  return file.path;
}

std::string FileBytes(const std::filesystem::path& file) {
  std::string bytes(std::filesystem::file_size(file), '\0');
  std::ifstream in(file, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The floor: read the file, inflate every part and parse it with pugixml,
// keeping nothing.
void Floor(const std::filesystem::path& file) {
  {
    const std::string bytes = FileBytes(file);
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    const zip_int64_t n = zip_get_num_entries(za, 0);
    std::size_t nodes = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
      const std::string name = st.name;
      if (name.size() < 4 || (name.substr(name.size() - 4) != ".xml" && name.substr(name.size() - 5) != ".rels"))
        continue;
      std::string part(st.size, '\0');
      zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      zip_fread(f, part.data(), st.size);
      zip_fclose(f);
      pugi::xml_document doc;
      doc.load_buffer_inplace(part.data(), part.size(), workbook::kReadFlags, pugi::encoding_auto);
      nodes += doc.document_element() ? 1 : 0;
    }
    if (nodes != static_cast<std::size_t>(n)) {
      std::fprintf(stderr, "the floor parsed %zu of %lld parts\n", nodes, static_cast<long long>(n));
      std::abort();
    }
    benchmark::DoNotOptimize(nodes);
    zip_discard(za);
    zip_error_fini(&err);
  }
}

// Opening the workbook and reading every cell's value by address.
void OpenAndRead(const std::filesystem::path& file) {
  const auto wb = workbook::Workbook::Open(file);
  double sum = 0;
  for (int s = 0; s < wb->SheetCount(); ++s) {
    const workbook::Sheet& sheet = wb->At(s);
    for (std::uint32_t r = 1; r <= kRows; ++r)
      for (std::uint32_t c = 1; c <= kCols; ++c) sum += sheet.Value(workbook::CellRef{r, c}).number;
  }
  benchmark::DoNotOptimize(sum);
}

void BM_FloorInflateAndParse(benchmark::State& state) {
  const auto& file = BigWorkbook();
  for (auto _ : state) Floor(file);
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(kSheets) * kRows * kCols, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FloorInflateAndParse)->Unit(benchmark::kMillisecond);

void BM_OpenAndReadEveryCell(benchmark::State& state) {
  const auto& file = BigWorkbook();
  for (auto _ : state) OpenAndRead(file);
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(kSheets) * kRows * kCols, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenAndReadEveryCell)->Unit(benchmark::kMillisecond);

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Both in every iteration, so that a busy machine slows both alike; the
// counter read/floor is the ratio of their CPU times.
void BM_ReadOverFloor(benchmark::State& state) {
  const auto& file = BigWorkbook();
  double floor_ms = 0, read_ms = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuMs();
    Floor(file);
    const double t1 = ThreadCpuMs();
    OpenAndRead(file);
    const double t2 = ThreadCpuMs();
    floor_ms += t1 - t0;
    read_ms += t2 - t1;
  }
  state.counters["read/floor"] = read_ms / floor_ms;
  state.counters["floor_ms"] = floor_ms / static_cast<double>(state.iterations());
  state.counters["read_ms"] = read_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadOverFloor)->Unit(benchmark::kMillisecond);

// The displayed text of every cell of an open workbook (number formats).
void BM_TextOfEveryCell(benchmark::State& state) {
  const auto wb = workbook::Workbook::Open(BigWorkbook());
  for (auto _ : state) {
    std::size_t chars = 0;
    for (int s = 0; s < wb->SheetCount(); ++s) {
      const workbook::Sheet& sheet = wb->At(s);
      for (std::uint32_t r = 1; r <= kRows; ++r)
        for (std::uint32_t c = 1; c <= kCols; ++c) chars += sheet.Text(workbook::CellRef{r, c}).size();
    }
    benchmark::DoNotOptimize(chars);
  }
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(kSheets) * kRows * kCols, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TextOfEveryCell)->Unit(benchmark::kMillisecond);

// The program's own formatting, as the checks call it in their inner loops.
void BM_FormatPatterns(benchmark::State& state) {
  double v = 0.1;
  std::size_t chars = 0;
  for (auto _ : state) {
    chars += tally::run::Format(v, "##0.0").size() + tally::run::Format(v * 1000.5, "#,##0.##").size();
    v += 1.1;
  }
  benchmark::DoNotOptimize(chars);
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FormatPatterns);

// The heap a held workbook takes.
void BM_HeldWorkbookHeap(benchmark::State& state) {
  const auto& file = BigWorkbook();
  double mib = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    const auto wb = workbook::Workbook::Open(file);
    mib = static_cast<double>(mallinfo2().uordblks - before) / (1 << 20);
    benchmark::DoNotOptimize(wb.get());
  }
  state.counters["heap_MiB"] = mib;
}
BENCHMARK(BM_HeldWorkbookHeap)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
