// The report of a dynamic fit's draws: the strengths' bands over the
// periods from the draws of every period, the rank table of the period
// analysed, the period in "What was read", and the dynamic model in the
// methods with fit.json's s, t and period length.

#include "report/DynamicSection.h"

#include "DynamicFolders.h"
#include "MiniHtml.h"
#include "TempFolder.h"
#include "analysis/TableFormats.h"
#include "common/DecimalToDouble.h"
#include "common/Quantile.h"
#include "common/TextFields.h"
#include "report/HtmlReport.h"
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

// TheReportShowsThePeriodItsRanksAndTheModel looks for these values in the methods text: prior_sd
// as "s = 2.5", tau_sd as "t = 0.75", the seed as "seed 17" and the four monthly periods. A value
// changed here has to change there too.
constexpr const char* kDynamicFitJson =
    "{\"contests\": \"contests.csv\", \"link\": \"logit\", \"prior_sd\": 2.5, \"chains\": 2, "
    "\"samples\": 60, \"warmup\": 100, \"seed\": \"17\", \"focal\": null, \"predictors\": null, "
    "\"dynamic\": {\"period\": \"month\", \"tau_sd\": 0.75, \"presence\": null, "
    "\"periods\": 4}}\n";

// Loads the folder behind `index` with `period` as the one to analyse. A load that is not done
// adds a non-fatal failure with its first message and gives null, so each caller asserts on the
// pointer before it follows it.
WorkspacePtr LoadPeriod(const std::filesystem::path& index, const std::string& period)
{
    auto loaded = LoadWorkspaceAt({index}, {}, period);
    if (!loaded.Done())
        ADD_FAILURE() << loaded.messages.front();
    return loaded.Done() ? *loaded.value : nullptr;
}

TEST(DynamicSection, BandsAreThePooledQuantilesOfEachPresentPeriod)
{
    const test::DynamicFixture fixture;
    test::TempFolder folder;
    const WorkspacePtr workspace = LoadPeriod(test::WriteDynamicFolder(folder, fixture), "");
    ASSERT_NE(workspace, nullptr);
    const std::vector<IndividualBands> bands = StrengthBandsOf(*workspace->dynamic);
    ASSERT_EQ(bands.size(), fixture.names.size());
    for (const IndividualBands& individual : bands) {
        SCOPED_TRACE(individual.name);
        // Individuals are numbered from 1, the fixture's vectors from 0.
        const auto i = static_cast<std::size_t>(individual.individual - 1);
        EXPECT_EQ(individual.name, fixture.names[i]);
        std::vector<int> periods;
        for (const StrengthBand& band : individual.bands)
            periods.push_back(band.period + 1);
        // The periods the fixture marks as present, in rising order: an absent period must have no
        // band at all, not an empty one. Bands number their periods from 0 and the fixture from 1,
        // hence the + 1 above and the - 1 below.
        std::vector<int> expected;
        for (int k = 1; k <= fixture.Periods(); ++k)
            if (fixture.present[i][static_cast<std::size_t>(k - 1)])
                expected.push_back(k);
        ASSERT_EQ(periods, expected);
        for (const StrengthBand& band : individual.bands) {
            // The draws of this individual and period from all chains in one vector. Each is read
            // back from the fixture's own text by DecimalToDouble, so the quantiles below can be
            // compared exactly, without a tolerance.
            std::vector<double> values;
            for (int chain = 1; chain <= fixture.chains; ++chain)
                for (int draw = 1; draw <= fixture.draws; ++draw)
                    values.push_back(*DecimalToDouble(test::DynamicFixture::Value(
                        individual.individual, band.period + 1, chain, draw)));
            // QuantileOfSorted works on ascending values, and the draws come chain by chain.
            std::sort(values.begin(), values.end());
            EXPECT_EQ(band.q2_5, QuantileOfSorted(values, 0.025));
            EXPECT_EQ(band.q25, QuantileOfSorted(values, 0.25));
            EXPECT_EQ(band.q50, QuantileOfSorted(values, 0.5));
            EXPECT_EQ(band.q75, QuantileOfSorted(values, 0.75));
            EXPECT_EQ(band.q97_5, QuantileOfSorted(values, 0.975));
        }
    }
    // Birch's absence in 2024-03 breaks its line in two; Damson, gone
    // after 2024-02, has one. The tips give the figures of the period
    // analysed, 2024-03.
    const std::string svg = StrengthBandsSvg(bands, workspace->dynamic->layout, 2, "bands");
    const test::MiniHtmlDocument doc = test::ParseMiniHtml(svg);
    EXPECT_TRUE(doc.errors.empty()) << doc.errors.front();
    // Without the count, at() would throw when the figure has no polyline, where a plain mismatch
    // says more.
    const auto polylines = doc.elements.count("polyline") ? doc.elements.at("polyline") : 0;
    EXPECT_EQ(polylines, 6); // one run each, two for Birch
    EXPECT_NE(svg.find("Birch: absent in 2024-03"), std::string::npos);
    // Elm is the fifth individual, so bands[4]. Its third band is 2024-03 only because it is
    // present in both months before: an absent month would leave no band and move the index.
    EXPECT_NE(svg.find("Elm in 2024-03: median " + ShortestText(bands[4].bands[2].q50)),
              std::string::npos);
}

