#include "report/HtmlReport.h"

#include "analysis/Strengths.h"
#include "analysis/TableFormats.h"
#include "common/Errors.h"
#include "hierarchy/DirectionalConsistency.h"
#include "hierarchy/WinMatrix.h"
#include "report/HtmlWriter.h"
#include "report/ReportSections.h"
#include "timeline/EloFormats.h"
#include "timeline/Presence.h"
#include "workspace/WorkspaceLink.h"

#include <filesystem>

namespace tallymere
{
namespace
{

// Plain on screen and in print: the system's sans-serif font; the first
// screen in two columns (the facts and the top individuals beside the
// strengths); on paper A4 or Letter pages, figures and tables kept whole
// where they fit a page, and every <details> printed open (CSS only: its
// content shown, the summary kept as the table's heading).
constexpr const char* kStyle = R"(
body { font-family: sans-serif; font-size: 11pt; line-height: 1.4; margin: 1em auto;
       max-width: 72em; padding: 0 1em; color: #111; background: #fff; }
h1 { font-size: 1.5em; margin: 0.2em 0; }
h2 { font-size: 1.3em; border-bottom: 1px solid #999; margin-top: 1.6em; }
#glance h2 { margin-top: 0.4em; }
h3 { font-size: 1.1em; }
table { border-collapse: collapse; margin: 0.8em 0; }
caption { text-align: left; font-style: italic; padding-bottom: 0.3em; }
th, td { border: 1px solid #bbb; padding: 0.15em 0.5em; text-align: left; vertical-align: top; }
thead th { background: #eef2f7; }
td.num, span.num { font-variant-numeric: tabular-nums; }
td.num { text-align: right; white-space: nowrap; }
figure { margin: 1em 0; }
figure svg { max-width: 100%; height: auto; }
.warning { border-left: 4px solid #b2182b; background: #fdf0f0; padding: 0.4em 0.8em; }
.note { color: #444; }
nav ol { display: flex; flex-wrap: wrap; gap: 0.2em 1.6em; list-style: none; padding: 0;
         margin: 0.4em 0; }
dl { display: grid; grid-template-columns: max-content auto; gap: 0.1em 1em; }
dt { font-weight: bold; }
dd { margin: 0; }
.glance { display: grid; grid-template-columns: minmax(0, 1fr) minmax(0, 1fr); gap: 0 2em;
          align-items: start; }
.glance dl, .glance table, .glance figure { margin: 0.4em 0; }
.side-by-side { display: grid; grid-template-columns: minmax(0, 4fr) minmax(0, 3fr);
                gap: 0 1.5em; align-items: start; }
.side-by-side th, .side-by-side td { padding: 0.15em 0.3em; }
details { margin: 0.6em 0; }
summary { cursor: pointer; color: #08306b; }
@page { size: auto; margin: 15mm; }
@media print {
  body { margin: 0; max-width: none; font-size: 10pt; }
  nav { display: none; }
  h2, h3, caption { break-after: avoid; }
  figure, table, .glance, .side-by-side div { break-inside: avoid; }
  figure svg { max-height: 230mm; width: auto; }
  h2 + p { break-after: avoid; }
  tr { break-inside: avoid; }
  thead { display: table-header-group; }
  summary { list-style: none; font-style: italic; color: #111; }
  summary::-webkit-details-marker { display: none; }
  details::details-content { content-visibility: visible; display: contents; }
}
)";

std::string FilesOf(const Workspace& workspace)
{
    std::string text;
    for (const auto& file : workspace.source.files)
        text += (text.empty() ? "" : ", ") + file.filename().string();
    return text;
}

std::optional<std::uint64_t> FitSeedOf(const Workspace& workspace)
{
    if (workspace.source.provenance)
        return workspace.source.provenance->seed;
    if (workspace.source.IsFit())
        return workspace.source.fit->settings.seed;
    return std::nullopt;
}

void GatherSteepness(ReportData& data, const WorkControl* control)
{
    const LinkChoice link = LinkOf(*data.workspace, std::nullopt);
    data.linkSource = link.source;
    try {
        data.steepness = BayesianSteepnessOf(
            StrengthDrawsOf(data.workspace->samples, data.result->focal), link.link, 0, control);
    } catch (const Refusal& refusal) {
        data.steepnessNote = refusal.what();
    }
}

void GatherMeasures(ReportData& data, const ReportOptions& options, const WorkControl* control)
{
    const WorkspaceSource& source = data.workspace->source;
    const std::shared_ptr<const ContestTable> contests =
        source.IsFit() && source.fit->contests ? source.fit->contests : options.contests;
    if (!contests)
        return;
    const RandomizationSettings settings{
        options.randomizations, options.seed.value_or(FitSeedOf(*data.workspace).value_or(1)), 0};
    data.measures = MeasureHierarchy(WinMatrixOf(*contests), settings, control);
}

// The contest table of the draws, where it is known: the fit's own, else the
// one the options give.
std::shared_ptr<const ContestTable> ReportContestsOf(const ReportData& data,
                                                     const ReportOptions& options)
{
    const WorkspaceSource& source = data.workspace->source;
    return source.IsFit() && source.fit->contests ? source.fit->contests : options.contests;
}

// The directional consistency and I&SI orders of the contest table, and the
// shape of the draws with the shares observed in it, as `tallymere-cli
// hierarchy` and `shape` work them out.
void GatherConsistencyAndShape(ReportData& data, const ReportOptions& options,
                               const WorkControl* control)
{
    const StrengthDraws draws = StrengthDrawsOf(data.workspace->samples, data.result->focal);
    std::optional<WinMatrix> matrix;
    if (const std::shared_ptr<const ContestTable> contests = ReportContestsOf(data, options)) {
        matrix = WinMatrixOf(*contests);
        data.dci = DirectionalConsistencyOf(*matrix);
        data.isi = FindIsiOrders(*matrix, IsiSettings{}, control);
        data.contestNames = contests->names;
        std::int64_t decided = 0;
        for (const std::int64_t wins : contests->wins)
            decided += wins;
        data.contestCount = decided + contests->draws;
    }
    const bool matched = matrix && matrix->individuals == draws.Individuals();
    try {
        data.shape = PosteriorShapeOf(draws, LinkOf(*data.workspace, std::nullopt).link,
                                      matched ? &*matrix : nullptr, 0, control);
    } catch (const Refusal&) {
        data.shape.reset(); // too few individuals or draws: no figure
    }
}

void GatherEffects(ReportData& data, const WorkControl* control)
{
    const WorkspaceSource& source = data.workspace->source;
    if (source.IsFit() && source.fit->design) {
        data.effects = EffectsOfFit(source.fit->result, source.fit->design->terms);
        return;
    }
    if (!source.provenance || !source.provenance->predictors || source.files.empty())
        return;
    try {
        data.effects = ReadFitEffects(source.files.front(), control);
    } catch (const Refusal& refusal) {
        data.effectsNote = refusal.what();
    }
}

// The strengths figure strongest first, and the table's CSV in number
// order, both under the full names as `tallymere-cli strengths` prints them.
void GatherStrengths(ReportData& data)
{
    const std::vector<IndividualStrength> rows =
        ComputeStrengths(data.workspace->samples, *data.result);
    const std::vector<std::string> names = IndividualNames(*data.result);
    data.strengthsCsv = StrengthsCsv(rows, names);
    for (const int individual : StrengthOrder(rows)) {
        const IndividualStrength& row = rows[static_cast<std::size_t>(individual - 1)];
        const auto index = static_cast<std::size_t>(individual - 1);
        data.strengthFigure.push_back({index < names.size() && !names[index].empty()
                                           ? names[index]
                                           : "#" + std::to_string(individual),
                                       row.focal, row.q2_5, row.q25, row.q50, row.q75, row.q97_5});
    }
}

// The Elo ratings of a dated contest table, the fit's or the one given.
void GatherElo(ReportData& data, const ReportOptions& options)
{
    const WorkspaceSource& source = data.workspace->source;
    const std::shared_ptr<const ContestTable> contests =
        source.IsFit() && source.fit->contests ? source.fit->contests : options.contests;
    if (!contests || !contests->dated || contests->sequence.empty())
        return;
    const Presence presence = EveryonePresent(*contests);
    data.elo = RunElo(*contests, presence, EloSettings{});
    data.eloNames = contests->names;
    data.eloCsv = EloRatingsCsv(RatingsOn(*data.elo, presence, presence.days - 1), *contests);
}

// The contents: a link to each section of `sections`, under its heading,
// in their order. Read from the sections themselves (each opens
// <section id="..."> with its <h2>), so that a section added to the
// assembly is listed without more.
std::string Contents(const std::string& sections)
{
    constexpr std::string_view kOpen = "<section id=\"";
    std::string items;
    for (std::size_t at = sections.find(kOpen); at != std::string::npos;
         at = sections.find(kOpen, at + 1)) {
        const std::size_t idStart = at + kOpen.size();
        const std::size_t idEnd = sections.find('"', idStart);
        const std::size_t headingStart = sections.find("<h2>", idEnd);
        const std::size_t headingEnd = sections.find("</h2>", headingStart);
        if (idEnd == std::string::npos || headingEnd == std::string::npos)
            break;
        const std::string id = sections.substr(idStart, idEnd - idStart);
        const std::string heading =
            sections.substr(headingStart + 4, headingEnd - headingStart - 4); // escaped already
        if (id != "glance")
            items += Element("li", Element("a", heading, Attribute("href", "#" + id))) + "\n";
    }
    return Element("nav", "\n" + Element("ol", "\n" + items) + "\n") + "\n";
}

} // namespace

std::string ReportTitle(const Workspace& workspace)
{
    // A fit's folder is named by the contest table it was fitted to, which
    // is what a reader knows the study by, rather than by its index file.
    const std::optional<FitProvenance>& fitted = workspace.source.provenance;
    if (!workspace.source.IsFit() && fitted && !fitted->contests.empty())
        return "Tallymere report: " + std::filesystem::path(fitted->contests).filename().string() +
               " (fit)";
    const std::string files = FilesOf(workspace);
    return "Tallymere report" + (files.empty() ? std::string() : ": " + files);
}

ReportData GatherReportData(WorkspacePtr workspace, std::shared_ptr<const AnalysisResult> result,
                            const ReportOptions& options, const WorkControl* control)
{
    ReportData data;
    data.workspace = std::move(workspace);
    data.result = std::move(result);
    data.ranks = ComputeRankProbabilities(*data.result);
    GatherStrengths(data);
    GatherSteepness(data, control);
    GatherMeasures(data, options, control);
    GatherConsistencyAndShape(data, options, control);
    GatherEffects(data, control);
    GatherElo(data, options);
    if (data.workspace->dynamic)
        data.strengthBands = StrengthBandsOf(*data.workspace->dynamic);
    return data;
}

std::string HtmlReport(const ReportData& data)
{
    const Workspace& workspace = *data.workspace;
    const AnalysisResult& result = *data.result;
    const std::vector<std::string> names = IndividualNames(result);
    // The results a paper uses, then what a reader checks them by. A new
    // section is one line here; the contents list it by its heading.
    std::string sections = StrengthsSection(data.strengthFigure, data.strengthsCsv);
    sections += DynamicSection(workspace, data.strengthBands, data.ranks, names);
    sections += RankProbabilitiesSection(data.ranks, names);
    sections += PairwiseSection(data.ranks, names);
    sections += HierarchySection(data);
    sections += PredictorsSection(data);
    sections += EloSection(data);
    sections += DiagnosticsSection(workspace, IndividualsOfVariables(workspace, result));
    sections += OrderingsSection(result);
    sections += SourceSection(workspace, result);
    sections += MethodsSection(data);

    const std::string title = ReportTitle(workspace);
    const std::string head = "\n<meta charset=\"utf-8\">\n" + Element("title", EscapeHtml(title)) +
                             "\n" + "<meta name=\"viewport\" content=\"width=device-width\">\n" +
                             Element("style", kStyle) + "\n";
    const std::string body = "\n" + Element("h1", EscapeHtml(title)) + "\n" +
                             AtAGlanceSection(data) + Contents(sections) + sections;
    return "<!DOCTYPE html>\n" +
           Element("html", "\n" + Element("head", head) + "\n" + Element("body", body) + "\n",
                   Attribute("lang", "en")) +
           "\n";
}

} // namespace tallymere
