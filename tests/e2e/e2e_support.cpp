// The end-to-end tests' helpers (see e2e_support.h).
#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <stdexcept>

#include "run/settings.h"
#include "support/support.h"

namespace tally::e2e {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Json Document() {
    Json v = Value();
    Blanks();
    if (i_ != s_.size()) Fail("text after the value");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("transcript line is not JSON (" + what + " at " + std::to_string(i_) + ")");
  }
  void Blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool Take(char c) {
    Blanks();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  bool Word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }

  Json Value() {
    Blanks();
    if (i_ >= s_.size()) Fail("end of text");
    Json v;
    const char c = s_[i_];
    if (c == '{') {
      v.kind = Json::Kind::Object;
      ++i_;
      if (Take('}')) return v;
      do {
        Blanks();
        std::string key = String();
        Expect(':');
        v.fields.emplace_back(std::move(key), Value());
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      v.kind = Json::Kind::Array;
      ++i_;
      if (Take(']')) return v;
      do {
        v.items.push_back(Value());
      } while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.kind = Json::Kind::String;
      v.text = String();
    } else if (Word("true")) {
      v.kind = Json::Kind::Bool;
      v.boolean = true;
    } else if (Word("false")) {
      v.kind = Json::Kind::Bool;
    } else if (Word("null")) {
      v.kind = Json::Kind::Null;
    } else {
      v.kind = Json::Kind::Number;
      const auto [end, ec] = std::from_chars(s_.data() + i_, s_.data() + s_.size(), v.number);
      if (ec != std::errc()) Fail("a value");
      i_ = static_cast<std::size_t>(end - s_.data());
    }
    return v;
  }

  std::string String() {
    if (i_ >= s_.size() || s_[i_] != '"') Fail("expected a string");
    ++i_;
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) Fail("a broken escape");
      c = s_[i_++];
      switch (c) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u':
          out += Utf8(Hex4());
          break;
        default:
          out += c;
          break;
      }
    }
    if (i_ >= s_.size()) Fail("an unclosed string");
    ++i_;
    return out;
  }

  unsigned Hex4() {
    if (i_ + 4 > s_.size()) Fail("a short \\u escape");
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, v, 16);
    if (ec != std::errc() || end != s_.data() + i_ + 4) Fail("a bad \\u escape");
    i_ += 4;
    if (v >= 0xD800 && v < 0xDC00 && s_.substr(i_, 2) == "\\u") {
      i_ += 2;
      const unsigned low = Hex4();
      v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
    }
    return v;
  }

  static std::string Utf8(unsigned cp) {
    std::string out;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// A text as one word of a shell command.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

const Json& Json::operator[](std::string_view key) const {
  static const Json kNull;
  for (const auto& [k, v] : fields) {
    if (k == key) return v;
  }
  return kNull;
}

std::string Json::Str() const {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return boolean ? "true" : "false";
    case Kind::String:
      return text;
    case Kind::Number: {
      std::ostringstream out;
      out << number;
      return out.str();
    }
    case Kind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ",";
        out += items[i].kind == Kind::String ? "\"" + items[i].text + "\"" : items[i].Str();
      }
      return out + "]";
    }
    case Kind::Object: {
      std::string out = "{";
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ",";
        out += "\"" + fields[i].first + "\":" + fields[i].second.Str();
      }
      return out + "}";
    }
  }
  return "";
}

Json ParseJson(std::string_view text) { return Parser(text).Document(); }

fs::path Program() { return fs::path(TALLYSCOPE_BINARY_DIR) / "bin" / "tallyscope"; }
fs::path SampleHome() { return fs::path(TALLYSCOPE_BINARY_DIR) / "sample-home"; }
fs::path SampleSet(const std::string& set) { return fs::path(TALLYSCOPE_BINARY_DIR) / "samples" / set; }
fs::path MakeSamples() { return fs::path(TALLYSCOPE_BINARY_DIR) / "samples" / "make_samples"; }

