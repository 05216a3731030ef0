#include "hierarchy/IsiOrder.h"

#include "common/RandomStream.h"
#include "common/Threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>

namespace tallymere
{
// The search's parts, in a namespace of their own so that their plain names
// never meet another file's in a unity build.
namespace isi_search
{

// Who dominates whom, n x n.
class Dominance
{
public:
    explicit Dominance(const WinMatrix& matrix)
        : n_(matrix.individuals), dominates_(static_cast<std::size_t>(n_) * n_, 0)
    {
        for (int i = 0; i < n_; ++i)
            for (int j = 0; j < n_; ++j)
                if (i != j && RelationshipOf(matrix, i, j) == Relationship::FirstDominates)
                    dominates_[Cell(i, j)] = 1;
    }
    int Individuals() const { return n_; }
    bool Dominates(int i, int j) const { return dominates_[Cell(i, j)] != 0; }

private:
    std::size_t Cell(int i, int j) const
    {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(n_) +
               static_cast<std::size_t>(j);
    }
    int n_;
    std::vector<char> dominates_;
};

IsiCost CostOfOrder(const Dominance& dominance, const std::vector<int>& order)
{
    IsiCost cost;
    for (std::size_t p = 0; p < order.size(); ++p)
        for (std::size_t q = p + 1; q < order.size(); ++q)
            if (dominance.Dominates(order[q], order[p])) {
                ++cost.inconsistencies;
                cost.strength += static_cast<std::int64_t>(q - p);
            }
    return cost;
}

bool Better(const IsiCost& a, const IsiCost& b)
{
    return a.inconsistencies != b.inconsistencies ? a.inconsistencies < b.inconsistencies
                                                  : a.strength < b.strength;
}

// ---------------------------------------------------------------------------
// The local search that gives the exact search its first bound (and orders
// matrices too large for it): moves of one individual to another rank,
// taken while one lowers (I, SI), from a start by net dominance and from
// random starts.

// Individuals by how many they dominate less how many dominate them, most
// first; equal ones by number.
std::vector<int> OrderByNetDominance(const Dominance& dominance)
{
    const int n = dominance.Individuals();
    std::vector<int> net(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (dominance.Dominates(i, j)) {
                ++net[static_cast<std::size_t>(i)];
                --net[static_cast<std::size_t>(j)];
            }
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return net[static_cast<std::size_t>(a)] > net[static_cast<std::size_t>(b)];
    });
    return order;
}

// The order with the individual at `from` moved to `to`.
std::vector<int> Moved(const std::vector<int>& order, std::size_t from, std::size_t to)
{
    std::vector<int> moved = order;
    const int who = moved[from];
    moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(from));
    moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(to), who);
    return moved;
}

// What moving one individual does to (I, SI), computed as a run of swaps
// with its neighbours: a swap changes the pair swapped, and shifts by one
// rank the two members' other inconsistent pairs. For each individual, its
// inconsistencies with those above it (that it dominates) and with those
// below it (that dominate it).
class MoveCosts
{
public:
    MoveCosts(const Dominance& dominance, const std::vector<int>& order)
        : dominance_(dominance), order_(order), above_(order.size(), 0), below_(order.size(), 0)
    {
        for (std::size_t p = 0; p < order.size(); ++p)
            for (std::size_t q = p + 1; q < order.size(); ++q)
                if (dominance.Dominates(order[q], order[p])) {
                    ++above_[q];
                    ++below_[p];
                }
    }

    struct Move {
        std::size_t to = 0;
        std::int64_t changeOfI = 0;
        std::int64_t changeOfSI = 0;
    };

    // The best move of the individual at `from` (none: to == from).
    Move BestMoveOf(std::size_t from) const
    {
        Move best{from, 0, 0};
        const int x = order_[from];
        // upward: x passes the individuals at from-1, from-2, ...
        std::int64_t up = above_[from];
        std::int64_t down = below_[from];
        Move move{from, 0, 0};
        for (std::size_t k = from; k-- > 0;) {
            const int y = order_[k];
            const bool xWins = dominance_.Dominates(x, y);
            const bool yWins = dominance_.Dominates(y, x);
            const std::int64_t pair = (yWins ? 1 : 0) - (xWins ? 1 : 0);
            move.changeOfI += pair;
            move.changeOfSI += pair;
            move.changeOfSI += above_[k] - (below_[k] - (xWins ? 1 : 0)); // y one rank down
            move.changeOfSI += -(up - (xWins ? 1 : 0)) + down;            // x one rank up
            if (xWins)
                --up;
            if (yWins)
                ++down;
            move.to = k;
            if (Lower(move, best))
                best = move;
        }
        up = above_[from];
        down = below_[from];
        move = {from, 0, 0};
        for (std::size_t k = from + 1; k < order_.size(); ++k) {
            const int y = order_[k];
            const bool xWins = dominance_.Dominates(x, y);
            const bool yWins = dominance_.Dominates(y, x);
            const std::int64_t pair = (xWins ? 1 : 0) - (yWins ? 1 : 0);
            move.changeOfI += pair;
            move.changeOfSI += pair;
            move.changeOfSI += -(above_[k] - (yWins ? 1 : 0)) + below_[k]; // y one rank up
            move.changeOfSI += up - (down - (yWins ? 1 : 0));              // x one rank down
            if (yWins)
                --down;
            if (xWins)
                ++up;
            move.to = k;
            if (Lower(move, best))
                best = move;
        }
        return best;
    }

private:
    static bool Lower(const Move& a, const Move& b)
    {
        return a.changeOfI != b.changeOfI ? a.changeOfI < b.changeOfI : a.changeOfSI < b.changeOfSI;
    }

