// The load path: the desktop's two phases settle what the command line's
// one step settles, a fit settles as a load of the files it writes, the
// diagnostics are worked out only when asked for, and every failure or
// cancel comes back as an Outcome without a workspace.
#include "workspace/Loading.h"

#include "ContestTables.h"
#include "FitFixtures.h"
#include "LoadCases.h"
#include "ModelFixtures.h"
#include "TempFolder.h"
#include "WorkControls.h"
#include "analysis/Convergence.h"
#include "analysis/Diagnostics.h"
#include "fit/FitOutput.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;
using test::StoreDifference;

using test::kFormats;

// The column's chains as the store pools them, one after another.
Chains ChainsOfColumn(const SampleStore& store, int column)
{
    // Views, not copies: each entry is a subspan of the store's own column, so the store must
    // outlive the result. Columns are numbered from 1.
    Chains chains;
    const std::span<const double> all = store.Column(column);
    std::size_t start = 0;
    for (const std::int32_t length : store.ChainLengths) {
        // A chain starts where the one before it ended: lengths of 3 and 2 give draws 0 to 2 and
        // then 3 to 4. The slices stay in the order of ChainLengths, which is the only record of
        // where one chain ends.
        chains.push_back(all.subspan(start, static_cast<std::size_t>(length)));
        start += static_cast<std::size_t>(length);
    }
    return chains;
}

// Equality is exact, with no tolerance: the same draws in the same chains must give the same
// numbers. An rhat that is absent on both sides counts as equal, and one absent on a single side
// as a difference.
void ExpectSameDiagnostics(const Workspace& actual, const Workspace& expected)
{
    EXPECT_EQ(actual.diagnosed, expected.diagnosed);
    EXPECT_EQ(actual.diagnosticsNote, expected.diagnosticsNote);
    EXPECT_EQ(actual.convergenceWarning, expected.convergenceWarning);
    // A fatal check, because the loop indexes both lists by the same position. It leaves only this
    // helper, so the calling test goes on after it fails.
    ASSERT_EQ(actual.diagnostics.size(), expected.diagnostics.size());
    for (std::size_t v = 0; v < actual.diagnostics.size(); ++v) {
        EXPECT_EQ(actual.diagnostics[v].name, expected.diagnostics[v].name);
        EXPECT_EQ(actual.diagnostics[v].rhat, expected.diagnostics[v].rhat);
        EXPECT_EQ(actual.diagnostics[v].essBulk, expected.diagnostics[v].essBulk);
        EXPECT_EQ(actual.diagnostics[v].essTail, expected.diagnostics[v].essTail);
    }
}

// One row of the table of formats: what is read, and what both ways of loading must make of it.
struct TwoPhaseCase {
    const char* name;
    std::vector<std::string> files; // under fixtures/formats
    InputFormat format;
    // Whether the desktop has something to ask the user. One plain file leaves nothing to choose,
    // while the same file given twice does.
    bool offersChoice;
    std::vector<std::string> variables;
};

