#include "workspace/SettingsAfterLoad.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

Workspace LoadedWorkspace(int columns, std::vector<std::string> names = {},
                          Focal fitFocal = std::nullopt)
{
    Workspace workspace;
    workspace.samples.ColumnsRead = columns;
    workspace.names = std::move(names);
    workspace.fitFocal = fitFocal;
    return workspace;
}

std::vector<std::string> LabelsShown(const SettingsState& state)
{
    std::vector<std::string> labels;
    for (int v = 1; v <= state.RowsShown; ++v)
        labels.push_back(GetLabel(state, v));
    return labels;
}

// A record that an earlier load and the user's edits left behind.
SettingsState EditedEarlier()
{
    SettingsState state;
    SetUpSettingsAfterLoad(state, LoadedWorkspace(5));
    SetFocalModel(state, true);
    SetFocalIndividual(state, 6);
    SetNames(state, {"Ann", "Bea", "Cy", "Dee", "Eve", "Fay"});
    EditLabel(state, 2, "Beatrice-typed");
    return state;
}

TEST(SetUpSettingsAfterLoad, FilesWithoutNamesGiveDefaultLabelsAndTheUsersChoice)
{
    SettingsState state = EditedEarlier();
    SetUpSettingsAfterLoad(state, LoadedWorkspace(3));
    EXPECT_FALSE(state.FocalModel);
    EXPECT_EQ(state.FocalIndividual, 1);
    EXPECT_EQ(state.RowsShown, 3);
    EXPECT_EQ(state.NamedIndividuals, 0);
    EXPECT_EQ(LabelsShown(state), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(GetName(state, 2), "b");  // the earlier names are gone
    EXPECT_EQ(GetLabel(state, 4), "d"); // the spare row of the focal model
    EXPECT_EQ(FocalFixedReason(LoadedWorkspace(3)), "");
}

TEST(SetUpSettingsAfterLoad, AFitSetsItsFocalChoiceAndItsNames)
{
    struct Case {
        const char* what;
        Workspace workspace;
        bool focalModel;
        int focal;
        std::vector<std::string> labels;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"the fit fixed individual 2 at 0",
         LoadedWorkspace(2, {"lizard001", "lizard091", "Cleo"}, 2),
         true,
         2,
         {"lizar001", "lizar091", "Cleo"},
         "The fit fixed lizard091 at 0: its draws have no column for it, so the focal choice is "
         "the fit's."},
        {"the fit fixed none",
         LoadedWorkspace(3, {"Ann", "Bea", "Cy"}),
         false,
         1,
         {"Ann", "Bea", "Cy"},
         "The fit fixed no individual at 0: its draws have a column for each of its 3 "
         "individuals, so the focal choice is the fit's."},
    };
    for (const Case& c : cases) {
        SettingsState state = EditedEarlier();
        SetUpSettingsAfterLoad(state, c.workspace);
        EXPECT_EQ(state.FocalModel, c.focalModel) << c.what;
        EXPECT_EQ(state.FocalIndividual, c.focal) << c.what;
        EXPECT_EQ(state.NamedIndividuals, 3) << c.what;
        EXPECT_FALSE(FocalAddsUnnamedIndividual(state)) << c.what;
        EXPECT_EQ(LabelsShown(state), c.labels) << c.what;
        EXPECT_EQ(GetName(state, 2), c.workspace.names[1]) << c.what;
        EXPECT_EQ(FocalFixedReason(c.workspace), c.reason) << c.what;
    }
}

TEST(IndividualsSharingLabels, GroupsTheIndividualsShownThatPrintOneLabel)
{
    SettingsState state;
    SetUpSettingsAfterLoad(state, LoadedWorkspace(5));
    EXPECT_TRUE(IndividualsSharingLabels(state).empty());
    EditLabel(state, 1, "Chameleon 1");
    EditLabel(state, 4, "Chameleon 2");
    EditLabel(state, 2, "Bo");
    EditLabel(state, 5, "Bo");
    EditLabel(state, 3, "Chameleo");
    EXPECT_EQ(IndividualsSharingLabels(state), (std::vector<std::vector<int>>{{1, 3, 4}, {2, 5}}));
    // The spare row beyond RowsShown does not count until the focal model
    // shows it.
    EditLabel(state, 6, "Bo");
    EXPECT_EQ(IndividualsSharingLabels(state)[1], (std::vector<int>{2, 5}));
    SetFocalModel(state, true);
    EXPECT_EQ(IndividualsSharingLabels(state)[1], (std::vector<int>{2, 5, 6}));
}

} // namespace
} // namespace tallymere
