// The rows of the diagnostics window: each variable's draws as views into
// the workspace, cut into its chains, with its name and its figures.
#include "workspace/DiagnosedDraws.h"

#include "analysis/Convergence.h"
#include "workspace/SettingsAfterLoad.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// Compares address and length, not values, so a copy holding the same numbers does not pass.
bool Views(const std::span<const double> view, const double* start, std::size_t size)
{
    return view.data() == start && view.size() == size;
}

// Two chains of 3 and 2 draws, d[1] and d[3] of a fit whose focal
// individual 2 has no column.
Workspace FocalLoad()
{
    Workspace workspace;
    // One column per variable with its chains end to end; the chain lengths below must add up to
    // the column's length, here 3 + 2 = 5.
    workspace.samples.columns = SampleColumns({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
    workspace.samples.ChainLengths = {3, 2};
    workspace.variables = {"d[1]", "d[3]"};
    workspace.names = {"Ada", "Bo", "Cy"};
    workspace.fitFocal = 2;
    workspace.diagnosed = true;
    // The figures are R-hat, bulk ESS and tail ESS. d[3] fails on R-hat, 1.2 against at most 1.01,
    // and on bulk ESS, 50 against at least 400.
    workspace.diagnostics = {{"d[1]", 1.002, 900.0, 800.0}, {"d[3]", 1.2, 50.0, 40.0}};
    // Stored beside the figures and not recomputed when they change, so a test that edits the
    // diagnostics must set this text again.
    workspace.convergenceWarning = ConvergenceWarning(workspace.diagnostics);
    return workspace;
}

// The workspace has to outlive the rows, since their chains point into its columns.
TEST(DiagnosedVariables, SampleColumnsAreCutIntoTheirChainsWithoutCopying)
{
    const Workspace workspace = FocalLoad();
    const std::vector<DiagnosedVariable> rows = DiagnosedVariables(workspace);
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const std::span<const double> column = workspace.samples.columns[k];
        ASSERT_EQ(rows[k].chains.size(), 2u);
        EXPECT_TRUE(Views(rows[k].chains[0], column.data(), 3));
        // The second chain starts where the first ends, three draws into the column.
        EXPECT_TRUE(Views(rows[k].chains[1], column.data() + 3, 2));
    }
    // The focal individual has no column: the second column is Cy's.
    EXPECT_EQ(rows[0].name, "Ada");
    EXPECT_EQ(rows[1].name, "Cy");
    EXPECT_FALSE(rows[0].failing);
    EXPECT_TRUE(rows[1].failing);
    // Read from the last figure of the d[3] entry, which shows that figures and columns are paired
    // in the same order.
    EXPECT_EQ(rows[1].figures->essTail, 40.0);
}

// The rows take the Settings' names as they stand: a rename, and under the
// focal model the columns from the focal individual on shifted by one; a
// default label a load gave is no name.
TEST(NamesOfColumns, FollowTheSettingsNamesAndFocalChoice)
{
    // This load has names and a focal individual 2, so its two columns belong to individuals 1 and
    // 3.
    Workspace fit = FocalLoad();
    fit.samples.ColumnsRead = 2;
    SettingsState settings;
    SetUpSettingsAfterLoad(settings, fit);
    EXPECT_EQ(NamesOfColumns(fit, settings), (std::vector<std::string>{"Ada", "Cy"}));
    // Labels go by individual, counted from 1, not by column: individual 3 is the second column.
    EditLabel(settings, 3, "Cyrus");
    EXPECT_EQ(NamesOfColumns(fit, settings), (std::vector<std::string>{"Ada", "Cyrus"}));

    // A load without names or a focal individual, set up over the same settings; Ada and Cyrus
    // from the first load must not show through.
    Workspace plain = FocalLoad();
    plain.names.clear();
    plain.fitFocal.reset();
    plain.samples.ColumnsRead = 2;
    SetUpSettingsAfterLoad(settings, plain);
    EXPECT_EQ(NamesOfColumns(plain, settings), (std::vector<std::string>{"", ""}));
    EditLabel(settings, 2, "Bea");
    EXPECT_EQ(NamesOfColumns(plain, settings), (std::vector<std::string>{"", "Bea"}));
    SetFocalModel(settings, true);
    // Bea was given to individual 2, so the name moves from the second column to the first once
    // individual 1 has no column.
    SetFocalIndividual(settings, 1); // columns 1 and 2 now hold individuals 2 and 3
    EXPECT_EQ(NamesOfColumns(plain, settings), (std::vector<std::string>{"Bea", ""}));
}

// The samples hold a column for d[1] alone; the rows for the regression coefficients and sigma
// must be cut from the fit's own chains.
TEST(DiagnosedVariables, AFitsRegressionParametersFollowFromItsOwnDraws)
{
    Workspace workspace;
    FitRecord fit;
    fit.result.individualOfColumn = {1};
    fit.result.samples = 2;
    fit.result.terms = 2;
    // Per chain: d[1], beta[1], beta[2], sigma, each of 2 draws.
    fit.result.chains = {{{1, 2, 10, 11, 20, 21, 30, 31}}, {{3, 4, 12, 13, 22, 23, 32, 33}}};
    // A numeric predictor and one level of a categorical one; their terms supply the names shown
    // for beta[1] and beta[2].
    PredictorDesign design;
    design.terms = {{"mass", "mass", "", 0, 1}, {"sex=m", "sex", "m", 0, 0}};
    fit.design = design;
    // The local fit is moved from here, so the chains compared below are read through the
    // workspace.
    workspace.source.fit = std::move(fit);
    workspace.samples.columns = SampleColumns({{1, 2, 3, 4}});
    workspace.samples.ChainLengths = {2, 2};
    workspace.variables = {"d[1]"};
    workspace.diagnostics = {{"d[1]", 1.0, 500.0, 500.0}};
    // beta[2] is to fail by its R-hat of 1.5 and sigma by its bulk ESS of 10, one limit each.
    workspace.parameterDiagnostics = {{"beta[1]", 1.0, 500.0, 500.0},
                                      {"beta[2]", 1.5, 500.0, 500.0},
                                      {"sigma", 1.0, 10.0, 500.0}};
    workspace.diagnosed = true;

    const std::vector<DiagnosedVariable> rows = DiagnosedVariables(workspace);
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> variables = {"d[1]", "beta[1]", "beta[2]", "sigma"};
    // d[1] has no name because the workspace has none, and sigma because it belongs to no term.
    const std::vector<std::string> names = {"", "mass", "sex=m", ""};
    const std::vector<bool> failing = {false, false, true, true};
    const auto& chains = workspace.source.fit->result.chains;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(variables[k]);
        EXPECT_EQ(rows[k].variable, variables[k]);
        EXPECT_EQ(rows[k].name, names[k]);
        EXPECT_EQ(rows[k].failing, failing[k]);
        // The row of d[1] views the sample column and not the fit's chains, so the address check
        // does not apply to it.
        if (k == 0)
            continue;
        // With 2 draws per parameter, parameter k starts at 2 * k in a chain: beta[2] has k = 2
        // and offset 4, the draws 20 and 21 of the first chain.
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_TRUE(Views(rows[k].chains[c], chains[c].draws.data() + 2 * k, 2));
    }
    // The count takes in the regression parameters, two failing among four rows; the first 33
    // characters end just after "limits ".
    EXPECT_EQ(DiagnosticsAdvice(workspace).substr(0, 33), "2 of 4 variables fail the limits ");
}

