// The results database, the profiles and the edition check (see results.h).
#include "db/results.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "db/engine.h"
#include "db/hozon.h"
#include "run/interaction.h"
#include "run/xl_app.h"

namespace tally::db {

const std::array<HyoKanriRow, 21> kHyoKanriRows = {{
    {"QTRV001001", "1.総括表"},
    {"QTRV002001", "2.利益の内訳"},
    {"QTRV003001", "3.損失の内訳"},
    {"QTRV004101", "4.主要勘定（１）資産"},
    {"QTRV004201", "4.主要勘定（２）負債・資本"},
    {"QTRV005001", "5.商品有価証券・収支内訳表"},
    {"QTRV006001", "6.商品有価証券・主要勘定残高"},
    {"QTRV005002", "5.特定取引勘定収支内訳表"},
    {"QTRV006002", "6.特定取引勘定残高"},
    {"QTRV007000", "7.貸倒引当金、退職給与・・・・"},
    {"QTRV008000", "8.経費の内訳調"},
    {"QTRV009000", "9.主要経営諸指標"},
    {"QTRV010000", "10.有価証券等の状況"},
    {"QTRV011000", "11.単体自己資本比率"},
    {"QTRV012000", "12.主要勘定各店別内訳表"},
    {"QTRV013000", "13.大口与信情報"},
    {"QTRV014000", "14.土地の含み損益"},
    {"QTRV101000", "連結　主要損益"},
    {"QTRV102000", "連結　主要勘定"},
    {"QTRV103000", "連結　自己資本比率"},
    {"QTRV104000", "連結　有価証券等の状況"},
}};

namespace {

// Texts of the messages this program adds where a failure would otherwise
// pass unnoticed.
constexpr std::string_view kRecordTitle = "チェック結果の記録";
constexpr std::string_view kStampFailed =
    "チェック結果をワークブック（1枚目のシートのセルA15）に書き込めませんでした。";
constexpr std::string_view kNoWorkbook = "ワークブックが開かれていません。";
constexpr std::string_view kResultNotRecorded = "チェック結果を結果データベースに記録できませんでした。";
constexpr std::string_view kProfileNotSaved = "利用者情報をルールデータベースに保存できませんでした。";

//! Closes the current database when the scope ends, however it ends.
class CloseAtEnd {
 public:
  explicit CloseAtEnd(run::RunState& g) : g_(g) {}
  ~CloseAtEnd() { Close_DB(g_); }
  CloseAtEnd(const CloseAtEnd&) = delete;
  CloseAtEnd& operator=(const CloseAtEnd&) = delete;

