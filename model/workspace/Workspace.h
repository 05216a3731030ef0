#pragma once

#include "analysis/Diagnostics.h"
#include "common/Focal.h"
#include "fit/DominanceFit.h"
#include "fit/DynamicFitFiles.h"
#include "fit/FitProvenance.h"
#include "fit/PredictorDesign.h"
#include "input/ContestTable.h"
#include "input/Draws.h"
#include "input/SampleFiles.h"
#include "input/SampleStore.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallymere
{

// The workspace: what one load of sample files, or one fit of a contest
// table, settled. Everything downstream (an analysis, the diagnostics
// panel, "Save draws…", the command line's outputs) reads it and nothing
// else about the load.
//
// Ownership: a workspace is made whole by the load path (Loading.h) and is
// never changed afterwards; it is handed around as WorkspacePtr, a
// shared_ptr to const. A front end keeps the current one and replaces it
// whole, and only when a load or fit has succeeded; long work is given its
// own copy of the pointer (a snapshot), so a load that replaces the current
// workspace while an analysis runs leaves that analysis's samples alive and
// untouched. Nothing here throws but std::bad_alloc.
//

// A fit whose draws a workspace holds: what "Save draws…" and
// `tallymere-cli fit` write (WriteFitDraws of FitOutput.h).
struct FitRecord {
    FitResult result;
    FitSettings settings;
    // Individual k's name at k - 1: the contest table's, then with
    // predictors those with a row of traits but no contests.
    std::vector<std::string> names;
    std::vector<std::string> labels; // UniqueLabels of the names
    // The contest table fitted, for the measures of the hierarchy made from
    // its win matrix; shared, as it is never changed.
    std::shared_ptr<const ContestTable> contests;
    // The coding of the predictors, for a fit with them.
    std::optional<PredictorDesign> design;
};

// Where a workspace's samples came from.
struct WorkspaceSource {
    // The files as the user named them: the sample files loaded, or the
    // contest table fitted (empty when the table was given otherwise).
    std::vector<std::filesystem::path> files;
    // What the files were read as; ContestTable for a fit.
    InputFormat format = InputFormat::PlainCoda;
    // The fit whose draws the samples are; none for a load of files.
    std::optional<FitRecord> fit;
    // How the draws were made (fit.json): the fit's settings, its focal
    // individual and predictors. Set for a fit, and for a load of a fit's
    // folder that holds its fit.json (ReadFitProvenanceOf); none otherwise.
    std::optional<FitProvenance> provenance;

    bool IsFit() const { return fit.has_value(); }
};

// The period of a dynamic fit's draws that a workspace holds: the samples
// are the strengths d[i,k] of the individuals present in period k, and
// every draw of the folder is kept so that another period can be sliced
// from them without reading the files again (SlicePeriod of Loading.h).
struct PeriodSlice {
    DynamicLayout layout;
    int period = 0; // 0-based, of layout.periods
    // The individual number i (1-based, in layout.names) of each column.
    std::vector<int> individuals;
    // The chains chosen (DrawSelection::chains), for the next slice.
    std::vector<int> chains;
    std::shared_ptr<const Draws> draws;

    const std::string& Label() const
    {
        return layout.periods[static_cast<std::size_t>(period)].label;
    }
};

struct Workspace {
    // The chosen draws pooled, chain after chain, one column per chosen
    // variable; ChainLengths gives the chains (one entry for a single plain
    // CODA file). DataLoaded is always true: a load without samples is
    // refused.
    SampleStore samples;
    // The chosen variables' names, of column k at k - 1: "d[3]" from an index
    // or a sampler's CSV, "column[2]" for plain CODA files.
    std::vector<std::string> variables;
    // The convergence diagnostics of the chosen draws, one per variable,
    // when the load asked for them (LoadOptions::diagnose) and the chains
    // allow them; otherwise none, and `diagnosticsNote` says why when the
    // chains do not allow them.
    bool diagnosed = false;
    std::vector<VariableDiagnostics> diagnostics;
    // For a fit with predictors, diagnosed as `diagnostics` are: the other
    // parameters of the fit, beta[1] .. beta[p] then sigma, which are not
    // samples of an individual; empty otherwise.
    std::vector<VariableDiagnostics> parameterDiagnostics;
    std::string diagnosticsNote;
    // ConvergenceWarning (analysis/Convergence.h) of the diagnostics, the
    // parameters' included: the
    // one sentence both front ends show when any variable fails the
    // limits; empty when none does.
    std::string convergenceWarning;
    WorkspaceSource source;
    // Each individual's full name, of individual k at k - 1, when the load
    // knew them: a fit's contest table, or the individuals.csv beside a
    // fit's CODAindex.txt whose d[k] it names. Empty otherwise.
    std::vector<std::string> names;
    // The individual the fit fixed at 0 (it has a name but no column), known
    // for a fit and for a load of its CODAindex.txt with individuals.csv;
    // none otherwise.
    Focal fitFocal;
    // For a dynamic fit's draws, the period the samples are; none otherwise.
    std::optional<PeriodSlice> dynamic;

    // Whether the focal choice is the fit's to make: names known for every
    // individual of the fit, which the focal model must not change.
    bool FocalFixedByFit() const { return !names.empty(); }
};

using WorkspacePtr = std::shared_ptr<const Workspace>;

} // namespace tallymere
