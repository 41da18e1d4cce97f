// Micro-benchmarks of the check engine on seeded synthetic institutions
// (synthetic_institution.h): the single-table checks of one area, the rule
// loaders, the kept-value lookup and the data keeping of a whole workbook.
//
//   bench_engine_bench                                  all benchmarks
//   bench_engine_bench --benchmark_filter=CheckArea|Load
//
// Inputs, each made once per process in a temporary home folder:
//   rule book    2 tables x 10 sheets x 10 areas of 80 rows x 12 value
//                columns, 50 rules per area (43 column rules, 7 row rules):
//                10,000 rules in the encrypted rule database
//   institution  the 21 report workbooks, every one kept by Hozon_All into
//                the results database as a folder run keeps them
//   large        the large workbook: 20 sheets x 10 areas x 200 rows x 12
//                value columns, kept by Hozon_All (a kept table of 40,000
//                rows); its lookups are timed anywhere in the table (/0),
//                in the worksheet kept first (/1) and in the one kept last (/2)
// Every benchmark checks its work once before it is timed: the clean area has
// no finding (and one changed figure gives some), each loader returns its
// area's rules, each lookup returns the kept value, each keeping keeps every
// row. A failed check aborts the program with its reason.
//
// The database benchmarks run inside one run (one RunState) of their input,
// as the program does, and report real_opens: how often that run really
// opened a database file and so derived its key (db::RealOpenCount), beside
// the lookups or areas the run has done so far and the databases it uses.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checks/single/check_gyo.h"
#include "checks/single/check_retu.h"
#include "checks/single/matrix.h"
#include "db/engine.h"
#include "db/hozon.h"
#include "db/results.h"
#include "db/rules.h"
#include "db/rules_text.h"
#include "driver/hozon_all.h"
#include "run/interaction.h"
#include "run/numeric.h"
#include "run/silent_interaction.h"
#include "run/state.h"
#include "run/xl_app.h"
#include "synthetic_institution.h"

namespace {

namespace fs = std::filesystem;
namespace db = tally::db;
namespace run = tally::run;

constexpr const char* kPassword = "engine-bench key";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_engine_bench: %s\n", what.c_str());
  std::abort();
}

