#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli strengths FILE... [--vars --chains --focal --labels
// --labels-file] [--format text|csv|json] [--threads N]`: each
// individual's posterior strength over the pooled draws (analysis/
// Strengths.h), the individuals by their full names.
std::unique_ptr<CommandUnit> MakeStrengthsCommand();

} // namespace tallymere
