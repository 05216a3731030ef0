#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli predict FITDIR CONTESTS.csv [--format text|csv|json]
// [--threads N]`: for each contest of the list, the posterior predictive
// probability that its listed winner wins and that it is a draw, from the
// draws of the static or dynamic fit in FITDIR (fit/Prediction.h), and the
// mean log score of the outcomes listed (fit/PredictionFormats.h). A
// dynamic fit needs dated contests. A folder or table that is refused
// exits 1, the message on stderr.
std::unique_ptr<CommandUnit> MakePredictCommand();

} // namespace tallymere
