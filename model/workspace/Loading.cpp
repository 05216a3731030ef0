#include "workspace/Loading.h"

#include "analysis/Convergence.h"
#include "common/Labels.h"
#include "fit/FitOutput.h"
#include "input/NamesFile.h"

#include <charconv>
#include <memory>
#include <utility>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;

// Inside the load path every step throws (Refusal, WorkCancelled,
// std::bad_alloc); Attempt turns that into the front ends' Outcome.
template <typename Work> auto AtTheBoundary(const Work& work)
{
    return Attempt(work, kOutOfMemory);
}

InputFiles Read(const std::vector<fs::path>& paths, const WorkControl* control)
{
    if (paths.size() == 1 && IsContestTableFile(paths.front()))
        return {paths, ReadContestTableFile(paths.front())};
    return {paths, ReadSampleFiles(paths, control)};
}

// Chooses `selection` from `files`, diagnoses the choice as `options` ask
// and pools it: a new workspace, from `source`.
std::shared_ptr<Workspace> Settle(SampleFiles&& files, const DrawSelection& selection,
                                  const LoadOptions& options, WorkspaceSource&& source,
                                  const WorkControl* control)
{
    auto workspace = std::make_shared<Workspace>();
    const ChosenDraws chosen = ChooseSamples(files, selection);
    if (options.diagnose) {
        Diagnosis diagnosis = Diagnose(chosen, control);
        workspace->diagnosed = diagnosis.note.empty();
        workspace->diagnostics = std::move(diagnosis.variables);
        workspace->diagnosticsNote = std::move(diagnosis.note);
        workspace->convergenceWarning = ConvergenceWarning(workspace->diagnostics);
    }
    workspace->variables = chosen.names;
    workspace->samples = PoolSamples(std::move(files), chosen);
    workspace->source = std::move(source);
    return workspace;
}

// The individual number k of a variable "d[k]", or none.
std::optional<int> StrengthNumber(std::string_view variable)
{
    if (!variable.starts_with("d[") || !variable.ends_with("]"))
        return std::nullopt;
    const std::string_view digits = variable.substr(2, variable.size() - 3);
    int k = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || k < 1)
        return std::nullopt;
    return k;
}

// The names of a fit's individuals.csv fit the variables chosen when these
// are d[1]..d[n] in order, n the names' count, but for at most one k left
// out: the fit's focal individual. Names that do not fit are not taken.
void TakeFitNames(Workspace& workspace, std::vector<std::string>&& names)
{
    const std::vector<std::string>& variables = workspace.variables;
    const auto n = static_cast<int>(names.size());
    std::size_t column = 0;
    Focal focal;
    for (int k = 1; k <= n; ++k) {
        if (column < variables.size() && StrengthNumber(variables[column]) == k) {
            ++column;
            continue;
        }
        if (focal)
            return;
        focal = k;
    }
    if (column != variables.size())
        return;
    workspace.names = std::move(names);
    workspace.fitFocal = focal;
}

WorkspaceSource FilesSource(const std::vector<fs::path>& paths, const SampleFiles& files)
{
    return {paths, files.format, std::nullopt, ReadFitProvenanceOf(paths, files.format)};
}

WorkspacePtr SettleRead(SampleFiles&& files, const std::vector<fs::path>& paths,
                        const DrawSelection& selection, const LoadOptions& options,
                        const WorkControl* control)
{
    WorkspaceSource source = FilesSource(paths, files);
    const bool fitIndex = source.format == InputFormat::CodaIndex;
    std::shared_ptr<Workspace> settled =
        Settle(std::move(files), selection, options, std::move(source), control);
    // A fit's draws written out keep their names beside the index.
    if (fitIndex)
        if (std::optional<std::vector<std::string>> names = NamesBesideFitIndex(paths.front()))
            TakeFitNames(*settled, std::move(*names));
    return settled;
}

// The diagnostics of a fit's regression parameters: beta[1] .. beta[p],
// then sigma.
std::vector<VariableDiagnostics> DiagnoseParameters(const Draws& draws, const WorkControl* control)
{
    std::vector<VariableDiagnostics> diagnostics;
    for (const char* family : {"beta", "sigma"}) {
        Diagnosis diagnosis = Diagnose(ChooseDraws(draws, {family, {}}), control);
        diagnostics.insert(diagnostics.end(), diagnosis.variables.begin(),
                           diagnosis.variables.end());
    }
    return diagnostics;
}