 private:
  run::RunState& g_;
};

void Tell(run::RunState& g, std::string_view text, run::Icon icon) {
  if (g.ui != nullptr) g.ui->MsgBox(text, run::Buttons::Ok, icon, kRecordTitle);
}

//! Writes the stamp cell A15 of the first worksheet (activated first when
//! `activate`), its protection put back whatever happens; reports a failure
//! and returns false.
bool WriteStampCell(run::RunState& g, const run::Variant& value, bool activate) {
  run::XlApp& xl = *g.gXlApp;
  const std::string& password = g.settings.sheet_password;
  try {
    if (activate) xl.Activate(1);
    xl.Unprotect(1, password);
    try {
      xl.SetValue(1, "A15", value);
    } catch (const run::XlError&) {
      xl.Protect(1, password);  // never leave the sheet open after a failed write
      throw;
    }
    xl.Protect(1, password);
    return true;
  } catch (const run::XlError& e) {
    Tell(g, std::string(kStampFailed) + "\r" + e.what(), run::Icon::Exclamation);
    return false;
  }
}

//! Writes the workbook's stamp; reports a failure and returns false.
bool Stamp(run::RunState& g, const std::string& stamp) {
  if (!g.gXlApp) {
    Tell(g, std::string(kStampFailed) + "\r" + std::string(kNoWorkbook), run::Icon::Exclamation);
    return false;
  }
  return WriteStampCell(g, run::Variant(stamp), true);
}

//! The profile as the four columns of a profile row hold it.
std::array<run::Variant, 4> ProfileValues(const run::RunState& g) {
  return {run::Variant(g.gKinyu_CD), run::Variant(g.gKinyu_Name), run::Variant(g.gKijun_Bi), run::Variant(g.gFolder)};
}

//! True when the profile row (ID 1) of a profile table holds the run's
//! profile already.
bool ProfileIsCurrent(Database& db, std::string_view table, const run::RunState& g) {
  const Recordset rs = db.Select(table, "ID = 1");
  if (rs.Eof()) return false;
  const auto values = ProfileValues(g);
  const std::array<std::string_view, 4> names = {"KINYU_CD", "KINYU_NAME", "KIKAN", "PATH"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const run::Variant& stored = rs.Field(names[i]);
    if (!stored.IsText() || stored.Text() != values[i].Text()) return false;
  }
  return true;
}

//! Writes the profile row (ID 1) of a profile table, adding it when missing.
void WriteProfile(Database& db, std::string_view table, const run::RunState& g) {
  Recordset rs = db.Select(table, "ID = 1");
  if (rs.Eof()) {
    rs.AddNew();
    rs.SetField("ID", 1);
  } else {
    rs.Edit();
  }
  rs.SetField("KINYU_CD", g.gKinyu_CD);
  rs.SetField("KINYU_NAME", g.gKinyu_Name);
  rs.SetField("KIKAN", g.gKijun_Bi);
  rs.SetField("PATH", g.gFolder);
  rs.Update();
}

//! The profile row of the rule database, or nullopt when there is none.
std::optional<std::vector<run::Variant>> RuleProfile(run::RunState& g) {
  Database& db = Open_DB(g, g.settings.rules_file, g.settings.db_password);
  CloseAtEnd close(g);
  Recordset rs = db.Select("user", "ID = 1");
  if (rs.Eof()) return std::nullopt;
  return rs.Rows().front();
}

}  // namespace

std::string CheckTimeText(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

void Make_DataDB(run::RunState& g) {
  NewDatabaseFile nf(HomeFile(g, g.gData_DB), g.settings.db_password);
  Database& db = nf.Db();
  {
    Transaction tx(db);
    db.CreateTable("Hyo_Kanri", {{"表の番号", FieldType::Text, 50},
                                 {"表名", FieldType::Text, 50},
                                 {"チェック結果", FieldType::Text, 50},
                                 {"表内", FieldType::Integer},
                                 {"Warning", FieldType::Integer},
                                 {"部門間", FieldType::Integer},
                                 {"チェック日時", FieldType::DateTime},
                                 {"ファイル名", FieldType::Text, 255}});
    db.CreateTable("USER", {{"ID", FieldType::Integer},
                            {"KINYU_CD", FieldType::Text, 4},
                            {"KINYU_NAME", FieldType::Text, 50},
                            {"KIKAN", FieldType::Text, 50},
                            {"PATH", FieldType::Text, 255}});
    Recordset hyo = db.OpenTable("Hyo_Kanri");
    for (const auto& row : kHyoKanriRows) {
      hyo.AddNew();
      hyo.SetField("表の番号", std::string(row.id));
      hyo.SetField("表名", std::string(row.name));
      hyo.Update();
    }
    Recordset user = db.OpenTable("user");
    user.AddNew();
    user.SetField("ID", 1);
    user.Update();
    tx.Commit();
  }
  nf.Publish();
}

void Unstamp(run::RunState& g) {
  if (!g.gXlApp) return;
  run::XlApp& xl = *g.gXlApp;
  try {
    const std::string old = run::CStr(xl.Value(1, "A15"));
    if (!old.starts_with("Verified") && !old.starts_with("Failed")) return;
  } catch (const run::XlError&) {
    return;  // no first worksheet: nothing was stamped
  }
  WriteStampCell(g, run::Variant(), false);
}

bool Record_Result(run::RunState& g, int errors, int warnings, int bumon) {
  const std::string result = errors == 0 ? "Verified" : "Failed";

  const std::string checked_at = CheckTimeText(g.now());
  // The file the workbook is saved to: the workbook itself, or for an .xls
  // the .xlsx beside it that receives the corrections and the stamp.
  const std::string file =
      (g.gXlApp ? g.gXlApp->SaveTarget() : std::filesystem::path(g.gFolder) / g.gFile_Name).string();
  bool row_written = false;
  try {
    Open_DB(g, g.gData_DB, g.settings.db_password);
    CloseAtEnd close(g);
    // The kept table of the check and its result row go into the file in
    // one transaction: a reader never sees the one without the other.
    Hozon_Commit(g, [&](Database& db) {
      WriteProfile(db, "USER", g);
      Recordset rs = db.Select("Hyo_Kanri", "\"表の番号\" = ?", {g.gHyo_ID});
      if (!rs.Eof()) {
        rs.Edit();
        rs.SetField("チェック結果", result);
        rs.SetField("表内", errors);
        rs.SetField("Warning", warnings);
        rs.SetField("部門間", bumon);
        rs.SetField("チェック日時", checked_at);
        rs.SetField("ファイル名", file);
        rs.Update();
        row_written = true;
      }
    });
  } catch (const DbError& e) {
    Tell(g, std::string(kResultNotRecorded) + "\r" + e.what(), run::Icon::Critical);
    Unstamp(g);
    return false;
  }
  if (!row_written) {
    Tell(g, std::string(kResultNotRecorded) + "\r" + "表 " + g.gHyo_ID + " はチェック済み情報の一覧にない表です。",
         run::Icon::Exclamation);
    Unstamp(g);
    return false;
  }
  // The workbook carries only a verdict the results database holds: it is
  // stamped once the row is written, never before.
  Stamp(g, result + "001");

  g.gAnswer.clear();
  if (g.ui != nullptr) g.ui->CheckedStatus(g);

  try {
    // Written only when it changed: a folder of workbooks of one institution
    // and period costs one commit of this file, not one per workbook.
    Database& rules = Open_DB(g, g.settings.rules_file, g.settings.db_password);
    if (!ProfileIsCurrent(rules, "user", g)) {
      Transaction tx(rules);
      WriteProfile(rules, "user", g);
      tx.Commit();
    }
  } catch (const DbError& e) {
    Tell(g, std::string(kProfileNotSaved) + "\r" + e.what(), run::Icon::Exclamation);
  }
  return true;
}

void Clear_Checked(run::RunState& g) {
  Database& db = Open_DB(g, g.gData_DB, g.settings.db_password);
  CloseAtEnd close(g);
  Transaction tx(db);
  const auto names = db.TableNames();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it->starts_with("QT")) db.DeleteTable(*it);
  }
  db.Execute(
      "UPDATE Hyo_Kanri SET \"チェック結果\" = NULL, \"表内\" = NULL, \"Warning\" = NULL, \"部門間\" = NULL, "
      "\"チェック日時\" = NULL, \"ファイル名\" = NULL WHERE \"チェック結果\" <> ''");
  tx.Commit();
}

