#include "common/Threads.h"

#include "common/CpuBudget.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace tallymere
{

namespace
{

std::atomic<unsigned> processThreads{0};

} // namespace

unsigned ChooseProcessThreads(unsigned threads)
{
    return processThreads.exchange(threads);
}

unsigned ThreadCount(unsigned requested)
{
    if (requested > 0)
        return requested;
    if (const unsigned chosen = processThreads.load(); chosen > 0)
        return chosen;
    return UsableCpuCount();
}

std::jthread StartThread(std::function<void()> body)
{
    return std::jthread(std::move(body));
}

namespace
{

// The failure RunWorkers reports: the first by worker number that is not a
// WorkCancelled, else the first WorkCancelled, else none.
std::exception_ptr FailureToReport(const std::vector<std::exception_ptr>& failures)
{
    std::exception_ptr cancelled;
    for (const std::exception_ptr& failure : failures) {
        if (!failure)
            continue;
        try {
            std::rethrow_exception(failure);
        } catch (const WorkCancelled&) {
            if (!cancelled)
                cancelled = failure;
        } catch (...) {
            return failure;
        }
    }
    return cancelled;
}

} // namespace

void RunWorkers(unsigned count, const WorkControl* control, const WorkerTask& work,
                const ThreadStarter& start)
{
    WorkControl crew(ControlOrNone(control), 0.0, 1.0);
    std::vector<std::exception_ptr> failures(count);
    const auto guarded = [&](unsigned worker) {
        try {
            work(worker, crew);
        } catch (...) {
            failures[worker] = std::current_exception();
            crew.Cancel();
        }
    };
    {
        std::vector<std::jthread> others; // joined when this block is left
        others.reserve(count);
        try {
            for (unsigned worker = 1; worker < count; ++worker)
                others.push_back(start([&guarded, worker] { guarded(worker); }));
        } catch (...) {
            crew.Cancel();
            throw; // after `others` have been joined
        }
        guarded(0);
    }
    if (const std::exception_ptr failure = FailureToReport(failures))
        std::rethrow_exception(failure);
}

} // namespace tallymere
