// The EloRating package's own figures, made by fixtures/elo/make-reference.sh
// on its example data (adv, advpres, adv2) and on made-up sequences with
// entries, exits, draws and intensities: every day's rating, the ranking on
// the last day, the stability index and the best k with its curve.

#include "MiniCsv.h"
#include "common/CalendarDate.h"
#include "input/ContestTable.h"
#include "timeline/EloOptimum.h"
#include "timeline/EloRatings.h"
#include "timeline/Presence.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

const std::filesystem::path kEloFixtures = std::filesystem::path(TALLYMERE_MODEL_FIXTURES) / "elo";

std::string FixtureText(const std::string& name)
{
    std::ifstream in(kEloFixtures / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

test::CsvRows FixtureRows(const std::string& name)
{
    // The erase needs at least one row, so the file must hold its header even when it has no data.
    test::CsvRows rows = test::ParseCsv(FixtureText(name));
    rows.erase(rows.begin()); // the header
    return rows;
}

// One row of cases.csv, keyed by the column names in its header. Lookup goes through at(), so a
// column the file lacks throws std::out_of_range and is not read as empty text.
struct PackageCase {
    std::map<std::string, std::string> field;
    const std::string& operator[](const std::string& name) const { return field.at(name); }
};

std::vector<PackageCase> PackageCases()
{
    const test::CsvRows rows = test::ParseCsv(FixtureText("cases.csv"));
    std::vector<PackageCase> cases;
    // Row 0 supplies the keys, so the cases start at row 1.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        PackageCase c;
        for (std::size_t f = 0; f < rows[0].size(); ++f)
            c.field[rows[0][f]] = rows[r][f];
        cases.push_back(c);
    }
    return cases;
}

// "TYPE=K;TYPE=K" or one k.
void SetK(const std::string& text, const ContestTable& table, EloSettings& settings)
{
    if (text.find('=') == std::string::npos) {
        settings.k = std::stod(text);
        return;
    }
    // kByIntensity runs parallel to table.intensities. With the kinds {threat, fight},
    // "fight=200;threat=100" becomes {100, 200}, whatever the order of the pairs; a kind the text
    // leaves out keeps 0.
    settings.kByIntensity.assign(table.intensities.size(), 0);
    std::stringstream pairs(text);
    std::string pair;
    while (std::getline(pairs, pair, ';')) {
        const std::size_t equals = pair.find('=');
        // The kind's position in the table becomes the index of its k, so the text may name only
        // kinds that the table holds.
        const auto found =
            std::find(table.intensities.begin(), table.intensities.end(), pair.substr(0, equals));
        settings.kByIntensity[static_cast<std::size_t>(found - table.intensities.begin())] =
            std::stod(pair.substr(equals + 1));
    }
}

// Everything one case needs for its checks. The history knows individuals only by number, so the
// table has to travel with it to give them names.
struct PackageRun {
    ContestTable table;
    Presence presence;
    EloSettings settings;
    EloHistory history;
};

// Reads a case's contests and reruns them under the settings in its row. The table comes first
// because the stays and the k per kind are both resolved against it.
PackageRun RunCase(const PackageCase& c)
{
    PackageRun run;
    run.table = ReadContestTable(FixtureText(c["case"] + "-contests.csv"));
    run.presence = c["presence"] == "1"
                       ? ReadPresence(FixtureText(c["case"] + "-presence.csv"), run.table)
                       : EveryonePresent(run.table);
    CheckContestsPresent(run.table, run.presence);
    SetK(c["k"], run.table, run.settings);
    // Text other than the values tested for falls through to the normal curve here and to the
    // average entry below.
    run.settings.curve = c["prob"] == "logistic" ? EloCurve::Logistic : EloCurve::Normal;
    run.settings.entry = c["init"] == "bottom"       ? EloEntry::Bottom
                         : c["init"] == "bottom_low" ? EloEntry::BottomLow
                                                     : EloEntry::Average;
    run.history = RunElo(run.table, run.presence, run.settings);
    return run;
}

class PackageFixture : public testing::TestWithParam<PackageCase>
{
};

TEST_P(PackageFixture, EveryDaysRatingsBitForBit)
{
    const PackageRun run = RunCase(GetParam());
    // Keyed by date and name, so the order of the rows in the CSV does not matter, while a rating
    // missing or surplus on either side still fails the comparison.
    std::map<std::pair<std::string, std::string>, double> expected;
    for (const auto& row : FixtureRows(GetParam()["case"] + "-trajectories.csv"))
        expected[{row[0], row[1]}] = std::stod(row[2]);
    std::map<std::pair<std::string, std::string>, double> got;
    // NaN marks a day on which an individual has no rating. It has to be left out, since NaN
    // equals nothing and would fail the map comparison.
    for (int day = 0; day < run.history.days; ++day)
        for (int i = 0; i < run.history.individuals; ++i)
            if (!std::isnan(run.history.Rating(day, i)))
                got[{IsoDate(run.history.firstDay + day),
                     run.table.names[static_cast<std::size_t>(i)]}] = run.history.Rating(day, i);
    EXPECT_EQ(got, expected);
}

TEST_P(PackageFixture, LastDaysRankingInThePackagesOrder)
{
    const PackageRun run = RunCase(GetParam());
    std::vector<std::pair<std::string, double>> expected;
    for (const auto& row : FixtureRows(GetParam()["case"] + "-ratings.csv"))
        expected.emplace_back(row[0], std::stod(row[1]));
    std::vector<std::pair<std::string, double>> got;
    // The pairs are compared as a sequence, so individuals with equal ratings must also come out
    // in the package's order.
    for (const RatedIndividual& r : RatingsOn(run.history, run.presence, run.history.days - 1))
        got.emplace_back(run.table.names[static_cast<std::size_t>(r.individual)], r.rating);
    EXPECT_EQ(got, expected);
}

TEST_P(PackageFixture, StabilityIndexExactly)
{
    const PackageRun run = RunCase(GetParam());
    // StabilityOver counts days from the start of the history, so the calendar dates are shifted:
    // with a first day of 1 March, 3 March becomes 2.
    const int from = *ParseIsoDay(GetParam()["from"]) - run.history.firstDay;
    const int to = *ParseIsoDay(GetParam()["to"]) - run.history.firstDay;
    const StabilityIndex index = StabilityOver(run.history, from, to);
    EXPECT_EQ(index.weighted, std::stod(GetParam()["S"]));
    EXPECT_EQ(index.unweighted, std::stod(GetParam()["S_unweighted"]));
}

// The cases without draws: the package scores a draw as a win in its
// likelihood, which is not followed here.
std::vector<PackageCase> CasesWithBestK()
{
    std::vector<PackageCase> cases;
    for (const PackageCase& c : PackageCases())
        if (c["best_k"] != "NA")
            cases.push_back(c);
    return cases;
}

// A fixture of its own, so that it can be instantiated with only the cases that have a best k.
class PackageBestK : public testing::TestWithParam<PackageCase>
{
};

TEST_P(PackageBestK, BestKAndItsCurve)
{
    const PackageCase& c = GetParam();
    const PackageRun run = RunCase(c);
    const bool byIntensity = c["best_k"].find('=') != std::string::npos;
    KSearch search;
    // From 10 to 300 in 30 points is a step of 290 / 29 = 10. Each further kind multiplies the
    // grid by 30, hence the coarse axis; a single k is searched with the defaults of KSearch.
    if (byIntensity) {
        search.lo = 10;
        search.hi = 300;
        search.resolution = 30;
        search.byIntensity = true;
    }
    const KOptimum optimum = OptimizeK(run.table, run.settings, search);
    EXPECT_NEAR(optimum.logLikelihood, std::stod(c["log_likelihood"]), 1e-9);
    if (byIntensity) {
        // SetK puts the expected values into the order of table.intensities, which is also the
        // order within optimum.best. Only the optimum is compared for these cases, not the curve.
        EloSettings best = run.settings;
        SetK(c["best_k"], run.table, best);
        EXPECT_EQ(optimum.best, best.kByIntensity);
        return;
    }
    EXPECT_EQ(optimum.best, std::vector<double>{std::stod(c["best_k"])});
    const test::CsvRows curve = FixtureRows(c["case"] + "-curve.csv");
    // Must stop the test on a mismatch, because the loop indexes both curves with the same p.
    ASSERT_EQ(curve.size(), optimum.curve.size());
    for (std::size_t p = 0; p < curve.size(); ++p) {
        EXPECT_EQ(optimum.curve[p].k.front(), std::stod(curve[p][0]));
        // the package's CSV holds 15 significant digits
        EXPECT_NEAR(optimum.curve[p].logLikelihood, std::stod(curve[p][1]), 1e-9);
    }
}

// GoogleTest accepts only letters, digits and underscores in a test name, so the hyphens are
// replaced here, while the file names keep them. Names must stay unique: "a-b" and "a_b" would
// collide.
std::string CaseName(const testing::TestParamInfo<PackageCase>& row)
{
    std::string name = row.param["case"];
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(EloRating, PackageFixture, testing::ValuesIn(PackageCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(EloRating, PackageBestK, testing::ValuesIn(CasesWithBestK()), CaseName);

} // namespace
} // namespace tallymere