void Read_User(run::RunState& g, std::string& folder) {
  const auto row = RuleProfile(g);
  if (!row) return;
  if (row->size() > 4 && !(*row)[4].IsBlank()) folder = run::CStr((*row)[4]);
}

void Read_Profile(run::RunState& g, std::string& code) {
  const auto row = RuleProfile(g);
  if (!row) return;
  if (row->size() > 1 && !(*row)[1].IsBlank()) code = run::CStr((*row)[1]);
}

void Check_Version(run::RunState& g, std::string& edition, std::string& version) {
  Database& db = Open_DB(g, g.settings.rules_file, g.settings.db_password);
  CloseAtEnd close(g);
  const Recordset rs = db.OpenTable("Version_Inf");
  if (rs.Eof() || rs.FieldCount() < 2) return;
  edition = run::CStr(rs.Field(0));
  version = run::CStr(rs.Field(1));
}

void Load_CrossFName(run::RunState& g, const std::string& hyo_id, std::string& table_name, std::string& file_name) {
  if (hyo_id.empty()) return;
  Database& db = Open_DB(g, g.gData_DB, g.settings.db_password);
  const Recordset rs = db.Select("Hyo_Kanri", "\"表の番号\" = ?", {hyo_id});
  if (rs.Eof()) {
    file_name = "None";
    if (g.ui != nullptr) {
      g.ui->MsgBox("該当するレコードがありません。(Cross_FName)", run::Buttons::Ok, run::Icon::None,
                   run::kDefaultTitle);
    }
    return;
  }
  table_name = run::CStr(rs.Field("表名"));
  file_name = run::CStr(rs.Field("ファイル名"));
}

}  // namespace tally::db
