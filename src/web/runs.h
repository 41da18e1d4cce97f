// The check runs of the web front end and the folders that hold their files.
//
// Each run has a folder of its own under the home, web-runs/<id>/: the
// uploaded workbooks in workbooks/ (corrected and stamped there when the
// user saves), the findings report report.html and the transcript
// transcript.jsonl. The run's check goes on a thread of its own with its own
// run state and database connections; nothing of one run is shared with
// another. The identifier is 128 random bits, so a folder name cannot be
// guessed. A file "institution" beside workbooks/ names the institution
// the run belongs to, so that a later server still knows whose files these
// are.
//
// A workbook is held by one run at a time: a run is refused while another
// run of the same institution checks a workbook of the same name. A run
// whose page has not been seen for the idle time is abandoned (its check
// ends as closing the desktop window ends it, the workbook released
// unsaved); a finished run's folder is removed once the keeping time has
// passed since it finished. Sweep does both; the server calls it regularly.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "driver/check_main.h"
#include "run/settings.h"
#include "web/window_channel.h"

namespace tally::web {

using Clock = std::chrono::steady_clock;

//! One uploaded workbook: its file name as the browser gave it, and its bytes.
struct Upload {
  std::string name;
  std::string bytes;
};

//! "" when name may be an uploaded workbook's file name (a plain file name
//! ending in .xlsx or .xls, without separators, control characters or a
//! leading dot, at most 200 bytes), else the message that refuses it.
std::string WorkbookNameProblem(const std::string& name);

//! A run that cannot start; the message is for the user.
class RunRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

//! Where a finished run's workbook came to, for the page.
struct RunOutcome {
  std::string file;  //!< file name
  std::string hyo_id;
  int errors = 0;
  int warnings = 0;
  int bumon = 0;
  std::string result;  //!< run::VerdictName: never "Verified" for an incomplete workbook
};

class WebRun {
 public:
  std::string id;
  std::string user;
  std::string institution;
  std::filesystem::path folder;        //!< web-runs/<id>
  std::vector<std::string> workbooks;  //!< file names in folder/workbooks, in name order
  WindowChannel channel;

  //! The page looked at the run now.
  void Seen();
  //! When the page last looked at the run; now while a page is waiting for
  //! its next window (Watch).
  Clock::time_point LastSeen() const;
  //! A page waits for the run's next window while the object lives: the run
  //! is not idle meanwhile, however long its check takes.
  class Watch {
   public:
    explicit Watch(WebRun& run);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    WebRun& run_;
  };
  //! The outcomes so far and whether the run has finished; how it ended
  //! when it was stopped ("" otherwise).
  std::vector<RunOutcome> Outcomes(bool* finished, std::string* stopped) const;
  //! When the run finished (meaningful once finished).
  Clock::time_point FinishedAt() const;
  //! The files a finished run offers for download, by name: its workbooks,
  //! report.html and transcript.jsonl (those that exist).
  std::vector<std::string> Downloads() const;

 private:
  friend class Runs;
  mutable std::mutex mutex_;
  Clock::time_point last_seen_ = Clock::now();
  int watching_ = 0;
  Clock::time_point finished_at_{};
  bool finished_ = false;
  std::string stopped_;
  std::vector<RunOutcome> outcomes_;
  std::thread thread_;
};

//! Where the recorded file of a related table leads (Runs::RelatedWorkbook).
struct RelatedFile {
  enum class State {
    Found,    //!< file: an uploaded workbook of one of the institution's runs
    Missing,  //!< it was such a workbook, but it is gone (its run's files were removed)
    Refused,  //!< it names no workbook of the institution's runs: nothing is read
  };
  State state = State::Refused;
  std::filesystem::path file;
  std::string name;  //!< the recorded file name without its folders, for messages
};

//! The caps and times of the runs.
struct RunLimits {
  std::chrono::seconds idle{15 * 60};    //!< a run whose page is away this long is abandoned
  std::chrono::seconds keep{24 * 3600};  //!< a finished run's files are removed this long after
};

class Runs {
 public:
  //! log receives one line per run outcome.
  Runs(run::Settings settings, RunLimits limits, std::function<void(const std::string&)> log);
  //! Abandons every run still going and waits for their threads.
  ~Runs();
  Runs(const Runs&) = delete;
  Runs& operator=(const Runs&) = delete;

  //! The runs folder: web-runs in the home.
  std::filesystem::path Folder() const;

  //! Starts a run of the uploads (already checked by the caller) for the
  //! user of the institution. Throws RunRefused when a workbook of that name
  //! is already being checked for the institution, or the files cannot be
  //! written.
  std::shared_ptr<WebRun> Start(const std::string& user, const std::string& institution,
                                const std::vector<Upload>& uploads);
  //! The run with this id if it belongs to the institution, else nullptr
  //! (another institution's run is not told apart from a missing one).
  std::shared_ptr<WebRun> Find(const std::string& id, const std::string& institution) const;
  //! The institution's runs, newest first.
  std::vector<std::shared_ptr<WebRun>> List(const std::string& institution) const;
  //! Abandons the runs whose page is away too long, removes the files of
  //! runs finished too long ago, and the folders of runs this server does
  //! not know (an earlier server's) once they are as old.
  void Sweep(Clock::time_point now);
  //! Where a file name recorded in the results database (the folder and file
  //! of a table's last check: outside input, never trusted) leads. Only a
  //! workbook of a run folder under the runs folder is ever read, and only
  //! when that run belongs to the institution (a run this server knows, or
  //! the run folder's institution file); the name is taken apart lexically,
  //! so a name that leads elsewhere is refused before anything is touched,
  //! and a symbolic link on the way is refused too.
  RelatedFile RelatedWorkbook(const std::string& recorded, const std::string& institution) const;
  //! The results database file of an institution (in the home): one file per
  //! institution, as the program keeps them for several institutions.
  std::string ResultsDatabase(const std::string& institution) const;

 private:
  void Body(const std::shared_ptr<WebRun>& run);

  run::Settings settings_;
  RunLimits limits_;
  std::function<void(const std::string&)> log_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<WebRun>> runs_;
  std::set<std::pair<std::string, std::string>> held_;  //!< (institution, lower-case file name) being checked
  std::mutex make_db_;                                  //!< one results database made at a time
};

}  // namespace tally::web