    const Dominance& dominance_;
    const std::vector<int>& order_;
    std::vector<std::int64_t> above_;
    std::vector<std::int64_t> below_;
};

// One improving move of `order`, if there is one: the best move of the
// first individual that has one.
bool ImproveOnce(const Dominance& dominance, std::vector<int>& order, IsiCost& cost,
                 const WorkControl& crew)
{
    if (crew.Cancelled())
        throw WorkCancelled();
    const MoveCosts moves(dominance, order);
    for (std::size_t from = 0; from < order.size(); ++from) {
        const MoveCosts::Move move = moves.BestMoveOf(from);
        if (move.to == from)
            continue;
        // the change is counted again from the moved order: the search
        // stops rather than loop on a miscounted move
        std::vector<int> moved = Moved(order, from, move.to);
        const IsiCost movedCost = CostOfOrder(dominance, moved);
        if (!Better(movedCost, cost))
            continue;
        order = std::move(moved);
        cost = movedCost;
        return true;
    }
    return false;
}

struct Candidate {
    std::vector<int> order;
    IsiCost cost;
};

Candidate LocallyBest(const Dominance& dominance, std::vector<int> order, const WorkControl& crew)
{
    IsiCost cost = CostOfOrder(dominance, order);
    while (ImproveOnce(dominance, order, cost, crew)) {
    }
    return {std::move(order), cost};
}

// Starts of the local search: net dominance first, then random orders from
// fixed streams, so that the best order found is the same on every run.
constexpr int kLocalSearchStarts = 24;
constexpr std::uint64_t kLocalSearchSeed = 0x15151998;
// From each start's local optimum, kicks of a few random moves, each
// followed by the local search again and kept when no worse: a local
// optimum of one move is often a few moves from a better one.
constexpr int kKicksPerStart = 40;
constexpr int kMovesPerKick = 3;

using Clock = std::chrono::steady_clock;

Candidate KickedFrom(const Dominance& dominance, Candidate best, int start,
                     Clock::time_point deadline, const WorkControl& crew)
{
    const std::size_t n = best.order.size();
    if (n < 3)
        return best;
    RandomStream stream(RandomStream::StreamSeed(kLocalSearchSeed ^ 0x4B1C4B1CULL,
                                                 static_cast<std::uint64_t>(start)));
    for (int kick = 0; kick < kKicksPerStart && Clock::now() < deadline; ++kick) {
        std::vector<int> order = best.order;
        for (int move = 0; move < kMovesPerKick; ++move)
            order = Moved(order, stream.UniformInteger(n), stream.UniformInteger(n));
        Candidate kicked = LocallyBest(dominance, std::move(order), crew);
        if (!Better(best.cost, kicked.cost))
            best = std::move(kicked);
    }
    return best;
}

std::vector<int> LocalSearchStart(const Dominance& dominance, int start)
{
    std::vector<int> order = OrderByNetDominance(dominance);
    if (start == 0)
        return order;
    RandomStream stream(
        RandomStream::StreamSeed(kLocalSearchSeed, static_cast<std::uint64_t>(start)));
    for (std::size_t k = order.size(); k > 1; --k)
        std::swap(order[k - 1], order[stream.UniformInteger(k)]);
    return order;
}

bool FoundFirst(const Candidate& a, const Candidate& b)
{
    if (a.cost == b.cost)
        return a.order < b.order;
    return Better(a.cost, b.cost);
}

// The best order of the starts, each kicked; past the deadline (a large
// matrix) no more kicks or starts but the first, so the search stays
// within its time, and the order found then depends on the time it had.
Candidate BestByLocalSearch(const Dominance& dominance, unsigned threads,
                            Clock::time_point deadline, const WorkControl* control)
{
    std::vector<std::optional<Candidate>> found(kLocalSearchStarts);
    std::atomic<int> next{0};
    RunWorkers(std::min<unsigned>(threads, kLocalSearchStarts), control,
               [&](unsigned, const WorkControl& crew) {
                   for (int start = next++; start < kLocalSearchStarts; start = next++) {
                       if (start > 0 && Clock::now() >= deadline)
                           continue;
                       found[static_cast<std::size_t>(start)] = KickedFrom(
                           dominance,
                           LocallyBest(dominance, LocalSearchStart(dominance, start), crew), start,
                           deadline, crew);
                   }
               });
    std::size_t best = 0;
    for (std::size_t k = 1; k < found.size(); ++k)
        if (found[k] && FoundFirst(*found[k], *found[best]))
            best = k;
    return std::move(*found[best]);
}

