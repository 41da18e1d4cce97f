// Hostile inputs through a real run: Check_Main with the headless front end
// on broken and malicious workbooks, workbook text that must stay data,
// damaged rule databases and a home folder the run may not write. Every
// case must end with a clear message (or read the text as plain data), never
// a crash, and leave the results database sound: it passes the sqlcipher
// shell's integrity check, its table list is intact, and nothing is created
// in the home folder or outside it.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "db/engine.h"
#include "db/hozon.h"
#include "db/rules_text.h"
#include "robust/robust_support.h"
#include "run/settings.h"

namespace tally::robust {
namespace {

using run::WorkbookResult;

constexpr const char* kNotReport = "このシートは決算状況表ではありません。最初からやり直してください。";
constexpr const char* kCannotOpen = "ファイルを開けませんでした。";
constexpr const char* kClean = "エラー、警告(Warning)はありません。提出可能です。";
constexpr const char* kNotComplete = "チェック結果を記録できなかったため、このファイルはまだ提出できません。";

// Texts that must stay data wherever a workbook puts them.
const std::vector<std::string>& HostileTexts() {
  static const std::vector<std::string> texts = {
      "'; DROP TABLE Hyo_Kanri; --",
      "x\"); DELETE FROM USER; --",
      "a;b;c",
      "../../etc/passwd",
      "..\\..\\Windows\\win.ini",
      "改行\nタブ\t制御\x01\x1f終",
      "%s%n{0}$(id)`id`",
  };
  return texts;
}

std::string ReportBytes(const Report& r = Report{}) {
  test::TempDir dir;
  r.Write(dir / "r.xlsx");
  return test::ReadFile(dir / "r.xlsx");
}

std::string Part(const std::string& zip, const std::string& name) {
  for (const auto& [n, data] : Unzip(zip)) {
    if (n == name) return data;
  }
  throw std::runtime_error("no part " + name);
}

// Deep nesting of an unknown element, `depth` levels.
std::string Deep(int depth) {
  std::string s;
  s.reserve(static_cast<std::size_t>(depth) * 7);
  for (int i = 0; i < depth; ++i) s += "<x>";
  for (int i = 0; i < depth; ++i) s += "</x>";
  return s;
}

// The report with `inserted` put into a part just before `before` (the first one).
std::string Inserted(const std::string& part, const std::string& before, const std::string& inserted) {
  const std::string zip = ReportBytes();
  std::string xml = Part(zip, part);
  const auto at = xml.find(before);
  if (at == std::string::npos) throw std::runtime_error(part + " has no " + before);
  xml.insert(at, inserted);
  return ReplacePart(zip, part, xml);
}

std::string Replaced(const std::string& part, const std::string& pattern, const std::string& with) {
  const std::string zip = ReportBytes();
  const std::string xml = std::regex_replace(Part(zip, part), std::regex(pattern), with);
  return ReplacePart(zip, part, xml);
}

// A rule text that differs from the tests' one.
void RebuildRules(const Home& home, const std::function<std::string(std::string)>& change,
                  const std::string& password = kPassword) {
  std::string text = test::ReadFile(fs::path(TALLYSCOPE_TEST_DATA) / "robust/rules.sql");
  fs::remove(home.RulesFile());
  db::BuildRulesFromText(change(text), "hostile.sql", home.RulesFile(), password);
}

// A column of a kept-data table, rows in the order kept.
std::vector<std::string> KeptColumn(const Home& home, const std::string& column, int sheet) {
  db::Database d(home.ResultsFile(), kPassword);
  const auto rs = d.Query("SELECT " + column + " FROM QTRV008000 WHERE Sheet_No = ? ORDER BY rowid", {sheet});
  std::vector<std::string> out;
  for (const auto& row : rs.Rows()) out.push_back(run::CStr(row.at(0)));
  return out;
}

// A run that may not write its home folder. Root (as CI runs) ignores
// permission bits, so as root the run goes to a child process that gives up
// root for the unprivileged user "nobody" (65534), for whom the home folder
// and its files, owned by root, are read-only; as another user the folder
// (and for ReadOnly its files) lose their write permission.
enum class Confinement {
  None,
  ReadOnly,   //!< neither the folder nor the database files can be written
  NoNewFile,  //!< the database files can be written, the folder takes no new file (a journal)
};

// Runs the check in a child process confined as above; the transcript comes
// back through a file, the workbook's result through the exit status.
Outcome RunConfined(const Home& home, const fs::path& workbook, Confinement confinement) {
  ScratchDir out_dir;
  fs::permissions(out_dir.path(), fs::perms::all);
  const fs::path transcript = out_dir / "transcript";
  const std::vector<fs::path> databases = {home.RulesFile(), home.ResultsFile()};
  const pid_t pid = Fork([&] {
    if (geteuid() == 0) {
      fs::permissions(home.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
      if (confinement == Confinement::NoNewFile) {
        for (const auto& f : databases) {
          if (chown(f.c_str(), 65534, 65534) != 0) return 20;
        }
      }
      if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
        return 21;
      }
    } else {
      if (confinement == Confinement::ReadOnly) {
        for (const auto& f : databases) fs::permissions(f, fs::perms::owner_read);
      }
      fs::permissions(home.Dir(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    const Outcome out = RunCheck(home, workbook);
    test::WriteFile(transcript, out.Text());
    if (out.stopped || out.summary.workbooks.size() != 1) return 22;
    return static_cast<int>(out.summary.workbooks[0].result);
  });
  const int status = Wait(pid);
  // The parent (not confined) puts the permissions back.
  fs::permissions(home.Dir(), fs::perms::owner_all);
  for (const auto& f : databases) fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
  Outcome out;
  std::istringstream in(test::ReadFile(transcript));
  for (std::string line; std::getline(in, line);) out.lines.push_back(line);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 20) << "the confined run failed: status " << status;
  if (WIFEXITED(status) && WEXITSTATUS(status) < 20) {
    out.summary.workbooks.push_back({});
    out.summary.workbooks[0].result = static_cast<WorkbookResult>(WEXITSTATUS(status));
  }
  return out;
}

struct Case {
  std::string name;
  //! Makes the inputs (the workbook file, a changed home) and returns the workbook.
  std::function<fs::path(const Home&)> make;
  //! Fragments the transcript must hold, in any order.
  std::vector<std::string> says;
  //! How the workbook ended; nullopt: the run stopped (EndProgram).
  std::optional<WorkbookResult> result;
  //! Checks of the outcome beyond the messages.
  std::function<void(const Home&, const Outcome&)> verify = {};
  //! What the run may not write.
  Confinement confinement = Confinement::None;
};

fs::path WriteBytes(const Home& home, const std::string& name, const std::string& bytes) {
  const fs::path file = home.Books() / name;
  test::WriteFile(file, bytes);
  return file;
}

fs::path WriteReport(const Home& home, const Report& r, const std::string& name = "report.xlsx") {
  const fs::path file = home.Books() / name;
  r.Write(file);
  return file;
}

// The table list still holds its 21 rows and no table but the two the
// results database was made with (and, after a check, the kept table).
void TableListIntact(const Home& home, const std::vector<std::string>& kept = {}) {
  db::Database d(home.ResultsFile(), kPassword);
  EXPECT_EQ(d.Query("SELECT count(*) FROM Hyo_Kanri").Field(0), run::Variant(21));
  std::vector<std::string> expected = {"Hyo_Kanri", "USER"};
  expected.insert(expected.end(), kept.begin(), kept.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(d.TableNames(), expected);
}

std::string Recorded(const Home& home, const std::string& id) {
  db::Database d(home.ResultsFile(), kPassword);
  const auto rs = d.Select("Hyo_Kanri", "\"表の番号\" = ?", {run::Variant(id)});
  return rs.Eof() ? "(no row)" : run::CStr(rs.Field("チェック結果"));
}

std::vector<Case> Cases() {
  std::vector<Case> cases;

  // --- broken and hostile workbook files ---
  const std::vector<std::string> refused = {kCannotOpen, kNotReport, "report.xlsx"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), refused.begin(), refused.end());
    return more;
  };
  cases.push_back({"not a zip",
                   [](const Home& h) { return WriteBytes(h, "report.xlsx", "これはワークブックではありません。\n"); },
                   with({"not an xlsx workbook"}), WorkbookResult::Unreadable});
  cases.push_back({"truncated zip",
                   [](const Home& h) {
                     const std::string good = ReportBytes();
                     return WriteBytes(h, "report.xlsx", good.substr(0, good.size() * 3 / 5));
                   },
                   with({"not an xlsx workbook"}), WorkbookResult::Unreadable});
  cases.push_back({"zip bomb: a sheet inflating to 200 MiB, declared",
                   [](const Home& h) {
                     std::vector<ZipEntry> entries;
                     for (const auto& [name, data] : Unzip(ReportBytes())) {
                       entries.push_back(name == "xl/worksheets/sheet1.xml" ? SpaceBomb(name, 200u << 20, 200u << 20)
                                                                            : Deflated(name, data));
                     }
                     return WriteBytes(h, "report.xlsx", BuildZip(entries));
                   },
                   with({"xl/worksheets/sheet1.xml is too large when inflated"}), WorkbookResult::Unreadable});
  cases.push_back({"zip bomb: a sheet inflating to 200 MiB, declared as 4 KiB",
                   [](const Home& h) {
                     std::vector<ZipEntry> entries;
                     for (const auto& [name, data] : Unzip(ReportBytes())) {
                       entries.push_back(name == "xl/worksheets/sheet1.xml" ? SpaceBomb(name, 200u << 20, 4096)
                                                                            : Deflated(name, data));
                     }
                     return WriteBytes(h, "report.xlsx", BuildZip(entries));
                   },
                   with({"does not have the size the package declares"}), WorkbookResult::Unreadable});
  cases.push_back({"XML nested 200,000 deep in a shared string",
                   [](const Home& h) {
                     return WriteBytes(h, "report.xlsx", Inserted("xl/sharedStrings.xml", "</si>", Deep(200000)));
                   },
                   {kClean},
                   WorkbookResult::Verified});
  cases.push_back({"XML nested 200,000 deep in a cell's own text",
                   [](const Home& h) {
                     return WriteBytes(h, "report.xlsx",
                                       Inserted("xl/worksheets/sheet1.xml", "</sheetData>",
                                                "<row r=\"60\"><c r=\"A60\" t=\"inlineStr\"><is><t>x</t>" +
                                                    Deep(200000) + "</is></c></row>"));
                   },
                   {kClean},
                   WorkbookResult::Verified});
  cases.push_back({"XML nested 200,000 deep in the workbook part",
                   [](const Home& h) {
                     return WriteBytes(h, "report.xlsx", Inserted("xl/workbook.xml", "</workbook>", Deep(200000)));
                   },
                   {kClean},
                   WorkbookResult::Verified});
  cases.push_back({"a sheet claiming a million rows",
                   [](const Home& h) {
                     std::string zip = ReportBytes();
                     std::string xml = std::regex_replace(Part(zip, "xl/worksheets/sheet1.xml"),
                                                          std::regex("<dimension ref=\"[^\"]*\"/>"),
                                                          "<dimension ref=\"A1:XFD1048576\"/>");
                     xml.insert(xml.find("</sheetData>"),
                                "<row r=\"1048576\" spans=\"1:16384\"><c r=\"XFD1048576\"><v>1</v></c></row>");
                     return WriteBytes(h, "report.xlsx", ReplacePart(zip, "xl/worksheets/sheet1.xml", xml));
                   },
                   {kClean},
                   WorkbookResult::Verified});
  cases.push_back({"a shared-string index past the table",
                   [](const Home& h) {
                     return WriteBytes(h, "report.xlsx",
                                       Replaced("xl/worksheets/sheet1.xml", "<c r=\"A3\"([^>]*)><v>[0-9]+</v>",
                                                "<c r=\"A3\"$1><v>99999</v>"));
                   },
                   with({"refers to shared string"}), WorkbookResult::Unreadable});
  cases.push_back({"a workbook with no sheets",
                   [](const Home& h) {
                     return WriteBytes(h, "report.xlsx",
                                       Replaced("xl/workbook.xml", "<sheets>.*</sheets>", "<sheets/>"));
                   },
                   with({"has no sheets"}), WorkbookResult::Unreadable});

  // --- text in cells that must never steer a query or a path ---
  for (const auto& [label, a4] : std::vector<std::pair<std::string, std::string>>{
           {"SQL", "008000'; DROP TABLE Hyo_Kanri; --"},
           {"a path", "../../../tmp/hostile"},
           {"control characters", std::string("008\x01\x1f\n000")},
       }) {
    cases.push_back({"a sheet identifier holding " + label,
                     [a4 = a4](const Home& h) {
                       Report r;
                       r.a4 = a4;
                       return WriteReport(h, r);
                     },
                     {"が正しくありません（「QTRV」と６桁の数字）", "のチェックルールがありません。"},
                     WorkbookResult::Verified,
                     [](const Home& h, const Outcome&) {
                       TableListIntact(h);
                       // Nothing was made beside the home folder or in it.
                       std::vector<std::string> names;
                       for (const auto& e : fs::directory_iterator(h.Dir()))
                         names.push_back(e.path().filename().string());
                       std::sort(names.begin(), names.end());
                       EXPECT_EQ(names, (std::vector<std::string>{"UWYI555134.mdb", "VuzivarI.mdb", "books"}));
                     }});
  }
  cases.push_back({"item, sheet and institution names holding quotes, SQL, paths and control characters",
                   [](const Home& h) {
                     Report r;
                     r.sheets = {"全店';--", "国内\"x;y", "国際 DROP TABLE"};
                     r.e4 = "銀行'); DROP TABLE USER; --";
                     r.item = [](int i) {
                       const auto& texts = HostileTexts();
                       return static_cast<std::size_t>(i) <= texts.size() ? texts[static_cast<std::size_t>(i - 1)]
                                                                          : "項目" + std::to_string(i);
                     };
                     return WriteReport(h, r);
                   },
                   {kClean},
                   WorkbookResult::Verified,
                   [](const Home& h, const Outcome&) {
                     TableListIntact(h, {"QTRV008000"});
                     EXPECT_EQ(Recorded(h, "QTRV008000"), "Verified");
                     // Stored as plain text (the item name loses its spaces, as every item name does).
                     const auto kept = KeptColumn(h, "Koumoku", 1);
                     ASSERT_EQ(kept.size(), 40u);
                     for (std::size_t i = 0; i < HostileTexts().size(); ++i) {
                       std::string expected = HostileTexts()[i];
                       std::erase(expected, ' ');
                       EXPECT_EQ(kept[i], expected) << "row " << i + 1;
                     }
                     // And found again by name.
                     run::RunState g;
                     h.Prepare(g, nullptr);
                     std::string name = HostileTexts()[0];
                     std::erase(name, ' ');
                     EXPECT_EQ(db::Get_Hozon_Value(g, "QTRV008000", 1, 1, "3", 0, name), run::Variant("75000000"));
                     db::Database d(h.ResultsFile(), kPassword);
                     EXPECT_EQ(d.Query("SELECT KINYU_NAME FROM USER").Field(0),
                               run::Variant("銀行'); DROP TABLE USER; --"));
                   }});

  // --- the rule database ---
  const auto nothing_recorded = [](const Home& h, const Outcome&) {
    TableListIntact(h);
    EXPECT_EQ(Recorded(h, "QTRV008000"), "");
  };
  cases.push_back({"a rule list without its trailing comma",
                   [](const Home& h) {
                     RebuildRules(
                         h, [](std::string t) { return std::regex_replace(t, std::regex("'B,D,E,F,'"), "'B,D,E,F'"); });
                     return WriteReport(h, Report{});
                   },
                   {"カンマがありません。VuzivarIのデータベースを確認してください"},
                   std::nullopt,
                   nothing_recorded});
  cases.push_back({"a rule database with another password",
                   [](const Home& h) {
                     RebuildRules(
                         h, [](std::string t) { return t; }, "another-key");
                     return WriteReport(h, Report{});
                   },
                   {"Load_Area を実行できませんでした。", "the database password is wrong"},
                   WorkbookResult::Stopped,
                   nothing_recorded});
  cases.push_back({"a truncated rule database",
                   [](const Home& h) {
                     const std::string bytes = test::ReadFile(h.RulesFile());
                     test::WriteFile(h.RulesFile(), bytes.substr(0, bytes.size() / 2));
                     return WriteReport(h, Report{});
                   },
                   {"Load_Area を実行できませんでした。", "VuzivarI.mdb"},
                   WorkbookResult::Stopped,
                   nothing_recorded});
  cases.push_back({"a rule database of another schema",
                   [](const Home& h) {
                     fs::copy_file(h.ResultsFile(), h.RulesFile(), fs::copy_options::overwrite_existing);
                     return WriteReport(h, Report{});
                   },
                   {"Load_Area を実行できませんでした。", "VuzivarI.mdb"},
                   WorkbookResult::Stopped,
                   nothing_recorded});

  // --- a home folder the program cannot write (the run is confined) ---
  // The result could not be recorded: the user is told last that the file
  // cannot be submitted yet.
  const auto unrecorded = [](const Home& h, const Outcome& out) {
    TableListIntact(h);
    EXPECT_EQ(Recorded(h, "QTRV008000"), "");
    // The workbook is not stamped with the unrecorded result: nothing in it
    // changed, so it is neither offered for saving nor said to be unsaved.
    EXPECT_FALSE(out.Has("修正したブックは、別の名前で保存できます")) << out.Text();
    EXPECT_FALSE(out.Has(R"("kind":"save")")) << out.Text();
    EXPECT_TRUE(out.Has(R"("save":"unchanged")")) << out.Text();
  };
  cases.push_back({"a read-only home folder",
                   [](const Home& h) { return WriteReport(h, Report{}); },
                   {kClean, "チェック結果を結果データベースに記録できませんでした。",
                    "UWYI555134.mdb\\\" cannot be written (it is read-only).", kNotComplete},
                   WorkbookResult::Verified,
                   unrecorded,
                   Confinement::ReadOnly});
  cases.push_back(
      {"a home folder that takes no new file",
       [](const Home& h) { return WriteReport(h, Report{}); },
       {kClean, "チェック結果を結果データベースに記録できませんでした。\\r", "UWYI555134.mdb\\\"", kNotComplete},
       WorkbookResult::Verified,
       unrecorded,
       Confinement::NoNewFile});
  return cases;
}

TEST(HostileInputs, EndWithAClearMessageAndLeaveTheDatabasesSound) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Home home;
    const fs::path workbook = c.make(home);
    const Outcome out =
        c.confinement == Confinement::None ? RunCheck(home, workbook) : RunConfined(home, workbook, c.confinement);
    for (const auto& fragment : c.says) EXPECT_TRUE(out.Has(fragment)) << fragment << "\n" << out.Text();
    if (c.result) {
      EXPECT_FALSE(out.stopped) << out.Text();
      ASSERT_EQ(out.summary.workbooks.size(), 1u) << out.Text();
      EXPECT_EQ(out.summary.workbooks[0].result, *c.result) << run::ResultName(out.summary.workbooks[0].result);
    } else {
      EXPECT_TRUE(out.stopped) << out.Text();
    }
    if (c.verify) c.verify(home, out);
    EXPECT_EQ(Inspect(home.ResultsFile()).integrity, "ok");
  }
}

TEST(HostileInputs, AHomeThatIsNotAFolderIsToldAtStart) {
  test::TempDir dir;
  test::WriteFile(dir / "home", "a file where the home folder should be");
  try {
    run::LoadSettings(dir / "home");
    FAIL() << "settings of a file were loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find((dir / "home").string()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("not a folder"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tally::robust