TEST(DynamicSection, TheReportShowsThePeriodItsRanksAndTheModel)
{
    const test::DynamicFixture fixture;
    test::TempFolder folder;
    const auto index = test::WriteDynamicFolder(folder, fixture, kDynamicFitJson);
    // The period is asked for by its label, and "period 3 of 4" below is its place in the fit.
    const WorkspacePtr workspace = LoadPeriod(index, "2024-03");
    ASSERT_NE(workspace, nullptr);
    SettingsState settings;
    SetUpSettingsAfterLoad(settings, *workspace);
    const auto result = Analyze(workspace->samples, CopyAnalysisSettings(settings));
    const ReportData data = GatherReportData(workspace, result);
    const std::string html = HtmlReport(data);
    const test::MiniHtmlDocument doc = test::ParseMiniHtml(html);
    ASSERT_TRUE(doc.errors.empty()) << doc.errors.front();

    // The label "Period" and its value follow each other without a space in the parsed text.
    EXPECT_NE(doc.text.find("Period2024-03 (period 3 of 4, 2024-03-01 to 2024-03-31)"),
              std::string::npos);
    EXPECT_NE(html.find("<section id=\"strengths-over-time\">"), std::string::npos);
    EXPECT_NE(html.find("href=\"#strengths-over-time\""), std::string::npos);
    // s, t and the periods from fit.json.
    EXPECT_NE(doc.text.find("over 4 periods of calendar months (2024-01 to 2024-04)"),
              std::string::npos);
    EXPECT_NE(doc.text.find("Normal(0, s^2), s = 2.5"), std::string::npos);
    EXPECT_NE(doc.text.find("Half-Normal(0, t^2), t = 0.75"), std::string::npos);
    EXPECT_NE(doc.text.find("seed 17"), std::string::npos);
    EXPECT_EQ(doc.text.find("independent Normal"), std::string::npos) << "the static model";

    // The period's rank table: the three present, by name, with the ranks
    // `ranks --format csv` prints.
    const auto table = std::find_if(doc.tables.begin(), doc.tables.end(), [](const auto& t) {
        // The size is tested first because shorter tables are searched as well, and they have no
        // sixth header.
        return t.header.size() > 5 && t.header[5] == "P(rank 1)";
    });
    ASSERT_NE(table, doc.tables.end());
    ASSERT_EQ(table->rows.size(), 3u);
    const std::vector<int> present = fixture.PresentIn(3);
    for (std::size_t r = 0; r < 3; ++r) {
        // Two numberings meet here. `k` counts the individuals of the period analysed, 1 to 3, and
        // indexes the ranks, while present[r] is the number in the whole fit, which names and
        // strengthBands use. Elm, for one, is 5 in the fit but can be at most 3 among the ranks.
        const auto k = static_cast<int>(r) + 1;
        EXPECT_EQ(table->rows[r][1].text, fixture.names[static_cast<std::size_t>(present[r] - 1)]);
        EXPECT_EQ(table->rows[r][6].title, ShortestText(data.ranks.MeanRank(k)));
        EXPECT_EQ(table->rows[r][5].title, ShortestText(data.ranks.RankProbability(k, 1)));
        // Stays null when the individual has no band for the period; 2 is the third period counted
        // from 0. The assertion after the loops stops the test before a null is followed.
        const StrengthBand* band = nullptr;
        for (const IndividualBands& individual : data.strengthBands)
            if (individual.individual == present[r])
                for (const StrengthBand& b : individual.bands)
                    if (b.period == 2)
                        band = &b;
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(table->rows[r][2].title, ShortestText(band->q50));
    }

    // An ordinary fit's draws have none of it.
    test::TempFolder plain;
    // Period 3 alone, written as a static fit. The ranks handed to DynamicSection are still those
    // of the dynamic report, so the empty result has to come from the workspace.
    const WorkspacePtr alone = LoadPeriod(test::WritePeriodAsStaticFolder(plain, fixture, 3), "");
    ASSERT_NE(alone, nullptr);
    EXPECT_TRUE(DynamicSection(*alone, {}, data.ranks, {}).empty());
    EXPECT_TRUE(PeriodFact(*alone).empty());
    EXPECT_TRUE(DynamicModelText(*alone).empty());
}

} // namespace
} // namespace tallymere
