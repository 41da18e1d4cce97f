// Fuzz target: the comma-terminated lists of the rule database and the
// reading of numbers in them. The first byte sizes the row codes a "ZTnnn"
// element may name; the rest is a list field as a rule row holds it.
// Kanma_Count never fails; Kanma_Split fails only as the program does for
// bad rule data (a missing trailing comma ends the program, a row past the
// area is a subscript error); every element it gives is a part of the list
// or the text of a token's value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks/single/matrix.h"
#include "fuzz_support.h"
#include "run/numeric.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  tally::fuzz::SilentUi ui;
  tally::run::RunState g;
  g.ui = &ui;
  g.gKey_Val.ReDim(data[0]);
  for (long i = 1; i <= g.gKey_Val.UBound(); ++i) g.gKey_Val.at(i) = i % 7 == 0 ? g.gKey_Val.at(i - 1) + 0.1 : i;
  const std::string_view list(reinterpret_cast<const char*>(data) + 1, size - 1);

  const int n = tally::checks::Kanma_Count(g, list);
  if (n < 0 || n > 201) __builtin_trap();
  std::vector<std::string> elements(static_cast<std::size_t>(n));
  try {
    tally::checks::Kanma_Split(g, elements, list);
  } catch (const tally::run::EndProgram&) {
    return 0;
  } catch (const tally::run::SubscriptError&) {
    return 0;
  }
  std::size_t total = 0;
  for (const auto& e : elements) {
    total += e.size();
    (void)tally::run::ParseNumeric(e);
    (void)tally::run::Val(e);
  }
  (void)tally::run::ParseNumeric(list);
  (void)tally::run::Val(list);
  (void)total;
  return 0;
}