void Expect(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// A front end that answers as the default headless one and counts the
// message boxes (a clean input shows none).
class QuietUi : public run::SilentInteraction {
 public:
  int messages = 0;
  std::string first_message;

  run::MsgResult MsgBox(std::string_view text, run::Buttons, run::Icon, std::string_view) override {
    if (messages++ == 0) first_message = text;
    return run::MsgResult::Ok;
  }

  void ExpectSilent(const std::string& during) const {
    Expect(messages == 0, during + " showed " + std::to_string(messages) + " messages, the first: " + first_message);
  }
};

// A folder removed when the process ends.
struct TempFolder {
  fs::path path;
  explicit TempFolder(const std::string& name)
      : path(fs::temp_directory_path() / ("tallyscope-engine-bench-" + std::to_string(getpid()) + "-" + name)) {
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

// One run of the program on a home folder.
struct Run {
  QuietUi ui;
  run::RunState g;
  explicit Run(const fs::path& home) {
    g.ui = &ui;
    g.settings.home = home;
    g.settings.db_password = kPassword;
    g.gData_DB = g.settings.results_stem + ".mdb";
  }
};

// The identifier a table's values are kept and checked under (a second part
// under its first part's).
std::string KeptId(const std::string& hyo) {
  for (const bench::TableName& n : bench::kTableNames) {
    if (hyo == n.hyo && *n.part1 != '\0') return n.part1;
  }
  return hyo;
}

// Builds the rule database (and with results, the empty results database) of
// a home folder.
void MakeHome(const fs::path& home, const std::string& rule_text, bool results) {
  Run r(home);
  db::BuildRulesFromText(rule_text, "engine_bench rules", r.g.settings.InHome(r.g.settings.rules_file), kPassword);
  if (results) db::Make_DataDB(r.g);
}

// Opens a table's workbook for checking or keeping, as the driver does.
void OpenWorkbook(run::RunState& g, const fs::path& file, const std::string& hyo) {
  g.gXlApp.reset();  // released before it is opened again, as the driver does
  g.gXlApp = run::XlApp::Open(file, g.ui);
  g.gHyo_ID = KeptId(hyo);
  g.gSheet_Part = hyo.back() - '0';
  g.gBumon_Data.ReDim(5);
}

// splitmix64, for choosing what to look up.
struct Stream {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

// The run's real database opens (key derivations) so far, beside the number
// of database files it uses: one open per database file is the goal.
void OpenCounters(benchmark::State& state, const run::RunState& g, int databases) {
  state.counters["real_opens"] = static_cast<double>(db::RealOpenCount(g));
  state.counters["databases"] = databases;
}

// ---------------------------------------------------------------------------
// The rule book: 200 areas of 80 rows x 12 value columns with 50 rules each.

constexpr int kRulesPerArea = 50;
constexpr int kColumnRulesPerArea = 43;
constexpr int kRowRulesPerArea = 7;

// The rules added to each area beyond the synthetic institution's own 37, so
// that an area has 50: ten column rules with a coefficient list and bounds
// (two lines of a block do not exceed its subtotal; the change column exempt)
// and three row rules with coefficients other than 1 or bounds. All hold on
// the clean data.
std::string ExtraRules(const bench::SyntheticInstitution& inst) {
  std::string text;
  for (const bench::TableData& t : inst.Tables()) {
    if (KeptId(t.hyo) != t.hyo) continue;  // a second part has no rules of its own
    for (std::size_t s = 0; s < t.sheets.size(); ++s) {
      for (std::size_t a = 0; a < t.sheets[s].size(); ++a) {
        const bench::AreaData& area = t.sheets[s][a];
        const std::string where = "'" + t.hyo + "', " + std::to_string(s + 2) + ", " + std::to_string(a + 1);
        int id = 100000;
        for (int b = 1; b <= 10; ++b) {
          const int first = 5 * (b - 1) + 1;
          text += "INSERT INTO Retu_Chk VALUES (" + std::to_string(id++) + ", " + where + ", '" +
                  std::to_string(100 + b) + "', '" + std::to_string(5 * b) + "," + std::to_string(first) + "," +
                  std::to_string(first + 1) +
                  ",', '1,-1,-1,', '0,Max,', '3,', NULL, '科目の合計が小計を超えています。', NULL, "
                  "'小計≧科目１＋科目２');\n";
        }
        std::string numbers = "0,";
        for (const int n : area.numbers) numbers += std::to_string(n) + ",";
        const auto row_rule = [&](const std::map<std::size_t, const char*>& coef, const char* tolerance,
                                  const char* formula) {
          std::string coefs = "0,";
          for (std::size_t c = 0; c < area.numbers.size(); ++c) {
            const auto it = coef.find(c);
            coefs += std::string(it != coef.end() ? it->second : "0") + ",";
          }
          text += "INSERT INTO Gyo_Chk VALUES (" + std::to_string(id++) + ", " + where + ", '" + numbers + "', '" +
                  coefs + "', '" + tolerance + "', '', NULL, '行の関係が成り立ちません。', NULL, '" + formula + "');\n";
        };
        row_rule({{0, "2"}, {1, "-2"}, {2, "-2"}}, "D", "２×（当期－前期－増減額）＝０");
        row_rule({{4, "-1"}, {5, "-1"}, {6, "1"}}, "D", "合計－金額ａ－金額ｂ＝０");
        row_rule({{1, "1"}}, "0,Max,", "前期≧０");
      }
    }
  }
  return text;
}

struct AreaKey {
  std::string hyo;
  int sheet = 0;
  int area = 0;
};

struct RuleBook {
  TempFolder home{"rulebook"};
  std::vector<AreaKey> areas;  // every area with rules
  fs::path workbook;           // the first table's workbook
  std::string hyo;             // its identifier
  std::unique_ptr<Run> run;    // the run the loaders and the area checks use
};

RuleBook& TheRuleBook() {
  static const std::unique_ptr<RuleBook> book = [] {
    auto b = std::make_unique<RuleBook>();
    bench::Shape shape;
    shape.tables = 3;  // two tables with rules and a second part between them
    shape.sheets = 10;
    shape.areas = 10;
    shape.rows_min = shape.rows_max = 80;
    shape.cols_min = shape.cols_max = 12;
    shape.cross_rules = 0;
    shape.multi_groups = 0;
    const bench::SyntheticInstitution inst(shape);
    for (const bench::TableData& t : inst.Tables()) {
      if (KeptId(t.hyo) != t.hyo) continue;
      for (std::size_t s = 0; s < t.sheets.size(); ++s) {
        for (std::size_t a = 0; a < t.sheets[s].size(); ++a) {
          b->areas.push_back({t.hyo, static_cast<int>(s) + 2, static_cast<int>(a) + 1});
        }
      }
    }
    MakeHome(b->home.path, inst.RuleText() + ExtraRules(inst), false);
    b->hyo = inst.Tables().front().hyo;
    b->workbook = b->home.path / (b->hyo + ".xlsx");
    bench::SyntheticInstitution::WriteWorkbook(inst.Tables().front(), b->workbook);

    b->run = std::make_unique<Run>(b->home.path);
    run::RunState& g = b->run->g;
    const db::RuleTables& rules = db::Rules(g);
    Expect(rules.retu_chk.size() + rules.gyo_chk.size() == b->areas.size() * kRulesPerArea &&
               rules.retu_chk.size() + rules.gyo_chk.size() == 10000,
           "the rule book does not hold 10,000 rules");
    OpenWorkbook(g, b->workbook, b->hyo);
    return b;
  }();
  return *book;
}

// The area of the area benchmarks: the all-offices sheet, area 1.
constexpr int kSheet = 2;
constexpr int kArea = 1;

// The steps of the driver for one area.
void SetMatrix(run::RunState& g, const db::AreaDef& def) {
  g.gKoumoku_Retu = def.koumoku;
  tally::checks::Set_Matrix(g, kSheet, kArea, def.row_range, def.col_letters, def.col_kinds, def.col_numbers,
                            def.excluded);
  g.gSheet_No = kSheet;
  g.gArea_No = kArea;
}

// The rule book's run on the benchmark area, its definition loaded and its
// checks proven: no finding on the clean area, findings once a figure is
// changed.
run::RunState& AreaRun(db::AreaDef& def) {
  RuleBook& book = TheRuleBook();
  run::RunState& g = book.run->g;
  g.gHyo_ID = book.hyo;
  g.gSheet_Part = 1;
  db::Load_Area(g, kSheet, kArea, def);
  Expect(def.found == 1, "the benchmark area is not defined");
  static const bool proven = [&] {
    SetMatrix(g, def);
    Expect(g.gRow_Count == 80 && g.gCol_Count == 12 && g.gData_Count == 80 * 12, "the area is not 80 x 12 filled");
    g.gErr_Count = g.gWarn_Count = 0;
    tally::checks::Check_Gyo(g, g.gKoumoku_Retu);
    tally::checks::Check_Retu(g, g.gKoumoku_Retu);
    Expect(g.gErr_Count == 0 && g.gWarn_Count == 0, "the clean area has findings");
    Expect(g.gRetu_Col.UBound(1) == kColumnRulesPerArea && g.gGyo_Err.UBound(1) == kRowRulesPerArea,
           "the area is not checked with 43 column rules and 7 row rules");
    g.gData.at(1, 1) = run::Variant(g.gData.at(1, 1).Number() + 1000);  // the first line's 当期
    tally::checks::Check_Gyo(g, g.gKoumoku_Retu);
    Expect(g.gErr_Count > 0, "a changed figure raises no row finding");
    g.gErr_Count = 0;
    tally::checks::Check_Retu(g, g.gKoumoku_Retu);
    Expect(g.gErr_Count > 0, "a changed figure raises no column finding");
    book.run->ui.ExpectSilent("checking the area");
    return true;
  }();
  benchmark::DoNotOptimize(proven);
  return g;
}

void AreaCounters(benchmark::State& state, const run::RunState& g) {
  state.counters["rules"] = kRulesPerArea;
  state.counters["cells"] = 80 * 12;
  OpenCounters(state, g, 1);
}

// Set_Matrix, Check_Gyo and Check_Retu of one area: the per-area cost of the
// single-table checks.
void BM_CheckArea(benchmark::State& state) {
  db::AreaDef def;
  run::RunState& g = AreaRun(def);
  for (auto _ : state) {
    g.gErr_Count = g.gWarn_Count = 0;
    SetMatrix(g, def);
    tally::checks::Check_Gyo(g, g.gKoumoku_Retu);
    tally::checks::Check_Retu(g, g.gKoumoku_Retu);
    benchmark::DoNotOptimize(g.gErr_Count);
  }
  Expect(g.gErr_Count == 0, "the timed checks found errors");
  AreaCounters(state, g);
}
BENCHMARK(BM_CheckArea)->Unit(benchmark::kMicrosecond);

// The three steps alone, on the same area.
void BM_SetMatrix(benchmark::State& state) {
  db::AreaDef def;
  run::RunState& g = AreaRun(def);
  for (auto _ : state) {
    SetMatrix(g, def);
    benchmark::DoNotOptimize(g.gData_Count);
  }
  Expect(g.gData_Count == 80 * 12, "the timed matrix is not filled");
  AreaCounters(state, g);
}
BENCHMARK(BM_SetMatrix)->Unit(benchmark::kMicrosecond);

void BM_CheckGyo(benchmark::State& state) {
  db::AreaDef def;
  run::RunState& g = AreaRun(def);
  SetMatrix(g, def);
  for (auto _ : state) {
    g.gErr_Count = 0;
    tally::checks::Check_Gyo(g, g.gKoumoku_Retu);
    benchmark::DoNotOptimize(g.gErr_Count);
  }
  Expect(g.gErr_Count == 0, "the timed row checks found errors");
  AreaCounters(state, g);
}
BENCHMARK(BM_CheckGyo)->Unit(benchmark::kMicrosecond);

void BM_CheckRetu(benchmark::State& state) {
  db::AreaDef def;
  run::RunState& g = AreaRun(def);
  SetMatrix(g, def);
  for (auto _ : state) {
    g.gErr_Count = 0;
    tally::checks::Check_Retu(g, g.gKoumoku_Retu);
    benchmark::DoNotOptimize(g.gErr_Count);
  }
  Expect(g.gErr_Count == 0, "the timed column checks found errors");
  AreaCounters(state, g);
}
BENCHMARK(BM_CheckRetu)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// The rule loaders, each call answered from the tables in memory; the areas
// taken in turn, one out of 200.

// The rule book's run with every area's definition and rules proven loadable.
run::RunState& LoaderRun() {
  RuleBook& book = TheRuleBook();
  run::RunState& g = book.run->g;
  static const bool proven = [&] {
    for (const AreaKey& k : book.areas) {
      g.gHyo_ID = k.hyo;
      g.gSheet_No = k.sheet;
      g.gArea_No = k.area;
      db::AreaDef def;
      db::Load_Area(g, k.sheet, k.area, def);
      db::RetuChkRule last;
      db::GyoChkRule row_rule;
      int retu = 0;
      int gyo = 0;
      db::Load_RetuChk(g, last, retu);
      db::Load_GyoChk(g, row_rule, gyo);
      Expect(def.found == 1 && retu == kColumnRulesPerArea && gyo == kRowRulesPerArea,
             k.hyo + " sheet " + std::to_string(k.sheet) + " area " + std::to_string(k.area) +
                 " does not load its definition and 50 rules");
      db::Load_RetuChk(g, last, retu);
      Expect(last.p7 == "0,Max,", "the last column rule of an area is not the last one added");
    }
    db::AreaDef none;
    db::Load_Area(g, 12, 1, none);
    Expect(none.found == 0, "an undefined area is found");
    book.run->ui.ExpectSilent("loading the rules");
    return true;
  }();
  benchmark::DoNotOptimize(proven);
  return g;
}

void BM_Load_Area(benchmark::State& state) {
  run::RunState& g = LoaderRun();
  const std::vector<AreaKey>& areas = TheRuleBook().areas;
  std::size_t i = 0;
  db::AreaDef def;
  for (auto _ : state) {
    const AreaKey& k = areas[i++ % areas.size()];
    g.gHyo_ID = k.hyo;
    db::Load_Area(g, k.sheet, k.area, def);
    benchmark::DoNotOptimize(def.found);
  }
  state.SetItemsProcessed(state.iterations());
  OpenCounters(state, g, 1);
}
BENCHMARK(BM_Load_Area);

// One area's rules loaded as its check loads them: the count, then each rule.
template <typename Rule>
void LoadAreaRules(benchmark::State& state, void (*load)(run::RunState&, Rule&, int&)) {
  run::RunState& g = LoaderRun();
  const std::vector<AreaKey>& areas = TheRuleBook().areas;
  std::size_t i = 0;
  std::int64_t calls = 0;
  Rule rule;
  for (auto _ : state) {
    const AreaKey& k = areas[i++ % areas.size()];
    g.gHyo_ID = k.hyo;
    g.gSheet_No = k.sheet;
    g.gArea_No = k.area;
    int n = 0;
    load(g, rule, n);
    for (int index = 1; index <= n; ++index) {
      int at = index;
      load(g, rule, at);
      benchmark::DoNotOptimize(rule);
    }
    calls += n + 1;
  }
  state.SetItemsProcessed(calls);
  state.counters["calls_per_area"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
  OpenCounters(state, g, 1);
}

void BM_Load_RetuChk(benchmark::State& state) { LoadAreaRules<db::RetuChkRule>(state, &db::Load_RetuChk); }
BENCHMARK(BM_Load_RetuChk)->Unit(benchmark::kMicrosecond);

void BM_Load_GyoChk(benchmark::State& state) { LoadAreaRules<db::GyoChkRule>(state, &db::Load_GyoChk); }
BENCHMARK(BM_Load_GyoChk)->Unit(benchmark::kMicrosecond);

void BM_Load_RetuMei(benchmark::State& state) {
  run::RunState& g = LoaderRun();
  static const int kNumbers[] = {1, 2, 3, 4, 11, 12, 13, 14, 15, 16, 17, 18};
  for (const int n : kNumbers) {
    std::string name;
    db::Load_RetuMei(g, name, n);
    Expect(name == bench::SyntheticInstitution::ColumnName(n), "column " + std::to_string(n) + " has no name");
  }
  std::size_t i = 0;
  std::string name;
  for (auto _ : state) {
    db::Load_RetuMei(g, name, kNumbers[i++ % std::size(kNumbers)]);
    benchmark::DoNotOptimize(name);
  }
  state.SetItemsProcessed(state.iterations());
  OpenCounters(state, g, 1);
}
BENCHMARK(BM_Load_RetuMei);

// Reading every rule table from the encrypted rule database, as a run does
// once: each iteration a new run (the key derived once in it).
void BM_ReadRuleDatabase(benchmark::State& state) {
  const fs::path& home = TheRuleBook().home.path;
  std::size_t opens = 0;
  for (auto _ : state) {
    Run r(home);
    const db::RuleTables& rules = db::Rules(r.g);
    Expect(rules.retu_chk.size() + rules.gyo_chk.size() == 10000, "the rule database lost rules");
    opens += db::RealOpenCount(r.g);
  }
  state.counters["real_opens"] = benchmark::Counter(static_cast<double>(opens), benchmark::Counter::kAvgIterations);
  state.counters["rules"] = 10000;
}
BENCHMARK(BM_ReadRuleDatabase)->Unit(benchmark::kMillisecond);

// Opening the encrypted rule database alone: the key derivation and the key
// check, the price of every real open.
void BM_OpenEncryptedDatabase(benchmark::State& state) {
  const fs::path& home = TheRuleBook().home.path;
  std::size_t opens = 0;
  for (auto _ : state) {
    Run r(home);
    benchmark::DoNotOptimize(&db::SessionDatabase(r.g, r.g.settings.rules_file, kPassword));
    opens += db::RealOpenCount(r.g);
  }
  state.counters["real_opens"] = benchmark::Counter(static_cast<double>(opens), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenEncryptedDatabase)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Kept values: the run that kept the workbooks looks values up.

struct Lookup {
  std::string hyo;
  int sheet = 0;
  int area = 0;
  std::string column;
  double code = 0;
  std::string item;
  double value = 0;  // the figure of the workbook
};

// Lookups of random cells of the kept tables, every fourth by item name.
std::vector<Lookup> Lookups(const std::map<std::string, const bench::TableData*>& kept, std::size_t count,
                            std::uint64_t seed) {
  std::vector<const bench::TableData*> tables;
  for (const auto& [id, t] : kept) tables.push_back(t);
  Stream pick{seed};
  std::vector<Lookup> out;
  for (std::size_t i = 0; i < count; ++i) {
    const bench::TableData& t = *tables[pick.Below(tables.size())];
    const std::size_t s = pick.Below(t.sheets.size());
    const std::size_t a = pick.Below(t.sheets[s].size());
    const bench::AreaData& area = t.sheets[s][a];
    const std::size_t r = pick.Below(static_cast<std::size_t>(area.rows));
    const std::size_t c = pick.Below(area.numbers.size());
    Lookup l{KeptId(t.hyo),
             static_cast<int>(s) + 2,
             static_cast<int>(a) + 1,
             std::to_string(area.numbers[c]),
             static_cast<double>(r + 1),
             "",
             area.values[r][c]};
    if (i % 4 == 3) {
      l.code = 0;
      l.item = area.items[r];
    }
    out.push_back(std::move(l));
  }
  return out;
}

run::Variant Get(run::RunState& g, const Lookup& l) {
  return db::Get_Hozon_Value(g, l.hyo, l.sheet, l.area, l.column, l.code, l.item);
}

// True when a lookup's answer is the kept figure (kept x 1,000,000).
bool IsKept(const run::Variant& got, double value) {
  const auto kept = run::ParseNumeric(run::CStr(got));
  return kept && std::fabs(*kept - value * 1e6) <= 1e-9 * std::fabs(value * 1e6) + 1e-3;
}

// A home folder and the run that kept its workbooks, with lookups of what it
// kept (each proven once).
struct KeptRun {
  TempFolder home;
  std::unique_ptr<Run> run;
  std::vector<Lookup> lookups;
  std::size_t kept_tables = 0;
  double kept_rows = 0;           // rows of the kept tables looked into, on average
  std::int64_t lookups_done = 0;  // in this run, proofs included
  std::int64_t areas_kept = 0;    // in this run

  explicit KeptRun(const std::string& name) : home(name) {}

  // Keeps every table of inst in turn (a folder run), then proves count
  // lookups of random kept cells.
  void KeepAll(const bench::SyntheticInstitution& inst, std::size_t count) {
    MakeHome(home.path, inst.RuleText(), true);
    run = std::make_unique<Run>(home.path);
    run::RunState& g = run->g;
    std::map<std::string, const bench::TableData*> kept;  // the last table kept under each identifier
    for (const bench::TableData& t : inst.Tables()) {
      const fs::path file = home.path / (t.hyo + ".xlsx");
      bench::SyntheticInstitution::WriteWorkbook(t, file);
      OpenWorkbook(g, file, t.hyo);
      tally::run::Hozon_All(g);
      db::Hozon_Commit(g);  // as the recording of the result does
      Expect(g.gBumon_Count == 0, t.hyo + ": the kept values fail the inter-department check");
      for (const auto& sheet : t.sheets) areas_kept += static_cast<long>(sheet.size());
      g.gXlApp.reset();
      run::Clear_Globals(g);
      kept[KeptId(t.hyo)] = &t;
    }
    run->ui.ExpectSilent("keeping the workbooks");
    kept_tables = kept.size();
    db::Database& results = db::SessionDatabase(g, g.gData_DB, kPassword);
    double rows = 0;
    for (const auto& [id, t] : kept) {
      std::int64_t want = 0;
      for (const auto& sheet : t->sheets) {
        for (const auto& area : sheet) want += area.rows;
      }
      const auto have = static_cast<std::int64_t>(results.Query("SELECT count(*) FROM " + id).Field(0).Number());
      Expect(have == want, id + " keeps " + std::to_string(have) + " rows, not " + std::to_string(want));
      rows += static_cast<double>(have);
    }
    kept_rows = rows / static_cast<double>(kept.size());
    lookups = Lookups(kept, count, 20240601);
    for (const Lookup& l : lookups) {
      const run::Variant got = Get(g, l);
      Expect(IsKept(got, l.value), l.hyo + " sheet " + std::to_string(l.sheet) + " area " + std::to_string(l.area) +
                                       " column " + l.column + " code " + std::to_string(l.code) + " item " + l.item +
                                       ": the lookup gave \"" + run::CStr(got) + "\"");
    }
    lookups_done = static_cast<std::int64_t>(lookups.size());
    run->ui.ExpectSilent("looking the kept values up");
  }
};

KeptRun& Institution() {
  static const std::unique_ptr<KeptRun> r = [] {
    auto k = std::make_unique<KeptRun>("institution");
    k->KeepAll(bench::SyntheticInstitution(bench::Shape{}), 4096);
    Expect(k->kept_tables == 16, "the 21 workbooks are not kept in 16 tables");
    return k;
  }();
  return *r;
}

// The large workbook's shape (bench_make_institution --large).
bench::Shape LargeShape() {
  bench::Shape shape;
  shape.tables = 1;
  shape.sheets = 20;
  shape.rows_min = shape.rows_max = 200;
  shape.cols_min = shape.cols_max = 12;
  shape.across = 5;
  return shape;
}

KeptRun& Large() {
  static const std::unique_ptr<KeptRun> r = [] {
    auto k = std::make_unique<KeptRun>("large");
    k->KeepAll(bench::SyntheticInstitution(LargeShape()), 1024);
    Expect(k->kept_rows == 20 * 10 * 200, "the large workbook does not keep 40,000 rows");
    // Hold the workbook again for the keeping benchmark.
    OpenWorkbook(k->run->g, k->home.path / "QTRV001001.xlsx", "QTRV001001");
    return k;
  }();
  return *r;
}

void LookupLoop(benchmark::State& state, KeptRun& k, const std::vector<Lookup>& lookups) {
  Expect(!lookups.empty(), "no lookups to time");
  run::RunState& g = k.run->g;
  std::size_t i = 0;
  for (auto _ : state) {
    const run::Variant v = Get(g, lookups[i++ % lookups.size()]);
    benchmark::DoNotOptimize(v);
  }
  k.lookups_done += state.iterations();
  state.SetItemsProcessed(state.iterations());
  OpenCounters(state, k.run->g, 2);  // the rule database and the results database
  state.counters["lookups_in_run"] = static_cast<double>(k.lookups_done);
  state.counters["kept_rows"] = k.kept_rows;
}

// Get_Hozon_Value over the kept tables of the 21 workbooks.
void BM_Get_Hozon_Value(benchmark::State& state) {
  KeptRun& k = Institution();
  LookupLoop(state, k, k.lookups);
}
BENCHMARK(BM_Get_Hozon_Value)->Unit(benchmark::kMicrosecond);

// The same in the large workbook's kept table (40,000 rows): lookups anywhere
// (0), only in its first worksheet, kept first (1), only in its last (2).
void BM_Get_Hozon_Value_LargeTable(benchmark::State& state) {
  KeptRun& k = Large();
  std::vector<Lookup> lookups;
  for (const Lookup& l : k.lookups) {
    if (state.range(0) == 0 || l.sheet == (state.range(0) == 1 ? 2 : 21)) lookups.push_back(l);
  }
  LookupLoop(state, k, lookups);
}
BENCHMARK(BM_Get_Hozon_Value_LargeTable)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// The keeping of the large workbook as a check ends it: Hozon_Init, Hozon_All
// (200 areas, 40,000 rows x 12 values) and the commit that replaces the kept
// table in the file.
void BM_Hozon_All(benchmark::State& state) {
  KeptRun& k = Large();
  run::RunState& g = k.run->g;
  for (auto _ : state) {
    db::Hozon_Init(g);
    tally::run::Hozon_All(g);
    db::Hozon_Commit(g);
    benchmark::DoNotOptimize(g.gHozon_Clear);
  }
  k.areas_kept += 200 * state.iterations();
  const double rows =
      db::SessionDatabase(g, g.gData_DB, kPassword).Query("SELECT count(*) FROM QTRV001001").Field(0).Number();
  Expect(rows == 40000 && g.gBumon_Count == 0, "the timed keeping did not keep 40,000 rows");
  k.run->ui.ExpectSilent("keeping the large workbook");
  OpenCounters(state, k.run->g, 2);  // the rule database and the results database
  state.counters["areas_in_run"] = static_cast<double>(k.areas_kept);
  state.counters["cells/s"] = benchmark::Counter(40000.0 * 12, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Hozon_All)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  benchmark::Shutdown();
  return 0;
}
