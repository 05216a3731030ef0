#pragma once

#include <ostream>
#include <string>
#include <vector>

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
// table is ReadPresence's. `args` is the whole command line, program name
// first, then "elo". Returns 0 done, 1 a table was refused (its file, line
// and reason on `err`), 2 bad arguments (the message names the option).
// Never throws for bad input.
int RunEloCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tallymere
