// The errors of the check engine, and the one way to ignore them.
//
// Exceptions in the engine are for what ends an operation. Two kinds:
//   run::Error   an operational error: the outside world or user data (a
//                workbook, a database, a rule row) kept an operation from
//                completing. The message says which file, cell or rule and
//                what went wrong. Every such error derives from it:
//                XlError (run/xl_app.h), SubscriptError (run/vb_array.h),
//                db::DbError (db/engine.h), checks::RuleDataError
//                (checks/single/rule_lists.h), ui::ReportError
//                (report/report.h). The platform layers' own errors
//                (workbook::Error, sqldb::Error) are turned into these
//                where the engine calls them (the facade, db/engine.cpp).
//   EndProgram   the system ends the program here (a malformed rule list, an
//                unreadable key cell). The message was already shown. The
//                driver catches it, releases the workbook through the save
//                question, so no correction is lost, and ends the run.
// Anything else (std::logic_error, std::out_of_range from a container, ...)
// is a bug: it is never ignored, goes up to the driver, which releases the
// workbook through the save question and reports an internal error.
//
// The system runs many steps "with errors ignored": a failing step leaves
// its target unchanged and the next step runs. Ignore() is that, and
// IgnoreAndTell() also tells the user, for a step whose silent failure would
// hide something (a check that could not run must not pass for one that
// found nothing). Both catch run::Error only.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "run/interaction.h"

namespace tally::run {

//! An operational error (see above): the common base of every error the
//! engine may ignore.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

//! The system ends the program at this point; what to tell the user was
//! already shown. Not a run::Error: it is never ignored.
class EndProgram : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

//! Runs step with its operational errors ignored. Returns false when one was
//! ignored. EndProgram and bugs pass through.
template <typename F>
bool Ignore(F&& step) {
  try {
    step();
    return true;
  } catch (const Error&) {
    return false;
  }
}

//! Runs step as Ignore() does, but tells the user when an error was ignored:
//! a message "<name> を実行できませんでした。" with the error's text on the
//! next line. Returns false when one was ignored.
template <typename F>
bool IgnoreAndTell(Interaction& ui, std::string_view name, F&& step) {
  try {
    step();
    return true;
  } catch (const Error& e) {
    ui.MsgBox(std::string(name) + " を実行できませんでした。\r" + e.what(), Buttons::Ok, Icon::Exclamation,
              kDefaultTitle);
    return false;
  }
}

}  // namespace tally::run
