// How work is run on several threads: the thread-count rule, and RunWorkers
// ending every worker before it reports a failure.
#include "common/Threads.h"

#include "AffinityMasks.h"
#include "WorkControls.h"
#include "common/CpuBudget.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tallymere
{
namespace
{

using namespace std::chrono_literals;

// Waits until `crew` is cancelled; false when that takes longer than any
// test should (the cancel never came).
bool AwaitCancel(const WorkControl& crew)
{
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!crew.Cancelled()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What the workers of one run did.
struct Crew {
    std::atomic<int> running{0};
    std::atomic<int> ended{0};
    std::atomic<int> sawCancel{0};
    std::array<std::atomic<bool>, 8> ran{};

    // A worker that waits for the crew's cancel, then stops as work does.
    void WaitForCancel(unsigned worker, const WorkControl& crew)
    {
        Enter(worker);
        const bool cancelled = AwaitCancel(crew);
        sawCancel += cancelled ? 1 : 0;
        Leave();
        throw WorkCancelled();
    }
    void Enter(unsigned worker)
    {
        ++running;
        ran[worker] = true;
    }
    void Leave()
    {
        --running;
        ++ended;
    }
};

TEST(ThreadCount, ZeroTakesTheUsableCpusAndAnyOtherCountStays)
{
    const unsigned usable = UsableCpuCount();
    EXPECT_GE(usable, 1U);
    EXPECT_LE(usable, AffinityCpuCount());
    EXPECT_EQ(ThreadCount(0), usable);
    EXPECT_EQ(ThreadCount(1), 1U);
    EXPECT_EQ(ThreadCount(5), 5U);
}

// ThreadCount(0) on a thread whose mask holds the first `count` CPUs of
// this one's (as under taskset); 0 when the mask cannot be set.
unsigned ThreadsOnFirstCpus(std::size_t count)
{
    unsigned threads = 0;
    test::OnFirstCpus(count, [&] { threads = ThreadCount(0); });
    return threads;
}

TEST(ThreadCount, ZeroTakesNoMoreThreadsThanTheMaskHasCpus)
{
    const std::vector<int> cpus = test::CpusOfMask();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(ThreadsOnFirstCpus(1), 1U) << "one CPU, one thread";
    if (cpus.size() < 3)
        GTEST_SKIP() << "fewer than 3 CPUs to mask";
    const unsigned onTwo = ThreadsOnFirstCpus(2);
    EXPECT_GE(onTwo, 1U);
    EXPECT_LE(onTwo, 2U) << "2 CPUs of " << cpus.size();
}

TEST(ThreadCount, TheProcessChoiceStandsInForZeroUntilItEnds)
{
    const unsigned usable = ThreadCount(0);
    {
        const ProcessThreadsChoice three(3);
        EXPECT_EQ(ThreadCount(0), 3U);
        EXPECT_EQ(ThreadCount(2), 2U) << "a count asked for wins";
        {
            const ProcessThreadsChoice rule(0);
            EXPECT_EQ(ThreadCount(0), usable) << "0 is the CPU rule again";
        }
        EXPECT_EQ(ThreadCount(0), 3U);
    }
    EXPECT_EQ(ThreadCount(0), usable);
}

TEST(RunWorkers, RunsEveryWorkerOnceWithTheFirstOnTheCallingThread)
{
    for (const unsigned count : {1U, 2U, 5U}) {
        std::vector<std::atomic<int>> runs(count);
        std::thread::id first;
        RunWorkers(count, nullptr, [&](unsigned worker, const WorkControl&) {
            ++runs[worker];
            if (worker == 0)
                first = std::this_thread::get_id();
        });
        for (unsigned worker = 0; worker < count; ++worker)
            EXPECT_EQ(runs[worker].load(), 1) << count << " workers, worker " << worker;
        EXPECT_EQ(first, std::this_thread::get_id());
    }
}

// A worker's failure cancels the others, and once all have ended the first
// real failure by worker number is reported, not the cancels it caused.
TEST(RunWorkers, ReportsTheFirstRealFailureAfterAllWorkersEnd)
{
    struct Case {
        const char* name;
        std::vector<const char*> failures; // by worker; nullptr: waits for the cancel
        std::string reported;
    };
    const Case cases[] = {
        {"a later worker fails, the first is cancelled", {nullptr, nullptr, "third"}, "third"},
        {"two fail, the lower number wins", {nullptr, "second", "third"}, "second"},
        {"the calling thread's worker fails", {"first", nullptr, nullptr}, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Crew crew;
        const auto count = static_cast<unsigned>(c.failures.size());
        try {
            RunWorkers(count, nullptr, [&](unsigned worker, const WorkControl& control) {
                if (c.failures[worker] == nullptr)
                    crew.WaitForCancel(worker, control);
                // The other failure may come first: each fails only once
                // all have started, so that the order is by number alone.
                crew.Enter(worker);
                while (crew.running.load() + crew.ended.load() < static_cast<int>(count))
                    std::this_thread::sleep_for(1ms);
                crew.Leave();
                throw std::runtime_error(c.failures[worker]);
            });
            ADD_FAILURE() << "no failure reported";
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(std::string(failure.what()), c.reported);
        }
        EXPECT_EQ(crew.running.load(), 0);
        EXPECT_EQ(crew.ended.load(), static_cast<int>(count));
    }
}

TEST(RunWorkers, ACancelOfTheWholeReachesTheCrewAndIsReported)
{
    Crew crew;
    WorkControl whole;
    EXPECT_THROW(RunWorkers(3, &whole,
                            [&](unsigned worker, const WorkControl& control) {
                                if (worker == 1)
                                    whole.Cancel();
                                crew.WaitForCancel(worker, control);
                            }),
                 WorkCancelled);
    EXPECT_EQ(crew.sawCancel.load(), 3);
    EXPECT_EQ(crew.running.load(), 0);
}

TEST(RunWorkers, ProgressPassesThroughTheCrewToTheWhole)
{
    test::ProgressRecorder whole;
    const WorkControl half(whole, 0.5, 1.0);
    RunWorkers(2, &half, [](unsigned worker, const WorkControl& crew) {
        if (worker == 0)
            crew.ReportProgress(0.5);
    });
    EXPECT_EQ(whole.Reports(), std::vector<double>{0.75});
}

// A thread that cannot be started: the workers already started see the
// cancel and are joined before the start's failure is reported, and the
// calling thread's worker never runs.
TEST(RunWorkers, AFailedStartCancelsAndJoinsTheStartedWorkers)
{
    for (const unsigned started : {0U, 1U, 3U}) {
        SCOPED_TRACE(std::to_string(started) + " started");
        Crew crew;
        unsigned starts = 0;
        const ThreadStarter failingAfter = [&](std::function<void()> body) {
            if (starts++ == started)
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            return StartThread(std::move(body));
        };
        EXPECT_THROW(RunWorkers(
                         6, nullptr,
                         [&](unsigned worker, const WorkControl& control) {
                             crew.WaitForCancel(worker, control);
                         },
                         failingAfter),
                     std::system_error);
        EXPECT_EQ(crew.running.load(), 0);
        EXPECT_EQ(crew.ended.load(), static_cast<int>(started));
        EXPECT_EQ(crew.sawCancel.load(), static_cast<int>(started));
        EXPECT_FALSE(crew.ran[0]);
    }
}

TEST(OnThreadsOrAlone, RunsAloneWhenNoThreadCanBeStarted)
{
    std::vector<unsigned> asked;
    const int result = OnThreadsOrAlone(4, [&](unsigned threads) {
        asked.push_back(threads);
        if (threads > 1)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(asked, (std::vector<unsigned>{4, 1}));

    asked.clear();
    OnThreadsOrAlone(3, [&](unsigned threads) { asked.push_back(threads); });
    EXPECT_EQ(asked, std::vector<unsigned>{3});
    // Other failures go through.
    EXPECT_THROW(OnThreadsOrAlone(2, [](unsigned) -> int { throw WorkCancelled(); }),
                 WorkCancelled);
}

} // namespace
} // namespace tallymere
