/*
 * Builds workspaces from draws in files or from a contest table to be fitted. Draws from files
 * pass through SettleRead, which sends a dynamic fit's strengths to SettleDynamic and other
 * choices to Settle; a contest table passes through Fit, which runs the sampler and settles the
 * new draws with Settle too. Either way the draws are chosen, diagnosed, pooled and tied to their
 * source. The inner steps report failure by throwing, and the public functions that return an
 * Outcome run them inside AtTheBoundary. A caller may read first and choose later, with ReadInput
 * and then SettleSamples, or do both at once with LoadWorkspaceAt.
 */
#include "workspace/Loading.h"

#include "analysis/Convergence.h"
#include "common/Labels.h"
#include "fit/FitOutput.h"
#include "input/NamesFile.h"

#include <algorithm>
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

// A contest table is looked for only when there is a single path; several paths are read as sample
// files together.
InputFiles Read(const std::vector<fs::path>& paths, const WorkControl* control)
{
    if (paths.size() == 1 && IsContestTableFile(paths.front()))
        return {paths, ReadContestTableFile(paths.front())};
    return {paths, ReadSampleFiles(paths, control)};
}

// Diagnoses `chosen` into `workspace` as `options` ask.
void DiagnoseChosen(Workspace& workspace, const ChosenDraws& chosen, const LoadOptions& options,
                    const WorkControl* control)
{
    // Without a diagnosis the workspace keeps its default diagnostics, note and warning.
    if (!options.diagnose)
        return;
    Diagnosis diagnosis = Diagnose(chosen, control);
    // The note is tested before it is moved away two lines on.
    workspace.diagnosed = diagnosis.note.empty();
    workspace.diagnostics = std::move(diagnosis.variables);
    workspace.diagnosticsNote = std::move(diagnosis.note);
    // Covers the chosen variables alone; Fit replaces it when there are parameters to add.
    workspace.convergenceWarning = ConvergenceWarning(workspace.diagnostics);
}

// Chooses `selection` from `files`, diagnoses the choice as `options` ask
// and pools it: a new workspace, from `source`.
std::shared_ptr<Workspace> Settle(SampleFiles&& files, const DrawSelection& selection,
                                  const LoadOptions& options, WorkspaceSource&& source,
                                  const WorkControl* control)
{
    auto workspace = std::make_shared<Workspace>();
    const ChosenDraws chosen = ChooseSamples(files, selection);
    // The diagnosis has to come before PoolSamples, which is given `files` to use up. Nothing may
    // read `files` after that.
    DiagnoseChosen(*workspace, chosen, options, control);
    workspace->variables = chosen.names;
    workspace->samples = PoolSamples(std::move(files), chosen);
    workspace->source = std::move(source);
    return workspace;
}

// Whether any variable of `draws` is a strength d[i,k] of period k.
bool AnyStrengthInPeriod(const Draws& draws, int k)
{
    // Here k counts from 1 and the variable needs two indexes: d[4,2] is a strength of period 2,
    // while d[4] belongs to no period.
    return std::ranges::any_of(draws.variables, [k](const DrawVariable& variable) {
        return variable.family == "d" && variable.index.size() == 2 && variable.index[1] == k;
    });
}

// The individual numbers i of the chosen d[i,k], each checked against the
// layout's individuals.
std::vector<int> SliceIndividuals(const ChosenDraws& chosen, const DynamicLayout& layout)
{
    std::vector<int> individuals;
    for (const std::string& name : chosen.names) {
        const int i = ParseVariableName(name).index.front();
        // SettleSlice uses i - 1 as an index into the layout's names, so a number outside them
        // must stop here: d[7,2] with five names is refused.
        if (i < 1 || i > static_cast<int>(layout.names.size()))
            throw Refusal("The draws have " + name + " but individuals.csv has " +
                          std::to_string(layout.names.size()) + " individuals.");
        individuals.push_back(i);
    }
    return individuals;
}

