// A dynamic fit's draws load one period at a time: the load path slices
// d[i,k] at the period asked for (the last by default) for both front ends,
// and SlicePeriod moves to another period of the same draws.

#include "DynamicFolders.h"
#include "TempFolder.h"
#include "common/DecimalToDouble.h"
#include "fit/DynamicFitFiles.h"
#include "input/ContestTable.h"
#include "timeline/Presence.h"
#include "workspace/Loading.h"
#include "workspace/SettingsAfterLoad.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

std::vector<std::string> PresentNames(const test::DynamicFixture& fixture, int k)
{
    // Individuals are numbered from 1 and the names are stored from 0, hence the i - 1. The order
    // of PresentIn is kept, and the workspace's columns follow the same order.
    std::vector<std::string> names;
    for (const int i : fixture.PresentIn(k))
        names.push_back(fixture.names[static_cast<std::size_t>(i - 1)]);
    return names;
}

// Column j of `workspace` holds exactly the fixture's draws of d[i,k] for
// the j-th individual present in k, chain after chain.
void ExpectPeriodColumns(const Workspace& workspace, const test::DynamicFixture& fixture, int k,
                         const std::vector<int>& chains)
{
    const std::vector<int> present = fixture.PresentIn(k);
    // Columns are numbered anew within the period: if individuals 1, 3 and 4 are present,
    // individual 3 is in column 2. Fatal, because the loop asks for a column for each one present.
    ASSERT_EQ(workspace.samples.ColumnsRead, static_cast<int>(present.size()));
    for (std::size_t j = 0; j < present.size(); ++j) {
        const std::span<const double> column = workspace.samples.Column(static_cast<int>(j) + 1);
        ASSERT_EQ(column.size(), chains.size() * static_cast<std::size_t>(fixture.draws));
        // Runs on across the chains and is not reset: with chains {1, 2}, the first draw of chain
        // 2 stands at index fixture.draws. With {2} alone it stands at 0.
        std::size_t at = 0;
        for (const int chain : chains)
            for (int draw = 1; draw <= fixture.draws; ++draw, ++at)
                ASSERT_EQ(column[at],
                          *DecimalToDouble(test::DynamicFixture::Value(present[j], k, chain, draw)))
                    << "column " << j + 1 << " draw " << at;
    }
}

