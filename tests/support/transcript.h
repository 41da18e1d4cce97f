// Reading back the JSON-lines transcript the headless front end writes: the
// records as nlohmann/json values (objects keep their keys in the order they
// were written), and the few reads the tests make of them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tally::test {

//! One JSON value of a transcript line.
using Json = nlohmann::ordered_json;

//! The records of a JSON-lines transcript, one per line. A line that is not
//! JSON fails the calling test (naming the line's number, what is wrong and
//! the line itself) and stands as a null record, so that record i is always
//! line i + 1.
std::vector<Json> ParseTranscript(const std::string& text);

//! The field of an object; a null value when there is no such field or the
//! value is not an object.
const Json& Field(const Json& value, std::string_view key);

//! The value as text: a string as it is, anything else as compact JSON (a
//! number in its shortest form, an array or object with its strings quoted
//! and escaped, "null" for a null).
std::string Str(const Json& value);
//! Str of a field of an object ("null" when there is none).
std::string Str(const Json& object, std::string_view key);

//! Str of each item of an array (of strings, as the transcript writes its
//! lists); empty when the value is not an array.
std::vector<std::string> Texts(const Json& array);

}  // namespace tally::test
