// Cell styles of a workbook: the cell formats (xf) of the styles part, with
// their number formats and their protection (locked/hidden).
//
// A cell refers to a cell format by index. Giving a cell another number
// format or lock state looks for an existing cell format that differs only
// in that, and adds one (a copy of the cell's own, changed) when there is
// none; the added ones are written into the styles part on save. Compiled
// number formats are cached per format id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/number_format.h"

namespace pugi {
class xml_document;
}

namespace workbook {

struct CellXf {
  std::uint32_t num_fmt = 0;   //!< number format id
  bool locked = true;          //!< protection: the cell is locked
  bool hidden = false;         //!< protection: the formula is hidden
  std::string core;            //!< everything else of the format, as a comparable key
  std::int32_t clone_of = -1;  //!< for an added format: the styles part's format it copies (-1: none)
  bool added = false;          //!< not yet in the styles part
};

class Styles {
 public:
  //! The styles of a new workbook: one cell format, General, locked.
  Styles();
  //! Reads the styles part; file and part name the source in messages.
  //! Throws Error (Corrupt) for a malformed part.
  static Styles Parse(std::string xml, const std::string& file, const std::string& part);

  std::size_t XfCount() const { return xfs_.size(); }
  const CellXf& Xf(std::uint32_t index) const;
  //! The format code of a number format id ("General" for General).
  std::string CodeOf(std::uint32_t num_fmt) const;
  //! The format code of a cell format.
  std::string FormatCode(std::uint32_t xf) const { return CodeOf(Xf(xf).num_fmt); }
  //! The compiled number format of a cell format.
  const NumberFormat& Format(std::uint32_t xf) const;
  bool Locked(std::uint32_t xf) const { return Xf(xf).locked; }

  //! The cell format equal to xf but with the number format code (found or added).
  std::uint32_t WithFormat(std::uint32_t xf, std::string_view code);
  //! The cell format equal to xf but with the lock state (found or added).
  std::uint32_t WithLocked(std::uint32_t xf, bool locked);

  //! Number formats and cell formats added since the styles part was read.
  std::vector<std::pair<std::uint32_t, std::string>> AddedNumFmts() const;
  std::vector<std::uint32_t> AddedXfs() const;
  bool Changed() const { return !AddedXfs().empty(); }
  //! All custom number formats (id -> code).
  const std::map<std::uint32_t, std::string>& CustomNumFmts() const { return custom_; }
  //! After a save: everything is now in the styles part.
  void MarkSaved();

 private:
  std::uint32_t FindOrAdd(std::uint32_t xf, std::uint32_t num_fmt, bool locked);
  std::uint32_t NumFmtIdFor(std::string_view code);

  std::map<std::uint32_t, std::string> custom_;
  std::map<std::uint32_t, bool> custom_added_;
  std::vector<CellXf> xfs_;
  mutable std::unordered_map<std::uint32_t, std::unique_ptr<NumberFormat>> compiled_;
};

}  // namespace workbook
