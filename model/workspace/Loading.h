#pragma once

#include "common/Errors.h"
#include "common/WorkControl.h"
#include "fit/DominanceFit.h"
#include "fit/PredictorDesign.h"
#include "input/ContestTable.h"
#include "input/Draws.h"
#include "input/SampleFiles.h"
#include "workspace/Workspace.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace tallymere
{

// The load path: the one way both front ends turn files into a workspace.
//
//   desktop, files:   ReadInput -> (ask the user: OffersChoice, Families,
//                     ChainCount, ProposedSelection) -> SettleSamples
//   desktop, a table: ReadInput -> (ask for FitSettings) -> FitContests
//   command line:     LoadWorkspace (one step); `fit`: FitContests
//
// Every function here is a boundary a front end calls: none throws (but for
// a fault of the program). Each returns an Outcome (common/Errors.h): the
// value when the work ran to its end; `cancelled` when the WorkControl given
// was cancelled (the work stops at its next poll); otherwise the messages
// to show, one box or stderr line each, in order: the readers' and the
// choice's refusals word for word, and kOutOfMemory when memory ran out.
// What a front end holds is never changed: a failed or cancelled step
// leaves the current workspace as it was, and a new one replaces it whole.
//
// Work runs on the calling thread (the readers and the fit start their own
// workers); the desktop calls these from its background task.

// The step a fit reports (WorkControl::ReportStep) once its draws are done,
// while it works out their convergence diagnostics and settles them.
inline constexpr std::string_view kCheckingConvergenceStep = "Checking convergence\u2026";

// The one message of a load or fit that runs out of memory.
inline constexpr std::string_view kOutOfMemory = "There is not enough memory to load the files.";

// What the first phase of a load read, before the user chooses: sample
// files, or a contest table to fit. Owns everything it read.
struct InputFiles {
    std::vector<std::filesystem::path> paths; // as the user named them
    std::variant<SampleFiles, ContestTable> content;

    bool IsContestTable() const { return std::holds_alternative<ContestTable>(content); }
    // Preconditions: IsContestTable() for Contests(), not for Samples().
    const ContestTable& Contests() const { return std::get<ContestTable>(content); }
    const SampleFiles& Samples() const { return std::get<SampleFiles>(content); }

    // True when the user has a real choice to make before the samples
    // settle (HasRealChoice): several chains, or several families that are
    // not bookkeeping. Never for a contest table.
    bool OffersChoice() const;
    // What a chooser lists: the families of the draws in file order but
    // the sampler's bookkeeping (IsBookkeepingFamily: deviance, lp__, the
    // names ending in __), and the number of chains.
    std::vector<DrawFamily> Families() const;
    int ChainCount() const;
    // The choice proposed to the user: the default family (DefaultFamily),
    // every chain in order.
    DrawSelection ProposedSelection() const;
};

// What a load settles besides the samples.
struct LoadOptions {
    // Work out the convergence diagnostics of the chosen draws (rank-
    // normalised R-hat, bulk and tail ESS of every variable). The desktop
    // and `diagnose` ask for them; the other commands do not pay for them
    // (about 2 s on 1,000,000 draws x 20 variables).
    bool diagnose = true;
};

// The message refusing a period for draws that are not a dynamic fit's:
// `file` the first file loaded, `format` what it was read as (a CODA index
// then has no periods.csv beside it).
std::string NotDynamicMessage(const std::filesystem::path& file, InputFormat format);

// The first phase of a load, off the user-interface thread: reads `paths`.
// One file that reads as a contest table (IsContestTableFile) is read as
// one (ReadContestTableFile); anything else is read as sample files
// (ReadSampleFiles, with its refusals, a contest table among several files
// included). With a `control`, a read of sample files reports its progress
// and stops at a cancel.
Outcome<InputFiles> ReadInput(const std::vector<std::filesystem::path>& paths,
                              const WorkControl* control = nullptr);

// The second phase: chooses `selection` from the sample files `input` read
// (ChooseSamples, with its refusals), diagnoses the choice when `options`
// ask (a cancel of `control` stops it between variables), and pools it
// into a new workspace whose source is `input`'s paths and format. A CODA
// index with the individuals.csv a fit writes beside it gives the
// workspace its names and the fit's focal individual (when the variables
// chosen are that fit's d[k]). Takes `input` apart. Refuses a contest table with
// ContestTableMessage.
Outcome<WorkspacePtr> SettleSamples(InputFiles&& input, const DrawSelection& selection,
                                    const LoadOptions& options = {},
                                    const WorkControl* control = nullptr);

// A dynamic fit's draws (a CODA index with the periods.csv a dynamic fit
// writes beside it) settle as one period's strengths (Workspace::dynamic):
// family "d" (the default family of a dynamic fit's draws), the members
// d[i,k] of the period k chosen (the last unless a load names another),
// individual i named by individuals.csv; the fit fixed no focal individual.
// Another family chosen (tau, nu, theta) settles as any draws do, but not
// with a period named. A period in which no individual is present is
// refused, naming it.
//
// The workspace of period `period` (0-based) of the same dynamic fit's
// draws as `workspace` (which must hold a PeriodSlice): its kept draws
// sliced at that period, the same chains and source, diagnosed as `options`
// ask. Refuses as the load does.
Outcome<WorkspacePtr> SlicePeriod(const Workspace& workspace, int period,
                                  const LoadOptions& options = {},
                                  const WorkControl* control = nullptr);

// The files a fit is given, as the user named them: the contest table (empty
// when the table was given otherwise) and, for a fit with predictors, the
// table of traits (empty for none). A front end that has read and checked
// the table of traits already (the desktop does, while the user chooses it)
// hands its design on in `design`, so the fit codes the predictors the
// user was shown and does not read the file again.
struct FitFiles {
    std::filesystem::path table;
    std::filesystem::path predictors;
    std::optional<PredictorDesign> design = std::nullopt;
};

// Fits the dominance model to `table` with `settings` (RunFit, its
// progress and cancel through `control`, which is told the step
// kCheckingConvergenceStep once the draws are done; FitSettingsError's refusal of the
// settings as a message) and settles its draws exactly as a load of the
// files WriteFitDraws writes would settle them: variables "d[k]", every
// chain, diagnosed when `options` ask. With `files.predictors`, first reads
// that table of traits (ReadPredictorDesign, its refusals naming file, line,
// column and reason) unless `files.design` holds its design already, and
// regresses the strengths on it; `settings` must
// then hold no predictors of its own. The workspace's source is the fit
// (FitRecord: the result, the settings, the names, the table's labels and
// the design), its provenance (ProvenanceOf) and the files given; its
// names are the fit's, its fitFocal the settings' focal individual.
Outcome<WorkspacePtr> FitContests(const ContestTable& table, const FitSettings& settings,
                                  const FitFiles& files = {}, const LoadOptions& options = {},
                                  const WorkControl* control = nullptr);

// The record of the fit whose draws `paths` are, for a load of files: the
// fit.json of the folder of a CODA index set written by a fit
// (ReadFitProvenance of the first path's folder), when the files were read
// as such a set and the folder has one; none otherwise. Refuses as
// ReadFitProvenance does (a fit.json that cannot be read or is broken).
// Throws std::bad_alloc too.
std::optional<FitProvenance> ReadFitProvenanceOf(const std::vector<std::filesystem::path>& paths,
                                                 InputFormat format);

// The command line's load, in one step: reads `paths` as sample files
// (ReadSampleFiles: a contest table is refused with ContestTableMessage),
// then settles `selection` as SettleSamples does, names included.
Outcome<WorkspacePtr> LoadWorkspace(const std::vector<std::filesystem::path>& paths,
                                    const DrawSelection& selection, const LoadOptions& options = {},
                                    const WorkControl* control = nullptr);

// LoadWorkspace of a dynamic fit's draws at `period`: a period's label or an
// ISO date within one (FindLayoutPeriod's refusals); empty for the last
// period. A period named for draws that are not a dynamic fit's is refused
// (NotDynamicMessage).
Outcome<WorkspacePtr> LoadWorkspaceAt(const std::vector<std::filesystem::path>& paths,
                                      const DrawSelection& selection, std::string_view period,
                                      const LoadOptions& options = {},
                                      const WorkControl* control = nullptr);

} // namespace tallymere
