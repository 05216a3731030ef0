/*
 * Runs the fit subcommand: reads a contest table, samples the strengths of its individuals and
 * writes the draws with their provenance to a folder, reporting progress and summaries on stderr.
 * The parsed options gather in one FitArguments, which Run completes (link, seed, whether the fit
 * is dynamic) before handing it on. With --period control passes to RunDynamicFitCommand, which
 * cuts the dated contests into periods; otherwise Run carries on with the static fit, with or
 * without predictors. Both paths check arguments, data and the output folder before sampling, and
 * touch the folder only once the draws exist.
 */
#include "FitCommand.h"

#include "CliCommon.h"
#include "analysis/Diagnostics.h"
#include "common/TextFields.h"
#include "fit/DominanceFit.h"
#include "fit/DynamicFit.h"
#include "fit/DynamicFitFiles.h"
#include "fit/Effects.h"
#include "fit/EffectsFormats.h"
#include "fit/FitOutput.h"
#include "fit/FitProvenance.h"
#include "fit/FitSummary.h"
#include "fit/PredictorDesign.h"
#include "input/ContestTable.h"
#include "timeline/Periods.h"
#include "timeline/Presence.h"
#include "workspace/Loading.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>

namespace tallymere
{
namespace
{

// The command line as parsed, shared by both kinds of fit. The options write into it directly;
// link, period and covariates stay as text here and are interpreted when the command runs.
struct FitArguments {
    std::string table;
    std::string out;
    std::string link = "logit";
    std::string focal;
    std::string covariates;
    // Filled partly by the options (prior sd, chains, samples, warm-up, seed) and partly by Run,
    // which sets its link from the text above and its focal from the name given with --focal.
    FitSettings settings;
    bool overwrite = false;
    // The dynamic model's: --period turns it on.
    bool dynamic = false;
    std::string period;
    std::string presence;
    double tauSd = 1.0;
};

// Binds the options to the fields of `a` by reference, so `a` must outlive the parsing of `app`.
// The defaults in brackets are plain help text: a changed default in the settings needs its text
// changed here too.
void AddFitOptions(CLI::App& app, FitArguments& a)
{
    app.add_option("CONTESTS", a.table, "Contest table (CSV): a contest list or a win matrix")
        ->required();
    app.add_option("--out", a.out,
                   "Folder for CODAindex.txt, CODAchain<k>.txt, individuals.csv, fit.json "
                   "(and terms.csv, or with --period periods.csv and presence.csv)")
        ->required();
    app.add_option("--link", a.link, "logit (Bradley-Terry, the default) or probit (Thurstone)")
        ->check(CLI::IsMember({"logit", "probit"}));
    app.add_option("--prior-sd", a.settings.priorSd,
                   "Prior standard deviation of each d, or with --covariates the scale of "
                   "sigma's half-normal prior (1.5)");
    app.add_option("--chains", a.settings.chains, "Chains (4)");
    app.add_option("--samples", a.settings.samples, "Kept draws per chain (5000)");
    app.add_option("--warmup", a.settings.warmup, "Warm-up sweeps per chain, discarded (1000)");
    app.add_option("--seed", a.settings.seed, "Seed; the same seed gives the same draws");
    app.add_option("--focal", a.focal, "Name of the individual whose d is fixed at 0");
    app.add_option("--covariates", a.covariates,
                   "Table of predictors (CSV): the individuals' names, then one column per "
                   "predictor; the strengths are regressed on them");
    // The text is checked only for presence at parsing; ParsePeriodLength judges its form once the
    // command runs, and a refusal there is still reported as a bad argument.
    app.add_option("--period", a.period,
                   "Fit the dynamic model, strengths that walk over periods of a dated contest "
                   "list: day, week, month, year or N (days); weeks and N-day blocks count from "
                   "the first contest's day");
    app.add_option("--presence", a.presence,
                   "With --period: who was in the group when (CSV, individual,start,end or "
                   "date and one 0/1 column per individual); without it each individual is "
                   "present from its first contest's period to its last's");
    app.add_option("--tau-sd", a.tauSd,
                   "With --period: the scale t of the half-normal prior of tau, the sd of a "
                   "strength's step from one period to the next (1)");
    app.add_flag("--overwrite", a.overwrite,
                 "Replace the files of earlier draws in the --out folder (refused without it)");
}

// "A, B and C".
std::string Listed(const std::vector<std::string>& items)
{
    // The separator goes before each item: none before the first, " and " before the last, ", "
    // otherwise. Three items give "A, B and C", two give "A and B", one gives "A", and an empty
    // list gives an empty text.
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k)
        text += (k == 0 ? "" : k + 1 == items.size() ? " and " : ", ") + items[k];
    return text;
}

// Those of `files` that the folder `dir` already holds.
std::vector<std::string> FilesPresentIn(const std::string& dir,
                                        const std::vector<std::string>& files)
{
    std::vector<std::string> present;
    for (const std::string& file : files) {
        // The error code keeps exists from throwing. A path that cannot be examined counts as
        // absent, and a folder that does not exist yet gives an empty list.
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(dir) / file, error))
            present.push_back(file);
    }
    return present;
}

