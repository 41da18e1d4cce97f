// Where the system ends the program or abandons a procedure.
//
// Exceptions in the engine are for what ends an operation:
//   EndProgram   the system ends the program here (a malformed rule list, an
//                unreadable key cell). The message was already shown. The
//                driver catches it, releases the workbook through the save
//                question, so no correction is lost, and ends the run.
//   XlError      a spreadsheet operation failed (run/xl_app.h).
//   db::DbError  a database operation failed (db/engine.h).
//   SubscriptError  an index from rule data beyond an array (run/vb_array.h).
// The driver "ignores errors" of a step by catching these around it; see
// run/check_main.cpp.
#pragma once

#include <stdexcept>
#include <string>

namespace tally::run {

//! The system ends the program at this point; what to tell the user was
//! already shown.
class EndProgram : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tally::run
