#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli shape FILE... [--vars V] [--focal F] [--link logit|probit]
// [--contests TABLE] [--isi-seconds S] [--threads N]`: the shape of the
// hierarchy as CSV, rank_difference,mean,q2.5,q25,q75,q97.5,observed, one
// row per rank difference 1..n-1 (ShapeCsv).
//
// Sample files (a fit's draws, CODA, Stan CSV, a draws table) give the
// posterior of the model's curve under the posterior mean order, under the
// fit's link (else --link, else logit); the observed shares come from the
// fit's contests or --contests, a contest table of the same individuals (by
// name when it names each of the draws' individuals once, else in the same
// order), NA without one. One contest table alone gives its observed shares under
// its I&SI order (the first optimal one), the posterior columns NA; an
// order not proven optimal in --isi-seconds is said on stderr. A refused
// file exits 1 (the reason on stderr), bad arguments 2.
std::unique_ptr<CommandUnit> MakeShapeCommand();

} // namespace tallymere
