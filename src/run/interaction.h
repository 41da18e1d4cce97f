// Everything the check engine asks of or tells a person.
//
// The engine never shows a window itself. Every message box, prompt and view
// goes through this interface, which has two implementations: the desktop
// windows (Qt) and the scripted headless front end. A call returns when the
// system's answer is known: the headless side answers from its script at
// once; the desktop side shows the window and runs a local event loop until
// the window has written its answer. Where the system hands answers over in
// fields of the run state (gAnswer, gQ_Answer, ...), the call returns with
// those fields set; no caller polls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/answers.h"

namespace tally::run {

struct RunState;
struct WorkbookOutcome;
class XlApp;

//! The icon of a message box.
enum class Icon { None, Critical, Exclamation, Information };
//! The buttons of a message box.
enum class Buttons { Ok, OkCancel };
//! The button that closed a message box.
enum class MsgResult { Ok, Cancel };

//! Title of a message box for which the system names none (the program's name).
inline constexpr std::string_view kDefaultTitle = "Tallyscope";

//! Which tips file the tips window opens with.
enum class TipsMode {
  Operation,  //!< the operation tips ("TIPOFDAY.TXT"), from the first tip
  Advice,     //!< the accounting advice ("ADVOFDAY.TXT"), at tip gAdvice_No
};

class Interaction {
 public:
  virtual ~Interaction() = default;

  //! A message box; line breaks in text are carriage returns. A box with only
  //! an OK button always returns Ok.
  virtual MsgResult MsgBox(std::string_view text, Buttons buttons, Icon icon, std::string_view title) = 0;

  //! Form7: check only the chosen workbook or every workbook of its folder.
  virtual RunMode AskRunMode(std::string_view file_name) = 0;
  //! Form8: check the offered workbook, skip it, or end.
  virtual NextWorkbook AskNextWorkbook(std::string_view file_name) = 0;
  //! Form4: shows the wait notice with the given text until CloseNotice.
  virtual void ShowNotice(std::string_view text) = 0;
  virtual void CloseNotice() = 0;

  //! Form2 (Revise_MDL) on the area of g; returns with g.gAnswer set to
  //! "HENKOU", "Syoukyo", "Owari" or "Final_End" (and gNew_Value, gNew_Cell
  //! for the first two).
  virtual void ErrorList(RunState& g) = 0;
  //! FormQ on the finding record of g (gQ_Title ...); counts the display in
  //! gWarn_Count or gBumon_Count and returns with gQ_Answer set to "Next" or
  //! "Final_End" (then gAnswer is "Final_End" too).
  virtual void InterTable(RunState& g) = 0;
  //! Form6, the checked-status list of the results database; returns with
  //! g.gAnswer = "OWARI".
  virtual void CheckedStatus(RunState& g) = 0;
  //! frmTip in the given mode (advice tips start at g.gAdvice_No).
  virtual void Tips(RunState& g, TipsMode mode) = 0;

  //! The save question when a changed workbook is released: true to save.
  virtual bool AskSave(std::string_view file_path) = 0;
  //! The changed workbook cannot be saved under its own name (the file is
  //! read-only, was changed by another program, or the save failed; the
  //! user has been told why): the file to save it under instead, or nullopt
  //! to leave it unsaved. The desktop asks with a save dialog; by default
  //! nothing is saved.
  virtual std::optional<std::string> AskSaveAs(std::string_view /*file_path*/) { return std::nullopt; }
  //! A changed workbook that could not be saved under its own name was left
  //! unsaved (no other name was chosen), without the save question being
  //! asked: whether its changes were wanted saved, so that the run counts
  //! the unsaved workbook as a save that failed rather than one the user
  //! declined. A person was never asked, so never said no: true by default;
  //! a front end that answers the save question by itself (the headless
  //! one) says what it would have answered.
  virtual bool SaveWanted(std::string_view /*file_path*/) { return true; }
  //! The system beep.
  virtual void Beep() = 0;

  //! A workbook is now held by the run (nullptr: released). The desktop
  //! program shows it in its workbook window; the headless side ignores it.
  virtual void WorkbookShown(XlApp* /*app*/) {}
  //! The run selected a cell or changed the workbook; the workbook window
  //! follows. Called by the facade, never by the checks directly.
  virtual void WorkbookChanged() {}

  //! The driver finished checking an area (its marks and counters in g are
  //! those the error list would show), whether or not the list is shown.
  //! For records of the run such as the findings report.
  virtual void AreaChecked(RunState& /*g*/) {}
  //! The driver finished a workbook and released it (the save question
  //! answered): how it ended (see outcome.h). Called for every workbook that
  //! counts in the run, and for a folder's workbook that could not be opened;
  //! g still holds the workbook's identity (gHyo_ID, gKinyu_Name, gKijun_Bi).
  virtual void WorkbookFinished(RunState& /*g*/, const WorkbookOutcome& /*outcome*/) {}
};

}  // namespace tally::run
