// Escaping text for markup: XML parts of a workbook and the HTML report.
//
// One escaper serves both, so that what a workbook or a rule holds can never
// close an element, open a tag or break the file it is written into.
#pragma once

#include <string>
#include <string_view>

namespace text {

//! Which markup a text is written into.
enum class Markup {
  //! A part of a workbook: CR is kept as "&#13;" so that it survives the
  //! attribute normalisation of XML readers.
  Xml,
  //! An HTML page: the system's line breaks (CR, CR LF) become LF, and the
  //! C1 control characters, which a browser shows as nothing, U+FFFD.
  Html,
};

//! s as character data or an attribute value: &, <, >, " and ' as references;
//! control characters that markup cannot hold (other than TAB, LF and CR),
//! U+FFFE, U+FFFF and bytes that are not well-formed UTF-8 as U+FFFD.
std::string EscapeMarkup(std::string_view s, Markup markup);

}  // namespace text
