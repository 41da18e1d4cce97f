// Numbers read as the program writes them, whatever the user's locale: a
// Qt program takes the user's locale for the C library, where a decimal
// comma would make strtod stop at the point of "1.5".
#pragma once

namespace text {

//! strtod in the "C" locale: the same prefixes, signs, exponents, infinities
//! and range errors (errno), independent of the process's locale.
double StrtodC(const char* text, char** end);

}  // namespace text
