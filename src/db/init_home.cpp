// Home folder initialisation (see init_home.h).
#include "db/init_home.h"

#include <stdexcept>
#include <system_error>

#include "db/engine.h"
#include "db/results.h"
#include "db/rules_text.h"
#include "run/settings.h"
#include "run/state.h"

namespace tally::db {

InitHomeResult InitHome(const std::filesystem::path& home, const std::filesystem::path& rules_sql) {
  std::error_code ec;
  std::filesystem::create_directories(home, ec);
  if (ec) throw DbError("Cannot create the home folder \"" + home.string() + "\": " + ec.message() + ".");
  run::RunState g;
  try {
    g.settings = run::LoadSettings(home);
  } catch (const std::runtime_error& e) {
    throw DbError(e.what());
  }
  if (g.settings.db_password.empty()) {
    // Without a password the databases would be written unencrypted, and
    // every check would then refuse them.
    throw DbError(
        "データベースのパスワードが空です。設定（db_password）か環境変数 TALLYSCOPE_DB_PASSWORD "
        "でパスワードを指定してください。\n"
        "The database password is empty: init writes only encrypted databases.");
  }
  g.gData_DB = g.settings.results_stem + ".mdb";
  InitHomeResult made{HomeFile(g, g.settings.rules_file), HomeFile(g, g.gData_DB)};
  for (const auto& file : {made.rules_db, made.results_db}) {
    // symlink_status rather than status, so a link at either path counts as an existing file, even
    // when its target is missing, and nothing is ever written through it.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
      throw DbError("The database \"" + file.string() + "\" exists already; init never overwrites a database.");
    }
  }
  // The rule database is built first, so if this throws the results database has not been made yet
  // and there is nothing to clean up.
  BuildRules(rules_sql, made.rules_db, g.settings.db_password);
  try {
    Make_DataDB(g);
  } catch (...) {
    std::filesystem::remove(made.rules_db, ec);
    throw;
  }
  return made;
}

}  // namespace tally::db
