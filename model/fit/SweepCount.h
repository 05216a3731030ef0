#pragma once

#include "common/WorkControl.h"

#include <atomic>
#include <cstdint>

namespace tallymere
{

// The sweeps of all chains of a fit, counted as the chains run: the fit's
// progress. One reporter passes it on, each time another thousandth is done.
class SweepCount
{
public:
    explicit SweepCount(std::int64_t total) : total_(total) {}

    void CountOne(const WorkControl& crew, bool reporter)
    {
        const std::int64_t done = done_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (!reporter)
            return;
        const std::int64_t step = done * kSteps / total_;
        if (step != reportedStep_) {
            reportedStep_ = step;
            crew.ReportProgress(static_cast<double>(done) / static_cast<double>(total_));
        }
    }

private:
    static constexpr std::int64_t kSteps = 1000;
    std::int64_t total_;
    std::atomic<std::int64_t> done_{0};
    std::int64_t reportedStep_ = 0; // the reporter's own
};

} // namespace tallymere