TEST(DiagnosedVariables, TheSummarySaysWhetherAllPassOrWhyThereAreNone)
{
    Workspace failing = FocalLoad();
    EXPECT_EQ(DiagnosticsSummary(failing), failing.convergenceWarning);

    Workspace passing = FocalLoad();
    passing.diagnostics[1] = {"d[3]", 1.001, 1000.0, 1000.0};
    // The warning made by FocalLoad still speaks of d[3] and would be shown in the summary if it
    // stayed.
    passing.convergenceWarning.clear();
    EXPECT_EQ(DiagnosticsSummary(passing),
              "Diagnostics: every variable passes (R-hat at most 1.01, bulk ESS at least 400).");
    EXPECT_EQ(DiagnosticsAdvice(passing), "");
    EXPECT_EQ(MissingDiagnosticsNote(passing), "");

    // Diagnostics that could not be computed: the summary gives the reason, and the rows remain,
    // without figures.
    Workspace unequal = FocalLoad();
    unequal.diagnosed = false;
    unequal.diagnostics.clear();
    unequal.convergenceWarning.clear();
    unequal.diagnosticsNote = "The diagnostics need chains of equal length.";
    EXPECT_EQ(DiagnosticsSummary(unequal),
              "Diagnostics: The diagnostics need chains of equal length.");
    EXPECT_FALSE(DiagnosedVariables(unequal)[0].figures.has_value());

    // Here the diagnostics did run but gave empty figures, a case told apart from the one above by
    // its own note.
    Workspace tooShort = FocalLoad();
    tooShort.diagnostics = {{"d[1]", {}, {}, {}}, {"d[3]", {}, {}, {}}};
    tooShort.convergenceWarning.clear();
    EXPECT_NE(MissingDiagnosticsNote(tooShort).find("too short"), std::string::npos);
}

} // namespace
} // namespace tallymere
