// The menu window tests' home folder (see menu_fixture.h).
#include "menu_fixture.h"

#include "db/engine.h"
#include "db/results.h"
#include "db/rules_text.h"

namespace tally::test {
namespace {

constexpr const char* kPassword = "menu-t3st 'key'";

std::string Quoted(const std::optional<std::string>& v) {
  if (!v) return "NULL";
  std::string out = "'";
  for (const char c : *v) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

MenuHome::MenuHome() {
  g.settings.home = dir.path();
  g.settings.db_password = kPassword;
  g.gData_DB = g.settings.results_stem + ".mdb";
  g.ui = &ui;
}

void MenuHome::BuildRules(const RuleProfile& p) {
  const std::string text = "INSERT INTO user VALUES (1, " + Quoted(p.code) + ", " + Quoted(p.name) +
                           ", '2001H002', " + Quoted(p.path) + ");\n" + "INSERT INTO Version_Inf VALUES (" +
                           Quoted(p.edition) + ", " + Quoted(p.suffix) + ");\n";
  db::BuildRulesFromText(text, "menu test rules", dir.path() / g.settings.rules_file, g.settings.db_password);
}

void MenuHome::MakeResults() { db::Make_DataDB(g); }

void MenuHome::OnResults(const std::string& sql, const std::vector<std::string>& values) {
  db::Database database(dir.path() / g.gData_DB, g.settings.db_password);
  std::vector<run::Variant> bound;
  for (const auto& v : values) bound.emplace_back(v);
  database.Execute(sql, bound);
}

void MenuHome::CopyShippedDocument(const std::string& name) {
  std::filesystem::copy_file(std::filesystem::path(TALLYSCOPE_SOURCE_DIR) / "data/home" / name, dir.path() / name);
}

}  // namespace tally::test