TEST(PeriodSlice, TheLoadTakesThePeriodAskedForElseTheLast)
{
    const test::DynamicFixture fixture;
    test::TempFolder folder;
    const auto index = test::WriteDynamicFolder(folder, fixture);
    // No period means the last, the fourth. The others are asked for by label and by a date,
    // 2024-03-31, which falls in the third.
    const struct {
        std::string period;
        int k;
    } cases[] = {{"", 4}, {"2024-01", 1}, {"2024-03-31", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        const auto loaded = LoadWorkspaceAt({index}, {}, c.period, {.diagnose = true});
        ASSERT_TRUE(loaded.Done()) << loaded.messages.front();
        const Workspace& workspace = **loaded.value;
        ASSERT_TRUE(workspace.dynamic.has_value());
        // The workspace counts periods from 0 and the fixture from 1, so the label 2024-01 is k =
        // 1 here and period 0 there.
        EXPECT_EQ(workspace.dynamic->period, c.k - 1);
        // These are the individuals' numbers in the whole fit, not their columns in the slice;
        // they are what ties a column back to d[i,k].
        EXPECT_EQ(workspace.dynamic->individuals, fixture.PresentIn(c.k));
        EXPECT_EQ(workspace.names, PresentNames(fixture, c.k));
        EXPECT_FALSE(workspace.fitFocal.has_value());
        EXPECT_TRUE(workspace.diagnosed);
        // Only the slice is diagnosed: one row for each individual present, not one for each
        // d[i,k] in the files.
        EXPECT_EQ(workspace.diagnostics.size(), fixture.PresentIn(c.k).size());
        ExpectPeriodColumns(workspace, fixture, c.k, {1, 2});
        // The focal choice is the fit's: it fixed nobody.
        SettingsState settings;
        SetUpSettingsAfterLoad(settings, workspace);
        EXPECT_FALSE(settings.FocalModel);
        // The name table is indexed from 1, and its first name is that of the first individual
        // present in this period, who need not be the fit's first.
        EXPECT_EQ(settings.NameTable[1], PresentNames(fixture, c.k).front());
    }
}

TEST(PeriodSlice, TheDesktopsLoadAndAnotherPeriodShareTheSlice)
{
    const test::DynamicFixture fixture;
    test::TempFolder folder;
    const auto index = test::WriteDynamicFolder(folder, fixture);
    Outcome<InputFiles> input = ReadInput({index});
    ASSERT_TRUE(input.Done());
    // The chooser of the desktop proposes the strengths; the second chain
    // alone is chosen, and stays chosen in every period.
    EXPECT_EQ(input.value->ProposedSelection().family, "d");
    const auto settled = SettleSamples(std::move(*input.value), {"d", {2}});
    ASSERT_TRUE(settled.Done()) << settled.messages.front();
    ASSERT_TRUE((*settled.value)->dynamic.has_value());
    // No period was given to SettleSamples, so the desktop's first view is the last one, period 4,
    // just as in the one-step load.
    ExpectPeriodColumns(**settled.value, fixture, 4, {2});
    // Out of order, and each cut from the workspace settled at period 4, not from the slice before
    // it. Moving back and forth thus cannot depend on the path taken.
    for (const int k : {3, 1, 2}) {
        SCOPED_TRACE(k);
        const auto sliced = SlicePeriod(**settled.value, k - 1);
        ASSERT_TRUE(sliced.Done()) << sliced.messages.front();
        const Workspace& workspace = **sliced.value;
        EXPECT_EQ(workspace.dynamic->period, k - 1);
        EXPECT_EQ(workspace.names, PresentNames(fixture, k));
        // The slice still names the files it came from, although no file is passed to SlicePeriod.
        EXPECT_EQ(workspace.source.files, (*settled.value)->source.files);
        ExpectPeriodColumns(workspace, fixture, k, {2});
    }
}

TEST(PeriodSlice, TheFolderADynamicFitWritesLoadsPeriodByPeriod)
{
    // Three individuals over three months: "Smith, J" is away in February,
    // cy comes in February; the draws say where they belong (column c,
    // draw s: c + s / 4 in chain 1, its negative in chain 2).
    const ContestTable table = ReadContestTable("date,winner,loser\n"
                                                "2024-01-10,al,\"Smith, J\"\n"
                                                "2024-02-10,al,cy\n"
                                                "2024-03-10,\"Smith, J\",al\n");
    const PeriodGrid grid = MakePeriods(table, ParsePeriodLength("month"));
    // Two stays for one individual leave a gap in February. The name holds a comma and must be
    // quoted in both tables.
    const Presence days = ReadPresence("individual,start,end\n"
                                       "al,2024-01-01,2024-03-31\n"
                                       "\"Smith, J\",2024-01-01,2024-01-31\n"
                                       "\"Smith, J\",2024-03-01,2024-03-31\n"
                                       "cy,2024-02-01,2024-03-31\n",
                                       table);
    const PeriodPresence presence = PresenceByPeriod(table, grid, &days);
    DynamicResult result;
    // Only pairs that are present get a column, individual by individual: al has columns 0 to 2,
    // "Smith, J" 3 and 4 for January and March, and cy 5 and 6. The stored pairs count from 1.
    for (int i = 0; i < presence.individuals; ++i)
        for (int k = 0; k < presence.periods; ++k)
            if (presence.At(i, k))
                result.strengthOfColumn.emplace_back(i + 1, k + 1);
    result.drawTerm = DrawTermKind::Nu;
    result.samples = 3;
    // Draws are laid out column by column, three at a time. Column 3, draw 1 is 3.25 in the first
    // chain and -3.25 in the second, so a mixed-up column, draw or chain shows. Quarters are exact
    // in binary, which allows plain equality below.
    for (int chain = 0; chain < 2; ++chain) {
        FitChain& draws = result.chains.emplace_back();
        for (int c = 0; c < result.Columns(); ++c)
            for (int s = 0; s < result.samples; ++s)
                draws.draws.push_back((chain == 0 ? 1.0 : -1.0) * (c + 0.25 * s));
    }
    FitProvenance provenance;
    provenance.chains = 2;
    provenance.samples = 3;
    // The 0.5 is looked for again as tauSd after the load. The name stays.csv is only recorded;
    // the stays themselves were given as text above.
    provenance.dynamic = FitProvenance::Dynamic{ParsePeriodLength("month"), 0.5, "stays.csv", 3};
    test::TempFolder folder;
    const std::filesystem::path dir = folder / "fit";
    WriteDynamicFitFiles(dir, result, 100, table.names, grid, presence,
                         FitProvenanceJson(provenance));

    const std::vector<std::vector<std::string>> present{
        {"al", "Smith, J"}, {"al", "cy"}, {"al", "Smith, J", "cy"}};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // The label comes from the grid that was written, so the test also shows that the folder
        // answers to the names its periods were given.
        const auto loaded = LoadWorkspaceAt({dir / "CODAindex.txt"}, {}, grid.periods[k - 1].label);
        ASSERT_TRUE(loaded.Done()) << loaded.messages.front();
        const Workspace& workspace = **loaded.value;
        EXPECT_EQ(workspace.names, present[static_cast<std::size_t>(k - 1)]);
        ASSERT_TRUE(workspace.source.provenance && workspace.source.provenance->dynamic);
        EXPECT_EQ(workspace.source.provenance->dynamic->tauSd, 0.5);
        for (std::size_t j = 0; j < workspace.dynamic->individuals.size(); ++j) {
            // Finds the written column again from the individual's number and the month. In
            // February cy is the second column of the slice, the pair is {3, 2}, and that leads to
            // column 5 with the values 5, 5.25, 5.5 and their negatives.
            const std::pair<int, int> strength{workspace.dynamic->individuals[j], k};
            const auto column =
                static_cast<int>(std::find(result.strengthOfColumn.begin(),
                                           result.strengthOfColumn.end(), strength) -
                                 result.strengthOfColumn.begin());
            const std::span<const double> values =
                workspace.samples.Column(static_cast<int>(j) + 1);
            // Two chains of three draws, the first chain in front: draw s of the second chain is
            // at 3 + s.
            ASSERT_EQ(values.size(), 6u);
            for (int chain = 0; chain < 2; ++chain)
                for (int s = 0; s < 3; ++s)
                    EXPECT_EQ(values[static_cast<std::size_t>(chain * 3 + s)],
                              result.Draw(chain, column, s));
        }
    }
}

