#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli elo CONTESTS.csv [--presence FILE] [--k K | --k TYPE=K,...]
// [--start 1000] [--init average|bottom|bottom_low] [--prob normal|logistic]
// [--format text|csv|json] [--threads N]` and one of:
// - nothing or `--at DATE`: the Elo ratings of those present on the last
//   day (or on DATE), highest first, with their ranks;
// - `--trajectories`: every rating of every individual on every day present;
// - `--optimize-k [--k-range LO HI] [--resolution N] [--by-intensity]`: the
//   likeliest k over a grid, with the curve (JSON);
// - `--stability FROM TO`: the stability index over those days (JSON);
// - `--randomize R [--seed S]`: the ratings over R random orders.
// The contests are a dated contest list (ReadContestTable); the presence
// table is ReadPresence's. Exits 1 when a table is refused (its file, line
// and reason on stderr), 2 for bad arguments (the message names the option).
std::unique_ptr<CommandUnit> MakeEloCommand();

} // namespace tallymere