// A fit written over one of the other kind takes away the files only that
// kind writes, so that the folder does not pass for what it no longer is: a
// static fit leaves no periods.csv (which makes a folder a dynamic fit's),
// a dynamic fit no terms.csv.
std::vector<std::string_view> OtherKindsFiles(const FitArguments& a)
{
    if (a.dynamic)
        return {kTermsFile};
    return {kPeriodsFile, kPresenceFile};
}

void RemoveFilesOfTheOtherKind(const FitArguments& a)
{
    // A file that is not there is passed over, so a fresh folder needs no removal. One that is
    // there but cannot be removed stops the command, since the folder would otherwise hold files
    // of both kinds.
    for (const std::string_view file : OtherKindsFiles(a)) {
        const std::filesystem::path path = std::filesystem::path(a.out) / file;
        std::error_code error;
        if (std::filesystem::exists(path, error) && !std::filesystem::remove(path, error))
            throw Refusal("Cannot remove \"" + path.string() + "\".");
    }
}

// Draws already in the folder are replaced only when the user says so.
std::optional<std::string> RefusedOverwrite(const FitArguments& a)
{
    // With --overwrite the folder is not looked at. Without it, the message returned is the reason
    // to stop, and none means go on.
    if (a.overwrite)
        return std::nullopt;
    // The names to look for depend on the number of chains and, for a static fit, on whether there
    // are predictors. The other kind's files are added because they would be removed: a static fit
    // into a folder holding just periods.csv is refused too.
    std::vector<std::string> files = a.dynamic
                                         ? DynamicFitFiles(a.settings.chains)
                                         : FitDrawFiles(a.settings.chains, !a.covariates.empty());
    for (const std::string_view other : OtherKindsFiles(a))
        files.emplace_back(other);
    const std::vector<std::string> present = FilesPresentIn(a.out, files);
    if (present.empty())
        return std::nullopt;
    // With CODAindex.txt and fit.json found in "out" this reads "--out out already holds
    // CODAindex.txt and fit.json; give --overwrite to replace them."; a single file ends the
    // sentence with "it.".
    return "--out " + a.out + " already holds " + Listed(present) +
           "; give --overwrite to replace " + (present.size() == 1 ? "it." : "them.");
}

// The individual `name` names, or none.
Focal IndividualNamed(const ContestTable& table, const std::string& name)
{
    // The match is exact, case included, and the first one wins. Individuals are numbered from 1
    // while the names are stored from 0, hence k + 1: the name at index 2 is individual 3.
    for (int k = 0; k < table.Individuals(); ++k)
        if (table.names[static_cast<std::size_t>(k)] == name)
            return k + 1;
    return std::nullopt;
}

void PrintIndividuals(const ContestTable& table, Focal focal, std::ostream& err)
{
    // The numbers printed are the k of d[k] in the draws, so this list is the key to reading them.
    // An empty focal equals no k, so no line is then marked as fixed at 0.
    err << "Individuals:\n";
    for (int k = 1; k <= table.Individuals(); ++k) {
        const auto index = static_cast<std::size_t>(k - 1);
        const std::string& label = table.labels[index];
        err << "  " << k << ' ' << table.names[index]
            << (label != table.names[index] ? " (label " + label + ")" : "")
            << (focal == k ? " (focal, d = 0)" : "") << '\n';
    }
}