TEST(PeriodSlice, RefusesWhatHasNoPeriodToTake)
{
    test::DynamicFixture fixture;
    // Nobody is present in 2024-03.
    fixture.present = {{true, true, false, true},
                       {true, true, false, true},
                       {false, true, false, true},
                       {true, true, false, false},
                       {true, true, false, true}};
    test::TempFolder folder;
    const auto index = test::WriteDynamicFolder(folder, fixture);
    // The period belongs to the fit but is empty, so the answer says that nobody is present and
    // not that the period is unknown.
    const auto empty = LoadWorkspaceAt({index}, {}, "2024-03");
    ASSERT_FALSE(empty.Done());
    EXPECT_EQ(empty.messages,
              std::vector<std::string>{"No individual is present in period 2024-03."});

    const auto unknown = LoadWorkspaceAt({index}, {}, "2025-01");
    ASSERT_FALSE(unknown.Done());
    // Only the period asked for must appear in the message; the rest of the wording is left open.
    EXPECT_NE(unknown.messages.front().find("2025-01"), std::string::npos);

    // Draws that are not a dynamic fit's: the same strengths as an ordinary
    // fit's folder.
    test::TempFolder plain;
    const auto plainIndex = test::WritePeriodAsStaticFolder(plain, fixture, 1);
    const auto notDynamic = LoadWorkspaceAt({plainIndex}, {}, "2024-01");
    ASSERT_FALSE(notDynamic.Done());
    // The refusal is about the kind of draws and not the date: it is built from the path and the
    // format found.
    EXPECT_EQ(notDynamic.messages,
              std::vector<std::string>{NotDynamicMessage(plainIndex, InputFormat::CodaIndex)});
    // ... which loads as always without a period.
    const auto loaded = LoadWorkspaceAt({plainIndex}, {}, "");
    ASSERT_TRUE(loaded.Done());
    EXPECT_FALSE((*loaded.value)->dynamic.has_value());

    // tau is a family of its own: taken as any draws are, but not with a
    // period.
    const auto tau = LoadWorkspaceAt({index}, {"tau", {}}, "");
    // Without a period there is nothing to slice, and the family loads like any ordinary draws,
    // with no dynamic part in the workspace.
    ASSERT_TRUE(tau.Done());
    EXPECT_FALSE((*tau.value)->dynamic.has_value());
    // The same files and family as just loaded, so the period alone is what turns the load into a
    // refusal.
    EXPECT_FALSE(LoadWorkspaceAt({index}, {"tau", {}}, "2024-01").Done());
}

} // namespace
} // namespace tallymere
