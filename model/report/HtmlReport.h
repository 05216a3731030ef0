#pragma once

#include "analysis/Analysis.h"
#include "analysis/RankProbabilities.h"
#include "common/LinkFunction.h"
#include "common/WorkControl.h"
#include "fit/Effects.h"
#include "hierarchy/BayesianSteepness.h"
#include "hierarchy/HierarchyMeasures.h"
#include "hierarchy/HierarchyShape.h"
#include "hierarchy/IsiOrder.h"
#include "input/ContestTable.h"
#include "report/SvgFigures.h"
#include "timeline/EloRatings.h"
#include "workspace/Workspace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallymere
{

// The shareable report: one self-contained HTML5 file (inline style, figures
// as inline SVG, no script and no reference to anything outside it) that
// holds what one analysis of one workspace found, results first: "At a
// glance" (the data, the convergence verdict, who is on top and how sure,
// the steepness, the strengths figure) within the first screen, then the
// sections a paper uses (strengths, rank probabilities, pairwise
// probabilities, the hierarchy's measures, the predictors' effects where
// there are any, the Elo ratings over time for a dated contest table), then
// what a reader checks them by (the convergence diagnostics, the orderings,
// the data read) and the methods. Long tables stand folded in <details>;
// a print style sheet prints them open. Every figure in a table is shown
// rounded, with the exact text the command line's CSV output prints for it
// in the cell's title.
//
// Making a report is two steps: GatherReportData works out what the tables
// need beyond the analysis (rank probabilities, steepness, the hierarchy's
// randomization tests, the effects), which can take a while and so runs as
// long work; HtmlReport then only writes text.

// What the report asks beyond the analysis.
struct ReportOptions {
    // The randomization tests of the classic measures of the hierarchy,
    // for a workspace with its contest table. Without a seed, the fit's own
    // seed is used, so that the same fit gives the same report.
    std::int64_t randomizations = 10000;
    std::optional<std::uint64_t> seed;
    // The contest table of the draws when the workspace does not hold it (a
    // fit's folder loaded from files): the classic measures need it.
    std::shared_ptr<const ContestTable> contests;
};

// Everything the report shows, worked out.
struct ReportData {
    WorkspacePtr workspace;
    std::shared_ptr<const AnalysisResult> result;
    RankProbabilities ranks;
    // The Bayesian steepness of the draws under the workspace's link (none,
    // with the reason, for fewer than two individuals).
    std::optional<BayesianSteepness> steepness;
    LinkSource linkSource = LinkSource::Default;
    std::string steepnessNote;
    // The classic measures, for draws whose contest table is known.
    std::optional<HierarchyMeasures> measures;
    // The same table's directional consistency and I&SI orders (the search
    // within its default time limit), with its names for the orders.
    std::optional<double> dci;
    std::optional<IsiOrders> isi;
    std::vector<std::string> contestNames;
    // How many contests the contest table holds (decided and drawn), when
    // it is known.
    std::optional<std::int64_t> contestCount;
    // The hierarchy's shape under the posterior mean order, with the shares
    // observed in the contest table when it is known (none below two
    // individuals).
    std::optional<HierarchyShape> shape;
    // The predictors' effects, for a fit with predictors (run now, or a
    // fit's folder with its terms.csv); `effectsNote` says why there are
    // none when the fit had predictors but they could not be read.
    std::optional<EffectsTable> effects;
    std::string effectsNote;
    // The strengths figure's rows, strongest first; empty: no strengths
    // section.
    std::vector<IntervalRow> strengthFigure;
    // The strengths table's CSV text (individual,label,mean,sd,q2.5,...).
    std::string strengthsCsv;
    // For a dated contest table: its Elo ratings at the default settings
    // (k 100, start 1000, everyone present), the names they go by, and the
    // ratings on the last day as `tallymere-cli elo --format csv` prints
    // them. None for undated data, whose report has no Elo section.
    std::optional<EloHistory> elo;
    std::vector<std::string> eloNames;
    std::string eloCsv;
};

// Works out the data of a report of `result`, an analysis of `workspace`'s
// samples. With a `control`, reports progress and throws WorkCancelled once
// it is cancelled. Throws std::bad_alloc too; a part that cannot be worked
// out (a refused steepness, unreadable effects) is left out with its note.
ReportData GatherReportData(WorkspacePtr workspace, std::shared_ptr<const AnalysisResult> result,
                            const ReportOptions& options = {},
                            const WorkControl* control = nullptr);

// The whole HTML document, UTF-8. Throws only std::bad_alloc.
std::string HtmlReport(const ReportData& data);

// The title the report gives itself: "Tallymere report: " and the files
// read (or the contest table fitted).
std::string ReportTitle(const Workspace& workspace);

} // namespace tallymere