// GoogleTest finds this overload through the namespace of its argument and prints the row's name
// in reports, where it would otherwise dump the bytes of the struct.
void PrintTo(const TwoPhaseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty on purpose: the class only ties the parameter type to the suite's name, which TEST_P and
// the instantiation both refer to.
class TwoPhaseLoadTest : public testing::TestWithParam<TwoPhaseCase>
{
};

// The desktop reads, proposes a choice, and settles what the user accepts;
// the command line loads in one step. Both give the same workspace, which
// says where it came from.
TEST_P(TwoPhaseLoadTest, SettlesAsTheOneStepLoad)
{
    const TwoPhaseCase& c = GetParam();
    std::vector<fs::path> paths;
    for (const std::string& file : c.files)
        paths.push_back(kFormats / file);

    // Not const, because the files read are moved into SettleSamples below. The paths stay behind
    // for the one-step load and for the checks of the source.
    Outcome<InputFiles> read = ReadInput(paths);
    ASSERT_TRUE(read.Done()) << testing::PrintToString(read.messages);
    ASSERT_FALSE(read.value->IsContestTable());
    EXPECT_EQ(read.value->OffersChoice(), c.offersChoice);
    // Taken in a statement of its own, before the move. Inside the call the order of the arguments
    // is unspecified, and the proposal could be asked of files already moved from.
    const DrawSelection proposed = read.value->ProposedSelection();
    const Outcome<WorkspacePtr> settled = SettleSamples(std::move(*read.value), proposed);
    // The empty selection leaves the choice to the loader. That it comes to the same as the
    // proposal is what the comparisons below establish.
    const Outcome<WorkspacePtr> oneStep = LoadWorkspace(paths, {});
    ASSERT_TRUE(settled.Done()) << testing::PrintToString(settled.messages);
    ASSERT_TRUE(oneStep.Done());

    const Workspace& workspace = **settled.value;
    // StoreDifference answers with text, empty when the stores agree, so a failure prints what
    // differs and not merely that something does.
    EXPECT_EQ(StoreDifference(workspace.samples, (*oneStep.value)->samples), "");
    EXPECT_EQ(workspace.variables, c.variables);
    // The source keeps the paths as they were given: a file named twice stays twice, and a JAGS
    // chain file is recorded itself, although the format found is that of a CODA index.
    EXPECT_EQ(workspace.source.files, paths);
    EXPECT_EQ(workspace.source.format, c.format);
    EXPECT_FALSE(workspace.source.IsFit());
    EXPECT_EQ((*oneStep.value)->source.files, paths);
    ExpectSameDiagnostics(workspace, **oneStep.value);
    EXPECT_TRUE(workspace.diagnosed);
    EXPECT_EQ(workspace.diagnostics.size(), c.variables.size());
}

// The rows differ in how the chains arrive: one per file, through an index, or together in one
// table. CmdStan's names keep their dots, d.1, where the JAGS and draws table rows have d[1].
INSTANTIATE_TEST_SUITE_P(Formats, TwoPhaseLoadTest,
                         testing::Values(TwoPhaseCase{"PlainCoda",
                                                      {"equivalent.txt"},
                                                      InputFormat::PlainCoda,
                                                      false,
                                                      {"column[1]", "column[2]", "column[3]"}},
                                         TwoPhaseCase{"TwoPlainCodaFiles",
                                                      {"equivalent.txt", "equivalent.txt"},
                                                      InputFormat::PlainCoda,
                                                      true,
                                                      {"column[1]", "column[2]", "column[3]"}},
                                         TwoPhaseCase{"JagsChainFile",
                                                      {"jags/CODAchain2.txt"},
                                                      InputFormat::CodaIndex,
                                                      true,
                                                      {"d[1]", "d[2]", "d[3]"}},
                                         TwoPhaseCase{"CmdStan",
                                                      {"stan/cmdstan-1.csv", "stan/cmdstan-2.csv"},
                                                      InputFormat::StanCsv,
                                                      true,
                                                      {"d.1", "d.2", "d.3"}},
                                         TwoPhaseCase{"DrawsTable",
                                                      {"r/draws.csv"},
                                                      InputFormat::DrawsTable,
                                                      true,
                                                      {"d[1]", "d[2]", "d[3]"}}),
                         [](const testing::TestParamInfo<TwoPhaseCase>& row) {
                             // The name becomes the last part of the test's name, as in
                             // Formats/TwoPhaseLoadTest.SettlesAsTheOneStepLoad/CmdStan.
                             // GoogleTest wants it unique within the suite and made of letters,
                             // digits and underscores.
                             return std::string(row.param.name);
                         });

TEST(LoadingTest, ProposedChoiceIsTheDefaultFamilyAndEveryChain)
{
    // Const, since this read is only questioned; the part below that settles a choice reads the
    // files anew to have something it can move from.
    const Outcome<InputFiles> read = ReadInput({kFormats / "jags/CODAindex.txt"});
    ASSERT_TRUE(read.Done());
    const DrawSelection proposed = read.value->ProposedSelection();
    EXPECT_EQ(proposed.family, "d");
    // Chains are numbered from 1 and the proposal lists both by number, so taking one out of the
    // list is how a user drops it.
    EXPECT_EQ(proposed.chains, (std::vector<int>{1, 2}));
    EXPECT_EQ(read.value->ChainCount(), 2);
    // deviance is the sampler's bookkeeping: not offered.
    ASSERT_EQ(read.value->Families().size(), 1u);
    // The size counts the family's members, d[1] to d[3], not its draws.
    EXPECT_EQ(read.value->Families()[0].name, "d");
    EXPECT_EQ(read.value->Families()[0].size, 3);

    Outcome<InputFiles> again = ReadInput({kFormats / "jags/CODAindex.txt"});
    // Only the second chain is chosen. The diagnostics are switched off because this part is about
    // which draws are kept.
    const Outcome<WorkspacePtr> chainTwo =
        SettleSamples(std::move(*again.value), {"d", {2}}, LoadOptions{.diagnose = false});
    ASSERT_TRUE(chainTwo.Done());
    // One length is left, not two with a zero: a chain that was not chosen leaves no trace in the
    // store, and the chosen one moves to the front.
    EXPECT_EQ((*chainTwo.value)->samples.ChainLengths, (std::vector<std::int32_t>{4}));
}

// The diagnostics of a settled load are those of each chosen variable's
// chains, apart; a load that does not ask for them has none, and the same
// samples.
TEST(LoadingTest, DiagnosticsAreWorkedOutOnlyWhenAsked)
{
    const std::vector<fs::path> paths = {kFormats / "jags/CODAindex.txt"};
    const Outcome<WorkspacePtr> diagnosed = LoadWorkspace(paths, {});
    // The same files and the same default selection, so the option is the only thing in which the
    // two loads differ.
    const Outcome<WorkspacePtr> plain = LoadWorkspace(paths, {}, LoadOptions{.diagnose = false});
    ASSERT_TRUE(diagnosed.Done());
    ASSERT_TRUE(plain.Done());
    const Workspace& full = **diagnosed.value;
    ASSERT_EQ(full.diagnostics.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        // The diagnostics count from 0 and the store's columns from 1: d[1] is row 0 here and
        // column 1 in the next line.
        const VariableDiagnostics& row = full.diagnostics[static_cast<std::size_t>(k - 1)];
        const Chains chains = ChainsOfColumn(full.samples, k);
        EXPECT_EQ(row.name, "d[" + std::to_string(k) + "]");
        // Worked out again from the stored draws with the chains kept apart. Pooled into one chain
        // they could not show whether the chains disagree, which is what R-hat measures.
        EXPECT_EQ(row.rhat, RankNormalizedRhat(chains));
        EXPECT_EQ(row.essBulk, BulkEss(chains));
        EXPECT_EQ(row.essTail, TailEss(chains));
    }
    // The warning is derived from the rows alone, so recomputing it from them must give the same
    // text, whether or not that text is empty.
    EXPECT_EQ(full.convergenceWarning, ConvergenceWarning(full.diagnostics));

    const Workspace& bare = **plain.value;
    EXPECT_FALSE(bare.diagnosed);
    EXPECT_TRUE(bare.diagnostics.empty());
    EXPECT_EQ(bare.diagnosticsNote, "");
    EXPECT_EQ(bare.convergenceWarning, "");
    // Skipping the diagnostics may change nothing else: the samples and the variable names have to
    // be those of the full load.
    EXPECT_EQ(StoreDifference(bare.samples, full.samples), "");
    EXPECT_EQ(bare.variables, full.variables);
}

TEST(LoadingTest, ChainsOfUnequalLengthSettleWithTheNoteInsteadOfDiagnostics)
{
    const test::TempFolder folder;
    // Each CodaLines call adds one variable's draws, and each file is one chain: two variables
    // with three draws here, and the same two with two draws in the second file.
    const fs::path a = folder.Write("a.txt", test::CodaLines({"0.1", "0.2", "0.3"}) +
                                                 test::CodaLines({"1.1", "1.2", "1.3"}));
    const fs::path b =
        folder.Write("b.txt", test::CodaLines({"0.4", "0.5"}) + test::CodaLines({"1.4", "1.5"}));
    const Outcome<WorkspacePtr> loaded = LoadWorkspace({a, b}, {});
    ASSERT_TRUE(loaded.Done());
    const Workspace& workspace = **loaded.value;
    EXPECT_FALSE(workspace.diagnosed);
    EXPECT_TRUE(workspace.diagnostics.empty());
    // The note takes over from the diagnostics and names the first mismatch with both counts, so
    // the user can see which file is short.
    EXPECT_EQ(workspace.diagnosticsNote,
              "Chain 2 has 2 draws; chain 1 has 3. The diagnostics need chains of equal length.");
    // No warning here means that nothing was checked, not that the chains passed; diagnosed and
    // the note tell the two apart.
    EXPECT_EQ(workspace.convergenceWarning, "");
    // The longer chain is not cut down to fit the shorter one: all five draws of each variable
    // stay in the store.
    EXPECT_EQ(workspace.samples.ChainLengths, (std::vector<std::int32_t>{3, 2}));
}

TEST(LoadingTest, OneContestTableIsReadToBeFittedAndNeverLoadedAsSamples)
{
    const test::TempFolder folder;
    const fs::path table = folder.Write("contests.csv", "winner,loser\nAnn,Bo\nBo,Cy\nAnn,Cy\n");
    Outcome<InputFiles> read = ReadInput({table});
    // Reading a contest table succeeds, because the desktop goes on to fit it. The refusal comes
    // only when someone tries to settle it as samples.
    ASSERT_TRUE(read.Done());
    ASSERT_TRUE(read.value->IsContestTable());
    EXPECT_EQ(read.value->Contests().names, (std::vector<std::string>{"Ann", "Bo", "Cy"}));
    EXPECT_FALSE(read.value->OffersChoice());
    EXPECT_TRUE(read.value->Families().empty());

    // One text is expected from three routes: settling what was read, loading in one step, and
    // reading the table next to a file of samples.
    const std::vector<std::string> refusal = {ContestTableMessage("contests.csv")};
    EXPECT_EQ(SettleSamples(std::move(*read.value), {}).messages, refusal);
    EXPECT_EQ(LoadWorkspace({table}, {}).messages, refusal);
    // Mixed with samples the table is refused already at the read, since the pair can be neither
    // fitted nor loaded.
    const Outcome<InputFiles> withSamples = ReadInput({table, kFormats / "equivalent.txt"});
    EXPECT_FALSE(withSamples.Done());
    EXPECT_EQ(withSamples.messages, refusal);

    const fs::path bad = folder.Write("bad.csv", "winner,loser\nAnn,Ann\n");
    const Outcome<InputFiles> refused = ReadInput({bad});
    EXPECT_FALSE(refused.Done());
    EXPECT_EQ(refused.messages,
              std::vector<std::string>{bad.string() +
                                       ": line 2: individual \"Ann\" contests with itself"})
        << testing::PrintToString(refused.messages);
}

ContestTable ThreeIndividuals()
{
    // Row and column order is the numbering of the individuals, and the names set below follow it:
    // 1 is Ann, 2 is Bo and 3 is Cy. A focal of 2 therefore means Bo.
    ContestTable table = testing_support::TableOfWins({{0, 3, 2}, {1, 0, 2}, {0, 1, 0}});
    table.names = {"Ann", "Bo", "Cy"};
    table.labels = table.names;
    return table;
}

// 120 draws in all: too few for the convergence checks to pass.
constexpr test::QuickFitSize kFewDraws{60, 20, 11};

// Shared by the tests, so one that needs another setting copies it first. The 11 in kFewDraws is
// the seed that the fit's record is expected to give back.
const FitSettings kQuickFit = test::QuickFitSettings(std::nullopt, kFewDraws);

// A fit's workspace is the one a load of the files it writes gives, with
// the fit as its source.
TEST(LoadingTest, AFitSettlesAsALoadOfTheFilesItWrites)
{
    const test::TempFolder folder;
    // First a fit that fixes nobody, then one that fixes individual 2.
    for (const Focal focal : {Focal(), Focal(2)}) {
        FitSettings settings = kQuickFit;
        settings.focal = focal;
        // No table.csv is written in this test: the contests come in memory, and the path is only
        // recorded as the source.
        const Outcome<WorkspacePtr> fitted =
            FitContests(ThreeIndividuals(), settings, FitFiles{folder / "table.csv", {}});
        ASSERT_TRUE(fitted.Done()) << testing::PrintToString(fitted.messages);
        const Workspace& workspace = **fitted.value;
        // Fatal, because the next line dereferences the fit's record, which only a workspace made
        // by a fit is sure to have.
        ASSERT_TRUE(workspace.source.IsFit());
        const FitRecord& fit = *workspace.source.fit;
        EXPECT_EQ(workspace.source.format, InputFormat::ContestTable);
        EXPECT_EQ(workspace.source.files, std::vector<fs::path>{folder / "table.csv"});
        EXPECT_EQ(fit.names, (std::vector<std::string>{"Ann", "Bo", "Cy"}));
        EXPECT_EQ(fit.settings.focal, focal);
        EXPECT_EQ(fit.settings.seed, 11u);
        // The focal individual's strength is fixed and so is not a variable: with focal 2 the list
        // jumps from d[1] to d[3], and the numbers keep pointing at the same individuals.
        const std::vector<std::string> variables =
            focal ? std::vector<std::string>{"d[1]", "d[3]"}
                  : std::vector<std::string>{"d[1]", "d[2]", "d[3]"};
        EXPECT_EQ(workspace.variables, variables);
        EXPECT_FALSE(workspace.convergenceWarning.empty()); // 120 draws: bulk ESS below 400

        // A folder for each pass, so the reload of the focal fit cannot pick up files left by the
        // plain one.
        const fs::path out = folder / (focal ? "focal" : "plain");
        WriteFitDraws(out, fit.result, fit.settings.warmup, fit.names);
        const Outcome<WorkspacePtr> reloaded = LoadWorkspace({out / "CODAindex.txt"}, {});
        ASSERT_TRUE(reloaded.Done());
        EXPECT_EQ(StoreDifference(workspace.samples, (*reloaded.value)->samples), "");
        EXPECT_EQ(workspace.variables, (*reloaded.value)->variables);
        // The comparison is exact, so the text files have to carry the draws precisely enough to
        // give the same diagnostics after being read back.
        ExpectSameDiagnostics(workspace, **reloaded.value);
    }
}

// A fit with predictors keeps its design (its individuals without contests
// numbered last) and its provenance; a load of the folder it writes reads
// that provenance back from fit.json, and a load of other files has none.
TEST(LoadingTest, AFitWithPredictorsIsRecordedAndALoadOfItsFolderReadsTheRecord)
{
    const test::TempFolder folder;
    // Di has traits but no contests, and stands before Cy in the file. That shows that the
    // numbering follows the contest table first and not the order of the traits.
    const fs::path traits =
        folder.Write("traits.csv", "name,mass,colour\nAnn,3,red\nBo,5,blue\nDi,6,blue\nCy,4,red\n");
    const Outcome<WorkspacePtr> fitted =
        FitContests(ThreeIndividuals(), kQuickFit, FitFiles{folder / "table.csv", traits});
    ASSERT_TRUE(fitted.Done()) << testing::PrintToString(fitted.messages);
    const Workspace& workspace = **fitted.value;
    const FitRecord& fit = *workspace.source.fit;
    EXPECT_EQ(fit.names, (std::vector<std::string>{"Ann", "Bo", "Cy", "Di"}));
    ASSERT_TRUE(fit.design);
    EXPECT_EQ(fit.design->WithoutContests(), 1);
    // Mass gives one term. Colour has two values and gives one more, for blue, with red as the
    // level it is compared with.
    EXPECT_EQ(fit.result.terms, 2);
    EXPECT_EQ(workspace.variables, (std::vector<std::string>{"d[1]", "d[2]", "d[3]", "d[4]"}));
    // The regression's parameters are diagnosed beside the strengths.
    std::vector<std::string> diagnosed;
    for (const VariableDiagnostics& parameter : workspace.parameterDiagnostics) {
        diagnosed.push_back(parameter.name);
        EXPECT_TRUE(parameter.rhat.has_value()) << parameter.name;
    }
    // One beta for each of the two terms, then sigma. They are kept apart from the variables,
    // which list only the strengths.
    EXPECT_EQ(diagnosed, (std::vector<std::string>{"beta[1]", "beta[2]", "sigma"}));
    EXPECT_EQ(workspace.source.files, (std::vector<fs::path>{folder / "table.csv", traits}));
    ASSERT_TRUE(workspace.source.provenance);
    const FitProvenance& provenance = *workspace.source.provenance;
    EXPECT_EQ(provenance.contests, (folder / "table.csv").string());
    EXPECT_EQ(provenance.seed, 11u);
    ASSERT_TRUE(provenance.predictors);
    EXPECT_EQ(provenance.predictors->file, traits.string());
    ASSERT_EQ(provenance.predictors->terms.size(), 2u);
    EXPECT_EQ(provenance.predictors->terms[1].name, "colour=blue");

    const fs::path out = folder / "fit";
    WriteFitFiles(out, fit.result, provenance, fit.names);
    const Outcome<WorkspacePtr> reloaded = LoadWorkspace({out / "CODAindex.txt"}, {});
    ASSERT_TRUE(reloaded.Done()) << testing::PrintToString(reloaded.messages);
    ASSERT_TRUE((*reloaded.value)->source.provenance);
    // Comparing the JSON text covers every recorded field at once, and a failure prints both
    // records.
    EXPECT_EQ(FitProvenanceJson(*(*reloaded.value)->source.provenance),
              FitProvenanceJson(provenance));
    EXPECT_EQ(StoreDifference(workspace.samples, (*reloaded.value)->samples), "");

    // The same draws without their record, and a record that is broken.
    fs::remove(out / "fit.json");
    const Outcome<WorkspacePtr> bare = LoadWorkspace({out / "CODAindex.txt"}, {});
    ASSERT_TRUE(bare.Done());
    // A missing record is no error: the draws load as they are and simply have no provenance.
    EXPECT_FALSE((*bare.value)->source.provenance);
    test::TempFolder broken;
    // The target already exists, so the contents of the folder are copied into it. The record was
    // removed before, which leaves the broken one written next as the only fit.json there.
    fs::copy(out, broken / "", fs::copy_options::recursive);
    broken.Write("fit.json", "{\"link\": \"logit\"");
    // Unlike a missing record, an unreadable one stops the load, although the draws beside it are
    // intact.
    const Outcome<WorkspacePtr> refused = LoadWorkspace({broken / "CODAindex.txt"}, {});
    ASSERT_FALSE(refused.Done());
    // Only the path at the front is pinned down; the wording of the parser's reason is left open.
    EXPECT_TRUE(refused.messages.front().starts_with((broken / "fit.json").string() + ": "))
        << refused.messages.front();
}

// A bad table of traits is refused with its file, line and reason before
// any fitting.
TEST(LoadingTest, AFitRefusesABadTableOfTraits)
{
    const test::TempFolder folder;
    // Bo's mass is empty on the third line, counting the header as the first.
    const fs::path traits = folder.Write("traits.csv", "name,mass\nAnn,3\nBo,\nCy,4\n");
    const Outcome<WorkspacePtr> refused =
        FitContests(ThreeIndividuals(), kQuickFit, FitFiles{{}, traits});
    ASSERT_FALSE(refused.Done());
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_NE(refused.messages[0].find(traits.string()), std::string::npos);
    EXPECT_NE(refused.messages[0].find("line 3"), std::string::npos) << refused.messages[0];
}

// The desktop hands on the design it checked while the user chose the
// file: the fit codes that design and does not read the file again, so a
// file changed (or gone) since cannot make it fit something else.
TEST(LoadingTest, AFitCodesTheDesignItIsHandedOn)
{
    const test::TempFolder folder;
    const fs::path traits = folder.Write("traits.csv", "name,mass\nAnn,3\nBo,5\nCy,4\nDi,6\n");
    const PredictorDesign checked = ReadPredictorDesign(traits, ThreeIndividuals().names);
    // With the file gone, a fit that tried to read it again would fail, so success shows that the
    // design handed over was used.
    fs::remove(traits);
    const Outcome<WorkspacePtr> fitted =
        FitContests(ThreeIndividuals(), kQuickFit, FitFiles{{}, traits, checked});
    ASSERT_TRUE(fitted.Done()) << testing::PrintToString(fitted.messages);
    const FitRecord& fit = *(*fitted.value)->source.fit;
    ASSERT_TRUE(fit.design);
    EXPECT_EQ(fit.names, (std::vector<std::string>{"Ann", "Bo", "Cy", "Di"}));
    EXPECT_EQ(fit.design->terms.size(), 1u);
    // The centre must be the one already computed in the checked design, not a new one taken over
    // other individuals.
    EXPECT_EQ(fit.design->terms[0].centre, checked.terms[0].centre);
    EXPECT_EQ(fit.result.terms, 1);
}

TEST(LoadingTest, AFitRefusesItsSettingsOrStopsAtACancel)
{
    FitSettings noChains = kQuickFit;
    noChains.chains = 0;
    const Outcome<WorkspacePtr> refused = FitContests(ThreeIndividuals(), noChains);
    EXPECT_FALSE(refused.Done());
    // The message names the command line's option even though the settings were passed directly,
    // so both front ends show the same words.
    EXPECT_EQ(refused.messages, std::vector<std::string>{"--chains must be at least 1"});

    WorkControl cancelled;
    // Cancelled before the call, so the outcome does not depend on how fast the fit runs.
    cancelled.Cancel();
    const Outcome<WorkspacePtr> stopped =
        FitContests(ThreeIndividuals(), kQuickFit, {}, {}, &cancelled);
    // A refusal and a cancel both leave Done false. The flag and the empty messages tell a caller
    // that there is nothing to report.
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.Done());
    EXPECT_TRUE(stopped.messages.empty());
}