// ---------------------------------------------------------------------------
// The exact search, for up to 64 individuals. A partial order is the set S
// of individuals ranked at the top, in some order; placing v next costs the
// inconsistencies between v and those in S that v dominates. SI is a sum
// over the cuts of the order: the rank distance of an inconsistent pair is
// the number of cuts between them, so SI adds, at every set S of the top
// ranks, the dominance relationships from outside S into S. Both parts of
// the cost of completing S thus depend on S alone, not on its order, and
// the search keeps one partial order per set: the cheapest.
//
// Costs are I * 2^32 + SI, compared as one number; SI < n^3 < 2^32.

using Members = std::uint64_t;
constexpr std::uint64_t kInconsistencyWeight = std::uint64_t{1} << 32;
constexpr std::uint64_t kUnreachable = std::numeric_limits<std::uint64_t>::max();

Members Bit(int individual)
{
    return Members{1} << individual;
}

template <typename Visit> void ForEachMember(Members members, const Visit& visit)
{
    while (members != 0) {
        visit(std::countr_zero(members));
        members &= members - 1;
    }
}

// The dominance relationships as sets, with what bounds the search.
struct SearchGraph {
    int n = 0;
    Members everyone = 0;
    std::vector<Members> dominated;   // dominated[v]: those v dominates
    std::vector<Members> dominators;  // dominators[v]: those that dominate v
    std::vector<Members> mustPrecede; // dominators of v outside v's strong component
    std::vector<Members> cycles;      // cycles that share no relationship
    std::vector<std::vector<std::size_t>> cyclesThrough; // by individual
    // Twins: individuals that dominate the same ones and are dominated by
    // the same ones (so never met as dominant and subordinate), as those
    // that never met anyone. Swapping two twins changes no cost, so the
    // search ranks each class in number order (twinsBefore[v]: v's twins of
    // lower number) and multiplies its count by the orders of each class.
    std::vector<Members> twinClasses; // of two or more
    std::vector<Members> twinsBefore;
};

// Strong components by reachability: u and v share one when each reaches
// the other along dominance relationships.
std::vector<Members> StrongComponents(const SearchGraph& graph)
{
    std::vector<Members> reach(graph.dominated); // grows to the transitive closure
    for (int k = 0; k < graph.n; ++k)
        for (int v = 0; v < graph.n; ++v)
            if ((reach[static_cast<std::size_t>(v)] & Bit(k)) != 0)
                reach[static_cast<std::size_t>(v)] |= reach[static_cast<std::size_t>(k)];
    std::vector<Members> component(static_cast<std::size_t>(graph.n));
    for (int v = 0; v < graph.n; ++v) {
        Members same = Bit(v);
        for (int u = 0; u < graph.n; ++u)
            if ((reach[static_cast<std::size_t>(v)] & Bit(u)) != 0 &&
                (reach[static_cast<std::size_t>(u)] & Bit(v)) != 0)
                same |= Bit(u);
        component[static_cast<std::size_t>(v)] = same;
    }
    return component;
}

// A shortest cycle through the unused relationship from -> to, its members
// in order from `from`, or none.
std::vector<int> ShortestCycleThrough(const SearchGraph& graph, const std::vector<Members>& unused,
                                      int from, int to)
{
    // breadth-first from `to` back to `from`
    std::vector<int> parent(static_cast<std::size_t>(graph.n), -1);
    Members seen = Bit(to);
    std::vector<int> frontier{to};
    while (!frontier.empty()) {
        std::vector<int> next;
        for (int u : frontier) {
            const Members onward = unused[static_cast<std::size_t>(u)] & ~seen;
            if ((unused[static_cast<std::size_t>(u)] & Bit(from)) != 0) {
                std::vector<int> cycle;
                for (int w = u; w != -1; w = parent[static_cast<std::size_t>(w)])
                    cycle.push_back(w);
                cycle.push_back(from);
                std::reverse(cycle.begin(), cycle.end());
                return cycle;
            }
            seen |= onward;
            ForEachMember(onward, [&](int w) {
                parent[static_cast<std::size_t>(w)] = u;
                next.push_back(w);
            });
        }
        frontier = std::move(next);
    }
    return {};
}

// Cycles that share no relationship: each needs an inconsistency of its
// own, so those among the unranked bound the inconsistencies still to come.
// Greedy, a shortest remaining cycle each time.
void PackCycles(SearchGraph& graph)
{
    std::vector<Members> unused = graph.dominated;
    graph.cyclesThrough.resize(static_cast<std::size_t>(graph.n));
    for (;;) {
        std::vector<int> best;
        for (int from = 0; from < graph.n && best.size() != 3; ++from)
            ForEachMember(unused[static_cast<std::size_t>(from)], [&](int to) {
                if (best.size() == 3)
                    return;
                std::vector<int> cycle = ShortestCycleThrough(graph, unused, from, to);
                if (!cycle.empty() && (best.empty() || cycle.size() < best.size()))
                    best = std::move(cycle);
            });
        if (best.empty())
            break;
        Members members = 0;
        for (std::size_t k = 0; k < best.size(); ++k) {
            const int a = best[k];
            const int b = best[(k + 1) % best.size()];
            unused[static_cast<std::size_t>(a)] &= ~Bit(b);
            members |= Bit(a);
            graph.cyclesThrough[static_cast<std::size_t>(a)].push_back(graph.cycles.size());
        }
        graph.cycles.push_back(members);
    }
}