// One period's workspace of a dynamic fit's draws: the strengths d[i,k] of
// `slice.period`, named by the layout.
std::shared_ptr<Workspace> SettleSlice(PeriodSlice&& slice, const LoadOptions& options,
                                       WorkspaceSource source, const WorkControl* control)
{
    // slice.period counts from 0 and the variables' k from 1, so period 0 is read from d[i,1].
    const int k = slice.period + 1;
    // Tested before the choice, so that a period nobody is in is refused by its label.
    if (!AnyStrengthInPeriod(*slice.draws, k))
        throw Refusal("No individual is present in period " + slice.Label() + ".");
    auto workspace = std::make_shared<Workspace>();
    const ChosenDraws chosen = ChooseDraws(*slice.draws, {"d", slice.chains, k});
    slice.individuals = SliceIndividuals(chosen, slice.layout);
    DiagnoseChosen(*workspace, chosen, options, control);
    workspace->variables = chosen.names;
    workspace->samples = PoolDraws(chosen);
    workspace->source = std::move(source);
    // The names are listed for the chosen individuals alone: if 1, 3 and 4 are present, columns 0
    // to 2 get their three names. Column and name therefore match with no focal individual to
    // skip, and fitFocal is left unset.
    for (const int i : slice.individuals)
        workspace->names.push_back(slice.layout.names[static_cast<std::size_t>(i - 1)]);
    // Comes last, since moving the slice takes away the layout and individuals read above.
    workspace->dynamic = std::move(slice);
    return workspace;
}

// The draws of a dynamic fit's folder, settled at `period` (empty: the last).
std::shared_ptr<Workspace> SettleDynamic(Draws&& draws, DynamicLayout&& layout,
                                         const DrawSelection& selection, std::string_view period,
                                         const LoadOptions& options, WorkspaceSource&& source,
                                         const WorkControl* control)
{
    PeriodSlice slice;
    // The period is looked up before the layout is moved into the slice. With 12 periods, an empty
    // `period` gives index 11.
    slice.period = period.empty() ? static_cast<int>(layout.periods.size()) - 1
                                  : FindLayoutPeriod(layout, period);
    slice.layout = std::move(layout);
    slice.chains = selection.chains;
    // Held by a shared pointer, so that SlicePeriod can copy the slice for another period without
    // copying the draws.
    slice.draws = std::make_shared<const Draws>(std::move(draws));
    return SettleSlice(std::move(slice), options, std::move(source), control);
}

// The individual number k of a variable "d[k]", or none.
std::optional<int> StrengthNumber(std::string_view variable)
{
    if (!variable.starts_with("d[") || !variable.ends_with("]"))
        return std::nullopt;
    // Drops "d[" and "]": of the five characters of "d[12]", two are left. The tests above make
    // sure of at least three characters, so the length cannot wrap below zero.
    const std::string_view digits = variable.substr(2, variable.size() - 3);
    int k = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    // The number must use up the whole text, so "d[1,2]" gives none, as do "d[]", "d[0]" and a
    // number too large for int.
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
    // Walks the numbers and the columns side by side. With four names and d[1], d[2], d[4], number
    // 3 finds no column and becomes the focal one, and 4 matches column 2. With d[1], d[2] alone,
    // 4 is a second gap and the names are dropped.
    for (int k = 1; k <= n; ++k) {
        if (column < variables.size() && StrengthNumber(variables[column]) == k) {
            ++column;
            continue;
        }
        if (focal)
            return;
        focal = k;
    }
    // Columns left over mean variables beyond the names, such as d[3] with two names. The
    // workspace is changed only once this test is passed too.
    if (column != variables.size())
        return;
    workspace.names = std::move(names);
    workspace.fitFocal = focal;
}

// The source of draws read from files has no fit record; it has provenance only if some is found
// for a CODA index.
WorkspaceSource FilesSource(const std::vector<fs::path>& paths, const SampleFiles& files)
{
    return {paths, files.format, std::nullopt, ReadFitProvenanceOf(paths, files.format)};
}

