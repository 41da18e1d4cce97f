// The web front end's runs (see runs.h).
#include "web/runs.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "db/results.h"
#include "report/report.h"
#include "run/errors.h"
#include "run/state.h"
#include "ui/headless/transcript.h"
#include "web/web_ui.h"

namespace tally::web {
namespace fs = std::filesystem;
namespace {

// Lower-cases ASCII letters only; every other byte, including UTF-8 sequences, is left as is, so
// only names differing in ASCII case compare equal.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Produces 16 random bytes as 32 lower-case hexadecimal digits, the exact form IsRunId accepts and
// the server's run routes match.
std::string RandomId() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// Truncates any existing file; a failed open or write surfaces as RunRefused naming only the file,
// not its folder.
void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) throw RunRefused("ワークブックを保存できません。\r" + file.filename().string());
}

// A run folder's name: 32 lower-case hexadecimal digits.
bool IsRunId(const std::string& id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The path as an absolute, lexically normal text without a trailing
// separator (nothing on disk is looked at).
std::string Lexical(const fs::path& p) {
  // fs::absolute resolves a relative path against the working directory; on error the empty result
  // is what RelatedWorkbook treats as a refusal.
  std::error_code ec;
  fs::path out = fs::absolute(p, ec).lexically_normal();
  if (ec) return {};
  std::string text = out.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Name of the file in each run folder that records the owning institution, read back by
// RelatedWorkbook for runs this server does not know.
constexpr const char* kInstitutionFile = "institution";

}  // namespace

std::string WorkbookNameProblem(const std::string& name) {
  // The structural checks use the name as given, the extension check the lower-cased copy; e.g.
  // "Book.XLSX" passes, ".x.xlsx" and "a/b.xlsx" fail the first test, "a.csv" the second.
  const std::string lower = Lower(name);
  if (name.empty() || name.size() > 200 || name[0] == '.' || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos ||
      std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return "ファイル名「" + name + "」のワークブックは受け付けられません。";
  }
  if (!EndsWith(lower, ".xlsx") && !EndsWith(lower, ".xls")) {
    return "ワークブック「" + name + "」はチェックできる形式（.xlsx、.xls）ではありません。";
  }
  return {};
}

void WebRun::Seen() {
  std::lock_guard lock(mutex_);
  last_seen_ = Clock::now();
}

Clock::time_point WebRun::LastSeen() const {
  std::lock_guard lock(mutex_);
  // While any Watch is alive the run reports now, so Sweep never sees it as idle during a long
  // wait.
  return watching_ > 0 ? Clock::now() : last_seen_;
}

WebRun::Watch::Watch(WebRun& run) : run_(run) {
  std::lock_guard lock(run_.mutex_);
  ++run_.watching_;
}

// Ending a watch stamps last_seen_, so idle time counts from when the last page stopped waiting.
WebRun::Watch::~Watch() {
  std::lock_guard lock(run_.mutex_);
  --run_.watching_;
  run_.last_seen_ = Clock::now();
}

std::vector<RunOutcome> WebRun::Outcomes(bool* finished, std::string* stopped) const {
  std::lock_guard lock(mutex_);
  if (finished != nullptr) *finished = finished_;
  if (stopped != nullptr) *stopped = stopped_;
  return outcomes_;
}

Clock::time_point WebRun::FinishedAt() const {
  std::lock_guard lock(mutex_);
  return finished_at_;
}

// The run mutex is held only to read finished_; the folder is then listed without it, workbooks in
// name order, followed by report.html and transcript.jsonl when present.
std::vector<std::string> WebRun::Downloads() const {
  {
    std::lock_guard lock(mutex_);
    if (!finished_) return {};
  }
  std::vector<std::string> names;
  std::error_code ec;
  std::vector<std::string> books;
  for (const auto& entry : fs::directory_iterator(folder / "workbooks", ec)) {
    if (entry.is_regular_file(ec)) books.push_back(entry.path().filename().string());
  }
  std::sort(books.begin(), books.end());
  names = books;
  for (const char* extra : {"report.html", "transcript.jsonl"}) {
    if (fs::is_regular_file(folder / extra, ec)) names.emplace_back(extra);
  }
  return names;
}

Runs::Runs(run::Settings settings, RunLimits limits, std::function<void(const std::string&)> log)
    : settings_(std::move(settings)), limits_(limits), log_(std::move(log)) {
  // libsodium must be initialised before RandomId draws random bytes.
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library (libsodium) cannot start");
}

// Runs are copied out under the lock and abandoned and joined after releasing it, because each
// thread's Body takes mutex_ at its end to release its held names.
Runs::~Runs() {
  std::vector<std::shared_ptr<WebRun>> all;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, run] : runs_) all.push_back(run);
  }
  for (const auto& run : all) run->channel.Abandon();
  for (const auto& run : all) {
    if (run->thread_.joinable()) run->thread_.join();
  }
}

