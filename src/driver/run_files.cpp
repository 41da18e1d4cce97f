// The driver's dealings with files: which workbooks a folder holds, and
// which institution codes may name a results database.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "driver/check_main.h"
#include "text/utf8.h"

namespace tally::run {

std::vector<std::string> ListWorkbooks(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".xls" || ext == ".xlsx") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsSafeInstitutionCode(const std::string& code) {
  // An institution code is four digits: nothing else can reach the name of
  // a results database file.
  return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace tally::run
