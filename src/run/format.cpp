// Formatting numbers with the system's patterns, through the workbook
// engine's number-format renderer (see format.h).
#include "run/format.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "workbook/number_format.h"

namespace tally::run {

std::string Format(double value, std::string_view pattern) {
  // The few patterns of the program, compiled once each.
  thread_local std::unordered_map<std::string, std::unique_ptr<workbook::NumberFormat>> cache;
  auto it = cache.find(std::string(pattern));
  if (it == cache.end()) {
    if (cache.size() > 64) cache.clear();
    it = cache.emplace(std::string(pattern), std::make_unique<workbook::NumberFormat>(pattern)).first;
  }
  workbook::RenderOptions options;
  options.drop_bare_point = true;  // "#,##0.##": 1234 -> "1,234", not "1,234."
  return it->second->Format(value, options);
}

std::string FormatValue(const Variant& value, std::string_view pattern) {
  if (value.IsEmpty()) return {};
  if (value.IsText()) return value.Text();
  return Format(value.Number(), pattern);
}

}  // namespace tally::run