// How each coefficient codes its predictor, who has no contests, and what
// the summary should warn about.
void PrintPredictors(const PredictorDesign& design, const std::string& file, std::ostream& err)
{
    err << "Predictors from " << file << ":\n";
    // Coefficients are numbered from 1 in the order of the design's terms. A level's coefficient
    // compares it with 0 for the others, while a numeric one is the change per standard deviation
    // from the centre, so the printed centre and scale are needed to interpret it.
    for (std::size_t k = 0; k < design.terms.size(); ++k) {
        const PredictorTerm& term = design.terms[k];
        err << "  beta[" << k + 1 << "] " << term.name;
        if (term.IsLevel())
            err << ": 1 at this level of " << term.column << ", else 0\n";
        else
            err << ": centred on " << ShortestText(term.centre) << ", per sd "
                << ShortestText(term.scale) << '\n';
    }
    for (const std::string& column : design.mixedColumns)
        err << "Warning: column " << column
            << " mixes numbers and text, so it was read as text (a typing error?)\n";
    // Individuals with contests come first in the design's names and those known just from the
    // predictor table follow. With 5 contest individuals and 7 names, the loop below lists numbers
    // 6 and 7.
    if (const int without = design.WithoutContests(); without > 0) {
        err << without << (without == 1 ? " individual has" : " individuals have")
            << " no contests: " << (without == 1 ? "its strength comes" : "their strengths come")
            << " from the predictors alone\n";
        for (int k = design.contestIndividuals + 1; k <= static_cast<int>(design.names.size()); ++k)
            err << "  " << k << ' ' << design.names[static_cast<std::size_t>(k - 1)]
                << " (no contests)\n";
    }
}

// Prints one row per strength from SummarizeFit. `names` must follow the fit's own numbering,
// which with predictors can include individuals absent from the contest table; that is why the
// caller passes the fit's names and not the table's.
void PrintSummary(const std::vector<std::string>& names, const FitResult& fit, std::ostream& err)
{
    err << "d[k]   mean      sd  bulk-ESS  R-hat  name\n";
    for (const ColumnSummary& s : SummarizeFit(fit)) {
        std::string line = "d[" + std::to_string(s.individual) + "]";
        // Pads the name to 6 characters, so d[1] to d[999] line up under the heading. A longer
        // one, such as d[1000], keeps its full length because the width is never less than the
        // text's.
        line.resize(std::max<std::size_t>(line.size(), 6), ' ');
        char figures[96];
        std::snprintf(figures, sizeof figures, "%7.3f %7.3f %9.0f %6.3f  ", s.mean, s.sd, s.bulkEss,
                      s.rhat);
        err << line << figures << names[static_cast<std::size_t>(s.individual - 1)] << '\n';
    }
}

// --- the dynamic model (--period) ------------------------------------------

// The options only the dynamic model takes, or that it cannot take; the
// message for the first one misused.
std::optional<std::string> MisusedDynamicOption(const FitArguments& a, bool withPredictors,
                                                bool withPresence, bool withTauSd)
{
    // Needs `dynamic` to be set already. The flags say whether an option was given, not whether
    // its value differs from the default, so "--tau-sd 1" without --period is refused although 1
    // is the default.
    if (!a.dynamic) {
        if (withPresence)
            return "--presence needs --period: presence is taken period by period";
        if (withTauSd)
            return "--tau-sd needs --period: tau is the step of the strengths between periods";
        return std::nullopt;
    }
    if (withPredictors)
        return "--covariates cannot be combined with --period: the dynamic model has no "
               "predictors";
    if (!a.focal.empty())
        return "--focal cannot be combined with --period: in the dynamic model no individual's "
               "strength is fixed at 0";
    return std::nullopt;
}

// The contests of `table` in the periods of `grid`; a row counted 0 times
// holds no contest.
DynamicData DynamicDataOf(const ContestTable& table, const PeriodGrid& grid,
                          const PeriodPresence& presence)
{
    // Presence and contests must come from the same grid, because both refer to periods by its
    // numbering: the presence supplies the dimensions, and PeriodOfDay turns each contest's day
    // into a period. Draws are carried over with their flag, unlike in the static fit, which
    // refuses them.
    DynamicData data;
    data.individuals = presence.individuals;
    data.periods = presence.periods;
    data.present = presence.present;
    for (const SequencedContest& contest : table.sequence)
        if (contest.count > 0)
            data.contests.push_back({contest.winner, contest.loser, grid.PeriodOfDay(contest.day),
                                     contest.count, contest.draw});
    return data;
}