WorkspacePtr SettleRead(SampleFiles&& files, const std::vector<fs::path>& paths,
                        const DrawSelection& selection, std::string_view period,
                        const LoadOptions& options, const WorkControl* control)
{
    // Made first, because `files` is moved away below and its format is needed to the end.
    WorkspaceSource source = FilesSource(paths, files);
    const bool fitIndex = source.format == InputFormat::CodaIndex;
    std::optional<DynamicLayout> layout =
        fitIndex ? ReadDynamicLayout(paths.front().parent_path()) : std::nullopt;
    // An empty family counts as the strengths, so a dynamic fit's folder opens on them unless
    // another family is asked for.
    const bool strengths = selection.family.empty() || selection.family == "d";
    if (layout && strengths)
        return SettleDynamic(std::move(files.draws), std::move(*layout), selection, period, options,
                             std::move(source), control);
    // From here on a period cannot be used, and a given one is refused rather than ignored. The
    // reason is either the family chosen, when there is a layout, or draws that have no periods.
    if (!period.empty()) {
        if (layout)
            throw Refusal("A period chooses among the strengths d[i,k], not the family \"" +
                          selection.family + "\".");
        throw Refusal(NotDynamicMessage(paths.front(), source.format));
    }
    std::shared_ptr<Workspace> settled =
        Settle(std::move(files), selection, options, std::move(source), control);
    // A fit's draws written out keep their names beside the index.
    if (fitIndex)
        if (std::optional<std::vector<std::string>> names = NamesBesideFitIndex(paths.front()))
            TakeFitNames(*settled, std::move(*names));
    return settled;
}

// The diagnostics of a fit's parameters besides the strengths: with
// predictors beta[1] .. beta[p], then sigma; with draws, nu or theta.
std::vector<VariableDiagnostics> DiagnoseParameters(const Draws& draws, const WorkControl* control)
{
    std::vector<VariableDiagnostics> diagnostics;
    // The order of the families fixes the place of the figures: AddParameterRows looks for the
    // betas first and sigma right after them.
    for (const char* family : {"beta", "sigma", "nu", "theta"}) {
        const bool drawn = std::any_of(draws.variables.begin(), draws.variables.end(),
                                       [&](const DrawVariable& v) { return v.family == family; });
        // A family that was not drawn adds no entry, so with no betas sigma's figures come first.
        if (!drawn)
            continue;
        // The figures alone are kept; the note of this diagnosis is dropped.
        Diagnosis diagnosis = Diagnose(ChooseDraws(draws, {family, {}}), control);
        diagnostics.insert(diagnostics.end(), diagnosis.variables.begin(),
                           diagnosis.variables.end());
    }
    return diagnostics;
}

WorkspacePtr Fit(const ContestTable& table, const FitSettings& settings, const FitFiles& files,
                 const LoadOptions& options, const WorkControl* control)
{
    // Starts from the caller's settings and the table's names and labels, and keeps its own copy
    // of the table, so the record does not depend on the caller's.
    FitRecord record{{},
                     settings,
                     table.names,
                     table.labels,
                     std::make_shared<const ContestTable>(table),
                     std::nullopt};
    if (!files.predictors.empty()) {
        // A design already read is used as it is, and the file is read only without one. The
        // design's names then replace the table's, so the labels have to be made again from them.
        record.design =
            files.design ? *files.design : ReadPredictorDesign(files.predictors, table.names);
        record.settings.predictors = record.design->predictors;
        record.names = record.design->names;
        record.labels = UniqueLabels(record.names);
    }
    // Takes the record's settings, not the parameter `settings`, which would lack the predictors
    // just read from the design.
    record.result = RunFit(table, record.settings, control);
    if (control != nullptr)
        control->ReportStep(kCheckingConvergenceStep);
    // Needs the record's settings, names and terms, so it comes before the record is moved into
    // the source.
    FitProvenance provenance =
        ProvenanceOf(record.settings, record.names, files.table.string(), files.predictors.string(),
                     record.design ? record.design->terms : std::vector<PredictorTerm>{});
    SampleFiles drawn;
    drawn.draws = FitDraws(record.result);
    std::vector<VariableDiagnostics> parameters;
    // The parameters are diagnosed while `drawn` still holds its draws; Settle uses them up. A fit
    // with neither predictors nor a draw term skips this.
    if (options.diagnose && (record.design || record.result.drawTerm != DrawTermKind::None))
        parameters = DiagnoseParameters(drawn.draws, control);
    WorkspaceSource source{{}, InputFormat::ContestTable, std::move(record), std::move(provenance)};
    for (const fs::path& file : {files.table, files.predictors}) {
        // A path that was not given is left out, so a fit without predictors lists at most the
        // table.
        if (!file.empty())
            source.files.push_back(file);
    }
    // The bar counts the fit's draws: the diagnostics after it keep it full.
    std::optional<WorkControl> afterFit;
    if (control != nullptr)
        afterFit.emplace(*control, 1.0, 1.0);
    std::shared_ptr<Workspace> workspace =
        Settle(std::move(drawn), {}, options, std::move(source), afterFit ? &*afterFit : nullptr);
    // Read back from the workspace's source, where the record has been moved.
    workspace->names = workspace->source.fit->names;
    workspace->fitFocal = workspace->source.fit->settings.focal;
    if (!parameters.empty()) {
        workspace->parameterDiagnostics = std::move(parameters);
        // Joined in a copy, because `diagnostics` must stay in step with the columns of the
        // strengths. The new warning then covers strengths and parameters together, where the one
        // from Settle knew the strengths alone.
        std::vector<VariableDiagnostics> all = workspace->diagnostics;
        all.insert(all.end(), workspace->parameterDiagnostics.begin(),
                   workspace->parameterDiagnostics.end());
        workspace->convergenceWarning = ConvergenceWarning(all);
    }
    return workspace;
}

} // namespace

