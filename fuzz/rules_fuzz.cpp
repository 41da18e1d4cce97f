// Fuzz target: a rule text, as the association's rule file may come. It is
// built into a rule database (BuildRulesFromText); a text that builds is
// then
//   - read back by the loaders, which must succeed on a database just built;
//   - checked by the rule database checker, which never fails on rule data;
//   - dumped, built again from the dump and dumped again, which must give
//     the same text;
//   - run: every area it defines is read from a workbook made here and put
//     through the checks in the driver's order (table-specific, breakdown,
//     cross-table, multi-table, row and column checks, the keeping), and the
//     inter-department check at the end. A check may fail only as the
//     program reports bad rule data (a program error, shown to the user);
//     any other exception escapes as a crash.
//
// The databases use a raw key (no key derivation), so that a run costs
// milliseconds; they live in a temporary folder of the process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "checks/inter/inter.h"
#include "checks/single/check_gyo.h"
#include "checks/single/check_kobetsu.h"
#include "checks/single/check_retu.h"
#include "checks/single/matrix.h"
#include "db/hozon.h"
#include "db/results.h"
#include "db/rules.h"
#include "db/rules_text.h"
#include "fuzz_support.h"
#include "rulecheck/rule_check.h"

namespace {

namespace fs = std::filesystem;

const std::string kKey = "x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'";

const fs::path& Home() {
  static const fs::path home = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return tally::fuzz::ProcessFolder(base, "tallyscope-rules-fuzz");
  }();
  return home;
}

void Clear() {
  for (const auto& e : fs::directory_iterator(Home())) fs::remove(e.path());
}

// A report workbook for every area a rule may define: five department
// sheets, rows 1..60 of columns A..L holding numbers, with row codes in B
// and the odd text, dash, space, full-width digits and third decimal that
// the cleaning meets.
std::unique_ptr<workbook::Workbook> MakeWorkbook() {
  auto wb = workbook::Workbook::Create();
  const char* names[] = {"全店", "国内", "国際", "海外", "合計"};
  for (const char* name : names) {
    workbook::Sheet& s = wb->AddSheet(name);
    for (std::uint32_t r = 1; r <= 60; ++r) {
      for (std::uint32_t c = 1; c <= 12; ++c) {
        const workbook::CellRef ref{r, c};
        if (c == 2) {
          if (r % 5 != 0) s.SetNumber(ref, r);
        } else if (c == 3) {
          s.SetText(ref, r % 9 == 0 ? "その他" : r % 11 == 0 ? "合計" : "項目");
        } else if ((r * 13 + c) % 29 == 0) {
          s.SetText(ref, (r + c) % 3 == 0 ? "-" : (r + c) % 3 == 1 ? "abc" : "１２");
        } else if ((r * 7 + c) % 31 == 0) {
          s.SetNumber(ref, r + 0.125 * c);
        } else {
          s.SetNumber(ref, r * 100.0 + c);
        }
      }
    }
  }
  wb->MarkUnchanged();
  return wb;
}

// The driver's area loop over one sheet identifier.
void RunAreas(tally::run::RunState& g) {
  using tally::fuzz::Step;
  namespace checks = tally::checks;
  namespace db = tally::db;
  Step([&] { db::Hozon_Init(g); });
  for (int sheet = 1; sheet <= g.gXlApp->SheetsCount(); ++sheet) {
    for (int area = 1; area <= 10; ++area) {
      g.gAnswer.clear();
      g.gErr_Count = 0;
      g.gWarn_Count = 0;
      db::AreaDef def;
      Step([&] { db::Load_Area(g, sheet, area, def); });
      if (def.found != 1) continue;
      g.gKoumoku_Retu = def.koumoku;
      bool built = false;
      Step([&] {
        checks::Set_Matrix(g, sheet, area, def.row_range, def.col_letters, def.col_kinds, def.col_numbers,
                           def.excluded);
        built = true;
      });
      if (!built) continue;
      g.gSheet_No = sheet;
      g.gArea_No = area;
      Step([&] { checks::Check_Kobetsu(g); });
      Step([&] { checks::Check_Uchiwake(g); });
      Step([&] { checks::Check_Cross(g); });
      Step([&] { checks::Check_Multi(g); });
      if (g.gData_Count > 0) {
        Step([&] { checks::Check_Gyo(g, g.gKoumoku_Retu); });
        Step([&] { checks::Check_Retu(g, g.gKoumoku_Retu); });
      }
      Step([&] { db::Hozon_Area(g); });
    }
  }
  Step([&] { checks::Check_Bumon(g); });
  Step([&] { db::Close_DB(g); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace db = tally::db;
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Clear();
  const fs::path rules = Home() / "VuzivarI.mdb";
  try {
    db::BuildRulesFromText(text, "fuzz.sql", rules, kKey);
  } catch (const db::DbError&) {
    return 0;
  }

  tally::fuzz::SilentUi ui;
  tally::run::RunState g;
  g.ui = &ui;
  g.settings.home = Home();
  g.settings.db_password = kKey;
  g.gData_DB = "UWYI555134.mdb";
  g.gKinyu_CD = "0123";
  g.gKijun_Bi = "2001H002";

  // A database just built must load, and its checker never fails.
  const db::RuleTables* tables = nullptr;
  try {
    tables = &db::Rules(g);
  } catch (const db::DbError&) {
    __builtin_trap();
  }
  (void)db::CheckRuleTables(*tables);

  // Build and dump are each other's inverse on a dump.
  const std::string dump = db::DumpRules(rules, kKey);
  const fs::path again = Home() / "again.mdb";
  try {
    db::BuildRulesFromText(dump, "dump.sql", again, kKey);
  } catch (const db::DbError&) {
    __builtin_trap();
  }
  if (db::DumpRules(again, kKey) != dump) __builtin_trap();

  // Run every sheet identifier the areas name (a few), over a workbook.
  std::set<std::string> ids;
  for (const auto& row : tables->area) {
    if (row.size() > 1 && ids.size() < 3) ids.insert(tally::run::CStr(row[1]));
  }
  db::Make_DataDB(g);
  for (const auto& id : ids) {
    g.gHyo_ID = id;
    g.gBumon_Data.ReDim(5);
    g.gXlApp = tally::run::XlApp::Adopt(MakeWorkbook(), Home() / "book.xlsx", &ui);
    RunAreas(g);
    g.gXlApp.reset();
    tally::run::Clear_Globals(g);
  }
  return 0;
}
