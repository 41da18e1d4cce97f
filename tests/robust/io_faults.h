// A database file layer for tests that interrupt the program part-way
// through a write: it sits between SQLite and the operating system's files
// and calls a hook before and after every write, truncation, flush to disk
// and file deletion of any database, rollback journal or temporary file, in
// the order they happen. The hook may kill the process there (the crash tests)
// or hold it while it owns the file's lock (the two-programs test).
//
// Installing it makes it SQLite's default for every connection opened
// afterwards, in this process. It is meant for forked children only: the
// parent of a test keeps the plain file layer.
#pragma once

#include <functional>
#include <string_view>

namespace tally::robust {

//! The file operations the hook sees.
enum class IoOp { Write, Truncate, Sync, Delete };

struct IoEvent {
  IoOp op;
  std::string_view file;  //!< the database, journal or temporary file
  long index;             //!< 1 for the first operation seen, 2 for the next ...
  bool done;              //!< false before the operation, true after it
};

//! Makes the layer SQLite's default and sets the hook (replacing an earlier
//! one).
void InstallIoHook(std::function<void(const IoEvent&)> hook);
//! How many operations the hook has seen.
long IoCount();

}  // namespace tally::robust