void FindTwins(SearchGraph& graph)
{
    graph.twinsBefore.assign(static_cast<std::size_t>(graph.n), 0);
    Members placed = 0;
    for (int v = 0; v < graph.n; ++v) {
        if ((placed & Bit(v)) != 0)
            continue;
        Members twins = Bit(v);
        for (int u = v + 1; u < graph.n; ++u)
            if (graph.dominated[static_cast<std::size_t>(u)] ==
                    graph.dominated[static_cast<std::size_t>(v)] &&
                graph.dominators[static_cast<std::size_t>(u)] ==
                    graph.dominators[static_cast<std::size_t>(v)])
                twins |= Bit(u);
        placed |= twins;
        if (std::popcount(twins) < 2)
            continue;
        graph.twinClasses.push_back(twins);
        ForEachMember(twins, [&](int u) {
            graph.twinsBefore[static_cast<std::size_t>(u)] = twins & (Bit(u) - 1);
        });
    }
}

SearchGraph SearchGraphOf(const Dominance& dominance)
{
    SearchGraph graph;
    graph.n = dominance.Individuals();
    graph.everyone = graph.n == 64 ? ~Members{0} : (Members{1} << graph.n) - 1;
    graph.dominated.assign(static_cast<std::size_t>(graph.n), 0);
    graph.dominators.assign(static_cast<std::size_t>(graph.n), 0);
    for (int i = 0; i < graph.n; ++i)
        for (int j = 0; j < graph.n; ++j)
            if (dominance.Dominates(i, j)) {
                graph.dominated[static_cast<std::size_t>(i)] |= Bit(j);
                graph.dominators[static_cast<std::size_t>(j)] |= Bit(i);
            }
    // An order that ranks a dominator from another strong component below
    // the one it dominates is never optimal: the inconsistencies inside the
    // components alone leave no cycle, and an order keeping only those
    // exists, with fewer.
    const std::vector<Members> component = StrongComponents(graph);
    for (std::size_t v = 0; v < component.size(); ++v)
        graph.mustPrecede.push_back(graph.dominators[v] & ~component[v]);
    PackCycles(graph);
    FindTwins(graph);
    return graph;
}

// The set with, in each class of twins, the same number ranked, but those
// of lowest number: the one the search keeps for all of them.
Members CanonicalSet(const SearchGraph& graph, Members ranked)
{
    for (Members twins : graph.twinClasses) {
        int count = std::popcount(ranked & twins);
        ranked &= ~twins;
        for (Members rest = twins; count > 0; --count, rest &= rest - 1)
            ranked |= rest & (~rest + 1);
    }
    return ranked;
}

// One step of the search: the individuals ranked so far and the least cost
// of ranking them first (and, once the search is done, of the rest).
struct Node {
    Members ranked = 0;
    std::uint64_t cost = 0;
    std::uint64_t costToEnd = kUnreachable;
};

// The partial orders with the same number ranked, in shards by a hash of
// the set (each sorted by set), so that threads fill them side by side.
constexpr std::size_t kShards = 64;
using Layer = std::array<std::vector<Node>, kShards>;

std::size_t ShardOf(Members ranked)
{
    return static_cast<std::size_t>((ranked * 0x9E3779B97F4A7C15ULL) >> 58);
}

const Node* Find(const Layer& layer, Members ranked)
{
    const std::vector<Node>& shard = layer[ShardOf(ranked)];
    const auto at =
        std::lower_bound(shard.begin(), shard.end(), ranked,
                         [](const Node& node, Members key) { return node.ranked < key; });
    return at != shard.end() && at->ranked == ranked ? &*at : nullptr;
}

std::size_t NodesIn(const Layer& layer)
{
    std::size_t nodes = 0;
    for (const auto& shard : layer)
        nodes += shard.size();
    return nodes;
}