std::string Query(const fs::path& home, const std::string& database, const std::string& sql) {
  std::string key = run::LoadSettings(home).db_password;
  std::string escaped;
  for (char c : key) escaped += c == '\'' ? std::string("''") : std::string(1, c);
  std::string out;
  const int status = test::RunCommand(
      "sqlcipher " + Quote((home / database).string()) + " " + Quote("PRAGMA key='" + escaped + "'; " + sql) + " 2>&1",
      &out);
  // The command holds the key: only the query is named in a failure.
  if (status != 0) ADD_FAILURE() << "sqlcipher failed (" << status << ") on " << sql << ":\n" << out;
  return out;
}

fs::path CopyHome(const fs::path& dir) {
  const fs::path home = dir / "home";
  fs::copy(SampleHome(), home, fs::copy_options::recursive);
  return home;
}

fs::path CopyWorkbooks(const fs::path& from, const std::vector<std::string>& files, const fs::path& dir,
                       const std::string& name) {
  const fs::path to = dir / name;
  fs::create_directories(to);
  for (const auto& f : files) fs::copy_file(from / f, to / f);
  return to;
}

CheckRun RunCheck(const fs::path& home, const fs::path& workbook, const std::vector<std::string>& args,
                  const std::vector<std::string>& answers, const fs::path& work) {
  const fs::path transcript = work / "transcript.jsonl";
  std::string command = Quote(Program().string()) + " check --home " + Quote(home.string()) + " --transcript " +
                        Quote(transcript.string());
  if (!answers.empty()) {
    std::string text;
    for (const auto& a : answers) text += a + "\n";
    test::WriteFile(work / "answers.txt", text);
    command += " --answers " + Quote((work / "answers.txt").string());
  }
  for (const auto& a : args) command += " " + a;
  command += " " + Quote(workbook.string()) + " 2>&1";

  CheckRun run;
  std::string out;
  run.status = test::RunCommand(command, &out);
  run.summary = Lines(out);
  run.transcript_lines = Lines(test::ReadFile(transcript));
  for (const auto& line : run.transcript_lines) run.records.push_back(ParseJson(line));
  return run;
}

std::string Digest(const Json& r) {
  const std::string kind = r["kind"].Str();
  if (kind == "message") {
    std::string d = "message " + r["title"].Str() + ": " + r["text"].Str();
    if (r["answer"].kind != Json::Kind::Null) d += " [" + r["answer"].Str() + "]";
    return d;
  }
  if (kind == "error_list") {
    return "error_list " + r["sheet"].Str() + " area " + r["area"].Str() + " " + r["levels"].Str() + " -> " +
           r["answer"].Str();
  }
  if (kind == "inter_table") {
    return "inter_table " + r["title"].Str() + ": " + r["message"].Str() + " " + r["values"].Str();
  }
  return kind;
}

std::map<std::string, std::vector<std::string>> FindingsByWorkbook(const std::vector<Json>& records) {
  std::map<std::string, std::vector<std::string>> by_book;
  std::string current;
  for (const Json& r : records) {
    const std::string kind = r["kind"].Str();
    if (kind == "prompt") {
      current = r["file"].Str();
      by_book[current];
      continue;
    }
    if (kind == "notice" || kind == "status_list" || kind == "save") continue;
    if (kind == "message" && r["title"].Str() == "終了") continue;
    by_book[current].push_back(Digest(r));
  }
  return by_book;
}

::testing::AssertionResult SameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  if (got == want) return ::testing::AssertionSuccess();
  auto show = [](const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
      out += "    ";
      for (char c : line) out += c == '\r' ? std::string("\\r") : std::string(1, c);
      out += "\n";
    }
    return out;
  };
  return ::testing::AssertionFailure() << "got:\n" << show(got) << "want:\n" << show(want);
}

std::string Python(const std::string& code) {
  // Debian's interpreter, which has python3-openpyxl, whatever else is on PATH.
  std::string out;
  const int status = test::RunCommand("/usr/bin/python3 -c " + Quote(code) + " 2>&1", &out);
  if (status != 0) ADD_FAILURE() << "python3 failed (" << status << "):\n" << out;
  return out;
}

}  // namespace tally::e2e
