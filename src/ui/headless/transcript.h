// The transcript of a headless run: one JSON object per line, one line per
// interaction, in the order they happened.
//
// Objects keep their keys in the order they were added. Texts are written as
// UTF-8 with the JSON escapes (a carriage return as \r); a byte that is not
// valid UTF-8 is written as U+FFFD, so every line is valid JSON whatever a
// workbook holds.
#pragma once

#include <array>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tally::ui {

//! A text as a JSON string literal, quotes included.
std::string JsonString(std::string_view s);

//! One JSON object, built key by key.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view value);
  JsonObject& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
  JsonObject& Add(std::string_view key, const std::string& value) { return Add(key, std::string_view(value)); }
  JsonObject& Add(std::string_view key, int value);
  JsonObject& Add(std::string_view key, bool value);
  JsonObject& Add(std::string_view key, const std::vector<std::string>& values);
  JsonObject& Add(std::string_view key, const std::vector<bool>& values);
  JsonObject& Add(std::string_view key, const std::vector<std::vector<std::string>>& rows);
  JsonObject& Add(std::string_view key, const std::vector<std::array<int, 3>>& triples);
  //! The object's text, "{...}", without a line end.
  std::string Text() const { return body_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string body_ = "{";
};

//! Where transcript lines go: a file, standard output, or nowhere.
class TranscriptSink {
 public:
  //! No transcript.
  TranscriptSink() = default;
  //! Lines go to a stream the caller keeps alive (tests; standard output).
  explicit TranscriptSink(std::ostream& out) : out_(&out) {}
  //! "-" for standard output, else a file, created or replaced when it is
  //! an earlier transcript (never a workbook, a database or a device).
  //! Throws std::runtime_error naming the file when it cannot be written.
  static TranscriptSink Open(const std::string& target);

  //! Writes one line and flushes it, so the transcript so far survives a
  //! run that stops. A line that could not be written (a full disk, a
  //! closed pipe) is remembered: the transcript is then incomplete.
  void Write(const JsonObject& record);
  //! True when a line could not be written.
  bool Failed() const { return failed_; }

 private:
  bool failed_ = false;
  std::unique_ptr<std::ostream> file_;
  std::ostream* out_ = nullptr;
};

}  // namespace tally::ui
