#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tallymere
{

// `tallymere-cli hierarchy TABLE.csv [--randomizations R] [--seed X]
// [--format text|csv|json] [--scores] [--isi-orders] [--isi-seconds S]
// [--isi-max-orders N]`: the steepness, linearity and triangle transitivity
// of the hierarchy in a contest table (a contest list or a win matrix, as
// `fit` reads it), with their randomization tests (R = 10,000 by default; 0
// skips them and the p-values read NA); the CSV form adds the directional
// consistency and the I&SI rows (ConsistencyCsvRows). Without --seed a fresh
// seed is drawn and printed on `err`. --scores prints instead each
// individual's David's scores, --isi-orders the I&SI orders. `args` is the whole command
// line, program name first, then "hierarchy". Returns 0 done, 1 the table
// was refused (its line and reason on `err`), 2 bad arguments (the message
// names the option). Never throws for bad input.
int RunHierarchyCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tallymere
