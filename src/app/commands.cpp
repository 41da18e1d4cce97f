// The headless commands (see commands.h).
#include "app/commands.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "db/engine.h"
#include "db/init_home.h"
#include "db/mdb_import.h"
#include "db/results.h"
#include "db/rules_text.h"
#include "driver/check_main.h"
#include "report/report.h"
#include "rulecheck/rule_check.h"
#include "run/errors.h"
#include "run/output_file.h"
#include "run/settings.h"
#include "run/state.h"
#include "text/convert.h"
#include "text/utf8.h"
#include "ui/headless/headless_ui.h"
#include "ui/headless/script.h"

namespace tally::app {
namespace {

namespace fs = std::filesystem;

// RunCheck returns run::ExitStatusOf's value directly as the process exit status, so the command's
// codes and the run's outcome codes must be the same numbers.
static_assert(kExitOk == run::kRunVerified && kExitFindings == run::kRunFindings &&
              kExitCannotStart == run::kRunCannotStart && kExitIncomplete == run::kRunIncomplete);

// Printed as is for -h or --help, with exit 0. RunCheck's handling of failures below follows the
// exit-status table written here.
constexpr const char* kCheckHelp =
    R"(Usage: tallyscope check [options] WORKBOOK

Checks a report workbook (or, with --folder, every workbook of its folder)
without a display: every window of the check is answered from a script, and
what it showed is written to a transcript.

Options:
  --home DIR            the program's home folder (rule database, results
                        database, tip files); default: $TALLYSCOPE_HOME, else
                        the folder of the program
  --institution CODE    the four-character institution code, as typed at
                        start-up; "9999" checks several institutions, each
                        workbook under its own code. Default: the code of
                        the profile in the rule database
  --folder              check every workbook of WORKBOOK's folder, in file
                        name order (answers the one-file-or-folder prompt
                        with "1" when the script does not)
  --answers FILE        the answers to the windows, one per line, in the
                        order the windows appear: ok, cancel, 0, 1, ON, OFF,
                        END, Next, Final_End, Owari, OWARI, yes, no,
                        "HENKOU <cell> <text>", "Syoukyo <cell>",
                        "detail <cell>". Blank lines and lines starting with
                        '#' are skipped. When the answers run out, each window
                        takes its default (OK, check one workbook, check the
                        next, go on, do not save)
  --transcript FILE     write every window shown, with the answer it got, as
                        one JSON object per line; "-" for standard output
  --save                answer the save question with yes when the script
                        has no answer left (the corrections and the result
                        stamp are then saved into the workbook)
  --report FILE.html    write every finding of the run (each area drawn as
                        the error list draws it, with the detail view's lines,
                        and every inter-table finding) into one self-contained
                        HTML file to read, print or pass on
  -h, --help            this text

After the run a summary line per workbook is printed: the file, its sheet
identifier, errors, warnings, inter-department findings and its outcome:
"Verified", "Failed", "Refused", "Not a report", "Unreadable", "Ended" or
"Stopped", with "Incomplete" in place of "Verified" when anything the
verdict depends on is missing, followed in brackets by what is missing or
what happened: "not recorded", "<step> could not run", "no rules for this
table", "internal error", "saved", "not saved", "save failed", and the
reason of a refusal.
A workbook of the folder that could not be opened is named with the reason.

Exit status:
0  every report workbook was checked, its result "Verified" recorded and,
   where a save was asked for (--save or a "yes"), the workbook saved
1  a workbook "Failed", was refused (another institution, period or table,
   or not a report when one file was given), no report workbook was found,
   or the run was ended by the user
2  the run could not start: bad arguments, a missing home, database,
   workbook or folder, a rule database of another edition, an answer that
   does not fit its window
3  the run is incomplete: a step the verdict depends on failed (the result
   could not be recorded, a check step could not run, the table has no
   rules, a save that was asked for failed, a workbook could not be opened,
   the run was stopped or ended by an internal error, the transcript, the
   report or the summary could not be written)
)";

