#pragma once

#include <vector>

namespace tallymere::bench
{

// Bulk effective sample size of one variable from several chains of equal
// length, as Vehtari, Gelman, Simpson, Carpenter and Buerkner (2021) define
// it: the draws of all chains are rank-normalised together, each chain is
// split in half, and the multi-chain autocorrelations are summed with
// Geyer's initial monotone sequence. Needs at least 4 draws per chain.
double BulkEss(const std::vector<std::vector<double>>& chains);

} // namespace tallymere::bench