// The desktop says what a fit does once its draws are done: the one step
// comes after the draws are all counted, and the bar stays full through it.
TEST(LoadingTest, AFitNamesItsConvergenceCheckOnceTheDrawsAreDone)
{
    test::ProgressRecorder watcher;
    const Outcome<WorkspacePtr> fitted =
        FitContests(ThreeIndividuals(), kQuickFit, {}, {}, &watcher);
    ASSERT_TRUE(fitted.Done());
    const std::vector<double> reports = watcher.Reports();
    const std::vector<test::ProgressRecorder::Step> steps = watcher.Steps();
    ASSERT_EQ(steps.size(), 1U);
    EXPECT_EQ(steps.front().name, kCheckingConvergenceStep);
    // Guards the subtraction below: afterReports is unsigned, and 0 - 1 would wrap round to a huge
    // index and skip the loop.
    ASSERT_GT(steps.front().afterReports, 0U);
    // Without this, a bar that was full from the start would pass the loop below.
    EXPECT_LT(reports.front(), 1.0);
    // Starts at the last report made before the step: if five reports came first, index 4 and all
    // later ones must be 1.0.
    for (std::size_t k = steps.front().afterReports - 1; k < reports.size(); ++k)
        EXPECT_EQ(reports[k], 1.0) << "report " << k;
}

// A cancel at either phase, or of the one-step load, gives no workspace and
// no message.
TEST(LoadingTest, ACancelAtAnyPhaseGivesNothing)
{
    const std::vector<fs::path> paths = {kFormats / "jags/CODAindex.txt"};
    WorkControl cancelled;
    cancelled.Cancel();
    const Outcome<InputFiles> read = ReadInput(paths, &cancelled);
    EXPECT_TRUE(read.cancelled);
    EXPECT_FALSE(read.Done());

    // Read without the control, so that the cancel meets the settling alone.
    Outcome<InputFiles> done = ReadInput(paths);
    ASSERT_TRUE(done.Done());
    const Outcome<WorkspacePtr> settled = SettleSamples(std::move(*done.value), {}, {}, &cancelled);
    EXPECT_TRUE(settled.cancelled);
    EXPECT_FALSE(settled.Done());

    const Outcome<WorkspacePtr> oneStep = LoadWorkspace(paths, {}, {}, &cancelled);
    EXPECT_TRUE(oneStep.cancelled);
    EXPECT_TRUE(oneStep.messages.empty());
}

} // namespace
} // namespace tallymere
