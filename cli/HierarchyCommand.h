#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli hierarchy TABLE.csv [--randomizations R] [--seed X]
// [--scores] [--isi-orders] [--isi-seconds S] [--isi-max-orders N]
// [--format text|csv|json] [--threads N]`: the steepness, linearity and
// triangle transitivity of the hierarchy in a contest table (a contest list
// or a win matrix, as `fit` reads it), with their randomization tests (R =
// 10,000 by default; 0 skips them and the p-values read NA); the CSV form
// adds the directional consistency and the I&SI rows (ConsistencyCsvRows).
// TABLE may also be a fit's CODA index (or any file of its folder) or the
// folder itself: the table is then the one its fit.json names, looked for
// as named, then in the folder; a file that is no contest table, without a
// fit.json beside it, is refused as needing one. Without --seed a fresh
// seed is drawn and printed on stderr. --scores prints instead each
// individual's David's scores, --isi-orders the I&SI orders. A refused
// table exits 1, its line and reason on stderr.
std::unique_ptr<CommandUnit> MakeHierarchyCommand();

} // namespace tallymere