fs::path Runs::Folder() const { return settings_.home / "web-runs"; }

std::string Runs::ResultsDatabase(const std::string& institution) const {
  return settings_.results_stem + institution + ".mdb";
}

std::shared_ptr<WebRun> Runs::Start(const std::string& user, const std::string& institution,
                                    const std::vector<Upload>& uploads) {
  // An empty upload list is refused here, so Body can rely on workbooks.front() existing.
  if (uploads.empty()) throw RunRefused("チェックするワークブックを選んでください。");
  auto run = std::make_shared<WebRun>();
  run->id = RandomId();
  run->user = user;
  run->institution = institution;
  run->folder = Folder() / run->id;
  std::set<std::string> names;
  for (const Upload& u : uploads) {
    if (const std::string problem = WorkbookNameProblem(u.name); !problem.empty()) throw RunRefused(problem);
    // Duplicates are detected case-insensitively: "A.xlsx" and "a.XLSX" together are refused.
    if (!names.insert(Lower(u.name)).second) {
      throw RunRefused("同じ名前のワークブック「" + u.name + "」が二つあります。");
    }
    run->workbooks.push_back(u.name);
  }
  // Sorting makes front() in Body the first workbook by byte order and keeps workbooks in the
  // order the header promises.
  std::sort(run->workbooks.begin(), run->workbooks.end());

  std::lock_guard lock(mutex_);
  // names holds lower-cased names, the same form held_ stores and Body erases, so the check and
  // the release match.
  for (const std::string& name : names) {
    if (held_.count({institution, name}) != 0) {
      throw RunRefused("ワークブック「" + name +
                       "」は別のチェックで使用中です。\rそのチェックが終わってから、もう一度やり直してください。");
    }
  }
  std::error_code ec;
  // Errors here are ignored; a folder that could not be made shows up when WriteFile throws.
  fs::create_directories(run->folder / "workbooks", ec);
  // Restricts the runs folder to its owner each time a run starts.
  fs::permissions(Folder(), fs::perms::owner_all, ec);
  try {
    WriteFile(run->folder / kInstitutionFile, institution);
    for (const Upload& u : uploads) WriteFile(run->folder / "workbooks" / u.name, u.bytes);
  } catch (...) {
    fs::remove_all(run->folder, ec);
    throw;
  }
  // The names are held and the run listed only after its files exist; the thread gets its own
  // shared_ptr, so the run outlives its removal from runs_.
  for (const std::string& name : names) held_.insert({institution, name});
  runs_[run->id] = run;
  run->thread_ = std::thread([this, run] { Body(run); });
  return run;
}

