#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli ranks FILE... [--vars --chains --focal --labels
// --labels-file] [--format text|csv|json] [--threads N]`: each
// individual's probability of holding each rank, its mean rank and 95% rank
// interval, the individuals by their full names.
std::unique_ptr<CommandUnit> MakeRanksCommand();

} // namespace tallymere
