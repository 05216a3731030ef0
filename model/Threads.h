#pragma once

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace tallymere
{

// Runs work(0) .. work(count - 1) at once, work(0) on the calling thread, and
// returns when all have ended. An exception of a worker is rethrown here
// (the first one by worker number) after every worker has ended; when a
// thread cannot be started, std::system_error is thrown once the ones
// started have ended.
template <typename Work> void RunOnThreads(unsigned count, const Work& work)
{
    std::vector<std::exception_ptr> failures(count);
    const auto guarded = [&](unsigned worker) {
        try {
            work(worker);
        } catch (...) {
            failures[worker] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others; // joined when this block is left
        others.reserve(count);
        for (unsigned worker = 1; worker < count; ++worker)
            others.emplace_back(guarded, worker);
        guarded(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

// First item of range `part` when `items` are cut into `parts` ranges of
// nearly equal length (part = parts gives `items`).
inline std::size_t RangeStart(std::size_t items, unsigned parts, unsigned part)
{
    // items * part / parts, without the product overflowing
    return items / parts * part + items % parts * part / parts;
}

} // namespace tallymere