DynamicSettings DynamicSettingsOf(const FitArguments& a)
{
    // Copies field by field what the two kinds of fit share. Focal has no place here:
    // MisusedDynamicOption has already refused it with --period.
    DynamicSettings settings;
    settings.link = a.settings.link;
    settings.priorSd = a.settings.priorSd;
    settings.tauSd = a.tauSd;
    settings.chains = a.settings.chains;
    settings.samples = a.settings.samples;
    settings.warmup = a.settings.warmup;
    settings.seed = a.settings.seed;
    return settings;
}

std::string DynamicFitJson(const FitArguments& a, const PeriodGrid& grid)
{
    // Must record the same settings the sampler was given, seed included, so that the run can be
    // repeated. An absent presence file is stored as none, which tells the default rule (first
    // contest to last) from a table the user named.
    FitProvenance record;
    record.contests = a.table;
    record.link = a.settings.link;
    record.priorSd = a.settings.priorSd;
    record.chains = a.settings.chains;
    record.samples = a.settings.samples;
    record.warmup = a.settings.warmup;
    record.seed = a.settings.seed;
    record.dynamic = FitProvenance::Dynamic{
        grid.length, a.tauSd,
        a.presence.empty() ? std::nullopt : std::optional<std::string>(a.presence), grid.Count()};
    return FitProvenanceJson(record);
}

