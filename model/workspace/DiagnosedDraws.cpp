/*
 * Turns a workspace into the rows, names and short texts of a diagnostics display.
 * DiagnosedVariables pairs variables, figures and draws by column number, then appends a fit's
 * parameter rows; both kinds pass through Row, which sets the failing mark. The texts are built
 * from the workspace's stored warning, note and figures, and nothing here changes the workspace.
 * NamesOfColumns differs in taking names and focal individual from the current settings instead.
 */
#include "workspace/DiagnosedDraws.h"

#include "analysis/Convergence.h"
#include "common/TextFields.h"
#include "fit/FitOutput.h"

#include <algorithm>
#include <cstddef>

namespace tallymere
{
namespace
{

// Column `column` (from 0) of the samples cut into its chains; one chain
// when the store does not know its chains.
Chains SampleChains(const SampleStore& samples, std::size_t column)
{
    // The store's Column counts these variables from 1, so column 0 here is its Column(1).
    const std::span<const double> pooled = samples.Column(static_cast<int>(column) + 1);
    if (samples.ChainLengths.empty())
        return {pooled};
    Chains chains;
    std::size_t at = 0;
    for (const std::int32_t length : samples.ChainLengths) {
        // A length is cut to the draws that remain: lengths 100, 100, 100 over 250 draws give
        // chains of 100, 100 and 50. Without the cut, subspan would reach past the column.
        const auto size = std::min(static_cast<std::size_t>(length), pooled.size() - at);
        chains.push_back(pooled.subspan(at, size));
        at += size;
    }
    return chains;
}

// A fit keeps each chain's draws column after column; the regression's
// parameters follow the strengths.
Chains FitColumnChains(const FitResult& result, int column)
{
    Chains chains;
    const auto samples = static_cast<std::size_t>(result.samples);
    // Column c starts c * samples into the chain's draws: with 1000 samples, column 2 covers draws
    // 2000 to 2999.
    for (const FitChain& chain : result.chains)
        chains.emplace_back(chain.draws.data() + static_cast<std::size_t>(column) * samples,
                            samples);
    return chains;
}

// The individual whose strength column `column` (from 0) holds: the
// individuals in order, but for the focal one, which has no column.
std::size_t IndividualOfColumn(const Workspace& workspace, std::size_t column)
{
    // Individuals count from 1. With focal individual 3, columns 0, 1 and 2 hold individuals 1, 2
    // and 4; without one, they hold 1, 2 and 3.
    const std::size_t individual = column + 1;
    const Focal focal = workspace.fitFocal;
    return focal && individual >= static_cast<std::size_t>(*focal) ? individual + 1 : individual;
}

// Gives an empty name when the workspace's names do not reach that far, as when it has none.
std::string NameOfColumn(const Workspace& workspace, std::size_t column)
{
    const std::size_t individual = IndividualOfColumn(workspace, column);
    return individual <= workspace.names.size() ? workspace.names[individual - 1] : std::string();
}

// The list may be empty or shorter than the rows, as after a load without diagnosis; such a row
// has no figures rather than an index out of range.
std::optional<VariableDiagnostics> FiguresAt(const std::vector<VariableDiagnostics>& diagnostics,
                                             std::size_t k)
{
    if (k < diagnostics.size())
        return diagnostics[k];
    return std::nullopt;
}

DiagnosedVariable Row(std::string variable, std::string name,
                      std::optional<VariableDiagnostics> figures, Chains chains)
{
    // Tested before `figures` is moved into the row. A row without figures does not count as
    // failing.
    const bool failing = figures && MixesPoorly(*figures);
    return {std::move(variable), std::move(name), std::move(figures), failing, std::move(chains)};
}

void AddParameterRows(const Workspace& workspace, std::vector<DiagnosedVariable>& rows)
{
    if (!workspace.source.IsFit() || workspace.source.fit->result.terms == 0)
        return;
    const FitRecord& fit = *workspace.source.fit;
    const FitResult& result = fit.result;
    const std::vector<VariableDiagnostics>& figures = workspace.parameterDiagnostics;
    for (int term = 0; term < result.terms; ++term) {
        const auto k = static_cast<std::size_t>(term);
        std::string name =
            fit.design && k < fit.design->terms.size() ? fit.design->terms[k].name : std::string();
        // Entry k of the figures must belong to beta[k + 1]; this rests on DiagnoseParameters
        // putting the beta family first.
        rows.push_back(Row(FitParameterName(result, result.CoefficientColumn(term)),
                           std::move(name), FiguresAt(figures, k),
                           FitColumnChains(result, result.CoefficientColumn(term))));
    }
    // Sigma's figures follow those of the terms: with two terms, the betas are at 0 and 1 and
    // sigma at 2.
    rows.push_back(Row(FitParameterName(result, result.SigmaColumn()), {},
                       FiguresAt(figures, static_cast<std::size_t>(result.terms)),
                       FitColumnChains(result, result.SigmaColumn())));
}

// Takes in the parameters as well as the strengths, to match the total that DiagnosticsAdvice sets
// it against.
std::size_t FailingCount(const Workspace& workspace)
{
    const auto count = [](const std::vector<VariableDiagnostics>& figures) {
        return static_cast<std::size_t>(std::count_if(figures.begin(), figures.end(), MixesPoorly));
    };
    return count(workspace.diagnostics) + count(workspace.parameterDiagnostics);
}

} // namespace

std::vector<DiagnosedVariable> DiagnosedVariables(const Workspace& workspace)
{
    std::vector<DiagnosedVariable> rows;
    const std::size_t columns = workspace.variables.size();
    for (std::size_t column = 0; column < columns; ++column) {
        rows.push_back(Row(workspace.variables[column], NameOfColumn(workspace, column),
                           FiguresAt(workspace.diagnostics, column),
                           SampleChains(workspace.samples, column)));
    }
    AddParameterRows(workspace, rows);
    return rows;
}

std::vector<std::string> NamesOfColumns(const Workspace& workspace, const SettingsState& settings)
{
    std::vector<std::string> names;
    const Focal focal = FocalOf(settings);
    const int defaultRows = settings.SettingsColumnsRead + 1;
    for (std::size_t column = 0; column < workspace.variables.size(); ++column) {
        // The same shift as in IndividualOfColumn, but by the focal individual of `settings`: with
        // focal 2, column 1 is individual 3.
        int individual = static_cast<int>(column) + 1;
        if (focal && individual >= *focal)
            ++individual;
        // Past kTableSize GetName is not called, and the name comes out empty whichever way the
        // test below falls.
        const std::string name = individual <= kTableSize ? GetName(settings, individual) : "";
        const bool named = individual <= settings.NamedIndividuals ||
                           name != DefaultLabel(individual, defaultRows);
        names.push_back(named ? name : std::string());
    }
    return names;
}

std::string DiagnosticsSummary(const Workspace& workspace)
{
    if (!workspace.convergenceWarning.empty())
        return workspace.convergenceWarning;
    // The order of the tests matters: the closing sentence that all pass may be reached only with
    // no warning and with some figures to speak of.
    if (const std::string missing = MissingDiagnosticsNote(workspace); !missing.empty())
        return "Diagnostics: " + missing;
    return "Diagnostics: every variable passes (R-hat at most " + ShortestText(kRhatLimit) +
           ", bulk ESS at least " + ShortestText(kBulkEssLimit) + ").";
}

std::string MissingDiagnosticsNote(const Workspace& workspace)
{
    if (!workspace.diagnosticsNote.empty())
        return workspace.diagnosticsNote;
    // One figure of the three is enough, and one such variable in either list means that nothing
    // is reported missing.
    const auto hasFigures = [](const VariableDiagnostics& figures) {
        return figures.rhat || figures.essBulk || figures.essTail;
    };
    if (std::any_of(workspace.diagnostics.begin(), workspace.diagnostics.end(), hasFigures) ||
        std::any_of(workspace.parameterDiagnostics.begin(), workspace.parameterDiagnostics.end(),
                    hasFigures))
        return {};
    return "No variable has diagnostics: the chains are too short (each half of a chain needs "
           "at least three draws) or their draws are constant.";
}

std::string DiagnosticsAdvice(const Workspace& workspace)
{
    const std::size_t failing = FailingCount(workspace);
    if (failing == 0)
        return {};
    const std::size_t all = workspace.diagnostics.size() + workspace.parameterDiagnostics.size();
    // The wording follows the total, not the failing count: "1 of 1 variable fails", but "1 of 12
    // variables fail".
    return std::to_string(failing) + " of " + std::to_string(all) +
           (all == 1 ? " variable fails" : " variables fail") +
           " the limits (marked \u2717): run the sampler for more draws, with a longer warm-up "
           "if the traces still drift, and load the draws again before trusting the analysis.";
}

} // namespace tallymere
