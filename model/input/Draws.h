#pragma once

#include "input/SampleStore.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// One monitored variable: its full name as the file writes it ("d[3]",
// "d.3", "deviance", "lp__"), and that name cut into a family ("d") and an
// index ({3}; empty for a scalar such as "deviance").
struct DrawVariable {
    std::string name;
    std::string family;
    std::vector<int> index;
};

// Cuts a variable name into family and index. "d[3]" and "d.3" are element 3
// of family "d"; "a[1,2]" and "a.1.2" are element {1, 2} of "a"; any other
// name ("deviance", "sigma.y", "lp__") is a scalar, a family of its own.
DrawVariable ParseVariableName(std::string_view name);

// The draws of one load with its chains kept apart: the variables in file
// order and, per chain, one array of values per variable
// (values[chain][variable]). Within a chain, variables may differ in length
// only across families (a reader refuses a family whose members differ).
//
// A value whose text was not a number is held as NaN, and the variable's
// `faults` entry keeps the message naming its first such cell; choosing that
// variable refuses the load with the message, while a bad cell in a variable
// that is not analysed (a sampler column, a generated quantity) does no harm.
struct Draws {
    std::vector<DrawVariable> variables;
    std::vector<std::vector<std::vector<double>>> values;
    std::vector<std::string> faults; // per variable; empty when every cell is a number

    std::size_t ChainCount() const { return values.size(); }

    // Appends a variable with no values in any chain; returns its position.
    std::size_t AddVariable(std::string_view name);
    // Appends a chain with an empty array for every variable.
    std::vector<std::vector<double>>& AddChain();
};

// A family of variables with its number of members, as a chooser lists it.
struct DrawFamily {
    std::string name;
    int size = 0;
};

// The families of `draws` in the order their first member appears.
std::vector<DrawFamily> Families(const Draws& draws);

// True for the families never analysed by default: "deviance", "lp__" and
// every name ending in "__" (the sampler's own columns).
bool IsBookkeepingFamily(std::string_view family);

// The family analysed when the user names none: "d" when there is one,
// otherwise the largest family that is not bookkeeping (the first of equal
// size). Empty when there is none.
std::string DefaultFamily(const Draws& draws);

// What to analyse: a family (empty: DefaultFamily) and 1-based chain numbers
// in the order to pool them (empty: every chain in order). A `secondIndex`
// k >= 1 takes only the members of the family with two indices whose second
// is k, "d[3,k]" before "d[10,k]": one period's strengths of a dynamic fit.
struct DrawSelection {
    std::string family;
    std::vector<int> chains;
    int secondIndex = 0; // 0: every member
};

// The chosen draws, ready to pool or diagnose: the members of one family in
// index order (so "d[10]" after "d[9]") and, per chosen chain, a view of each
// member's values (chains[c][i]). The views point into the Draws or
// SampleStore they were chosen from and live as long as it does.
struct ChosenDraws {
    std::vector<std::string> names;
    std::vector<std::vector<std::span<const double>>> chains;
    std::vector<int> chainNumbers; // 1-based, as in the files
};

// Chooses `selection` from `draws`. Refuses (Refusal with one message) an
// unknown family, a `secondIndex` no member of the family has, a chain
// number outside 1..ChainCount() or named twice, a family with more than 99
// members (kTooManyColumnsMessage), a chosen variable with a bad cell (its
// fault), members of different lengths in one chain, and a choice without
// draws. Throws std::bad_alloc too.
ChosenDraws ChooseDraws(const Draws& draws, const DrawSelection& selection);

// Pools `chosen` into a store: one column per member in index order, holding
// chain 1's draws, then chain 2's, and so on; so the store equals that of one
// CODA file whose blocks hold the chains one after another, numbered
// 1, 2, 3, ... ChainLengths gets each chosen chain's length, and
// LastIteration the pooled count (the last iteration number of that file).
// Precondition: ChooseDraws gave `chosen`. Throws only std::bad_alloc.
SampleStore PoolDraws(const ChosenDraws& chosen);

// The one plain CODA file's store seen as one chain of draws, its columns
// named "column[1]", "column[2]", ... in file order.
ChosenDraws SingleChainOf(const SampleStore& store);

} // namespace tallymere
