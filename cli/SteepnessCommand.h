#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli steepness FILE... [--vars --chains --focal --labels
// --labels-file] [--link logit|probit] [--format text|csv|json] [--draws]
// [--threads N]`: the posterior of the hierarchy's steepness in the draws of
// the strengths, under the focal choice and labels the options give and the
// draws' link (LinkOf: a fit's own, else --link, else logit); with --draws
// (which excludes --format) its per-draw series as CSV, the chains numbered
// as --chains says. Draws that cannot give a steepness (fewer than two
// individuals) are refused, exit 1.
std::unique_ptr<CommandUnit> MakeSteepnessCommand();

} // namespace tallymere