// Options that are not given stay nullopt, so later code can tell "not given" from a given value.
// workbook is the single positional argument.
struct CheckOptions {
  std::optional<fs::path> home;
  std::optional<std::string> institution;
  std::optional<fs::path> answers;
  std::optional<std::string> transcript;
  std::optional<fs::path> report;
  bool folder = false;
  bool save = false;
  bool help = false;
  std::string workbook;
};

// Options may come in any order and may repeat; for a repeated value option the last one wins. -h
// does not stop parsing, so an unknown option after it still fails before help is shown. TakeValue
// may throw invalid_argument for a value option with nothing after it, and RunCheck catches that.
CheckOptions ParseCheck(const std::vector<std::string>& args) {
  CheckOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "--folder") {
      o.folder = true;
    } else if (a == "--save") {
      o.save = true;
    } else if (auto v = TakeValue(args, i, "--home")) {
      o.home = *v;
    } else if (auto v2 = TakeValue(args, i, "--institution")) {
      o.institution = *v2;
    } else if (auto v3 = TakeValue(args, i, "--answers")) {
      o.answers = *v3;
    } else if (auto v4 = TakeValue(args, i, "--transcript")) {
      o.transcript = *v4;
    } else if (auto v5 = TakeValue(args, i, "--report")) {
      o.report = *v5;
    } else if (!a.empty() && a[0] == '-') {
      throw std::invalid_argument("unknown option " + a);
    } else if (o.workbook.empty()) {
      o.workbook = a;
    } else {
      throw std::invalid_argument("more than one workbook given (" + o.workbook + ", " + a + ")");
    }
  }
  return o;
}

// The folder of the files a new home receives (tip files, documents):
// share/tallyscope/home beside the program's bin folder. The path is found
// from the running program, so an installed program finds the installed
// files and a build finds its own build folder's copy (the build lays out
// bin/ and share/ the way an install does).
fs::path ShippedHomeFiles() {
  // Reading /proc/self/exe works on Linux. On failure ec is set and exe is empty, which yields the
  // relative path share/tallyscope/home. For /opt/ts/bin/tallyscope the result is
  // /opt/ts/share/tallyscope/home.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().parent_path() / "share" / "tallyscope" / "home";
}

// Every refusal before the run goes through here: one line on standard error, then exit 2.
int CannotStart(const std::string& what) {
  std::cerr << "tallyscope check: " << what << "\n";
  return kExitCannotStart;
}

// One line per workbook, in summary order; a workbook with no sheet identifier shows "-". The
// closing note appears when no entry is marked counted, even if lines for other workbooks were
// printed above.
void PrintSummary(const run::RunSummary& summary) {
  std::size_t counted = 0;
  for (const auto& w : summary.workbooks) {
    if (w.counted) ++counted;
    std::cout << w.file << ": " << (w.hyo_id.empty() ? "-" : w.hyo_id) << "  errors " << w.errors << "  warnings "
              << w.warnings << "  inter-department " << w.bumon << "  " << run::OutcomeText(w) << "\n";
  }
  if (counted == 0) std::cout << "No report workbook was checked.\n";
}

// The rule database's edition must be this program's, as the desktop
// program requires at start-up: the rules of another edition check another
// report.
std::optional<std::string> EditionProblem(run::RunState& g) {
  // Returns the message to stop with, or nullopt when the editions match. A failure to read the
  // edition is returned as a message rather than thrown, so RunCheck treats both cases as
  // cannot-start. An empty edition is shown as "none".
  std::string edition;
  std::string suffix;
  try {
    db::Check_Version(g, edition, suffix);
  } catch (const std::exception& e) {
    return std::string("the edition of the rule database cannot be read: ") + e.what();
  }
  if (edition != g.settings.edition) {
    return "the rule database is of another edition (" + (edition.empty() ? std::string("none") : edition) +
           ", this program checks " + g.settings.edition +
           ")\nTallyscopeのバージョンにエラーがあります。ルールデータベースの版を確認してください。";
  }
  return std::nullopt;
}

}  // namespace