WorkspacePtr Fit(const ContestTable& table, const FitSettings& settings, const FitFiles& files,
                 const LoadOptions& options, const WorkControl* control)
{
    FitRecord record{{},
                     settings,
                     table.names,
                     table.labels,
                     std::make_shared<const ContestTable>(table),
                     std::nullopt};
    if (!files.predictors.empty()) {
        record.design =
            files.design ? *files.design : ReadPredictorDesign(files.predictors, table.names);
        record.settings.predictors = record.design->predictors;
        record.names = record.design->names;
        record.labels = UniqueLabels(record.names);
    }
    record.result = RunFit(table, record.settings, control);
    if (control != nullptr)
        control->ReportStep(kCheckingConvergenceStep);
    FitProvenance provenance =
        ProvenanceOf(record.settings, record.names, files.table.string(), files.predictors.string(),
                     record.design ? record.design->terms : std::vector<PredictorTerm>{});
    SampleFiles drawn;
    drawn.draws = FitDraws(record.result);
    std::vector<VariableDiagnostics> parameters;
    if (options.diagnose && record.design)
        parameters = DiagnoseParameters(drawn.draws, control);
    WorkspaceSource source{{}, InputFormat::ContestTable, std::move(record), std::move(provenance)};
    for (const fs::path& file : {files.table, files.predictors}) {
        if (!file.empty())
            source.files.push_back(file);
    }
    // The bar counts the fit's draws: the diagnostics after it keep it full.
    std::optional<WorkControl> afterFit;
    if (control != nullptr)
        afterFit.emplace(*control, 1.0, 1.0);
    std::shared_ptr<Workspace> workspace =
        Settle(std::move(drawn), {}, options, std::move(source), afterFit ? &*afterFit : nullptr);
    workspace->names = workspace->source.fit->names;
    workspace->fitFocal = workspace->source.fit->settings.focal;
    if (!parameters.empty()) {
        workspace->parameterDiagnostics = std::move(parameters);
        std::vector<VariableDiagnostics> all = workspace->diagnostics;
        all.insert(all.end(), workspace->parameterDiagnostics.begin(),
                   workspace->parameterDiagnostics.end());
        workspace->convergenceWarning = ConvergenceWarning(all);
    }
    return workspace;
}

} // namespace

bool InputFiles::OffersChoice() const
{
    return !IsContestTable() && HasRealChoice(Samples());
}

std::vector<DrawFamily> InputFiles::Families() const
{
    if (IsContestTable())
        return {};
    std::vector<DrawFamily> families = tallymere::Families(Samples().draws);
    std::erase_if(families,
                  [](const DrawFamily& family) { return IsBookkeepingFamily(family.name); });
    return families;
}

int InputFiles::ChainCount() const
{
    return IsContestTable() ? 0 : static_cast<int>(Samples().draws.ChainCount());
}

DrawSelection InputFiles::ProposedSelection() const
{
    DrawSelection selection;
    if (IsContestTable())
        return selection;
    selection.family = DefaultFamily(Samples().draws);
    for (int chain = 1; chain <= ChainCount(); ++chain)
        selection.chains.push_back(chain);
    return selection;
}

Outcome<InputFiles> ReadInput(const std::vector<fs::path>& paths, const WorkControl* control)
{
    return AtTheBoundary([&] { return Read(paths, control); });
}

Outcome<WorkspacePtr> SettleSamples(InputFiles&& input, const DrawSelection& selection,
                                    const LoadOptions& options, const WorkControl* control)
{
    return AtTheBoundary([&] {
        if (input.IsContestTable())
            throw Refusal(ContestTableMessage(input.paths.front().filename().string()));
        return SettleRead(std::get<SampleFiles>(std::move(input.content)), input.paths, selection,
                          options, control);
    });
}

Outcome<WorkspacePtr> FitContests(const ContestTable& table, const FitSettings& settings,
                                  const FitFiles& files, const LoadOptions& options,
                                  const WorkControl* control)
{
    return AtTheBoundary([&] { return Fit(table, settings, files, options, control); });
}

std::optional<FitProvenance> ReadFitProvenanceOf(const std::vector<fs::path>& paths,
                                                 InputFormat format)
{
    if (format != InputFormat::CodaIndex || paths.empty())
        return std::nullopt;
    return ReadFitProvenance(paths.front().parent_path());
}

Outcome<WorkspacePtr> LoadWorkspace(const std::vector<fs::path>& paths,
                                    const DrawSelection& selection, const LoadOptions& options,
                                    const WorkControl* control)
{
    return AtTheBoundary([&] {
        return SettleRead(ReadSampleFiles(paths, control), paths, selection, options, control);
    });
}

} // namespace tallymere