// How many orders, exactly: up to 64! < 2^320, in 32-bit words.
class OrderCount
{
public:
    static OrderCount One()
    {
        OrderCount one;
        one.words_[0] = 1;
        return one;
    }
    void Add(const OrderCount& other)
    {
        std::uint64_t carry = 0;
        for (std::size_t k = 0; k < words_.size(); ++k) {
            carry += std::uint64_t{words_[k]} + other.words_[k];
            words_[k] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
    }
    void MultiplyBy(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (std::uint32_t& word : words_) {
            carry += std::uint64_t{word} * factor;
            word = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
    }
    std::string Decimal() const
    {
        std::array<std::uint32_t, 10> rest = words_;
        std::string digits;
        const auto zero = [&] {
            return std::all_of(rest.begin(), rest.end(), [](std::uint32_t w) { return w == 0; });
        };
        do {
            std::uint64_t remainder = 0;
            for (std::size_t k = rest.size(); k-- > 0;) {
                const std::uint64_t part = (remainder << 32) | rest[k];
                rest[k] = static_cast<std::uint32_t>(part / 10);
                remainder = part % 10;
            }
            digits.push_back(static_cast<char>('0' + static_cast<int>(remainder)));
        } while (!zero());
        return {digits.rbegin(), digits.rend()};
    }

private:
    std::array<std::uint32_t, 10> words_{};
};

// The cost of ranking `next` right after the set `ranked`, and of what is
// already settled below it.
class StepCosts
{
public:
    explicit StepCosts(const SearchGraph& graph) : graph_(graph) {}

    // Whether an order with the least I can rank `next` right after
    // `ranked`. Beside the strong components' rule: moving `next` to the top
    // or to the bottom of such an order never lowers I, so it dominates no
    // more of those above it than dominate it, and is dominated by no more
    // of those below it than it dominates.
    bool Allowed(Members ranked, int next) const
    {
        const auto v = static_cast<std::size_t>(next);
        if ((graph_.mustPrecede[v] & ~ranked) != 0)
            return false;
        if (std::popcount(graph_.dominated[v] & ranked) >
            std::popcount(graph_.dominators[v] & ranked))
            return false;
        const Members below = graph_.everyone & ~ranked & ~Bit(next);
        return std::popcount(graph_.dominators[v] & below) <=
               std::popcount(graph_.dominated[v] & below);
    }

    // Allowed, and the first of its twins not yet ranked: the steps of the
    // search, between the sets it keeps (CanonicalSet).
    bool SearchStep(Members ranked, int next) const
    {
        return (graph_.twinsBefore[static_cast<std::size_t>(next)] & ~ranked) == 0 &&
               Allowed(ranked, next);
    }

    // Relationships from outside `ranked` into it: each an inconsistency
    // already, and each adds 1 to SI at this cut.
    std::uint64_t IntoRanked(Members ranked) const
    {
        std::uint64_t into = 0;
        ForEachMember(graph_.everyone & ~ranked, [&](int u) {
            into += static_cast<std::uint64_t>(
                std::popcount(graph_.dominated[static_cast<std::size_t>(u)] & ranked));
        });
        return into;
    }

    // The cost the step from `ranked` to `ranked + next` adds.
    std::uint64_t Step(Members ranked, int next) const
    {
        const auto inconsistencies = static_cast<std::uint64_t>(
            std::popcount(graph_.dominated[static_cast<std::size_t>(next)] & ranked));
        return inconsistencies * kInconsistencyWeight + IntoRanked(ranked | Bit(next));
    }

private:
    const SearchGraph& graph_;
};

// Expands the partial orders of one layer: for each, every individual that
// may come next, kept when a lower bound of the whole order's cost stays
// within the bound the search was given.
class Expander
{
public:
    Expander(const SearchGraph& graph, std::uint64_t bound)
        : graph_(graph), steps_(graph), bound_(bound)
    {
    }

    struct Output {
        Layer nodes;
        std::uint64_t leastBound = kUnreachable; // least lower bound of those kept
        // Each shard's size after its last sort: it is sorted again once it
        // has doubled, so the duplicates one thread makes stay few at a cost
        // that grows only in proportion.
        std::array<std::size_t, kShards> sorted{};
    };

    void Expand(const Node& node, Output& output)
    {
        const Members ranked = node.ranked;
        const Members rest = graph_.everyone & ~ranked;
        // into[u]: relationships from u (unranked) into the ranked
        std::uint64_t intoRanked = 0;
        ForEachMember(rest, [&](int u) {
            into_[static_cast<std::size_t>(u)] =
                std::popcount(graph_.dominated[static_cast<std::size_t>(u)] & ranked);
            intoRanked += static_cast<std::uint64_t>(into_[static_cast<std::size_t>(u)]);
        });
        std::uint64_t cyclesLeft = 0;
        for (Members cycle : graph_.cycles)
            cyclesLeft += (cycle & ranked) == 0 ? 1 : 0;
        // triangles packed among the unranked alone: often more than the
        // packed cycles of the whole matrix that lie among them
        const std::uint64_t triangles = PackTrianglesAmong(rest);
        ForEachMember(rest, [&](int v) {
            if (!steps_.SearchStep(ranked, v))
                return;
            const Members after = ranked | Bit(v);
            const Members restAfter = rest & ~Bit(v);
            const auto placedBelow = static_cast<std::uint64_t>(into_[static_cast<std::size_t>(v)]);
            const std::uint64_t intoAfter =
                intoRanked - placedBelow +
                static_cast<std::uint64_t>(
                    std::popcount(graph_.dominators[static_cast<std::size_t>(v)] & restAfter));
            std::uint64_t cyclesAfter = cyclesLeft;
            for (std::size_t c : graph_.cyclesThrough[static_cast<std::size_t>(v)])
                cyclesAfter -= (graph_.cycles[c] & ranked) == 0 ? 1 : 0;
            cyclesAfter = std::max<std::uint64_t>(
                cyclesAfter, triangles - trianglesThrough_[static_cast<std::size_t>(v)]);
            const std::uint64_t cost = node.cost + placedBelow * kInconsistencyWeight + intoAfter;
            const std::uint64_t toCome = (intoAfter + cyclesAfter) * kInconsistencyWeight +
                                         StrengthStillToCome(restAfter, v) + cyclesAfter;
            if (cost + toCome > bound_)
                return;
            output.leastBound = std::min(output.leastBound, cost + toCome);
            output.nodes[ShardOf(after)].push_back({after, cost, kUnreachable});
        });
    }

private:
    // Greedy: triangles among `among` that share no relationship, each
    // needing an inconsistency of its own; trianglesThrough_[v] counts those
    // through v (which stay packed once v is ranked).
    std::uint64_t PackTrianglesAmong(Members among)
    {
        std::uint64_t triangles = 0;
        ForEachMember(among, [&](int u) {
            unusedOut_[static_cast<std::size_t>(u)] =
                graph_.dominated[static_cast<std::size_t>(u)] & among;
            unusedIn_[static_cast<std::size_t>(u)] =
                graph_.dominators[static_cast<std::size_t>(u)] & among;
            trianglesThrough_[static_cast<std::size_t>(u)] = 0;
        });
        ForEachMember(among, [&](int u) {
            const auto uu = static_cast<std::size_t>(u);
            Members next = unusedOut_[uu];
            while (next != 0) {
                const int v = std::countr_zero(next);
                next &= next - 1;
                const auto vv = static_cast<std::size_t>(v);
                const Members closing = unusedOut_[vv] & unusedIn_[uu];
                if (closing == 0)
                    continue;
                const int w = std::countr_zero(closing);
                const auto ww = static_cast<std::size_t>(w);
                unusedOut_[uu] &= ~Bit(v);
                unusedIn_[vv] &= ~Bit(u);
                unusedOut_[vv] &= ~Bit(w);
                unusedIn_[ww] &= ~Bit(v);
                unusedOut_[ww] &= ~Bit(u);
                unusedIn_[uu] &= ~Bit(w);
                ++trianglesThrough_[uu];
                ++trianglesThrough_[vv];
                ++trianglesThrough_[ww];
                ++triangles;
            }
        });
        return triangles;
    }

    // The SI the relationships into the ranked must still add: each adds 1
    // at every cut until its dominator is ranked, and the dominators come
    // one per rank, so at least the sum over ranks of the rank's offset
    // times its count, with the largest counts first.
    std::uint64_t StrengthStillToCome(Members restAfter, int placed)
    {
        std::fill(tally_.begin(), tally_.end(), 0);
        int most = 0;
        ForEachMember(restAfter, [&](int u) {
            const int into =
                into_[static_cast<std::size_t>(u)] +
                ((graph_.dominated[static_cast<std::size_t>(u)] >> placed) & 1 ? 1 : 0);
            ++tally_[static_cast<std::size_t>(into)];
            most = std::max(most, into);
        });
        std::uint64_t strength = 0;
        std::uint64_t offset = 0;
        for (int into = most; into > 0; --into) {
            const auto count = static_cast<std::uint64_t>(tally_[static_cast<std::size_t>(into)]);
            strength +=
                static_cast<std::uint64_t>(into) * (count * offset + count * (count - 1) / 2);
            offset += count;
        }
        return strength;
    }

    const SearchGraph& graph_;
    StepCosts steps_;
    std::uint64_t bound_;
    std::array<int, 64> into_{};
    std::array<Members, 64> unusedOut_{};
    std::array<Members, 64> unusedIn_{};
    std::array<std::uint64_t, 64> trianglesThrough_{};
    std::array<int, 66> tally_{};
};

// Sorts each shard by set, keeping the cheapest node of each set.
void KeepCheapest(std::vector<Node>& shard)
{
    std::sort(shard.begin(), shard.end(), [](const Node& a, const Node& b) {
        return a.ranked != b.ranked ? a.ranked < b.ranked : a.cost < b.cost;
    });
    shard.erase(std::unique(shard.begin(), shard.end(),
                            [](const Node& a, const Node& b) { return a.ranked == b.ranked; }),
                shard.end());
}

// Work handed out in pieces through one counter, so that threads that finish
// early take more.
template <typename Piece>
void ShareOut(unsigned threads, const WorkControl* control, std::size_t pieces, const Piece& piece)
{
    std::atomic<std::size_t> next{0};
    RunWorkers(threads, control, [&](unsigned worker, const WorkControl& crew) {
        for (std::size_t k = next++; k < pieces; k = next++) {
            if (crew.Cancelled())
                throw WorkCancelled();
            piece(worker, k);
        }
    });
}

constexpr std::size_t kNodesPerPiece = 512;

struct NodeRef {
    std::size_t shard;
    std::size_t index;
};

// The nodes of a layer in pieces of kNodesPerPiece.
std::vector<NodeRef> PiecesOf(const Layer& layer)
{
    std::vector<NodeRef> pieces;
    for (std::size_t s = 0; s < kShards; ++s)
        for (std::size_t k = 0; k < layer[s].size(); k += kNodesPerPiece)
            pieces.push_back({s, k});
    return pieces;
}

class ExactSearch
{
public:
    ExactSearch(const SearchGraph& graph, const IsiSettings& settings, std::uint64_t bound,
                unsigned threads, Clock::time_point deadline, const WorkControl* control)
        : graph_(graph), settings_(settings), bound_(bound), threads_(threads), deadline_(deadline),
          control_(control), steps_(graph), layers_(static_cast<std::size_t>(graph.n) + 1)
    {
    }

    // Ranks the layers forward; false when the time or memory ran out.
    bool RunForward()
    {
        layers_[0][ShardOf(0)].push_back({0, 0, kUnreachable});
        std::size_t kept = 1;
        for (std::size_t k = 0; k < layers_.size() - 1; ++k) {
            if (control_ != nullptr)
                control_->ReportProgress(0.9 * static_cast<double>(k) /
                                         static_cast<double>(graph_.n));
            std::atomic<bool> overTime{false};
            const std::vector<NodeRef> pieces = PiecesOf(layers_[k]);
            std::vector<Expander::Output> outputs(threads_);
            std::vector<Expander> expanders(threads_, Expander(graph_, bound_));
            ShareOut(threads_, control_, pieces.size(), [&](unsigned worker, std::size_t p) {
                if (overTime)
                    return;
                if (Clock::now() >= deadline_) {
                    overTime = true;
                    return;
                }
                const std::vector<Node>& shard = layers_[k][pieces[p].shard];
                const std::size_t end = std::min(shard.size(), pieces[p].index + kNodesPerPiece);
                Expander::Output& output = outputs[worker];
                for (std::size_t i = pieces[p].index; i < end; ++i)
                    expanders[worker].Expand(shard[i], output);
                for (std::size_t s = 0; s < kShards; ++s) {
                    std::vector<Node>& nodes = output.nodes[s];
                    if (nodes.size() > 4 * kNodesPerPiece && nodes.size() > 2 * output.sorted[s]) {
                        KeepCheapest(nodes);
                        output.sorted[s] = nodes.size();
                    }
                }
            });
            if (overTime)
                return false;
            Layer& next = layers_[k + 1];
            ShareOut(threads_, control_, kShards, [&](unsigned, std::size_t s) {
                for (Expander::Output& output : outputs) {
                    next[s].insert(next[s].end(), output.nodes[s].begin(), output.nodes[s].end());
                    output.nodes[s] = {};
                }
                KeepCheapest(next[s]);
            });
            std::uint64_t least = kUnreachable;
            for (const Expander::Output& output : outputs)
                least = std::min(least, output.leastBound);
            leastBound_ = std::max(leastBound_, least);
            // The local search's order keeps every layer filled, as no bound
            // exceeds its cost; an empty one would be a fault of the bounds,
            // and reads as no proof rather than as no order.
            const std::size_t layerNodes = NodesIn(next);
            kept += layerNodes;
            if (layerNodes == 0 || kept > settings_.maxStates)
                return false;
        }
        return true;
    }

    // The least lower bound on the cost of an order among the layers ranked.
    std::uint64_t LeastBound() const { return leastBound_; }

    std::uint64_t OptimalCost() const
    {
        return layers_.back()[ShardOf(graph_.everyone)].front().cost;
    }

    // Fills in each node's cost to the end, backward, and counts the
    // cheapest ways to the end.
    OrderCount RunBackward()
    {
        const std::size_t last = layers_.size() - 1;
        Node& full = layers_[last][ShardOf(graph_.everyone)].front();
        full.costToEnd = 0;
        std::array<std::vector<OrderCount>, kShards> after;
        after[ShardOf(graph_.everyone)] = {OrderCount::One()};
        for (std::size_t k = last; k-- > 0;) {
            if (control_ != nullptr)
                control_->ReportProgress(0.9 + 0.1 * static_cast<double>(last - k) /
                                                   static_cast<double>(last));
            Layer& layer = layers_[k];
            const Layer& next = layers_[k + 1];
            std::array<std::vector<OrderCount>, kShards> counts;
            for (std::size_t s = 0; s < kShards; ++s)
                counts[s].resize(layer[s].size());
            const std::vector<NodeRef> pieces = PiecesOf(layer);
            ShareOut(threads_, control_, pieces.size(), [&](unsigned, std::size_t p) {
                const NodeRef piece = pieces[p];
                const std::size_t end =
                    std::min(layer[piece.shard].size(), piece.index + kNodesPerPiece);
                for (std::size_t i = piece.index; i < end; ++i) {
                    Node& node = layer[piece.shard][i];
                    OrderCount count;
                    ForEachMember(graph_.everyone & ~node.ranked, [&](int v) {
                        if (!steps_.SearchStep(node.ranked, v))
                            return;
                        const Node* onward = Find(next, node.ranked | Bit(v));
                        if (onward == nullptr || onward->costToEnd == kUnreachable)
                            return;
                        const std::uint64_t toEnd = steps_.Step(node.ranked, v) + onward->costToEnd;
                        const std::size_t shard = ShardOf(onward->ranked);
                        const OrderCount& ways =
                            after[shard][static_cast<std::size_t>(onward - next[shard].data())];
                        if (toEnd < node.costToEnd) {
                            node.costToEnd = toEnd;
                            count = ways;
                        } else if (toEnd == node.costToEnd) {
                            count.Add(ways);
                        }
                    });
                    counts[piece.shard][i] = count;
                }
            });
            after = std::move(counts);
        }
        OrderCount count = after[ShardOf(0)].front();
        for (Members twins : graph_.twinClasses)
            for (int k = 2; k <= std::popcount(twins); ++k)
                count.MultiplyBy(static_cast<std::uint32_t>(k));
        return count;
    }

    // The optimal orders in lexicographic order, at most `most`.
    std::vector<std::vector<int>> OptimalOrders(std::size_t most) const
    {
        std::vector<std::vector<int>> orders;
        std::vector<int> order;
        ListFrom(0, 0, order, most, orders);
        return orders;
    }

private:
    void ListFrom(Members ranked, std::uint64_t cost, std::vector<int>& order, std::size_t most,
                  std::vector<std::vector<int>>& orders) const
    {
        if (orders.size() >= most)
            return;
        if (ranked == graph_.everyone) {
            orders.push_back(order);
            return;
        }
        Poll(control_);
        const Layer& next = layers_[order.size() + 1];
        const std::uint64_t optimal = OptimalCost();
        for (int v = 0; v < graph_.n; ++v) {
            if ((ranked & Bit(v)) != 0 || !steps_.Allowed(ranked, v))
                continue;
            // twins share the node of the set the search kept
            const Node* onward = Find(next, CanonicalSet(graph_, ranked | Bit(v)));
            if (onward == nullptr || onward->costToEnd == kUnreachable)
                continue;
            const std::uint64_t step = steps_.Step(ranked, v);
            if (cost + step + onward->costToEnd != optimal)
                continue;
            order.push_back(v);
            ListFrom(ranked | Bit(v), cost + step, order, most, orders);
            order.pop_back();
        }
    }

    const SearchGraph& graph_;
    const IsiSettings& settings_;
    std::uint64_t bound_;
    unsigned threads_;
    Clock::time_point deadline_;
    const WorkControl* control_;
    StepCosts steps_;
    std::vector<Layer> layers_;
    std::uint64_t leastBound_ = 0;
};

std::uint64_t Packed(const IsiCost& cost)
{
    return static_cast<std::uint64_t>(cost.inconsistencies) * kInconsistencyWeight +
           static_cast<std::uint64_t>(cost.strength);
}

IsiCost Unpacked(std::uint64_t cost)
{
    return {static_cast<std::int64_t>(cost / kInconsistencyWeight),
            static_cast<std::int64_t>(cost % kInconsistencyWeight)};
}

IsiOrders NotProven(const Candidate& best, std::int64_t bound)
{
    IsiOrders result;
    result.cost = best.cost;
    result.orders = {best.order};
    result.orderCount = "1";
    result.inconsistencyBound = std::min(bound, best.cost.inconsistencies);
    return result;
}

// The bound on I before any search: the packed cycles.
std::int64_t CycleBound(const SearchGraph& graph)
{
    return static_cast<std::int64_t>(graph.cycles.size());
}

// Triangles that share no relationship, greedy, for a matrix too large for
// the sets of the exact search: each needs an inconsistency of its own.
std::int64_t PackedTriangles(const Dominance& dominance)
{
    const int n = dominance.Individuals();
    std::vector<char> used(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    const auto free = [&](int a, int b) {
        return dominance.Dominates(a, b) &&
               used[static_cast<std::size_t>(a) * static_cast<std::size_t>(n) +
                    static_cast<std::size_t>(b)] == 0;
    };
    const auto use = [&](int a, int b) {
        used[static_cast<std::size_t>(a) * static_cast<std::size_t>(n) +
             static_cast<std::size_t>(b)] = 1;
    };
    std::int64_t triangles = 0;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            if (!free(a, b))
                continue;
            for (int c = 0; c < n; ++c)
                if (free(b, c) && free(c, a)) {
                    use(a, b);
                    use(b, c);
                    use(c, a);
                    ++triangles;
                    break;
                }
        }
    return triangles;
}

} // namespace isi_search

IsiCost IsiCostOf(const WinMatrix& matrix, const std::vector<int>& order)
{
    return isi_search::CostOfOrder(isi_search::Dominance(matrix), order);
}

IsiOrders FindIsiOrders(const WinMatrix& matrix, const IsiSettings& settings,
                        const WorkControl* control)
{
    using isi_search::BestByLocalSearch, isi_search::Candidate, isi_search::Clock,
        isi_search::CycleBound, isi_search::Dominance, isi_search::ExactSearch,
        isi_search::kInconsistencyWeight, isi_search::NotProven, isi_search::Packed,
        isi_search::PackedTriangles, isi_search::SearchGraph, isi_search::SearchGraphOf,
        isi_search::Unpacked;
    const Dominance dominance(matrix);
    const unsigned threads = std::max(1U, ThreadCount(settings.threads));
    // a limit beyond any run would overflow the clock
    const auto limit = std::chrono::duration<double>(std::min(settings.seconds, 1e9));
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
    const Candidate best = BestByLocalSearch(dominance, threads, deadline, control);
    if (matrix.individuals > 64)
        return NotProven(best, PackedTriangles(dominance));
    const SearchGraph graph = SearchGraphOf(dominance);
    ExactSearch search(graph, settings, Packed(best.cost), threads, deadline, control);
    if (!search.RunForward()) {
        const std::uint64_t bound =
            std::max(search.LeastBound(), CycleBound(graph) * kInconsistencyWeight);
        return NotProven(best, static_cast<std::int64_t>(bound / kInconsistencyWeight));
    }
    IsiOrders result;
    result.proven = true;
    result.cost = Unpacked(search.OptimalCost());
    result.inconsistencyBound = result.cost.inconsistencies;
    result.orderCount = search.RunBackward().Decimal();
    result.orders = search.OptimalOrders(settings.maxOrders);
    if (control != nullptr)
        control->ReportProgress(1.0);
    return result;
}

} // namespace tallymere
