#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli dynamics FITDIR [--from A --to B] [--format text|csv|json]
// [--threads N]`:
// the change of rank between two periods of the dynamic fit whose folder
// is FITDIR (or whose CODAindex.txt FITDIR names), A and B period labels
// or dates within a period (FindLayoutPeriod), by default the first and the
// last period, and the stability index of every step from one period to
// the next (timeline/Dynamics.h, the forms of timeline/DynamicsFormats.h),
// its draws on N threads.
// A folder that is not a dynamic fit's, a period not in the fit and A = B
// are refused, exit 1.
std::unique_ptr<CommandUnit> MakeDynamicsCommand();

} // namespace tallymere
