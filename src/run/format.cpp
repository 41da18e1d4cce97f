// Formatting numbers with the system's patterns, through the workbook
// engine's number-format renderer (see format.h).
#include "run/format.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "workbook/number_format.h"

namespace tally::run {

std::string Format(double value, std::string_view pattern) {
  // The few patterns of the program, compiled once each (found without
  // allocating: Format runs inside the checks' inner loops).
  thread_local std::vector<std::pair<std::string, std::unique_ptr<workbook::NumberFormat>>> cache;
  const workbook::NumberFormat* format = nullptr;
  for (const auto& [code, compiled] : cache) {
    if (code == pattern) {
      format = compiled.get();
      break;
    }
  }
  if (format == nullptr) {
    if (cache.size() >= 32) cache.clear();
    cache.emplace_back(std::string(pattern), std::make_unique<workbook::NumberFormat>(pattern));
    format = cache.back().second.get();
  }
  workbook::RenderOptions options;
  options.drop_bare_point = true;  // "#,##0.##": 1234 -> "1,234", not "1,234."
  return format->Format(value, options);
}

std::string FormatValue(const Variant& value, std::string_view pattern) {
  if (value.IsEmpty()) return {};
  if (value.IsText()) return value.Text();
  return Format(value.Number(), pattern);
}

}  // namespace tally::run
