#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string_view>

namespace tallymere
{

// Lets the caller of a long piece of work (a load, an analysis, a fit) follow
// its progress and stop it from another thread. The work polls Cancelled()
// between blocks or batches, so a cancel takes effect within one of them;
// it never changes what an uncancelled run computes.
//
// The caller owns the control and keeps it alive until the work returns.
// Cancel() and Cancelled() may be called from any thread; the progress and
// step callbacks run on the worker's thread and must be thread-safe
// themselves.
class WorkControl
{
public:
    WorkControl() = default;
    explicit WorkControl(std::function<void(double)> onProgress,
                         std::function<void(std::string_view)> onStep = {})
        : onProgress_(std::move(onProgress)), onStep_(std::move(onStep))
    {
    }
    // A part of `whole`'s work, done between the fractions `from` and `to` of
    // it: its progress is reported to `whole` within that range, and it is
    // cancelled as soon as `whole` is. `whole` must outlive it.
    WorkControl(const WorkControl& whole, double from, double to)
        : whole_(&whole), from_(from), to_(to)
    {
    }
    WorkControl(const WorkControl&) = delete;
    WorkControl& operator=(const WorkControl&) = delete;

    void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const noexcept
    {
        return cancelled_.load(std::memory_order_relaxed) ||
               (whole_ != nullptr && whole_->Cancelled());
    }

    // Reports the fraction of the work done, 0..1.
    void ReportProgress(double fraction) const
    {
        if (whole_ != nullptr)
            whole_->ReportProgress(from_ + fraction * (to_ - from_));
        else if (onProgress_)
            onProgress_(fraction);
    }

    // Names the step the work has come to when it has several a user would
    // tell apart (a fit: the draws, which the progress counts, then the
    // convergence check), so that the front end can say what it is doing.
    void ReportStep(std::string_view step) const
    {
        if (whole_ != nullptr)
            whole_->ReportStep(step);
        else if (onStep_)
            onStep_(step);
    }

private:
    std::function<void(double)> onProgress_;
    std::function<void(std::string_view)> onStep_;
    std::atomic<bool> cancelled_{false};
    const WorkControl* whole_ = nullptr;
    double from_ = 0.0;
    double to_ = 1.0;
};

// `control`, or a control that is never cancelled and reports to no one
// when it is null: for work whose caller may pass none.
inline const WorkControl& ControlOrNone(const WorkControl* control)
{
    static const WorkControl none;
    return control != nullptr ? *control : none;
}

// Thrown by work whose control was cancelled: the one way the model says
// "cancelled" (the front ends' boundary turns it into Outcome::cancelled).
struct WorkCancelled : std::exception {
    const char* what() const noexcept override { return "The work was cancelled."; }
};

// Throws WorkCancelled when `control` (which may be null) is cancelled.
inline void Poll(const WorkControl* control)
{
    if (control != nullptr && control->Cancelled())
        throw WorkCancelled();
}

} // namespace tallymere
