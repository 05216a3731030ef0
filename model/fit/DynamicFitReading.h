#pragma once

#include "common/WorkControl.h"
#include "fit/DynamicFitFiles.h"
#include "timeline/Dynamics.h"

#include <filesystem>
#include <optional>

namespace tallymere
{

// What the readers of a dynamic fit's folder after the fit (the dynamics
// command, the Timeline) take from it: its layout and its strengths, pooled
// over the chains.
struct DynamicFitRead {
    DynamicLayout layout;
    DynamicStrengths strengths;
};

// The fit in `folder` (CODAindex.txt and the files of DynamicFitFiles.h):
// nullopt when `folder` holds no periods.csv. Refuses (Refusal) as
// ReadDynamicLayout, ReadSampleFiles and DynamicStrengthsOf do; reports
// the draws' reading through `control` and stops at its cancel
// (WorkCancelled), as ReadSampleFiles does.
std::optional<DynamicFitRead> ReadDynamicFitIn(const std::filesystem::path& folder,
                                               const WorkControl* control = nullptr);

// The contest table the fit in `folder` was fitted to, as its fit.json
// names it: the name as written (from the folder the user was in), then
// within the fit's folder, then its file name there. Nullopt without a
// fit.json or when no such file is found; refuses a fit.json that cannot
// be read as ReadFitProvenance does.
std::optional<std::filesystem::path> FittedContestTableOf(const std::filesystem::path& folder);

} // namespace tallymere