int RunCheck(const std::vector<std::string>& args) {
  CheckOptions o;
  try {
    // A bad argument ends the command with exit 2 and a hint to the help, before any home or
    // database is looked at.
    o = ParseCheck(args);
  } catch (const std::invalid_argument& e) {
    std::cerr << "tallyscope check: " << e.what() << "\n(see tallyscope check --help)\n";
    return kExitCannotStart;
  }
  // Help takes precedence over every later check, even a missing workbook.
  if (o.help) {
    std::cout << kCheckHelp;
    return kExitOk;
  }
  if (o.workbook.empty()) return CannotStart("no workbook given (see tallyscope check --help)");

  // g is the run state that the steps below fill in before Check_Main reads it.
  run::RunState g;
  try {
    // Any failure to resolve the home or load its settings is a cannot-start.
    g.settings = run::LoadSettings(run::ResolveHome(o.home));
  } catch (const std::exception& e) {
    return CannotStart(e.what());
  }
  std::error_code ec;
  // ec absorbs filesystem errors, so an unreadable path counts as missing instead of throwing.
  if (!fs::exists(g.settings.InHome(g.settings.rules_file), ec)) {
    return CannotStart("the rule database " + g.settings.InHome(g.settings.rules_file).string() +
                       " is missing; make a home with: tallyscope init HOME --rules RULES.sql");
  }
  if (const auto problem = EditionProblem(g)) return CannotStart(*problem);

  // The chosen file, as the open-file dialog returns it; with --folder a
  // folder may be named itself. A workbook or folder that is not there is
  // no run at all.
  const fs::path workbook = fs::absolute(o.workbook, ec);
  // There are three cases. A folder given with --folder starts at the first workbook of its
  // listing. A file given with --folder starts the folder run at that file name; only its folder
  // must exist. A file given without --folder must exist itself.
  if (fs::is_directory(workbook, ec)) {
    if (!o.folder) return CannotStart(workbook.string() + " is a folder; give --folder to check its workbooks");
    const std::vector<std::string> listing = run::ListWorkbooks(workbook.string());
    if (listing.empty()) return CannotStart("no workbook (.xls, .xlsx) in the folder " + workbook.string());
    g.gFolder = workbook.string();
    g.gFile_Name = listing.front();
  } else if (o.folder) {
    if (!fs::is_directory(workbook.parent_path(), ec)) {
      return CannotStart("the folder " + workbook.parent_path().string() + " does not exist");
    }
    g.gFolder = workbook.parent_path().string();
    g.gFile_Name = workbook.filename().string();
  } else {
    if (!fs::exists(workbook, ec)) return CannotStart("the workbook " + workbook.string() + " does not exist");
    g.gFolder = workbook.parent_path().string();
    g.gFile_Name = workbook.filename().string();
  }

  // The outputs never take the place of another file: refused before the run.
  if (o.report) {
    // Both outputs are checked before the front end or any database is touched, so a refused file
    // name leaves no run half done.
    if (auto why = run::WhyNotOutput(*o.report, run::OutputKind::Report)) {
      return CannotStart("報告書をこのファイルには書き込みません。別のファイル名を指定してください。\n" + *why);
    }
  }
  // A transcript of "-" goes to standard output and is not checked.
  if (o.transcript && *o.transcript != "-") {
    if (auto why = run::WhyNotOutput(*o.transcript, run::OutputKind::Transcript)) {
      return CannotStart("記録をこのファイルには書き込みません。別のファイル名を指定してください。\n" + *why);
    }
  }
  std::unique_ptr<ui::HeadlessUi> front;
  try {
    // Any exception while the front end is built from the answers, transcript and flags is a
    // cannot-start.
    front = ui::MakeHeadlessUi(o.answers, o.transcript, ui::HeadlessOptions{o.folder, o.save});
  } catch (const std::exception& e) {
    return CannotStart(e.what());
  }
  // Check_Main talks to g.ui. With --report, g.ui is switched to a recorder built from front.
  // recorder is declared after front, so it is destroyed before front.
  g.ui = front.get();
  // The findings report records what the front end shows, as it shows it.
  std::unique_ptr<ui::ReportRecorder> recorder;
  if (o.report) {
    recorder = ui::MakeReportRecorder(*front);
    g.ui = recorder.get();
  }
  // Writes the report of what the run showed, whatever way it ended.
  const auto write_report = [&]() -> bool {
    // When no report was asked for, nothing needs writing, so this counts as success.
    if (!recorder) return true;
    try {
      // Errors are caught here, so a failed report only turns the status into incomplete further
      // down.
      ui::WriteReport(*recorder, *o.report);
      std::cout << "Report written to " << o.report->string() << "\n";
      return true;
    } catch (const std::exception& e) {
      std::cerr << "tallyscope check: " << e.what() << "\n";
      return false;
    }
  };

  // Start-up: the institution code as typed, else the profile's.
  std::string code;
  if (o.institution) {
    code = *o.institution;
  } else {
    try {
      // Without --institution, the code comes from the profile in the rule database; failing to
      // read it, or an empty code, is a cannot-start.
      db::Read_Profile(g, code);
    } catch (const std::exception& e) {
      return CannotStart(e.what());
    }
    if (code.empty()) {
      return CannotStart("no institution code: give --institution CODE (the profile holds none yet)");
    }
  }
  // Typed with the input method on, the code comes in full-width digits.
  code = text::NarrowAscii(code);
  // Only the length of the narrowed code is checked, so a full-width "０１２３" becomes "0123" and
  // passes.
  if (text::Length(code) != 4) return CannotStart("金融機関コードは4桁の数字です。 (" + code + ")");
  g.gKinyu_CD = code;
  g.gMulti_Mode = code == "9999";
  // The code 9999 selects multi-institution mode, where the results database name carries the
  // code: the stem, then 9999, then .mdb. A single institution uses the stem plus .mdb, and only
  // that file must already exist.
  g.gData_DB = g.settings.results_stem + (g.gMulti_Mode ? code : std::string()) + ".mdb";
  if (!g.gMulti_Mode && !fs::exists(g.settings.InHome(g.gData_DB), ec)) {
    return CannotStart("the results database " + g.settings.InHome(g.gData_DB).string() +
                       " is missing; make a home with: tallyscope init HOME --rules RULES.sql");
  }

  run::RunSummary summary;
  int status = kExitOk;
  try {
    // summary is also passed by address. If Check_Main throws, whatever it had written through
    // that pointer is still printed below.
    summary = run::Check_Main(g, &summary);
    status = run::ExitStatusOf(summary);
  } catch (const ui::ScriptError& e) {
    std::cerr << "tallyscope check: " << e.what() << "\n";
    status = kExitCannotStart;
  } catch (const run::EndProgram& e) {
    std::cerr << "tallyscope check: the run was stopped: " << e.what() << "\n";
    status = kExitIncomplete;
  } catch (const std::exception& e) {
    // A bug that even the driver's release could not contain.
    summary.internal_error = e.what();
    status = kExitIncomplete;
  }
  // Printed whether the internal error was set by the catch above or by Check_Main itself.
  if (!summary.internal_error.empty()) {
    std::cerr << "tallyscope check: internal error: " << summary.internal_error << "\n";
  }
  // The report and the summary are written before the script-failure check, so they are written
  // even for a run that ends with exit 2.
  const bool report_written = write_report();
  PrintSummary(summary);
  // An answer that did not fit the save question is not thrown (the workbook
  // still had to be released), but the run did not go as scripted.
  if (front->Failure()) {
    std::cerr << "tallyscope check: " << front->Failure()->what() << "\n";
    status = kExitCannotStart;
  }
  // Exit 2 is final; the write failures below cannot change it to 3.
  if (status == kExitCannotStart) return status;
  // The run happened: what could not be written leaves it incomplete, never
  // unstarted, and never passes for a clean run.
  if (!report_written) status = kExitIncomplete;
  // Any of the last three write failures turns a clean or failed status into incomplete, exit 3.
  if (front->TranscriptFailed()) {
    std::cerr << "tallyscope check: the transcript could not be written completely\n";
    status = kExitIncomplete;
  }
  // Flushing first makes a failed write of the summary show in cout's error state before it is
  // tested.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "tallyscope check: the summary could not be written to standard output\n";
    status = kExitIncomplete;
  }
  return status;
}

