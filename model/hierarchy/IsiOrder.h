#pragma once

#include "common/WorkControl.h"
#include "hierarchy/WinMatrix.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tallymere
{

// de Vries' (1998) I&SI order, found exactly (Animal Behaviour 55:827-843).
//
// An order lists the individuals strongest first. Its inconsistencies are
// the pairs it ranks i above j while j dominates i (won more of their
// contests: RelationshipOf); tied and unknown dyads are never inconsistent.
// I counts them, SI sums their rank distances. The I&SI orders are those
// with the least I and, among those, the least SI.

// I and SI of one order (`order` holds each individual once, 0-based).
struct IsiCost {
    std::int64_t inconsistencies = 0;
    std::int64_t strength = 0;
    friend bool operator==(const IsiCost&, const IsiCost&) = default;
};
IsiCost IsiCostOf(const WinMatrix& matrix, const std::vector<int>& order);

struct IsiSettings {
    // How long the exact search may take before it gives up the proof.
    double seconds = 60.0;
    // How many optimal orders are listed at most (all are counted).
    std::size_t maxOrders = 1000;
    // How many partial orders the search keeps at most: a bound on its
    // memory (24 bytes each); the search gives up the proof past it.
    std::size_t maxStates = 60'000'000;
    unsigned threads = 0; // 0: ThreadCount(0)
};

struct IsiOrders {
    IsiCost cost;                         // of every order listed
    std::vector<std::vector<int>> orders; // strongest first, in lexicographic order
    // How many orders attain `cost`, in decimal (it can pass 64 bits: a
    // matrix without dominance relationships has n! of them). When not
    // proven: the orders listed.
    std::string orderCount;
    // Whether no order has a lower (I, SI) than `cost`. When not, `orders`
    // holds the best order found and `inconsistencyBound` the least I the
    // search could rule out reaching below.
    bool proven = false;
    std::int64_t inconsistencyBound = 0;
};

// The I&SI orders of `matrix`. The exact search (branch and bound over the
// sets of individuals ranked at the top, on settings.threads threads) starts
// from the best order a deterministic local search finds; results are the
// same on any number of threads, but for what a search that runs out of
// time or memory reports as its bound, and for the order found by a local
// search that itself runs out of time (settings.seconds bounds both). Individuals beyond 64 are
// ordered by the local search alone (not proven). Polls `control` (may be null) and throws
// WorkCancelled once it is cancelled; nothing else but std::bad_alloc.
IsiOrders FindIsiOrders(const WinMatrix& matrix, const IsiSettings& settings = {},
                        const WorkControl* control = nullptr);

} // namespace tallymere
