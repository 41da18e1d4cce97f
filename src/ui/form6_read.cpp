// Reading the checked-status view's data from the results database.
#include "db/engine.h"
#include "ui/form6.h"

namespace tally::ui {

CheckedStatusData ReadCheckedStatus(run::RunState& g) {
  // The view opens the results database and closes it again when it has
  // read what it shows, whatever happens on the way.
  struct Closer {
    run::RunState& g;
    ~Closer() { db::Close_DB(g); }
  };
  db::Database& database = db::Open_DB(g, g.gData_DB, g.settings.db_password);
  const Closer closer{g};

  CheckedStatusData data;
  db::Recordset user = database.OpenTable("USER");
  if (!user.Eof() && user.FieldCount() > 2) data.institution = run::CStr(user.Field(2));

  db::Recordset list = database.Query("Select * from Hyo_Kanri ");
  if (list.Eof()) return data;
  data.records = list.Rows();
  data.fields = database.ColumnNames("Hyo_Kanri");
  return data;
}

}  // namespace tally::ui
