// Character-level access to UTF-8 text.
//
// The system's texts are counted in characters, not bytes ("the first three
// characters of the row range", "the last character of the list"). Text is
// held as UTF-8 everywhere; these helpers count and cut it by code point.
// Invalid bytes count as one character each and are never dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

//! Number of characters (code points) in s.
std::size_t Length(std::string_view s);
//! The first n characters of s (all of s when it is shorter).
std::string Left(std::string_view s, std::size_t n);
//! The last n characters of s (all of s when it is shorter).
std::string Right(std::string_view s, std::size_t n);
//! n characters of s from the 1-based character position start; npos = to the end.
std::string Mid(std::string_view s, std::size_t start, std::size_t n = std::string_view::npos);
//! The first character of s, or "" when s is empty.
std::string FirstChar(std::string_view s);
//! The last character of s, or "" when s is empty.
std::string LastChar(std::string_view s);
//! Byte offset of the 1-based character position pos (s.size() when past the end).
std::size_t ByteOffset(std::string_view s, std::size_t pos);
//! True when s is well-formed UTF-8.
bool IsValid(std::string_view s);
//! Replaces every occurrence of from by to.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
//! s without leading and trailing half-width spaces.
std::string Trim(std::string_view s);
//! Appends the UTF-8 encoding of the code point cp to out; a surrogate or a
//! value past U+10FFFF, which has none, is appended as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace text
