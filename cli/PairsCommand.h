#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli pairs FILE... [--vars --chains --focal --labels
// --labels-file] [--format text|csv|json] [--threads N]`: the probability
// that each individual ranks above each other one, the individuals by their
// full names.
std::unique_ptr<CommandUnit> MakePairsCommand();

} // namespace tallymere
