// The one error type of the workbook engine.
//
// Every failure the engine reports is a workbook::Error: the message names
// the file (and the part, sheet or cell when there is one) and says what went
// wrong in words a user can read. The kind lets a caller tell a protected
// cell from a broken file without reading the message. Exceptions end the
// operation that raised it; nothing of the workbook changes when a write fails.
#pragma once

#include <stdexcept>
#include <string>

namespace workbook {

enum class ErrorKind {
  Io,             //!< the file could not be read or written
  NotWorkbook,    //!< not a zip package or not a spreadsheet workbook
  Corrupt,        //!< a part is missing, malformed or contradicts another
  TooLarge,       //!< a part or the file exceeds the engine's limits
  BadAddress,     //!< a cell address that is not an A1 reference on the sheet
  NoSuchSheet,    //!< a sheet index or name that the workbook does not have
  InvalidName,    //!< a sheet name the workbook cannot take (empty, too long, repeated)
  Protected,      //!< a write to a locked cell (or a format change) on a protected sheet
  WrongPassword,  //!< unprotecting with a password that does not match
  Unsupported,    //!< a feature the engine does not handle (encrypted parts ...)
};

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

}  // namespace workbook
