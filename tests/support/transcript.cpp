// Reading back a headless transcript (see transcript.h).
#include "support/transcript.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tally::test {

std::vector<Json> ParseTranscript(const std::string& text) {
  std::vector<Json> records;
  std::istringstream in(text);
  int n = 0;
  // n counts lines from 1, so the failure message names the line as a person numbers it.
  for (std::string line; std::getline(in, line);) {
    ++n;
    try {
      records.push_back(Json::parse(line));
    } catch (const Json::parse_error& e) {
      ADD_FAILURE() << "transcript line " << n << " is not JSON: " << e.what() << "\n" << line;
      // A default-constructed Json is null.
      records.emplace_back();
    }
  }
  return records;
}

const Json& Field(const Json& value, std::string_view key) {
  // The static null outlives every call, so the returned reference stays valid and Field can be
  // chained on a missing field.
  static const Json kNull;
  if (!value.is_object()) return kNull;
  const auto it = value.find(std::string(key));
  return it == value.end() ? kNull : *it;
}

// dump() with no indent gives compact JSON, so null becomes "null" and 12 becomes "12".
std::string Str(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string Str(const Json& object, std::string_view key) { return Str(Field(object, key)); }

std::vector<std::string> Texts(const Json& array) {
  std::vector<std::string> out;
  // A non-array, including the null from a missing field, gives an empty list.
  if (!array.is_array()) return out;
  for (const Json& item : array) out.push_back(Str(item));
  return out;
}

}  // namespace tally::test
