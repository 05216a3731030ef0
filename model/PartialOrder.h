#pragma once

#include "Capacity.h"
#include "ExplorerState.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// A partial order of individuals as the explorer's rows describe it: groups
// from strongest to weakest, each holding individual numbers (1-based) in the
// order they were named. Individuals in no group are left out of the
// comparison.
struct PartialOrder {
    std::vector<std::vector<int>> groups;
};

// The outcome of reading a partial order: `error` is empty on success and
// otherwise one sentence saying what is wrong (then `order` is empty).
struct PartialOrderParse {
    PartialOrder order;
    std::string error;
};

// Reads a partial order written as groups separated by '>' (strongest
// first), members of a group separated by ','; blanks around names are
// ignored. An individual is named by its label: individual k of 1..individuals
// answers to labels[k] with its surrounding blanks removed. Labels holding
// ',' or '>' cannot be named.
//
// Errors (returned in `error`, never thrown): an empty group (such as the
// middle of "a > > b", or an empty text), an empty name inside a group
// ("a,,b"), a name that is no individual's label, a name that belongs to
// more than one individual, and an individual named twice.
// `individuals` must lie in 0..kTableSize; the caller owns `labels`.
PartialOrderParse ParsePartialOrder(std::string_view text,
                                    const std::array<std::string, kTableSize + 1>& labels,
                                    int individuals);

// Makes the explorer's rows describe `order`: one row per group, in order,
// with its members; every individual 1..ExplorerIndividuals named in no group
// goes to the dropped list in number order. Rank numbers and both grid
// columns' texts are rebuilt and the grid shows one row per group. Since the
// rows are new, the selection and the marks are cleared and "Combine",
// "Split" and "Drop" are unavailable, as after "Drop". The posterior is not
// recomputed (call UpdatePosterior).
// Precondition: `order` came from ParsePartialOrder for the same
// individuals, so every number is in 1..ExplorerIndividuals and named once.
void LoadPartialOrder(ExplorerState& s, const PartialOrder& order);

} // namespace tallymere
