#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tallymere
{

// `tallymere-cli fit CONTESTS.csv --out DIR [--link logit|probit]
// [--prior-sd S] [--chains K] [--samples N] [--warmup W] [--seed X]
// [--focal NAME]`: fits the dominance model to a contest table and writes
// DIR/CODAindex.txt, DIR/CODAchain<k>.txt and DIR/individuals.csv. The
// individuals with their numbers, any label warnings, the settings (with
// the seed, drawn afresh when none is given) and a per-individual summary
// (mean, sd, bulk ESS, R-hat) go to `err`; `out` only takes --help.
// `args` is the whole command line, program name first, then "fit".
// Returns 0 done, 1 the table was refused or the output could not be
// written, 2 bad arguments (the message names the option). Never throws for
// bad input.
int RunFitCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace tallymere
