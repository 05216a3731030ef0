#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli diagnose FILE... [--vars --chains] [--threads N]`: the
// convergence diagnostics of the chosen variables as CSV; when a variable
// fails the convergence limits, the warning the desktop shows follows on
// stderr.
std::unique_ptr<CommandUnit> MakeDiagnoseCommand();

} // namespace tallymere
