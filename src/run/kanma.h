// The comma-terminated lists with which every list field of the rule
// database is read, and the item name of a report row.
//
// Every list field ends with a comma ("B,D,E,"): Kanma_Count counts its
// elements and Kanma_Split splits it, reading the tokens "Max", "Min" and
// "ZTnnn" on the way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/state.h"

namespace tally::run {

//! Kanma_Split: fills target[0..size-1] with the elements of the
//! comma-terminated list, in order. "Max" becomes "1.0E+14", "Min"
//! "-1.0E+14", and an element beginning with "ZT" the row code
//! gKey_Val(n) as text, n being the value of its last three characters.
//! Elements past the list's last comma become empty texts.
//! A list whose last character is not "," shows "カンマがありません。…" and
//! throws run::EndProgram. A "ZT" element naming a row beyond gKey_Val
//! throws run::SubscriptError naming the element.
void Kanma_Split(run::RunState& g, std::vector<std::string>& target, std::string_view list);

//! Kanma_Count: the number of commas in the list, at most 201. An empty list
//! shows "データがデータベースに入っていません" and gives 0.
int Kanma_Count(run::RunState& g, std::string_view list);

//! Get_Koumoku: the item name of the row of `address` on worksheet `sheet`:
//! the values of the cells of that row in the columns of the comma-terminated
//! list `col_letters`, joined, with every half- and full-width space removed.
//! An address that sorts before "A" (empty, numeric, "$G$6") gives "". Makes
//! the worksheet active. A cell that cannot be read contributes nothing.
std::string Get_Koumoku(run::RunState& g, std::string_view col_letters, std::string_view address, int sheet);

}  // namespace tally::run