// `text` with blanks after it up to `width` characters.
std::string PaddedRight(std::string text, std::size_t width)
{
    // Taking the larger of the two lengths keeps a text that is already wider from being cut off.
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

// Column c's draws, chain by chain, as the diagnostics take them.
Chains DynamicColumnChains(const DynamicResult& result, int column)
{
    // Draws are stored column after column within a chain, so column c starts at c times the
    // number of samples: with 5000 samples, column 2 starts at index 10000. The spans view the
    // result's own memory and must not outlive it.
    Chains chains;
    for (const FitChain& chain : result.chains)
        chains.emplace_back(chain.draws.data() + static_cast<std::size_t>(column) *
                                                     static_cast<std::size_t>(result.samples),
                            static_cast<std::size_t>(result.samples));
    return chains;
}

double DynamicColumnMean(const DynamicResult& result, int column)
{
    // Pools the chains, which all hold `samples` draws: 4 chains of 5000 are summed and divided by
    // 20000. The product is formed in double, so it cannot overflow an int.
    double sum = 0.0;
    for (const std::span<const double> chain : DynamicColumnChains(result, column))
        for (const double x : chain)
            sum += x;
    return sum / (static_cast<double>(result.chains.size()) * result.samples);
}

// Per period: its label, how many individuals are present, how many
// contests it holds, and who is strongest by posterior mean.
void PrintPeriodSummary(const DynamicData& data, const PeriodGrid& grid,
                        const DynamicResult& result, const std::vector<std::string>& names,
                        std::ostream& err)
{
    // Adds up the rows' counts and not the rows: a row counted 3 times adds 3. Contest periods
    // index from 0 here, whereas the periods in strengthOfColumn count from 1.
    std::vector<std::int64_t> contests(static_cast<std::size_t>(grid.Count()), 0);
    for (const DynamicContest& contest : data.contests)
        contests[static_cast<std::size_t>(contest.period)] += contest.count;
    std::vector<int> present(contests.size(), 0);
    std::vector<int> topColumn(contests.size(), -1);
    std::vector<double> topMean(contests.size(), 0.0);
    // A strength column exists for an individual in a period where it is present, so counting the
    // columns of a period counts those present. Each pair holds the individual first and the
    // period second, both from 1.
    for (int c = 0; c < result.StrengthColumns(); ++c) {
        const auto k = static_cast<std::size_t>(
            result.strengthOfColumn[static_cast<std::size_t>(c)].second - 1);
        ++present[k];
        const double mean = DynamicColumnMean(result, c);
        // The -1 marks a period with no candidate yet, so the first mean is taken whatever its
        // sign. With means -0.4 then -0.1, the first replaces the starting 0.0 and the second
        // replaces the first; comparing with 0.0 alone would leave the period without a top. On a
        // tie the earlier column stays.
        if (topColumn[k] < 0 || mean > topMean[k]) {
            topColumn[k] = c;
            topMean[k] = mean;
        }
    }
    // The column is as wide as the longest label but at least as wide as its heading, so that
    // heading and rows line up.
    std::size_t width = std::string_view("period").size();
    for (const Period& period : grid.periods)
        width = std::max(width, period.label.size());
    err << "By period:\n" << PaddedRight("period", width) << "  present  contests  top by mean d\n";
    for (std::size_t k = 0; k < contests.size(); ++k) {
        char counts[64];
        std::snprintf(counts, sizeof counts, "  %7d  %8lld  ", present[k],
                      static_cast<long long>(contests[k]));
        std::string top = "-";
        // A period in which nobody is present has no top column and shows "-".
        if (topColumn[k] >= 0) {
            const int individual =
                result.strengthOfColumn[static_cast<std::size_t>(topColumn[k])].first;
            char mean[32];
            std::snprintf(mean, sizeof mean, " (%.3f)", topMean[k]);
            top = names[static_cast<std::size_t>(individual - 1)] + mean;
        }
        err << PaddedRight(grid.periods[k].label, width) << counts << top << '\n';
    }
}

// The figures of one column of the result. The column number is kept so that a row picked out as
// the worst can still be named.
struct ColumnConvergence {
    int column = 0;
    double rhat = 0.0; // NaN where there is none
    double bulkEss = 0.0;
    double tailEss = 0.0;
};

// The convergence figures of every column of `result`, worked out by the
// diagnostics of `tallymere-cli diagnose`, the columns shared among the
// cores.
std::vector<ColumnConvergence> ConvergenceOfColumns(const DynamicResult& result)
{
    // Lays the result out as the diagnostics take chosen variables: names in column order, then
    // for each chain one view per column in the same order. The views point into `result`, so no
    // draws are copied.
    ChosenDraws chosen;
    for (int c = 0; c < result.Columns(); ++c)
        chosen.names.push_back(DynamicParameterName(result, c));
    for (int chain = 0; chain < static_cast<int>(result.chains.size()); ++chain) {
        chosen.chainNumbers.push_back(chain + 1);
        std::vector<std::span<const double>>& views = chosen.chains.emplace_back();
        const std::vector<double>& draws = result.chains[static_cast<std::size_t>(chain)].draws;
        for (int c = 0; c < result.Columns(); ++c)
            views.emplace_back(draws.data() + static_cast<std::size_t>(c) *
                                                  static_cast<std::size_t>(result.samples),
                               static_cast<std::size_t>(result.samples));
    }
    const Diagnosis diagnosis = Diagnose(chosen);
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    std::vector<ColumnConvergence> figures;
    // Returns one entry per column, in column order, whatever the diagnostics gave; callers index
    // it by column number. A figure the diagnostics leave out becomes NaN and is later printed as
    // NA.
    for (int c = 0; c < result.Columns(); ++c) {
        figures.push_back({c, kNone, kNone, kNone});
        if (diagnosis.variables.size() != static_cast<std::size_t>(result.Columns()))
            continue; // no diagnostics (chains of different lengths): NA throughout
        const VariableDiagnostics& v = diagnosis.variables[static_cast<std::size_t>(c)];
        figures.back() = {c, v.rhat.value_or(kNone), v.essBulk.value_or(kNone),
                          v.essTail.value_or(kNone)};
    }
    return figures;
}

std::string ConvergenceFigure(double value, const char* format)
{
    // `format` must take exactly one double, such as "%.3f". NaN is caught first so that it reads
    // as NA and not as the C library's own text for it.
    if (std::isnan(value))
        return "NA";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// R-hat, bulk and tail ESS of tau and of the draw term, and of the strengths
// that converged worst: the largest R-hat, the smallest bulk and tail ESS
// (one row when one d is worst on all three).
void PrintDynamicConvergence(const DynamicResult& result, std::ostream& err)
{
    // The strengths occupy the first columns, so a span over the front of this vector covers them
    // and leaves out tau and the draw term. The pointers found below point into the vector, which
    // lets them be compared to tell whether two worst figures belong to the same strength.
    const std::vector<ColumnConvergence> columns = ConvergenceOfColumns(result);
    const std::span<const ColumnConvergence> strengths(
        columns.data(), static_cast<std::size_t>(result.StrengthColumns()));
    // NaN figures (a constant column) never count as the worst.
    const auto worst = [&strengths](auto better) {
        // `better` is asked whether the second argument should replace the first. The first
        // strength starts as the candidate, and each test lets a NaN candidate be replaced: R-hats
        // NaN, 1.01, 1.004 move to 1.01 and stay there, since a comparison with NaN or a smaller
        // value is false.
        const ColumnConvergence* found = nullptr;
        for (const ColumnConvergence& s : strengths)
            if (found == nullptr || better(*found, s))
                found = &s;
        return found;
    };
    const ColumnConvergence* rhat =
        worst([](const auto& a, const auto& b) { return std::isnan(a.rhat) || b.rhat > a.rhat; });
    const ColumnConvergence* bulk = worst([](const auto& a, const auto& b) {
        return std::isnan(a.bulkEss) || b.bulkEss < a.bulkEss;
    });
    const ColumnConvergence* tail = worst([](const auto& a, const auto& b) {
        return std::isnan(a.tailEss) || b.tailEss < a.tailEss;
    });
    std::vector<std::pair<ColumnConvergence, std::string>> rows;
    rows.emplace_back(columns[static_cast<std::size_t>(result.TauColumn())], "");
    if (result.drawTerm != DrawTermKind::None)
        rows.emplace_back(columns[static_cast<std::size_t>(result.DrawTermColumn())], "");
    // With no strength columns all three pointers are null, so this one test covers the other two.
    // If one strength has the largest R-hat and another the smallest of both ESS, two rows appear,
    // the second noting both; three different strengths give three rows.
    if (rhat != nullptr) {
        std::string note = "largest R-hat of the d";
        if (bulk == rhat)
            note += ", smallest bulk ESS";
        if (tail == rhat)
            note += ", smallest tail ESS";
        rows.emplace_back(*rhat, note);
        if (bulk != rhat)
            rows.emplace_back(*bulk, std::string("smallest bulk ESS of the d") +
                                         (tail == bulk ? ", smallest tail ESS" : ""));
        if (tail != rhat && tail != bulk)
            rows.emplace_back(*tail, "smallest tail ESS of the d");
    }
    // Names are gathered before printing because the width of the first column depends on the
    // longest of them.
    std::vector<std::string> names;
    std::size_t width = std::string_view("variable").size();
    for (const auto& row : rows) {
        names.push_back(DynamicParameterName(result, row.first.column));
        width = std::max(width, names.back().size());
    }
    err << "Convergence:\n" << PaddedRight("variable", width) << "   R-hat  bulk-ESS  tail-ESS\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const ColumnConvergence& figures = rows[r].first;
        char line[96];
        std::snprintf(line, sizeof line, "  %6s  %8s  %8s",
                      ConvergenceFigure(figures.rhat, "%.3f").c_str(),
                      ConvergenceFigure(figures.bulkEss, "%.0f").c_str(),
                      ConvergenceFigure(figures.tailEss, "%.0f").c_str());
        err << PaddedRight(names[r], width) << line
            << (rows[r].second.empty() ? "" : "  " + rows[r].second) << '\n';
    }
}

// `tallymere-cli fit --period`: the dynamic model on a dated contest list.
int RunDynamicFitCommand(FitArguments& a, std::ostream& err)
{
    // The period is parsed before any file is read, so a mistyped length is reported at once and
    // as a bad argument, not as a refused table.
    const Outcome<PeriodLength> parsed =
        Attempt([&] { return ParsePeriodLength(a.period); }, kOutOfMemory);
    if (!parsed.Done()) {
        err << "--period: " << parsed.messages.front() << '\n';
        return kExitBadArguments;
    }
    const ContestTable table = ReadContestTableFile(a.table);
    if (!table.dated)
        throw Refusal(a.table + ": line 1: the table has no date column; --period cuts dated "
                                "contests into periods");
    std::optional<Presence> days;
    if (!a.presence.empty()) {
        // Without a presence file `days` stays empty and PresenceByPeriod gets a null pointer.
        // CheckContestsPresent compares two tables, so its refusal is given the contest table's
        // name; the presence reader's own refusals pass through as they are.
        days = ReadPresenceFile(a.presence, table);
        try {
            CheckContestsPresent(table, *days);
        } catch (const Refusal& refusal) {
            throw Refusal(a.table + ": " + refusal.what());
        }
    }
    const PeriodGrid grid = MakePeriods(table, *parsed.value);
    const PeriodPresence presence = PresenceByPeriod(table, grid, days ? &*days : nullptr);
    const DynamicData data = DynamicDataOf(table, grid, presence);
    const DynamicSettings settings = DynamicSettingsOf(a);
    // Only a refusal of the settings becomes a bad argument here; other exceptions pass on to the
    // caller. The check comes before the folder is examined and before sampling starts.
    try {
        CheckDynamicFit(data, settings);
    } catch (const FitSettingsError& error) {
        err << error.what() << '\n';
        return kExitBadArguments;
    }
    // Asked before the sampling, so that a long run is not spent on draws that may not be written.
    if (const std::optional<std::string> refused = RefusedOverwrite(a)) {
        err << *refused << '\n';
        return kExitBadArguments;
    }

    PrintIndividuals(table, std::nullopt, err);
    err << "Periods: " << grid.Count() << " by "
        << (grid.length.unit == PeriodUnit::Days ? std::to_string(grid.length.days) + " days"
                                                 : PeriodLengthText(grid.length))
        << " from "
        << grid.periods.front().label << " to " << grid.periods.back().label << ", presence "
        << (a.presence.empty() ? std::string("from each individual's first contest to its last")
                               : "from " + a.presence)
        << '\n';
    err << "Fit: dynamic, " << a.link << " link, prior sd " << settings.priorSd << ", tau sd "
        << settings.tauSd << ", " << settings.chains << " chains x " << settings.samples
        << " draws after " << settings.warmup << " warm-up sweeps, seed " << settings.seed << '\n';
    // The old files are still untouched while this runs. Only when it returns are the other kind's
    // files removed and the new ones written, so a failure in sampling leaves earlier draws in
    // place.
    const DynamicResult result = RunDynamicFit(data, settings);
    RemoveFilesOfTheOtherKind(a);
    WriteDynamicFitFiles(a.out, result, settings.warmup, table.names, grid, presence,
                         DynamicFitJson(a, grid));
    PrintPeriodSummary(data, grid, result, table.names, err);
    // With fewer than 4 kept draws per chain the convergence table is left out; the files have
    // been written and the command still succeeds.
    if (settings.samples >= 4)
        PrintDynamicConvergence(result, err);
    err << "Wrote " << a.out << "/CODAindex.txt, CODAchain1.." << settings.chains
        << ".txt and individuals.csv\n"
        << "Wrote " << a.out << '/' << kPeriodsFile << ", " << kPresenceFile << " and "
        << kFitProvenanceFile << '\n';
    return kExitDone;
}

// Holds the arguments and the options whose presence matters in itself. AddOptions must run before
// Run, which reads the option pointers without testing them.
class FitCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        AddFitOptions(command, a_);
        // Looked up by the names AddFitOptions gave them; CLI11 throws when a name is unknown, so
        // renaming an option there means renaming it here. The command owns the options and must
        // live as long as these pointers are used.
        seed_ = command.get_option("--seed");
        covariates_ = command.get_option("--covariates");
        period_ = command.get_option("--period");
        presence_ = command.get_option("--presence");
        tauSd_ = command.get_option("--tau-sd");
    }

    int Run(const CommandContext& context) override;