void Runs::Body(const std::shared_ptr<WebRun>& web_run) {
  WebRun& r = *web_run;
  run::RunState g;
  g.settings = settings_;
  std::string stopped;
  run::RunSummary summary;
  try {
    ui::TranscriptSink transcript = ui::TranscriptSink::Open((r.folder / "transcript.jsonl").string());
    WebUi web(r.channel, transcript);
    ui::ReportRecorder recorder(web);
    g.ui = &recorder;
    g.gKinyu_CD = r.institution;
    g.gMulti_Mode = false;
    g.gData_DB = ResultsDatabase(r.institution);
    {
      // make_db_ serialises creation so two first runs of one institution do not both make the
      // database; a zero-length file counts as missing.
      std::lock_guard lock(make_db_);
      std::error_code ec;
      const fs::path db = settings_.InHome(g.gData_DB);
      if (!fs::exists(db, ec) || fs::file_size(db, ec) == 0) db::Make_DataDB(g);
    }
    g.gFolder = (r.folder / "workbooks").string();
    // Check_Main is given the run's workbooks folder and its first workbook by name.
    g.gFile_Name = r.workbooks.front();
    try {
      summary = run::Check_Main(g, &summary);
    } catch (const run::EndProgram& e) {
      stopped = e.what();
    }
    try {
      ui::WriteReport(recorder, r.folder / "report.html");
    } catch (const std::exception& e) {
      log_("run " + r.id + ": the findings report could not be written: " + e.what());
    }
  } catch (const std::exception& e) {
    stopped = e.what();
  }

  std::vector<RunOutcome> outcomes;
  for (const auto& w : summary.workbooks) {
    // Workbooks not counted are left out of both the outcomes and the log line.
    if (!w.counted) continue;
    outcomes.push_back(
        RunOutcome{fs::path(w.file).filename().string(), w.hyo_id, w.errors, w.warnings, w.bumon, run::VerdictName(w)});
  }
  {
    // Results are published under the run's own lock before the held names are released and before
    // channel.Finish is called.
    std::lock_guard lock(r.mutex_);
    r.outcomes_ = outcomes;
    r.stopped_ = stopped;
    r.finished_ = true;
    r.finished_at_ = Clock::now();
  }
  {
    std::lock_guard lock(mutex_);
    // Lower(name) matches the keys Start inserted, so a same-named workbook can be checked again
    // once this run ends.
    for (const std::string& name : r.workbooks) held_.erase({r.institution, Lower(name)});
  }
  r.channel.Finish();
  std::string line = "run " + r.id + " institution " + r.institution + " user " + r.user + ":";
  for (const RunOutcome& o : outcomes) {
    line += " " + o.file + " " + o.result + " (errors " + std::to_string(o.errors) + ", warnings " +
            std::to_string(o.warnings) + ", inter-department " + std::to_string(o.bumon) + ");";
  }
  if (outcomes.empty()) line += " no report workbook checked;";
  if (!stopped.empty()) line += " stopped: " + stopped;
  log_(line);
}

