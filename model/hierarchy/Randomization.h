#pragma once

#include "common/RandomStream.h"
#include "common/Threads.h"
#include "common/WorkControl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tallymere
{

// How the randomization tests of the hierarchy measures run.
//
// Randomization r of a test draws from its own stream, seeded with
// StreamSeed(StreamSeed(seed, test), r), and the results are combined in
// randomization order in fixed blocks, so that a seed gives the same
// figures bit for bit on any number of threads.
struct RandomizationSettings {
    std::int64_t randomizations = 10000; // 0 skips the tests
    std::uint64_t seed = 1;
    unsigned threads = 0; // 0: one per usable CPU (ThreadCount)
};

// Most randomizations a test runs; far beyond what a p-value needs, and a
// bound on the memory the blocks take.
inline constexpr std::int64_t kMaxRandomizations = 100'000'000;

// The tests, each with its own streams.
enum class RandomizationTest : std::uint64_t { Steepness = 1, Linearity = 2, Transitivity = 3 };

// What one randomization gives: up to two statistics (steepness takes both,
// for Dij and Pij), each with whether it reached the observed value.
struct TrialOutcome {
    std::array<bool, 2> atLeastObserved{};
    std::array<double, 2> value{};
};

// The sums over the randomizations of a test.
struct RandomizationTotals {
    std::int64_t randomizations = 0;
    std::array<std::int64_t, 2> atLeastObserved{};
    std::array<double, 2> sum{};

    void Add(const TrialOutcome& outcome)
    {
        ++randomizations;
        for (std::size_t k = 0; k < 2; ++k) {
            atLeastObserved[k] += outcome.atLeastObserved[k] ? 1 : 0;
            sum[k] += outcome.value[k];
        }
    }
    void Add(const RandomizationTotals& block)
    {
        randomizations += block.randomizations;
        for (std::size_t k = 0; k < 2; ++k) {
            atLeastObserved[k] += block.atLeastObserved[k];
            sum[k] += block.sum[k];
        }
    }
};

// Randomizations per block: the unit of work a thread takes, of progress
// and of cancelling, and the grouping of the sums.
inline constexpr std::int64_t kRandomizationBlock = 64;

// Runs settings.randomizations randomizations of `test` on the worker
// threads. `makeTrial(crew)` is called once per thread and returns that
// thread's trial, a callable `TrialOutcome(RandomStream&)` with buffers of
// its own; a trial that may take long polls `crew` itself. Polls `control` (may be null) before
// each block and throws WorkCancelled once it is cancelled; reports the fraction of blocks done.
// Rethrows what a trial throws (see RunWorkers).
template <typename MakeTrial>
RandomizationTotals RunRandomizations(const RandomizationSettings& settings, RandomizationTest test,
                                      const WorkControl* control, const MakeTrial& makeTrial)
{
    const std::int64_t count =
        std::clamp<std::int64_t>(settings.randomizations, 0, kMaxRandomizations);
    const auto blocks =
        static_cast<std::size_t>((count + kRandomizationBlock - 1) / kRandomizationBlock);
    std::vector<RandomizationTotals> blockTotals(blocks);
    const std::uint64_t testSeed =
        RandomStream::StreamSeed(settings.seed, static_cast<std::uint64_t>(test));
    std::atomic<std::size_t> nextBlock{0};
    std::atomic<std::size_t> blocksDone{0};
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>(ThreadCount(settings.threads), std::max<std::size_t>(blocks, 1)));
    RunWorkers(threads, control, [&](unsigned, const WorkControl& crew) {
        auto trial = makeTrial(crew);
        while (true) {
            if (crew.Cancelled())
                throw WorkCancelled();
            const std::size_t block = nextBlock.fetch_add(1);
            if (block >= blocks)
                return;
            const auto first = static_cast<std::int64_t>(block) * kRandomizationBlock;
            const std::int64_t last = std::min(first + kRandomizationBlock, count);
            RandomizationTotals& totals = blockTotals[block];
            for (std::int64_t r = first; r < last; ++r) {
                RandomStream stream(
                    RandomStream::StreamSeed(testSeed, static_cast<std::uint64_t>(r)));
                totals.Add(trial(stream));
            }
            crew.ReportProgress(static_cast<double>(blocksDone.fetch_add(1) + 1) /
                                static_cast<double>(blocks));
        }
    });
    RandomizationTotals totals;
    for (const RandomizationTotals& block : blockTotals)
        totals.Add(block);
    return totals;
}

// Fair coins from a stream, 64 to a draw, low bit first.
class CoinFlips
{
public:
    explicit CoinFlips(RandomStream& stream) : stream_(stream) {}

    bool Next()
    {
        if (left_ == 0) {
            bits_ = stream_.Bits();
            left_ = 64;
        }
        const bool heads = (bits_ & 1) != 0;
        bits_ >>= 1;
        --left_;
        return heads;
    }

private:
    RandomStream& stream_;
    std::uint64_t bits_ = 0;
    int left_ = 0;
};

} // namespace tallymere
