#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli report FILE... [--vars --chains --focal --labels
// --labels-file] [--format text|csv|json] [--threads N]`: the report one
// analysis writes (text, as the desktop's Analysis window shows it), or its
// orderings as CSV or JSON, with each ordering's Monte Carlo standard error
// and effective sample size when several chains are pooled.
std::unique_ptr<CommandUnit> MakeReportCommand();

} // namespace tallymere
