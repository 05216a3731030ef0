/*
 * Holds the table from which the command-line program gets its commands: for each one a name, its
 * help text, the shared option groups it takes and a function that makes its unit. The rows are
 * data, so adding a command means adding a row here along with the header that declares its Make
 * function. Order matters twice: help lists the rows as they stand, and within a row the groups
 * set the order of the options. Callers get a view of the table through CliCommands, not a copy,
 * and call a row's make function when they need a fresh unit.
 */
#include "CommandTable.h"

#include "DiagnoseCommand.h"
#include "DynamicsCommand.h"
#include "EffectsCommand.h"
#include "EloCommand.h"
#include "ExportCommand.h"
#include "FitCommand.h"
#include "HierarchyCommand.h"
#include "PairsCommand.h"
#include "PosteriorCommand.h"
#include "PredictCommand.h"
#include "RanksCommand.h"
#include "ReportCommand.h"
#include "ShapeCommand.h"
#include "SteepnessCommand.h"
#include "StrengthsCommand.h"

namespace tallymere
{
namespace
{

using enum SharedOption;

// The commands that read sample files take them first, then --threads and
// the individuals' options; those that read a table of their own take
// their own options first and --threads last.
const std::vector<CliCommand>& CommandRows()
{
    // Built on the first call and kept until the program ends, which the span handed out by
    // CliCommands relies on. Fields follow the order of CliCommand: name, help, groups, make. A
    // group left out of a row is not offered by that command: diagnose lists just Samples and
    // Threads, so it has no --format and writes CSV alone, while steepness ends in Own, so its own
    // options follow --format. Help texts are adjacent literals joined without a separator, so a
    // piece that is continued must end in its own space.
    static const std::vector<CliCommand> rows{
        {"report",
         "Print the report one analysis writes: the orderings, their posterior and cumulative "
         "probabilities, the 95% credible set and the summary. With several chains, csv and json "
         "add each ordering's Monte Carlo standard error (mcse) and effective sample size (ess).",
         {Samples, Threads, Individuals, Format},
         MakeReportCommand},
        {"ranks",
         "Print each individual's probability of holding each rank, its mean rank and its 95% "
         "rank interval.",
         {Samples, Threads, Individuals, Format},
         MakeRanksCommand},
        {"pairs",
         "Print the probability that each individual ranks above each other one.",
         {Samples, Threads, Individuals, Format},
         MakePairsCommand},
        {"posterior",
         "Print the posterior probability of a partial order of the individuals.",
         {Samples, Threads, Individuals, Own},
         MakePosteriorCommand},
        {"diagnose",
         "Print the convergence diagnostics of the chosen variables as CSV: "
         "variable,rhat,ess_bulk,ess_tail (rank-normalised split R-hat, bulk and tail effective "
         "sample sizes; NA where there is none).",
         {Samples, Threads},
         MakeDiagnoseCommand},
        {"steepness",
         "Print the posterior of the hierarchy's steepness: in each draw the absolute "
         "least-squares slope of the summed winning probabilities against their ranks; its mean, "
         "sd, 95% interval, mcse_mean and ess_mean, and each individual's summed winning "
         "probability.",
         {Samples, Threads, Individuals, Format, Own},
         MakeSteepnessCommand},
        {"strengths",
         "Print each individual's posterior strength over the pooled draws: its mean, sd and the "
         "2.5%, 25%, 50%, 75% and 97.5% quantiles (R's type 7). With the focal model the focal "
         "individual's row is all 0.",
         {Samples, Threads, Individuals, Format},
         MakeStrengthsCommand},
        {"fit",
         "Fit the dominance model to a contest table and write its draws.",
         {Own, Threads},
         MakeFitCommand},
        {"effects",
         "Print the effect of each predictor of a fit with predictors (the draws of beta and "
         "sigma, with terms.csv beside them): mean, sd, 95% interval, P(beta > 0), bulk ESS, "
         "R-hat and the slope per unit of a numeric predictor.",
         {Own, Format, Threads},
         MakeEffectsCommand},
        {"hierarchy",
         "Print the steepness, linearity and triangle transitivity of the hierarchy in a contest "
         "table, with their randomization tests; the CSV form adds the directional consistency "
         "and the exact I&SI order's I, SI, count of optimal orders and whether it is proven "
         "optimal.",
         {Own, Format, Threads},
         MakeHierarchyCommand},
        {"shape",
         "Print the shape of the hierarchy: by rank difference, the posterior of the chance that "
         "the higher-ranked individual wins, and the observed share of contests it won.",
         {Own, Threads},
         MakeShapeCommand},
        {"elo",
         "Print Elo ratings over a dated contest sequence, as the EloRating package for R "
         "computes them: the ratings on a day, every trajectory, the likeliest k, the stability "
         "index, or the ratings over random orders.",
         {Own, Format, Threads},
         MakeEloCommand},
        {"dynamics",
         "Print the change of rank between two periods of a dynamic fit (--from, --to: labels or "
         "dates; the first and last period by default): each individual's probability that its "
         "rank changed, its rank's posterior in both, the pairs likely to swap order, and the "
         "stability index S of each step from one period to the next.",
         {Own, Format, Threads},
         MakeDynamicsCommand},
        {"predict",
         "Print, for each contest of a list, the posterior predictive probability that its "
         "listed winner wins and that it is a draw, from a fit's draws (static, or dynamic with "
         "dated contests, a strength past its last period carried on by the walk), and the mean "
         "log score of the outcomes listed.",
         {Own, Format, Threads},
         MakePredictCommand},
        {"export",
         "Write one self-contained HTML report of the analysis: what was read, the diagnostics, "
         "the orderings, the rank maps and tables, the hierarchy's measures, the predictors' "
         "effects and the methods.",
         {Samples, Threads, Individuals, Own},
         MakeExportCommand},
    };
    return rows;
}

} // namespace

std::span<const CliCommand> CliCommands()
{
    // The vector reference converts to a span over the rows without copying them; it stays valid
    // because the rows are static and const, so they neither move nor change.
    return CommandRows();
}

} // namespace tallymere