int RunRules(const std::vector<std::string>& args) {
  const std::string usage =
      "Usage: tallyscope rules build RULES.sql OUT [--home DIR]\n"
      "       tallyscope rules dump DB [--home DIR]\n"
      "       tallyscope rules check DB [--home DIR]\n"
      "       tallyscope rules import-mdb FILE.mdb OUT [--jet3-charset CP932] [--home DIR]\n";
  // With no arguments the usage is printed and the command fails with 2; an explicit --help prints
  // it and succeeds.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << usage;
    return args.empty() ? kExitCannotStart : kExitOk;
  }
  // args[0] is the subcommand. Options may appear anywhere after it, as "--x V" or "--x=V"; every
  // other word is positional.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  std::optional<fs::path> home;
  std::string jet3_charset = "CP932";  // the association's Jet 3 files are Japanese
  std::vector<std::string> positional;
  try {
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (auto v = TakeValue(rest, i, "--home")) {
        home = *v;
      } else if (auto c = TakeValue(rest, i, "--jet3-charset")) {
        jet3_charset = *c;
      } else {
        positional.push_back(rest[i]);
      }
    }
  } catch (const std::invalid_argument& e) {
    std::cerr << "tallyscope rules: " << e.what() << "\n";
    return kExitCannotStart;
  }
  // The password is a setting: from the home's tallyscope.conf when a home is
  // given, else the environment and the default.
  run::Settings settings;
  // With --home, the password comes from the home's settings. Without it, TALLYSCOPE_DB_PASSWORD
  // is used if set; otherwise Settings keeps its default.
  try {
    if (home)
      settings = run::LoadSettings(*home);
    else if (const char* v = std::getenv("TALLYSCOPE_DB_PASSWORD"))
      settings.db_password = v;
  } catch (const std::exception& e) {
    std::cerr << "tallyscope rules: " << e.what() << "\n";
    return kExitCannotStart;
  }
  try {
    // Each subcommand needs an exact number of positional arguments. A wrong count or an unknown
    // subcommand falls through to the usage at the end, with exit 2.
    if (args[0] == "build" && positional.size() == 2) {
      db::BuildRules(positional[0], positional[1], settings.db_password);
      std::cout << "Built " << positional[1] << " from " << positional[0] << "\n";
      // What the checks would stumble on in the new database; the database
      // is built all the same.
      db::RunRulesCheck(positional[1], settings.db_password, std::cout, std::cerr);
      return kExitOk;
    }
    if (args[0] == "import-mdb" && positional.size() == 2) {
      // The Jet file is only read; the new rule database is checked as a
      // built one is.
      const db::ImportReport report = db::ImportMdb(positional[0], positional[1], settings.db_password, jet3_charset);
      // The importer's notes are printed first, then one row count per imported table.
      for (const auto& note : report.notes) std::cout << note << "\n";
      for (const auto& [table, rows] : report.rows) std::cout << table << ": " << rows << " rows\n";
      std::cout << "Imported " << positional[0] << " into " << positional[1] << "\n";
      db::RunRulesCheck(positional[1], settings.db_password, std::cout, std::cerr);
      return kExitOk;
    }
    if (args[0] == "check" && positional.size() == 1) {
      // 0 clean, 1 problems listed, 2 the database cannot be read.
      return db::RunRulesCheck(positional[0], settings.db_password, std::cout, std::cerr);
    }
    if (args[0] == "dump" && positional.size() == 1) {
      std::cout << db::DumpRules(positional[0], settings.db_password);
      return kExitOk;
    }
  } catch (const std::exception& e) {
    std::cerr << "tallyscope rules " << args[0] << ": " << e.what() << "\n";
    return kExitFindings;
  }
  std::cerr << usage;
  return kExitCannotStart;
}

