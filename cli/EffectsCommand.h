#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli effects DIR/CODAindex.txt [--format text|csv|json]
// [--threads N]`: the effects table (fit/Effects.h) of the fit with
// predictors whose draws and terms.csv are in DIR. Files that are refused
// exit 1, the message on stderr.
std::unique_ptr<CommandUnit> MakeEffectsCommand();

} // namespace tallymere