RelatedFile Runs::RelatedWorkbook(const std::string& recorded, const std::string& institution) const {
  RelatedFile out;
  // A name with an embedded NUL byte is refused before it is turned into a path.
  if (recorded.find('\0') != std::string::npos) return out;
  const fs::path given(recorded);
  out.name = given.filename().string();
  // <runs folder>/<run id>/workbooks/<workbook>, told apart by the text alone.
  const fs::path books = given.parent_path();
  // For ".../web-runs/<id>/workbooks/a.xlsx": books is ".../workbooks", run_folder ".../<id>", id
  // the 32-digit name.
  const fs::path run_folder = books.parent_path();
  const std::string id = run_folder.filename().string();
  // Each part must pass: the file name rules, a parent literally named "workbooks", a run id of
  // the right form, and a grandparent lexically equal to the runs folder.
  if (!WorkbookNameProblem(out.name).empty() || books.filename() != "workbooks" || !IsRunId(id) ||
      Lexical(run_folder.parent_path()).empty() || Lexical(run_folder.parent_path()) != Lexical(Folder())) {
    return out;
  }
  // Rebuilt from the parts that passed, so nothing else of the text is used.
  const fs::path folder = Folder() / id;
  const fs::path file = folder / "workbooks" / out.name;

  bool known = false;
  {
    std::lock_guard lock(mutex_);
    // A run this server knows decides by its institution; another institution's run is refused at
    // once without touching the disk.
    const auto it = runs_.find(id);
    if (it != runs_.end()) {
      if (it->second->institution != institution) return out;
      known = true;
    }
  }
  std::error_code ec;
  // symlink_status does not follow links, so a link at any step, from the runs folder to the file
  // itself, is refused.
  for (const fs::path& step : {Folder(), folder, folder / "workbooks", file}) {
    if (fs::is_symlink(fs::symlink_status(step, ec))) return out;
  }
  if (!known) {
    // A run of an earlier server: its institution file says whose it is;
    // a folder without one (or gone) is no run of the institution's.
    std::ifstream in(folder / kInstitutionFile, std::ios::binary);
    // Reads at most 64 bytes of the institution file; a missing file reads nothing.
    std::string owner(64, '\0');
    in.read(owner.data(), static_cast<std::streamsize>(owner.size()));
    owner.resize(static_cast<std::size_t>(in.gcount()));
    // A run folder that no longer exists counts as Missing, a removed run, rather than Refused.
    if (!fs::is_directory(folder, ec)) {
      out.state = RelatedFile::State::Missing;
      return out;
    }
    if (owner != institution) return out;
  }
  // A file that is absent or not a regular file counts as Missing.
  if (!fs::is_regular_file(file, ec)) {
    out.state = RelatedFile::State::Missing;
    return out;
  }
  out.state = RelatedFile::State::Found;
  out.file = file;
  return out;
}

std::shared_ptr<WebRun> Runs::Find(const std::string& id, const std::string& institution) const {
  std::lock_guard lock(mutex_);
  const auto it = runs_.find(id);
  // Another institution's run gives nullptr exactly like an unknown id.
  if (it == runs_.end() || it->second->institution != institution) return nullptr;
  return it->second;
}

std::vector<std::shared_ptr<WebRun>> Runs::List(const std::string& institution) const {
  std::vector<std::shared_ptr<WebRun>> out;
  std::lock_guard lock(mutex_);
  for (const auto& [id, run] : runs_) {
    if (run->institution == institution) out.push_back(run);
  }
  return out;
}

void Runs::Sweep(Clock::time_point now) {
  std::vector<std::shared_ptr<WebRun>> expired;
  {
    std::lock_guard lock(mutex_);
    for (auto it = runs_.begin(); it != runs_.end();) {
      const auto& run = it->second;
      bool finished = false;
      // Outcomes takes the run's own mutex while mutex_ is held; Body never holds both at once,
      // releasing the run's lock before taking mutex_.
      run->Outcomes(&finished, nullptr);
      // An idle, unfinished run is abandoned on every sweep until its thread finishes.
      if (!finished && now - run->LastSeen() > limits_.idle) {
        run->channel.Abandon();
      }
      // Runs finished longer than keep ago leave the map under the lock; their threads are joined
      // and folders removed after it is released.
      if (finished && now - run->FinishedAt() > limits_.keep) {
        expired.push_back(run);
        it = runs_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& run : expired) {
    // The thread has already published its finish but may still be logging, so it is joined before
    // its folder goes.
    if (run->thread_.joinable()) run->thread_.join();
    std::error_code ec;
    fs::remove_all(run->folder, ec);
  }
  // Folders no run of this server knows (left by an earlier server) go
  // once they are as old as a finished run's.
  std::error_code ec;
  // Folder ages use the file clock, since last_write_time is not on the steady Clock the runs use.
  const auto file_now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(Folder(), ec)) {
    const std::string name = entry.path().filename().string();
    {
      std::lock_guard lock(mutex_);
      // Entries of runs this server still lists are skipped; any other entry in the runs folder,
      // folder or not, is removed once older than keep.
      if (runs_.count(name) != 0) continue;
    }
    std::error_code ec2;
    const auto written = fs::last_write_time(entry.path(), ec2);
    if (!ec2 && file_now - written > limits_.keep) fs::remove_all(entry.path(), ec2);
  }
}

}  // namespace tally::web
