// Conversions of Japanese text: character width, kana, code page 932.
#pragma once

#include <string>
#include <string_view>

namespace text {

//! Full-width ASCII forms (U+FF01..U+FF5E) and the ideographic space become
//! their half-width forms; everything else is kept.
std::string NarrowAscii(std::string_view s);
//! Everything that has a full-width form becomes full-width: ASCII, space
//! (U+3000), half-width katakana (with voiced marks composed); hiragana
//! becomes katakana.
std::string WidenToKatakana(std::string_view s);
//! Decodes code page 932 bytes to UTF-8; undecodable bytes become U+FFFD.
std::string FromCp932(std::string_view bytes);

}  // namespace text