private:
    FitArguments a_;
    const CLI::Option* seed_ = nullptr;
    const CLI::Option* covariates_ = nullptr;
    const CLI::Option* period_ = nullptr;
    const CLI::Option* presence_ = nullptr;
    const CLI::Option* tauSd_ = nullptr;
};

int FitCommand::Run(const CommandContext& context)
{
    FitArguments& a = a_;
    std::ostream& err = context.err;
    a.settings.link = LinkNamed(a.link).value_or(LinkFunction::Logit); // checked above
    // The count tells an omitted seed from one given as any value, 0 included. The fresh seed is
    // stored in the settings, so it is printed and recorded with the fit, and the run can be
    // repeated from it.
    if (seed_->count() == 0)
        a.settings.seed = FreshFitSeed();
    const bool withPredictors = covariates_->count() > 0;
    a.dynamic = period_->count() > 0;
    // `dynamic` is set just above because this check and the later choice of files both depend on
    // it. Misused options are refused before any file is read.
    if (const std::optional<std::string> misused =
            MisusedDynamicOption(a, withPredictors, presence_->count() > 0, tauSd_->count() > 0)) {
        err << *misused << '\n';
        return kExitBadArguments;
    }
    if (a.dynamic)
        return RunDynamicFitCommand(a, err);
    // The same pair of options under --period has been refused above, so this concerns the static
    // fit alone.
    if (withPredictors && !a.focal.empty()) {
        err << "--focal cannot be combined with --covariates: with predictors no individual's "
               "strength is fixed at 0\n";
        return kExitBadArguments;
    }

    const ContestTable table = ReadContestTableFile(a.table);
    // A table with draws is read (the Elo ratings take it) but not fitted;
    // the refusal names the file as the reader's refusals do.
    if (table.draws > 0) {
        // Attempt turns the refusal into messages, to be prefixed with the table's name; the
        // lambda returns true just to give it a value. The dynamic fit has already branched off,
        // so dated lists with draws can still be fitted with --period.
        for (const std::string& message :
             Attempt([&] { RefuseDrawnContests(table); return true; }, kOutOfMemory).messages)
            err << a.table << ": " << message << '\n';
        return kExitFileRejected;
    }
    if (!a.focal.empty()) {
        // The name can be resolved only now, since individuals get their numbers from the table. A
        // name not found is a bad argument, because the fault is in the option and not in the
        // file.
        a.settings.focal = IndividualNamed(table, a.focal);
        if (!a.settings.focal) {
            err << "--focal: no individual of the table is named \"" << a.focal << "\"\n";
            return kExitBadArguments;
        }
    }
    // The fit's settings are options: a refusal of them is a bad argument.
    const Outcome<bool> checked = Attempt(
        [&] {
            // Needs the number of individuals as well as the settings, so it must follow the
            // reading of the table and the lookup of the focal.
            CheckFitSettings(a.settings, table.Individuals());
            return true;
        },
        kOutOfMemory);
    if (!checked.Done()) {
        for (const std::string& message : checked.messages)
            err << message << '\n';
        return kExitBadArguments;
    }

    // Comes before FitContests so that a refused folder costs no sampling. It also covers the
    // removal further down: without --overwrite, the command gets there only if none of those
    // files was found.
    if (const std::optional<std::string> refused = RefusedOverwrite(a)) {
        err << *refused << '\n';
        return kExitBadArguments;
    }

    PrintIndividuals(table, a.settings.focal, err);
    err << "Fit: " << a.link << " link, prior sd " << a.settings.priorSd << ", "
        << a.settings.chains << " chains x " << a.settings.samples << " draws after "
        << a.settings.warmup << " warm-up sweeps, seed " << a.settings.seed << '\n';
    // The summary below gives the fit's own convergence figures.
    const WorkspacePtr fitted = ValueOrRefusal(FitContests(
        table, a.settings, FitFiles{a.table, a.covariates}, LoadOptions{.diagnose = false}));
    // These references point into the fitted workspace, which `fitted` keeps alive to the end of
    // the method. The design is there only for a fit with predictors and decides what is printed
    // below.
    const WorkspaceSource& source = fitted->source;
    const FitRecord& fit = *source.fit;
    if (fit.design)
        PrintPredictors(*fit.design, a.covariates, err);
    // Follows the fit, so that one that is refused or fails leaves the folder as it was.
    RemoveFilesOfTheOtherKind(a);
    WriteFitFiles(a.out, fit.result, *source.provenance, fit.names);
    if (a.settings.samples >= 4) {
        PrintSummary(fit.names, fit.result, err);
        if (fit.design)
            err << EffectsText(EffectsOfFit(fit.result, fit.design->terms));
    }
    err << "Wrote " << a.out << "/CODAindex.txt, CODAchain1.." << a.settings.chains
        << ".txt and individuals.csv\n"
        << "Wrote " << a.out << '/' << (fit.design ? "terms.csv and " : "") << kFitProvenanceFile
        << '\n';
    return kExitDone;
}

} // namespace

std::unique_ptr<CommandUnit> MakeFitCommand()
{
    return std::make_unique<FitCommand>();
}

} // namespace tallymere
