// Reading the fields of a column or row rule, shared by the column, row and
// calculation checks.
//
// A rule row is user data: a field may be empty, too long, or hold a word
// where a number belongs. Such a fault never crashes a check and never ends
// the run; it throws RuleDataError, which the check catches per rule: it tells
// the user which rule and which field is wrong, and the rule is not applied.
// (Only a list without its trailing comma ends the program, by Kanma_Split.)
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run/errors.h"
#include "run/state.h"

namespace tally::checks {

//! A fault in a rule's data that keeps the rule from being applied; the
//! message says which field and what is wrong.
class RuleDataError : public run::Error {
 public:
  using run::Error::Error;
};

//! The most elements Kanma_Count counts in a list.
inline constexpr int kMaxListElements = 201;

//! The elements of the list field `field` (Kanma_Count, then Kanma_Split).
//! Throws RuleDataError when the field is empty (after Kanma_Count's own
//! message) or holds more than kMaxListElements elements. Kanma_Split's
//! faults pass through: run::EndProgram for a missing trailing comma,
//! run::SubscriptError for a "ZT" element beyond the area's rows.
std::vector<std::string> SplitRuleList(run::RunState& g, std::string_view list, std::string_view field);

//! The two bounds of a tolerance field that is not "D": its first two
//! elements (Kanma_Split; "Max" and "Min" read as 1.0E+14 and -1.0E+14).
//! Throws RuleDataError naming `field` when the field is empty or a bound is
//! missing or not a number; a missing trailing comma ends the program.
struct Bounds {
  double lower = 0.0;
  double upper = 0.0;
};
Bounds SplitBounds(run::RunState& g, std::string_view list, std::string_view field);

//! The number that element `element` of field `field` denotes (the one
//! definition of a numeric text); throws RuleDataError when it is not one.
double RuleNumber(std::string_view element, std::string_view field);

//! A row code as the rules compare it: formatted with one decimal by
//! `pattern` ("#0.0" or "##0.0") and read back, so that 7 + 0.1 + 0.1
//! compares equal to 7.2.
double RowCodeAsCompared(double key, std::string_view pattern);

//! Tells the user that a rule was not applied: the rule (`rule`, e.g.
//! "CODE R012"), the area, and what is wrong (`what`).
void ReportRuleFault(run::RunState& g, std::string_view table, std::string_view rule, std::string_view what);

//! Rounds a weighted sum to six decimals, so that the binary noise of
//! decimal values (0.1 + 0.2 - 0.3) is no difference.
double CleanSum(double sum);

}  // namespace tally::checks
