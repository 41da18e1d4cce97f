// Number formats: the displayed text of a value under a format code.
//
// A format code has up to four sections separated by ';' (positive;
// negative; zero; text), or sections chosen by conditions in brackets
// ([>=100]). A section is made of digit placeholders (0 # ?), a decimal point,
// digit grouping and scaling commas, percent signs, a scientific exponent
// (E+ E-), the text placeholder @, date and time tokens (y m d h s, AM/PM,
// elapsed [h], the Japanese era g/e and weekday aaa), and literals: "quoted
// text", \x escapes, _x padding (shown as one space), *x fills (dropped: a
// text has no cell width to fill), [$¥-411] currency symbols; colours are
// skipped. Numerals: [DBNum1] writes numbers in positional kanji
// (一万二千三百二十三), [DBNum2] in formal kanji (壱萬弐阡参百弐拾参), [DBNum3]
// in full-width digits, as the spreadsheet shows them for Japanese; a locale
// tag with a numeral shape ([$-3000401]) gives that language's native digits. "General" and its Japanese local name
// "G/標準" render a number as the spreadsheet's General format does, also
// inside a section with literals (G/標準"円").
//
// Elapsed time ([h]:mm) is a duration: the 1904 date system does not move it.
//
// Rounding is half away from zero on the number's 15-significant-digit
// decimal form, as the spreadsheet rounds (2.675 with 0.00 gives 2.68), never
// on the binary value.
//
// General shows at most 11 characters (not counting a minus sign), as the
// spreadsheet shows it in a cell wide enough for it: 1/3 -> 0.333333333,
// 123456789012 -> 1.23457E+11, 0.00001 -> 1E-05. (LibreOffice's "as shown"
// export gives up to 15 significant digits instead; we keep the cell's
// display, which is what a user reads on the sheet.)
//
// What is not rendered falls back to General for that value, never fails:
// fractions (# ?/?), dates before 1900-01-00 or after 9999-12-31.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

//! The format code of a built-in format id (0..58; the Japanese locale's
//! codes where they differ), or nullopt for an id without a built-in code.
std::optional<std::string_view> BuiltinFormatCode(std::uint32_t id);
//! True when the code is General in any spelling: "General", "G/標準",
//! either with surrounding spaces, or the empty code.
bool IsGeneralCode(std::string_view code);

//! A number in the General format (see above).
std::string FormatGeneral(double value);

struct RenderOptions {
  bool date1904 = false;         //!< serial numbers count from 1904-01-01
  bool drop_bare_point = false;  //!< omit a decimal point that no digit follows ("#,##0.##": 1234 -> "1,234")
};

//! A compiled format code. Construction never fails: a code that cannot be
//! read renders as General.
class NumberFormat {
 public:
  explicit NumberFormat(std::string_view code);
  ~NumberFormat();
  NumberFormat(NumberFormat&&) noexcept;
  NumberFormat& operator=(NumberFormat&&) noexcept;

  //! The displayed text of a number.
  std::string Format(double value, const RenderOptions& options = {}) const;
  //! The displayed text of a text value (the text section, or the text itself).
  std::string FormatText(std::string_view text) const;
  //! True for the text format "@".
  bool IsText() const { return is_text_; }
  //! True for General (any spelling).
  bool IsGeneral() const { return is_general_; }
  //! True when the format shows numbers as dates or times.
  bool IsDate() const;

  struct Section;  //!< one compiled section (internal)

 private:
  std::vector<Section> sections_;
  bool is_text_ = false;
  bool is_general_ = false;
};

}  // namespace workbook
