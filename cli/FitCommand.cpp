#include "FitCommand.h"

#include "CliCommon.h"
#include "fit/DominanceFit.h"
#include "fit/Effects.h"
#include "fit/EffectsFormats.h"
#include "fit/FitOutput.h"
#include "fit/FitProvenance.h"
#include "fit/FitSummary.h"
#include "fit/PredictorDesign.h"
#include "input/ContestTable.h"
#include "workspace/Loading.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace tallymere
{
namespace
{

struct FitArguments {
    std::string table;
    std::string out;
    std::string link = "logit";
    std::string focal;
    std::string covariates;
    FitSettings settings;
    bool overwrite = false;
};

void AddFitOptions(CLI::App& app, FitArguments& a)
{
    app.add_option("CONTESTS", a.table, "Contest table (CSV): a contest list or a win matrix")
        ->required();
    app.add_option("--out", a.out,
                   "Folder for CODAindex.txt, CODAchain<k>.txt, individuals.csv, fit.json "
                   "(and terms.csv)")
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
    app.add_flag("--overwrite", a.overwrite,
                 "Replace the files of earlier draws in the --out folder (refused without it)");
}

// "A, B and C".
std::string Listed(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k)
        text += (k == 0 ? "" : k + 1 == items.size() ? " and " : ", ") + items[k];
    return text;
}

// Draws already in the folder are replaced only when the user says so.
std::optional<std::string> RefusedOverwrite(const FitArguments& a)
{
    if (a.overwrite)
        return std::nullopt;
    const std::vector<std::string> present =
        FitDrawFilesPresent(a.out, a.settings.chains, !a.covariates.empty());
    if (present.empty())
        return std::nullopt;
    return "--out " + a.out + " already holds " + Listed(present) +
           "; give --overwrite to replace " + (present.size() == 1 ? "it." : "them.");
}

// The individual `name` names, or none.
Focal IndividualNamed(const ContestTable& table, const std::string& name)
{
    for (int k = 0; k < table.Individuals(); ++k)
        if (table.names[static_cast<std::size_t>(k)] == name)
            return k + 1;
    return std::nullopt;
}

void PrintIndividuals(const ContestTable& table, Focal focal, std::ostream& err)
{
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
    if (const int without = design.WithoutContests(); without > 0) {
        err << without << (without == 1 ? " individual has" : " individuals have")
            << " no contests: " << (without == 1 ? "its strength comes" : "their strengths come")
            << " from the predictors alone\n";
        for (int k = design.contestIndividuals + 1; k <= static_cast<int>(design.names.size()); ++k)
            err << "  " << k << ' ' << design.names[static_cast<std::size_t>(k - 1)]
                << " (no contests)\n";
    }
}

void PrintSummary(const std::vector<std::string>& names, const FitResult& fit, std::ostream& err)
{
    err << "d[k]   mean      sd  bulk-ESS  R-hat  name\n";
    for (const ColumnSummary& s : SummarizeFit(fit)) {
        std::string line = "d[" + std::to_string(s.individual) + "]";
        line.resize(std::max<std::size_t>(line.size(), 6), ' ');
        char figures[96];
        std::snprintf(figures, sizeof figures, "%7.3f %7.3f %9.0f %6.3f  ", s.mean, s.sd, s.bulkEss,
                      s.rhat);
        err << line << figures << names[static_cast<std::size_t>(s.individual - 1)] << '\n';
    }
    if (const std::optional<ColumnSummary> term = SummarizeDrawTerm(fit)) {
        std::string line = DrawTermName(fit.drawTerm);
        line.resize(6, ' ');
        char figures[96];
        std::snprintf(figures, sizeof figures, "%7.3f %7.3f %9.0f %6.3f  ", term->mean, term->sd,
                      term->bulkEss, term->rhat);
        err << line << figures
            << (fit.drawTerm == DrawTermKind::Nu ? "(Davidson's draw parameter)"
                                                 : "(the draws' threshold)")
            << '\n';
    }
}

// How the fit takes the table's drawn contests.
void PrintDrawTerm(const ContestTable& table, LinkFunction link, std::ostream& err)
{
    if (table.draws == 0)
        return;
    err << "Draws: " << table.draws << (table.draws == 1 ? " drawn contest" : " drawn contests")
        << (link == LinkFunction::Logit
                ? ", fitted with Davidson's model (nu, log nu ~ Normal(0, 1))\n"
                : ", fitted with a threshold (theta ~ Half-Normal(0, 1))\n");
}

class FitCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        AddFitOptions(command, a_);
        seed_ = command.get_option("--seed");
        covariates_ = command.get_option("--covariates");
    }

    int Run(const CommandContext& context) override;

private:
    FitArguments a_;
    const CLI::Option* seed_ = nullptr;
    const CLI::Option* covariates_ = nullptr;
};

int FitCommand::Run(const CommandContext& context)
{
    FitArguments& a = a_;
    std::ostream& err = context.err;
    a.settings.link = LinkNamed(a.link).value_or(LinkFunction::Logit); // checked above
    if (seed_->count() == 0)
        a.settings.seed = FreshFitSeed();
    const bool withPredictors = covariates_->count() > 0;
    if (withPredictors && !a.focal.empty()) {
        err << "--focal cannot be combined with --covariates: with predictors no individual's "
               "strength is fixed at 0\n";
        return kExitBadArguments;
    }

    const ContestTable table = ReadContestTableFile(a.table);
    if (!a.focal.empty()) {
        a.settings.focal = IndividualNamed(table, a.focal);
        if (!a.settings.focal) {
            err << "--focal: no individual of the table is named \"" << a.focal << "\"\n";
            return kExitBadArguments;
        }
    }
    // The fit's settings are options: a refusal of them is a bad argument.
    const Outcome<bool> checked = Attempt(
        [&] {
            CheckFitSettings(a.settings, table.Individuals(), table.draws > 0);
            return true;
        },
        kOutOfMemory);
    if (!checked.Done()) {
        for (const std::string& message : checked.messages)
            err << message << '\n';
        return kExitBadArguments;
    }

    if (const std::optional<std::string> refused = RefusedOverwrite(a)) {
        err << *refused << '\n';
        return kExitBadArguments;
    }

    PrintIndividuals(table, a.settings.focal, err);
    err << "Fit: " << a.link << " link, prior sd " << a.settings.priorSd << ", "
        << a.settings.chains << " chains x " << a.settings.samples << " draws after "
        << a.settings.warmup << " warm-up sweeps, seed " << a.settings.seed << '\n';
    PrintDrawTerm(table, a.settings.link, err);
    // The summary below gives the fit's own convergence figures.
    const WorkspacePtr fitted = ValueOrRefusal(FitContests(
        table, a.settings, FitFiles{a.table, a.covariates}, LoadOptions{.diagnose = false}));
    const WorkspaceSource& source = fitted->source;
    const FitRecord& fit = *source.fit;
    if (fit.design)
        PrintPredictors(*fit.design, a.covariates, err);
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
