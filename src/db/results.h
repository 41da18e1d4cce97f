// The results database (the table list with each table's last result, the
// user profile), the profile of the rule database, and the edition check.
//
// The results database is the file gData_DB of the home folder, keyed with
// the common database password. It holds:
//   Hyo_Kanri  表の番号, 表名, チェック結果, 表内, Warning, 部門間, チェック日時,
//              ファイル名: one row per report table (21 rows, made with the file)
//   USER       ID, KINYU_CD, KINYU_NAME, KIKAN, PATH: one row with ID 1
//   and the kept-data tables of the data keeping (one per sheet identifier).
// チェック日時 holds the local date and time of the check as the text
// "YYYY-MM-DD HH:MM:SS" (it sorts and compares as a date does). ファイル名
// holds the workbook's path (folder, "/", file name).
//
// Every procedure that writes does so in one transaction per database file.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "run/state.h"

namespace tally::db {

//! The rows Make_DataDB puts into Hyo_Kanri, in order: 表の番号 and 表名.
struct HyoKanriRow {
  std::string_view id;
  std::string_view name;
};
extern const std::array<HyoKanriRow, 21> kHyoKanriRows;

//! The check time as stored in チェック日時: local time "YYYY-MM-DD HH:MM:SS".
std::string CheckTimeText(std::chrono::system_clock::time_point t);

//! Make_DataDB: creates the results database gData_DB in the home folder
//! with Hyo_Kanri (its 21 rows) and USER (the row ID = 1). Throws DbError
//! when the file exists and is not empty (a database is never created over
//! an existing file) or cannot be made; a failure leaves no file behind.
void Make_DataDB(run::RunState& g);

//! Record_Result: records the result of the checked workbook ("Verified"
//! without errors, else "Failed"; warnings do not decide):
//!  - the results database: the profile (USER) and the table's Hyo_Kanri row
//!    in one transaction, which also writes the check's kept table
//!    (Hozon_Commit);
//!  - once that is written, the stamp: the result followed by "001" into A15
//!    of worksheet 1 through g.gXlApp (unprotect with the sheet password,
//!    write, protect again), so that a workbook never carries a verdict the
//!    results database did not record;
//!  - the checked-status list (g.ui->CheckedStatus);
//!  - the profile row of the rule database (user), when it changed.
//! A stamp that cannot be written is reported to the user and the recording
//! goes on. A results database that cannot be written, or a check whose
//! values could not be kept, is reported and ends the procedure (nothing of
//! the results database's transaction is written: the previous kept table
//! and result stay; the workbook is not stamped). A sheet identifier without
//! a Hyo_Kanri row is reported; the profile is still written and the
//! procedure ends there, the workbook unstamped. Returns true
//! when the table's result row was written. When it was not, a verdict an
//! earlier check stamped into the workbook is taken out (Unstamp).
bool Record_Result(run::RunState& g, int errors, int warnings, int bumon);

//! Takes out of the workbook under check a verdict stamped by an earlier
//! check ("Verified…" or "Failed…" in A15 of its first worksheet), for a
//! check whose own result was not recorded: the workbook never carries a
//! verdict about values since corrected. Anything else in the cell stays. A
//! cell that cannot be written is reported.
void Unstamp(run::RunState& g);

//! Clear_Checked: in the results database, deletes every kept-data table
//! (name beginning with "QT") and empties the result columns of every
//! Hyo_Kanri row that has a result, in one transaction. Throws DbError.
void Clear_Checked(run::RunState& g);

//! Read_User: folder = PATH of the rule database's user row (ID 1); left
//! unchanged when there is no row or PATH is empty. Throws DbError when the
//! rule database cannot be read.
void Read_User(run::RunState& g, std::string& folder);
//! Read_Profile: code = KINYU_CD of the same row; left unchanged when there
//! is none.
void Read_Profile(run::RunState& g, std::string& code);
//! Check_Version: edition and version = positions 0 and 1 of the first
//! Version_Inf row of the rule database, as texts; unchanged without a row.
void Check_Version(run::RunState& g, std::string& edition, std::string& version);

//! Load_CrossFName: for a non-empty sheet identifier, the first Hyo_Kanri row
//! of the results database with that 表の番号 gives table_name (表名) and
//! file_name (ファイル名), as texts. Without a match file_name = "None" and
//! the message "該当するレコードがありません。(Cross_FName)" is shown.
void Load_CrossFName(run::RunState& g, const std::string& hyo_id, std::string& table_name, std::string& file_name);

}  // namespace tally::db