std::string NotDynamicMessage(const fs::path& file, InputFormat format)
{
    std::string message = "Only a dynamic fit's draws have periods to choose from: \"" +
                          file.filename().string() + "\" is ";
    // A CODA index set is the one format that could have had periods, so its message names the
    // file that is not there; other formats are just described.
    if (format == InputFormat::CodaIndex)
        return message + "part of a CODA index set with no " + std::string(kPeriodsFile) +
               " beside it.";
    return message + std::string(FormatDescription(format)) + ".";
}

Outcome<WorkspacePtr> SlicePeriod(const Workspace& workspace, int period,
                                  const LoadOptions& options, const WorkControl* control)
{
    return AtTheBoundary([&]() -> WorkspacePtr {
        // The workspace must hold a dynamic slice. A copy is changed, so the given workspace stays
        // as it is and shares its draws with the new one. `period` counts from 0.
        PeriodSlice slice = *workspace.dynamic;
        slice.period = period;
        // These belong to the period being left; SettleSlice works out those of the new one.
        slice.individuals.clear();
        return SettleSlice(std::move(slice), options, workspace.source, control);
    });
}

bool InputFiles::OffersChoice() const
{
    // The test for a contest table comes first because Samples() is meant for input that holds
    // sample files.
    return !IsContestTable() && HasRealChoice(Samples());
}

std::vector<DrawFamily> InputFiles::Families() const
{
    if (IsContestTable())
        return {};
    std::vector<DrawFamily> families = tallymere::Families(Samples().draws);
    // Bookkeeping families are taken out of the list offered, not out of the draws themselves.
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
    // Chains are numbered from 1, and the proposal takes them all: three chains give 1, 2, 3.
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
        // A contest table has no draws to choose from yet; it has to go through FitContests.
        if (input.IsContestTable())
            throw Refusal(ContestTableMessage(input.paths.front().filename().string()));
        // Moves the content out of `input` but leaves its paths, which are still needed here. The
        // empty period makes a dynamic fit open at its last one.
        return SettleRead(std::get<SampleFiles>(std::move(input.content)), input.paths, selection,
                          {}, options, control);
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
    // The provenance is looked for in the folder of the first path, hence the test for an empty
    // list.
    if (format != InputFormat::CodaIndex || paths.empty())
        return std::nullopt;
    return ReadFitProvenance(paths.front().parent_path());
}

Outcome<WorkspacePtr> LoadWorkspace(const std::vector<fs::path>& paths,
                                    const DrawSelection& selection, const LoadOptions& options,
                                    const WorkControl* control)
{
    return LoadWorkspaceAt(paths, selection, {}, options, control);
}

Outcome<WorkspacePtr> LoadWorkspaceAt(const std::vector<fs::path>& paths,
                                      const DrawSelection& selection, std::string_view period,
                                      const LoadOptions& options, const WorkControl* control)
{
    return AtTheBoundary([&] {
        // Goes straight to the sample reader, without the test for a contest table that Read
        // makes.
        return SettleRead(ReadSampleFiles(paths, control), paths, selection, period, options,
                          control);
    });
}

} // namespace tallymere
