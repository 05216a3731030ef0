#pragma once

// Work controls that stand in for a user watching long work. Declare them
// non-const: their progress callbacks change them.

#include "common/WorkControl.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere::test
{

// Records every progress report (from any thread), in the order they came,
// and every step named, with how many progress reports came before it.
class ProgressRecorder : public WorkControl
{
public:
    struct Step {
        std::string name;
        std::size_t afterReports = 0;
    };

    ProgressRecorder()
        : WorkControl(
              [this](double fraction) {
                  const std::lock_guard lock(mutex_);
                  reports_.push_back(fraction);
              },
              [this](std::string_view step) {
                  const std::lock_guard lock(mutex_);
                  steps_.push_back({std::string(step), reports_.size()});
              })
    {
    }

    std::vector<double> Reports() const
    {
        const std::lock_guard lock(mutex_);
        return reports_;
    }
    std::vector<Step> Steps() const
    {
        const std::lock_guard lock(mutex_);
        return steps_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> reports_;
    std::vector<Step> steps_;
};

// Cancels itself at the first progress report, as a user who presses Cancel
// as soon as the work shows progress; counts the reports it got.
class CancelAtFirstReport : public WorkControl
{
public:
    CancelAtFirstReport()
        : WorkControl([this](double) {
              ++reports_;
              Cancel();
          })
    {
    }

    int Reports() const { return reports_.load(); }

private:
    std::atomic<int> reports_{0};
};

} // namespace tallymere::test
