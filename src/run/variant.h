// The value a cell or a rule field holds: nothing, a number or a text.
//
// The system compares cell values the way its spreadsheet application hands
// them over: an empty value equals both the empty text and 0. Variant keeps
// that behaviour in one place, so that no caller has to remember it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace tally::run {

class Variant {
 public:
  //! An empty value.
  Variant() = default;
  //! A number.
  Variant(double v) : v_(v) {}                    // NOLINT(google-explicit-constructor)
  Variant(int v) : v_(static_cast<double>(v)) {}  // NOLINT(google-explicit-constructor)
  //! A text (an empty text is a text, not an empty value).
  Variant(std::string s) : v_(std::move(s)) {}    // NOLINT(google-explicit-constructor)
  Variant(const char* s) : v_(std::string(s)) {}  // NOLINT(google-explicit-constructor)

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsNumber() const { return std::holds_alternative<double>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }
  //! True for an empty value and for the empty text: a blank cell.
  bool IsBlank() const { return IsEmpty() || (IsText() && std::get<std::string>(v_).empty()); }

  //! The number held; 0 for anything else.
  double Number() const { return IsNumber() ? std::get<double>(v_) : 0.0; }
  //! The text held; "" for anything else.
  const std::string& Text() const;

  friend bool operator==(const Variant& a, const Variant& b) = default;

 private:
  std::variant<std::monostate, double, std::string> v_;
};

//! The value as the system joins it into a text: "" for empty, the shortest
//! round-tripping decimal for a number (as 1234.5, 0.1, 1E+20), the text itself.
std::string CStr(const Variant& v);
//! The shortest decimal text of a number as the system prints it: 3, 3.1,
//! -0.5, 1E+20, 1.5E-07 (15 significant digits, no trailing zeros).
std::string NumberText(double d);

//! Whether the value counts as a number: an empty value does; a number does;
//! a text does when IsNumericText accepts it.
bool IsNumeric(const Variant& v);
//! The number a value denotes: 0 for empty, the number, or the parsed text;
//! nullopt-free convenience: a text that is not numeric gives 0 and ok=false.
double ToDouble(const Variant& v, bool* ok = nullptr);

//! Equality as the system tests a cell value against a text or 0: an empty
//! value equals "" and 0; a number equals a text only when the text parses to it.
bool LooseEquals(const Variant& v, std::string_view text);
bool LooseEqualsZero(const Variant& v);

}  // namespace tally::run
