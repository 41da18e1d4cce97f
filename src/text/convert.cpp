// Conversions of Japanese text (see convert.h). Width and kana go through
// ICU's transliterators, which are built once per process and reused; code
// page 932 goes through glibc's iconv ("CP932", not "SHIFT_JIS", which
// maps the wave dash and the NEC extensions differently).
#include "text/convert.h"

#include <iconv.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <memory>
#include <mutex>

namespace text {
namespace {

std::unique_ptr<icu::Transliterator> Make(const char* id) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
  if (U_FAILURE(status)) return nullptr;
  return t;
}

std::string Apply(const icu::Transliterator* t, std::string_view s) {
  if (t == nullptr) return std::string(s);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  t->transliterate(u);
  std::string out;
  u.toUTF8String(out);
  return out;
}

// One transliterator per thread: an ICU transliterator is not to be used by
// two threads at once, and the web front end checks on many threads.
const icu::Transliterator* NarrowT() {
  thread_local const auto t = Make("[\\uFF01-\\uFF5E\\u3000] Fullwidth-Halfwidth");
  return t.get();
}

const icu::Transliterator* WidenT() {
  thread_local const auto t = Make("Halfwidth-Fullwidth; Hiragana-Katakana");
  return t.get();
}

}  // namespace

std::string NarrowAscii(std::string_view s) {
  // Plain ASCII needs no work; most cell texts are.
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(s);
  return Apply(NarrowT(), s);
}

std::string WidenToKatakana(std::string_view s) { return Apply(WidenT(), s); }

std::string FromCp932(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 3 / 2 + 4);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inleft = bytes.size();
  char buf[4096];
  while (inleft > 0) {
    char* o = buf;
    std::size_t oleft = sizeof buf;
    const std::size_t rc = iconv(cd, &in, &inleft, &o, &oleft);
    out.append(buf, static_cast<std::size_t>(o - buf));
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An invalid or truncated sequence: one replacement character, skip a byte.
      out.append("\xEF\xBF\xBD");
      ++in;
      --inleft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace text