int RunInit(const std::vector<std::string>& args) {
  const std::string usage = "Usage: tallyscope init HOME --rules RULES.sql\n";
  std::error_code ec;
  std::optional<std::string> home;
  std::optional<std::string> rules;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      // --help anywhere prints the usage and succeeds, unless an earlier argument has already
      // thrown.
      if (args[i] == "--help" || args[i] == "-h") {
        std::cout << usage;
        return kExitOk;
      }
      if (auto v = TakeValue(args, i, "--rules")) {
        rules = *v;
      } else if (!home) {
        home = args[i];
      } else {
        throw std::invalid_argument("unexpected argument " + args[i]);
      }
    }
  } catch (const std::invalid_argument& e) {
    std::cerr << "tallyscope init: " << e.what() << "\n" << usage;
    return kExitCannotStart;
  }
  if (!home || !rules) {
    std::cerr << usage;
    return kExitCannotStart;
  }
  try {
    db::InitHome(*home, *rules);
  } catch (const std::exception& e) {
    std::cerr << "tallyscope init: " << e.what() << "\n";
    return kExitFindings;
  }
  // The tip files and documents the program ships, unless the home has its own.
  const fs::path shipped = ShippedHomeFiles();
  // A missing shipped folder is only a warning. In that case the iterator below yields nothing,
  // and init still exits 0.
  if (!fs::is_directory(shipped, ec)) {
    std::cerr << "tallyscope init: the shipped files " << shipped.string()
              << " are missing; the home has no tip files or documents\n";
  }
  for (const auto& entry : fs::directory_iterator(shipped, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const fs::path target = fs::path(*home) / entry.path().filename();
    // A file is copied only when its name is free in the home, so the home's own file of that name
    // is kept.
    if (!fs::exists(target, ec)) fs::copy_file(entry.path(), target, ec);
    // ec may come from exists or copy_file. The first failure ends init with exit 1, keeping the
    // files already copied.
    if (ec) {
      std::cerr << "tallyscope init: cannot copy " << entry.path().string() << ": " << ec.message() << "\n";
      return kExitFindings;
    }
  }
  std::cout << "Laid out the home folder " << *home << "\n";
  return kExitOk;
}

