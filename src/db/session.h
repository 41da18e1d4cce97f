// The database layer's per-run session (kept in RunState::db_session): the
// connections the run opened, the current database (gDB), and the rule
// tables read once with their indexes. Internal to src/db.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/engine.h"
#include "db/rules.h"
#include "run/state.h"

namespace tally::db::detail {

//! The key of a rule row: sheet identifier, sheet number, area number.
struct AreaKey {
  std::string hyo_id;
  int sheet = 0;
  int area = 0;
  bool operator==(const AreaKey&) const = default;
};

struct AreaKeyHash {
  std::size_t operator()(const AreaKey& k) const {
    const std::size_t h = std::hash<std::string>()(k.hyo_id);
    return h ^ (std::hash<long long>()((static_cast<long long>(k.sheet) << 32) ^ k.area) + 0x9e3779b97f4a7c15ULL +
                (h << 6) + (h >> 2));
  }
};

//! Row positions of the rules of each area, in table order.
using AreaIndex = std::unordered_map<AreaKey, std::vector<std::size_t>, AreaKeyHash>;

//! The data keeping of the workbook under check (hozon.cpp): the table this
//! run stages in the results database's connection, until the end of the
//! workbook writes it into the file.
struct Keeping {
  std::string table;    //!< the sheet identifier staged ("" none)
  bool failed = false;  //!< the whole-workbook keeping failed: nothing of this check is written
  //! The staged table is private to the run's connection, so what it is
  //! like is known here without asking: whether it was made, its columns.
  bool made = false;
  //! The staged table began as a copy of the file's table, whose rows are
  //! not among `areas`.
  bool copied = false;
  //! Every row of the staged table has the rowid its worksheet, area and
  //! place in the area give it (hozon.cpp's RowKey), so its rowid order is
  //! worksheet, area and row order, whatever order the areas were kept in,
  //! and an area's rows are a range of rowids: the staged table then has no
  //! index (the file's table gets it when the staged one is written there).
  bool in_order = false;
  std::vector<std::string> columns;
  //! The dotted "その他" / "合計" rows of an area, or before it on its worksheet.
  struct Named {
    int sonota = 0;
    int goukei = 0;
    bool operator==(const Named&) const = default;
  };
  //! An area in the staged table and what it was kept from.
  struct Area {
    std::size_t fingerprint = 0;       //!< of the rows it was kept with
    Named earlier;                     //!< the dotted rows its names counted on from
    Named added;                       //!< the dotted rows among its own
    Named counters;                    //!< gSonota_Count, gGoukei_Count after it
    std::vector<std::string> columns;  //!< its value columns' kept names
    //! The settled read of the matrix it was kept from (run::RunState::
    //! MatrixSource), if it was one.
    std::optional<run::RunState::MatrixSource> source;
  };
  //! The areas in the staged table, by (sheet, area).
  std::map<std::pair<int, int>, Area> areas;
};

class Session final : public run::RunResource {
 public:
  struct Entry {
    std::shared_ptr<Database> db;
    std::uintmax_t dev = 0;
    std::uintmax_t ino = 0;
    std::string password;
  };
  std::map<std::filesystem::path, Entry> open;
  //! Databases replaced because their file changed; kept alive so that a
  //! reference handed out earlier never dangles.
  std::vector<std::shared_ptr<Database>> retired;
  std::shared_ptr<Database> current;
  std::size_t real_opens = 0;
  Keeping keeping;

  std::optional<RuleTables> rules;
  AreaIndex area_index;
  AreaIndex retu_index;
  AreaIndex gyo_index;
  std::unordered_map<long long, std::size_t> retu_mei_index;  //!< column number -> first row

  //! The connection to a file, opened (and counted) when the run has none or
  //! the file was replaced since.
  Database& Get(const std::filesystem::path& file, const std::string& password);
  //! Takes rule tables and builds their indexes.
  void InstallRules(RuleTables tables);
};

//! The run's session, made on first use.
Session& SessionOf(run::RunState& g);

}  // namespace tally::db::detail
