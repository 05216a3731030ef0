#pragma once

// The one step of the load path that TForm1::RunLoadStep runs, shared by
// the main window's load (Coda1.cpp) and the fit of a contest table
// (dialogs/FitCommand.cpp).

#include "shell/BackgroundTask.h"
#include "shell/Coda1.h"

namespace tallymere
{

template <typename T, typename Step>
std::optional<T> TForm1::RunLoadStep(const Step& step, const QString& notice)
{
    ShowDelayNotice(notice);
    Outcome<T> outcome;
    const bool completed = LongWork->Run([&](WorkControl& control) { outcome = step(control); });
    HideDelayNotice();
    if (!completed || outcome.cancelled) {
        return std::nullopt;
    }
    if (!outcome.Done()) {
        ReportLoadFailure(outcome.messages);
        return std::nullopt;
    }
    return std::move(outcome.value);
}

} // namespace tallymere