// Returned rather than printed, so the caller chooses the stream.
std::string Usage() {
  return R"(Usage: tallyscope [--home DIR]                       start the desktop program
       tallyscope check [options] WORKBOOK          check a workbook (or its folder) headlessly
       tallyscope rules build RULES.sql OUT         build a rule database from rule text
       tallyscope rules dump DB                     write a rule database as rule text
       tallyscope rules check DB                    list what the checks would stumble on in a rule database
       tallyscope rules import-mdb FILE.mdb OUT     import the association's Jet (.mdb) rule database
       tallyscope init HOME --rules RULES.sql       lay out a new home folder
       tallyscope serve --home HOME [--listen ADDRESS:PORT]   check in a browser (tallyscope serve --help)
       tallyscope users add|remove|list --home HOME           the users of tallyscope serve
       tallyscope --version | --help

`tallyscope check --help` explains every option of the headless check.
)";
}

// Handles "--name VALUE", advancing i past the value so the caller's loop skips it, and
// "--name=VALUE", leaving i unchanged. Any other word returns nullopt, and "--names" does not
// match. A bare --name as the last word throws. The word after --name is taken whatever it is:
// "--home --save" sets the home to "--save".
std::optional<std::string> TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name) {
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) throw std::invalid_argument(name + " needs a value");
    i += 1;
    return args[i];
  }
  if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
  return std::nullopt;
}

}  // namespace tally::app
