#include "workspace/SettingsState.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

std::vector<std::string> Labels(const SettingsState& state, int from, int to)
{
    std::vector<std::string> labels;
    for (int v = from; v <= to; ++v)
        labels.push_back(GetLabel(state, v));
    return labels;
}

SettingsState Loaded(int columns)
{
    SettingsState state;
    ResetSettings(state);
    SetIndividuals(state, columns);
    return state;
}

TEST(SetIndividuals, ThreeColumnsKeepASpareLabelForTheFocalRow)
{
    SettingsState state = Loaded(3);
    EXPECT_EQ(state.SettingsColumnsRead, 3);
    EXPECT_EQ(state.RowsShown, 3);
    EXPECT_EQ(Labels(state, 1, 4), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(GetLabel(state, 5), "");
    SetFocalModel(state, true);
    EXPECT_TRUE(GetFocalModel(state));
    EXPECT_EQ(state.RowsShown, 4);
    EXPECT_EQ(Labels(state, 1, 4), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(SetIndividuals, LettersUpToTwentyFourLabelsElseNumbers)
{
    const SettingsState letters = Loaded(23);
    EXPECT_EQ(GetLabel(letters, 1), "a");
    EXPECT_EQ(GetLabel(letters, 24), "x");
    const SettingsState numbers = Loaded(24);
    EXPECT_EQ(GetLabel(numbers, 1), "1");
    EXPECT_EQ(GetLabel(numbers, 25), "25");
    // with the focal model on, the count includes the extra row
    SettingsState focal;
    ResetSettings(focal);
    SetFocalModel(focal, true);
    SetIndividuals(focal, 23);
    EXPECT_EQ(focal.RowsShown, 24);
    EXPECT_EQ(GetLabel(focal, 25), "25");
}

TEST(SetIndividuals, ALoadBringsBackTheDefaultLabels)
{
    SettingsState state = Loaded(3);
    EditLabel(state, 2, "Bert");
    SetFocalModel(state, true);
    SetFocalIndividual(state, 4);
    ResetSettings(state);
    SetIndividuals(state, 3);
    EXPECT_FALSE(GetFocalModel(state));
    EXPECT_EQ(GetFocalIndividual(state), 1);
    EXPECT_EQ(GetLabel(state, 2), "b");
}

TEST(SetIndividuals, CountsAboveNinetyNineStayWithinTheTable)
{
    SettingsState state = Loaded(500);
    EXPECT_EQ(state.SettingsColumnsRead, kMaxColumns);
    EXPECT_EQ(state.RowsShown, kMaxColumns);
    EXPECT_EQ(GetLabel(state, kTableSize), "100");
    SetFocalModel(state, true);
    EXPECT_EQ(state.RowsShown, kTableSize);
    SetIndividuals(state, 99); // the focal model is on: 101 labels would be due
    EXPECT_EQ(GetLabel(state, kTableSize), "100");
    EXPECT_EQ(Loaded(-4).RowsShown, 0);
}

TEST(FocalIndividual, StaysWithinTheRowsShown)
{
    SettingsState state = Loaded(3);
    SetFocalModel(state, true);
    struct Case {
        int proposed;
        int kept;
    };
    for (const Case c : {Case{2, 2}, Case{4, 4}, Case{5, 4}, Case{0, 1}, Case{-7, 1}}) {
        SetFocalIndividual(state, c.proposed);
        EXPECT_EQ(GetFocalIndividual(state), c.kept) << c.proposed;
    }
    SetFocalIndividual(state, 4);
    SetFocalModel(state, false); // three rows again
    EXPECT_EQ(GetFocalIndividual(state), 3);
    SettingsState empty = Loaded(0);
    SetFocalIndividual(empty, 3);
    EXPECT_EQ(GetFocalIndividual(empty), 1);
}

// What an analysis is given: the focal individual only with the focal
// model, and every label.
TEST(FocalIndividual, AnAnalysisIsGivenItOnlyWithTheFocalModel)
{
    SettingsState state = Loaded(3);
    SetFocalIndividual(state, 3);
    EXPECT_EQ(FocalOf(state), std::nullopt);
    EXPECT_EQ(CopyAnalysisSettings(state).focal, std::nullopt);
    SetFocalModel(state, true);
    SetFocalIndividual(state, 3);
    EXPECT_EQ(FocalOf(state), 3);
    const AnalysisSettings settings = CopyAnalysisSettings(state);
    EXPECT_EQ(settings.focal, 3);
    EXPECT_EQ(settings.labels.size(), static_cast<std::size_t>(kTableSize));
}

TEST(EditLabel, KeepsTheFirstEightCharacters)
{
    struct Case {
        std::string typed;
        std::string kept;
    };
    const Case cases[] = {
        {"ABCDEFGHIJ", "ABCDEFGH"},
        {"LONGLABEL9", "LONGLABE"},
        {"short", "short"},
        {"", ""},
        // two-, three- and four-byte characters count as one each
        {"\xC3\xA9t\xC3\xA9 2024 \xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9 2024"},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
         "\xE2\x82\xAC\xE2\x82\xAC",
         "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
         "\xE2\x82\xAC"},
        {"1234567\xF0\x9F\x90\x92xyz", "1234567\xF0\x9F\x90\x92"},
        // stray bytes count as one character each
        {"\xFF\xFE\x80\xC3"
         "abcdef",
         "\xFF\xFE\x80\xC3"
         "abcd"},
        // a truncated sequence at the end, an overlong form and a surrogate
        {"1234567\xE2\x82", "1234567\xE2"},
        {"\xC0\xAF"
         "123456789",
         "\xC0\xAF"
         "123456"},
        {"\xED\xA0\x80"
         "123456789",
         "\xED\xA0\x80"
         "12345"},
    };
    for (const Case& c : cases) {
        SettingsState state = Loaded(3);
        EditLabel(state, 1, c.typed);
        EXPECT_EQ(GetLabel(state, 1), c.kept) << c.typed;
    }
}

TEST(EditLabel, RowsOutsideTheTableAreIgnored)
{
    SettingsState state = Loaded(3);
    EditLabel(state, 0, "zero");
    EditLabel(state, kTableSize + 1, "beyond");
    EditLabel(state, kTableSize, "last");
    EXPECT_EQ(GetLabel(state, 0), "");
    EXPECT_EQ(GetLabel(state, kTableSize), "last");
}

TEST(SetNames, NamesGiveUniqueLabelsAndTravelIntoTheAnalysis)
{
    SettingsState state = Loaded(3);
    EXPECT_EQ(GetName(state, 2), "b"); // without names, a name is its label
    SetNames(state, {"lizard003", "lizard004", "Cleo"});
    EXPECT_EQ(Labels(state, 1, 3), (std::vector<std::string>{"lizar003", "lizar004", "Cleo"}));
    EXPECT_EQ(GetName(state, 1), "lizard003");
    EditLabel(state, 3, "Cleopatra");
    EXPECT_EQ(GetName(state, 3), "Cleopatra");
    EXPECT_EQ(GetLabel(state, 3), "Cleopatr");

    const AnalysisSettings settings = CopyAnalysisSettings(state);
    EXPECT_EQ(settings.names.at(0), "lizard003");
    EXPECT_EQ(settings.labels.at(0), "lizar003");
    EXPECT_EQ(settings.names.at(2), "Cleopatra");
    // A new load forgets the names.
    SetIndividuals(state, 3);
    EXPECT_EQ(GetName(state, 1), "a");
    EXPECT_EQ(state.NamedIndividuals, 0);
}

TEST(FocalAddsUnnamedIndividual, OnlyWhenTheFocalModelOutgrowsTheNames)
{
    SettingsState state = Loaded(3);
    SetFocalModel(state, true);
    EXPECT_FALSE(FocalAddsUnnamedIndividual(state)); // no names known
    SetNames(state, {"Ann", "Bea", "Cy"});
    EXPECT_TRUE(FocalAddsUnnamedIndividual(state)); // 4 individuals, 3 names
    SetFocalModel(state, false);
    EXPECT_FALSE(FocalAddsUnnamedIndividual(state));
    SetFocalModel(state, true);
    SetNames(state, {"Ann", "Bea", "Cy", "Dot"}); // a fit's names, focal one included
    EXPECT_FALSE(FocalAddsUnnamedIndividual(state));
}

} // namespace
} // namespace tallymere
