// JSON lines of the headless transcript (see transcript.h).
#include "ui/headless/transcript.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "run/output_file.h"

namespace tally::ui {
namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  // b reads a byte as unsigned, so comparisons against 0x80 and above work whether char is signed
  // or not.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (c < 0x80) return 1;
  // Lead bytes 0xC0 and 0xC1 fall through to 0, since they could only start overlong two-byte
  // forms.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // A lead of 0xE0 needs a second byte of at least 0xA0, which rejects overlong three-byte
    // forms.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    // 0xF0 needs a second byte from 0x90, which rejects overlong four-byte forms, and 0xF4 one up
    // to 0x8F, so nothing above U+10FFFF passes; leads from 0xF5 up are rejected below.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid: "\xE2\x82" at the end gives 0, while
  // "\xE2\x82\xAC" gives 3.
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  // Only the second byte has a narrowed range; the third and fourth bytes need only be plain
  // continuation bytes.
  for (std::size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\b':
        out += "\\b";
        ++i;
        continue;
      case '\f':
        out += "\\f";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
      continue;
    }
    // Bytes 0x80 and above are copied only as whole, well-formed sequences.
    const std::size_t n = Utf8Length(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
      // Only the offending byte is replaced, so one stray byte costs one U+FFFD and decoding
      // resumes at the next byte.
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  out += '"';
  return out;
}

void JsonObject::Key(std::string_view key) {
  // body_ is just "{" until the first key, so a comma goes before every key but the first. After
  // Add("kind", "x") the body is {"kind":"x", and the next key is preceded by a comma.
  if (body_.size() > 1) body_ += ',';
  body_ += JsonString(key);
  body_ += ':';
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) {
  Key(key);
  body_ += JsonString(value);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, int value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

// Each element goes through JsonString, with commas between elements and none after the last.
JsonObject& JsonObject::Add(std::string_view key, const std::vector<std::string>& values) {
  Key(key);
  body_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) body_ += ',';
    body_ += JsonString(values[i]);
  }
  body_ += ']';
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, const std::vector<bool>& values) {
  Key(key);
  body_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) body_ += ',';
    body_ += values[i] ? "true" : "false";
  }
  body_ += ']';
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, const std::vector<std::vector<std::string>>& rows) {
  Key(key);
  body_ += '[';
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) body_ += ',';
    body_ += '[';
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) body_ += ',';
      body_ += JsonString(rows[r][c]);
    }
    body_ += ']';
  }
  body_ += ']';
  return *this;
}

// Each triple becomes a three-number array: {2, 1, 3} gives [2,1,3].
JsonObject& JsonObject::Add(std::string_view key, const std::vector<std::array<int, 3>>& triples) {
  Key(key);
  body_ += '[';
  for (std::size_t i = 0; i < triples.size(); ++i) {
    if (i > 0) body_ += ',';
    body_ += '[' + std::to_string(triples[i][0]) + ',' + std::to_string(triples[i][1]) + ',' +
             std::to_string(triples[i][2]) + ']';
  }
  body_ += ']';
  return *this;
}

TranscriptSink TranscriptSink::Open(const std::string& target) {
  // Standard output is borrowed, not owned: file_ stays empty and the stream outlives the sink.
  if (target == "-") return TranscriptSink(std::cout);
  TranscriptSink sink;
  // Never in place of a file that is not a transcript (run/output_file.h).
  try {
    sink.file_ = run::OpenOutputStream(target, run::OutputKind::Transcript);
  } catch (const run::OutputError& e) {
    // The OutputError is rethrown as std::runtime_error with the target named, the type the header
    // documents for a target that cannot be written.
    throw std::runtime_error("cannot write the transcript file " + target + ": " + e.what());
  }
  // out_ points at the stream owned by file_; moving the sink on return moves the unique_ptr, not
  // the stream, so the pointer stays valid.
  sink.out_ = sink.file_.get();
  return sink;
}

void TranscriptSink::Write(const JsonObject& record) {
  // A default-constructed sink has no stream; it drops every record without marking a failure.
  if (out_ == nullptr) return;
  *out_ << record.Text() << '\n';
  out_->flush();
  // failed_ is never reset, so one lost line marks the whole transcript; a stream left in a failed
  // state also fails the writes after it.
  if (!*out_) failed_ = true;
}

}  // namespace tally::ui
