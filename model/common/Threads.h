#pragma once

#include "common/WorkControl.h"

#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>

namespace tallymere
{

// The one rule for how many threads a piece of work runs on: what the
// caller asks for; when it asks for 0, the count the process chose
// (ChooseProcessThreads), else one per CPU the process may use
// (UsableCpuCount: its affinity mask, capped by a cgroup quota; at least
// one).
unsigned ThreadCount(unsigned requested);

// The thread count a front end chose for all the work of the process
// (tallymere-cli --threads N), which ThreadCount(0) gives in place of the
// CPU count; 0 goes back to the CPU count. Returns the choice it replaces.
unsigned ChooseProcessThreads(unsigned threads);

// Keeps a process-wide choice of threads for as long as it lives, then
// puts back the one before (so a command run in-process leaves no trace).
class ProcessThreadsChoice
{
public:
    explicit ProcessThreadsChoice(unsigned threads) : before_(ChooseProcessThreads(threads)) {}
    ~ProcessThreadsChoice() { ChooseProcessThreads(before_); }
    ProcessThreadsChoice(const ProcessThreadsChoice&) = delete;
    ProcessThreadsChoice& operator=(const ProcessThreadsChoice&) = delete;

private:
    unsigned before_;
};

// What one worker of RunWorkers does: worker number, and the crew's control
// to poll and report progress through.
using WorkerTask = std::function<void(unsigned worker, const WorkControl& crew)>;

// Starts a thread running `body`. RunWorkers starts its threads through
// one; StartThread is the real one, tests put in one that fails.
using ThreadStarter = std::function<std::jthread(std::function<void()> body)>;
std::jthread StartThread(std::function<void()> body);

// Runs work(0, crew) .. work(count - 1, crew) at once, work(0, crew) on the
// calling thread, and returns when all have ended. `crew` is a WorkControl
// that is part of `control` (which may be null): the workers poll it and
// report progress through it, and it is cancelled as soon as `control` is.
//
// Failures never leave a thread running or unjoined:
//  - when a thread cannot be started, the crew is cancelled, the workers
//    already started are joined, and the start's failure (std::system_error
//    from StartThread) is thrown; work(0) has then not run;
//  - when a worker throws, the crew is cancelled so that the others stop at
//    their next poll, and once all have ended the first failure by worker
//    number is rethrown; a WorkCancelled that the crew's own cancel caused
//    gives way to the failure behind it.
void RunWorkers(unsigned count, const WorkControl* control, const WorkerTask& work,
                const ThreadStarter& start = StartThread);

// Runs `run(threads)`, work split among that many threads; when one of them
// cannot be started (RunWorkers throws std::system_error, with nothing left
// running), runs `run(1)` instead, which starts none. So work whose result
// does not depend on its thread count still gets done where threads are
// short. `run` must leave nothing behind when it throws.
template <typename Run> auto OnThreadsOrAlone(unsigned threads, const Run& run)
{
    if (threads > 1) {
        try {
            return run(threads);
        } catch (const std::system_error&) {
            // no thread to be had: run on this one
        }
    }
    return run(1U);
}

// First item of range `part` when `items` are cut into `parts` ranges of
// nearly equal length (part = parts gives `items`).
inline std::size_t RangeStart(std::size_t items, unsigned parts, unsigned part)
{
    // items * part / parts, without the product overflowing
    return items / parts * part + items % parts * part / parts;
}

} // namespace tallymere
