#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli fit CONTESTS.csv --out DIR [--link logit|probit]
// [--prior-sd S] [--chains K] [--samples N] [--warmup W] [--seed X]
// [--focal NAME] [--covariates TRAITS.csv] [--overwrite] [--threads N]`:
// fits the dominance model to a contest table and writes DIR/CODAindex.txt,
// DIR/CODAchain<k>.txt, DIR/individuals.csv and DIR/fit.json (and
// DIR/terms.csv with predictors). The individuals with their numbers, any
// label warnings, the settings (with the seed, drawn afresh when none is
// given) and a per-individual summary (mean, sd, bulk ESS, R-hat) go to
// stderr; stdout only takes --help. A refused table, or output that cannot
// be written, exits 1; settings that do not fit the table exit 2 naming the
// option.
//
// With `--period day|week|month|year|N [--presence FILE] [--tau-sd T]` it
// fits the dynamic model (fit/DynamicFit.h) to a dated contest list instead
// and writes the folder of fit/DynamicFitFiles.h; stderr then has the
// periods, a summary per period (individuals present, contests, the
// strongest by posterior mean) and the R-hat, bulk and tail ESS of tau, of
// nu or theta and of the d[i,k] that converged worst. --focal and
// --covariates are refused with --period, --presence and --tau-sd without
// it (exit 2). A fit written with --overwrite over a folder of the other
// kind removes the files only that kind writes (terms.csv, or periods.csv
// and presence.csv).
std::unique_ptr<CommandUnit> MakeFitCommand();

} // namespace tallymere
