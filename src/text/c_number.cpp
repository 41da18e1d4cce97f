// strtod in the "C" locale (see c_number.h).
#include "text/c_number.h"

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <stdexcept>

namespace text {

namespace {

locale_t CLocale() {
  // Made once and kept for the life of the program (a locale object is
  // read-only and may be used by every thread).
  static const locale_t c = [] {
    const locale_t made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (made == static_cast<locale_t>(nullptr)) throw std::runtime_error("the C locale cannot be made");
    return made;
  }();
  return c;
}

}  // namespace

double StrtodC(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

}  // namespace text
