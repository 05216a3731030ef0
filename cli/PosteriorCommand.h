#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli posterior FILE... [--vars --chains --focal --labels
// --labels-file] --order "b,c > a > d" [--threads N]`: the posterior
// probability of the partial order --order names; an order that does not
// name the individuals exits 2, naming --order.
std::unique_ptr<CommandUnit> MakePosteriorCommand();

} // namespace tallymere
