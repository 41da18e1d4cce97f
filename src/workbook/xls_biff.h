// Legacy .xls workbooks (BIFF8, the binary format of the 97-2003 spreadsheet
// programs) read into the workbook engine's model.
//
// The Workbook stream of the compound file (xls_cfb.h) is a sequence of
// records: the workbook globals (date system, number formats, cell formats,
// sheet list, shared strings), then one substream per sheet (cells, column
// and row formats, protection, merged cells). The reader takes what the
// engine's model holds: values (numbers, RK and MULRK numbers, shared and
// inline strings in their compressed and uncompressed forms and across
// CONTINUE records, booleans, errors, formulas with their cached results),
// number formats (FORMAT records and built-in ids through each cell's XF),
// lock state, sheet names, kinds and order, the active tab, and sheet
// protection (PROTECT and PASSWORD records; the password hash is the same
// legacy hash as xlsx's). It writes them as an xlsx package in memory that the
// engine's own loader reads, so everything above the engine (the facade, the
// number-format renderer, saving as .xlsx) works unchanged. Formulas keep
// their text where it can be rebuilt from the parsed tokens
// (xls_formula.h); otherwise the cell keeps its cached value only (the text
// result of an array or table formula too). Fonts, fills and borders are not
// carried over; a chart sheet keeps its place and name with an empty drawing
// (its chart is not carried over). A cell format whose format id names no
// format is written as General, as it shows.
//
// What other readers take is taken here too: a string that its record ends
// before its length keeps the characters there are; FORMULA records under
// the record types of older versions are read as FORMULA.
//
// Refused with a readable Error: encrypted workbooks (FILEPASS, or an
// encrypted xlsx package in a compound file: Unsupported), files of the older
// binary formats (BIFF5 and before, also a bare BIFF2-4 stream: Unsupported), anything that is not a compound file with
// a Workbook stream (NotWorkbook), records that contradict their lengths (Corrupt), and a file, stream or generated
// part beyond the limits (TooLarge). File content never trips an assert.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "workbook/package.h"

namespace workbook {

class Workbook;

//! True when the bytes are a compound file (the container of .xls files),
//! whatever the file's extension says.
bool LooksLikeXls(std::string_view bytes);

//! Throws Error (Unsupported) naming what the file is when the bytes are a
//! workbook of a format that is read neither as .xlsx nor as .xls: an xlsx
//! encrypted with a password to open (a compound file holding the encrypted
//! package), or an old binary workbook of before the 97 format (a bare BIFF2
//! to BIFF4 stream). Does nothing for anything else.
void RefuseOtherFormats(std::string_view bytes, const std::string& label);

//! Opens an .xls file. Throws Error naming the file as described above.
std::unique_ptr<Workbook> OpenXls(const std::filesystem::path& file, const Limits& limits = {});
//! Opens .xls bytes held in memory; label names them in messages.
std::unique_ptr<Workbook> XlsFromBytes(std::string bytes, const std::string& label, const Limits& limits = {});
//! The xlsx package that XlsFromBytes hands to the engine (tests, fuzzing).
std::string XlsToXlsxPackage(std::string bytes, const std::string& label, const Limits& limits = {});

}  // namespace workbook
