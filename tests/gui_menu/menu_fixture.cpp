// The menu window tests' home folder (see menu_fixture.h).
#include "menu_fixture.h"

#include <map>

#include "db/engine.h"
#include "db/results.h"
#include "db/rules_text.h"

namespace tally::test {
namespace {

// Rule databases are cached by their text alone, so every home must use this one password for a
// copied database to open in a later test.
constexpr const char* kPassword = "menu-t3st 'key'";

// Renders an optional string as an SQL literal: nullopt becomes NULL, and each single quote is
// doubled, so O'K becomes 'O''K'.
std::string Quoted(const std::optional<std::string>& v) {
  if (!v) return "NULL";
  std::string out = "'";
  for (const char c : *v) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Databases are built once per program and copied into each test's home:
// building one derives its key and writes every table, which would cost
// most of each test's time.
const TempDir& CacheDir() {
  // A function-local static, so the folder is made on the first call and shared by every later
  // test in the program.
  static const TempDir dir;
  return dir;
}

std::filesystem::path CachedRules(const std::string& text, const std::string& password) {
  // Keyed by the full rule text. The file name uses the map's size at build time, so the first
  // distinct text goes to rules0.db, the second to rules1.db, and so on.
  static std::map<std::string, std::filesystem::path> built;
  auto it = built.find(text);
  if (it == built.end()) {
    const auto file = CacheDir() / ("rules" + std::to_string(built.size()) + ".db");
    db::BuildRulesFromText(text, "menu test rules", file, password);
    it = built.emplace(text, file).first;
  }
  return it->second;
}

// Built on the first call only. Later calls return that first path whatever settings or name they
// pass.
std::filesystem::path CachedResults(const run::Settings& settings, const std::string& name) {
  static std::filesystem::path built;
  if (built.empty()) {
    const auto folder = CacheDir() / "results";
    std::filesystem::create_directories(folder);
    {
      run::RunState maker;
      maker.settings = settings;
      // The copy's home is pointed at the cache folder, so Make_DataDB writes there rather than
      // into the calling test's home.
      maker.settings.home = folder;
      maker.gData_DB = name;
      db::Make_DataDB(maker);
    }  // the maker's connections close here
    built = folder / name;
  }
  return built;
}

}  // namespace

// gData_DB is derived from results_stem plus ".mdb". MakeResults and OnResults both use that name
// inside this home's folder.
MenuHome::MenuHome() {
  g.settings.home = dir.path();
  g.settings.db_password = kPassword;
  g.gData_DB = g.settings.results_stem + ".mdb";
  g.ui = &ui;
}

void MenuHome::BuildRules(const RuleProfile& p) {
  const std::string text = "INSERT INTO user VALUES (1, " + Quoted(p.code) + ", " + Quoted(p.name) + ", '2001H002', " +
                           Quoted(p.path) + ");\n" + "INSERT INTO Version_Inf VALUES (" + Quoted(p.edition) + ", " +
                           Quoted(p.suffix) + ");\n";
  // std::filesystem::copy_file with default options throws if the target already exists, so
  // BuildRules can run at most once per home.
  std::filesystem::copy_file(CachedRules(text, g.settings.db_password), dir.path() / g.settings.rules_file);
}

void MenuHome::MakeResults() {
  std::filesystem::copy_file(CachedResults(g.settings, g.gData_DB), dir.path() / g.gData_DB);
}

void MenuHome::OnResults(const std::string& sql, const std::vector<std::string>& values) {
  // Each call opens its own connection for just this one statement.
  db::Database database(dir.path() / g.gData_DB, g.settings.db_password);
  std::vector<run::Variant> bound;
  // Every value is bound as a string variant, in the order given.
  for (const auto& v : values) bound.emplace_back(v);
  database.Execute(sql, bound);
}

void MenuHome::CopyShippedDocument(const std::string& name) {
  // TALLYSCOPE_SOURCE_DIR must be defined at compile time. Documents are read from the source
  // tree's data/home folder.
  std::filesystem::copy_file(std::filesystem::path(TALLYSCOPE_SOURCE_DIR) / "data/home" / name, dir.path() / name);
}

}  // namespace tally::test
