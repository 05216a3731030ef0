#pragma once

// Small dynamic fits' folders written by the tests: hand-made draws of
// d[i,k] with known values, and the files a dynamic fit writes beside them
// (individuals.csv, periods.csv, presence.csv, fit.json). Also the same
// draws of one period written as an ordinary fit's d[1]..d[m] folder, which
// every period slice must load exactly as. Free of any test framework.

#include "TempFolder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tallymere::test
{

// Who is present when in the little fit: five individuals over four
// monthly periods 2024-01 .. 2024-04. Birch is absent in period 3 (a gap
// between its first and last periods), Cedar enters in period 2, Damson
// leaves after period 2.
struct DynamicFixture {
    std::vector<std::string> names{"Alder", "Birch", "Cedar", "Damson", "Elm"};
    std::vector<std::string> labels{"2024-01", "2024-02", "2024-03", "2024-04"};
    std::vector<std::string> starts{"2024-01-01", "2024-02-01", "2024-03-01", "2024-04-01"};
    std::vector<std::string> ends{"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30"};
    // present[i][k], 0-based.
    std::vector<std::vector<bool>> present{{true, true, true, true},
                                           {true, true, false, true},
                                           {false, true, true, true},
                                           {true, true, false, false},
                                           {true, true, true, true}};
    int chains = 2;
    int draws = 60; // per chain

    int Periods() const { return static_cast<int>(labels.size()); }

    // The draw's text of d[i,k] (1-based i, k) in `chain` at `draw`: the
    // strengths drift apart over time and overlap enough that several
    // orderings have posterior mass.
    static std::string Value(int i, int k, int chain, int draw)
    {
        const double value = 0.35 * i - 0.25 * k * (i % 2 == 0 ? 1 : -1) +
                             0.9 * std::sin(1.7 * i + 2.3 * k + 0.61 * draw + 1.3 * chain);
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", value);
        return text;
    }

    // The individuals present in period k (1-based numbers).
    std::vector<int> PresentIn(int k) const
    {
        std::vector<int> individuals;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (present[i][static_cast<std::size_t>(k - 1)])
                individuals.push_back(static_cast<int>(i) + 1);
        }
        return individuals;
    }
};

// Writes a CODA index set of `columns` (name, value of chain c at draw j)
// into `folder`: CODAindex.txt and CODAchain1.txt...
template <typename ValueOf>
void WriteCodaSet(const TempFolder& folder, const std::string& prefix,
                  const std::vector<std::string>& columns, int chains, int draws,
                  const ValueOf& valueOf)
{
    std::string index;
    for (std::size_t v = 0; v < columns.size(); ++v) {
        const auto first = static_cast<int>(v) * draws + 1;
        index += columns[v] + "\t" + std::to_string(first) + "\t" +
                 std::to_string(first + draws - 1) + "\n";
    }
    folder.Write(prefix + "CODAindex.txt", index);
    for (int chain = 1; chain <= chains; ++chain) {
        std::string text;
        for (std::size_t v = 0; v < columns.size(); ++v) {
            for (int draw = 1; draw <= draws; ++draw)
                text += std::to_string(1000 + draw) + "\t" +
                        valueOf(static_cast<int>(v), chain, draw) + "\n";
        }
        folder.Write(prefix + "CODAchain" + std::to_string(chain) + ".txt", text);
    }
}

inline std::string IndividualsCsv(const std::vector<std::string>& names)
{
    std::string text = "number,name\n";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += std::to_string(i + 1) + "," + names[i] + "\n";
    return text;
}

// The dynamic fit's folder of `fixture` in `folder`: d[i,k] column by
// column (individual by individual, as the sampler writes them), then tau; returns the
// index's path. `fitJson` is written as fit.json when not empty.
inline std::filesystem::path WriteDynamicFolder(const TempFolder& folder,
                                                const DynamicFixture& fixture,
                                                const std::string& fitJson = {})
{
    std::vector<std::string> columns;
    std::vector<std::pair<int, int>> strengths; // (i, k) of each d column
    for (int i = 1; i <= static_cast<int>(fixture.names.size()); ++i) {
        for (int k = 1; k <= fixture.Periods(); ++k) {
            if (!fixture.present[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)])
                continue;
            columns.push_back("d[" + std::to_string(i) + "," + std::to_string(k) + "]");
            strengths.emplace_back(i, k);
        }
    }
    columns.push_back("tau");
    WriteCodaSet(folder, "", columns, fixture.chains, fixture.draws,
                 [&](int v, int chain, int draw) {
                     if (static_cast<std::size_t>(v) == strengths.size())
                         return "0." + std::to_string(300 + 10 * chain + draw % 10);
                     const auto [i, k] = strengths[static_cast<std::size_t>(v)];
                     return DynamicFixture::Value(i, k, chain, draw);
                 });
    folder.Write("individuals.csv", IndividualsCsv(fixture.names));
    std::string periods = "period,start,end,label\n";
    for (int k = 1; k <= fixture.Periods(); ++k) {
        const auto at = static_cast<std::size_t>(k - 1);
        periods += std::to_string(k) + "," + fixture.starts[at] + "," + fixture.ends[at] + "," +
                   fixture.labels[at] + "\n";
    }
    folder.Write("periods.csv", periods);
    std::string presence = "individual,first_period,last_period\n";
    for (std::size_t i = 0; i < fixture.names.size(); ++i) {
        int first = 0;
        int last = 0;
        for (int k = 1; k <= fixture.Periods(); ++k) {
            if (fixture.present[i][static_cast<std::size_t>(k - 1)]) {
                first = first == 0 ? k : first;
                last = k;
            }
        }
        presence +=
            std::to_string(i + 1) + "," + std::to_string(first) + "," + std::to_string(last) + "\n";
    }
    folder.Write("presence.csv", presence);
    if (!fitJson.empty())
        folder.Write("fit.json", fitJson);
    return folder / "CODAindex.txt";
}

// Period k's strengths of `fixture` as an ordinary fit's folder: d[1]..d[m]
// for the m individuals present, named in its individuals.csv; returns the
// index's path.
inline std::filesystem::path WritePeriodAsStaticFolder(const TempFolder& folder,
                                                       const DynamicFixture& fixture, int k)
{
    const std::vector<int> present = fixture.PresentIn(k);
    std::vector<std::string> columns;
    std::vector<std::string> names;
    for (std::size_t j = 0; j < present.size(); ++j) {
        columns.push_back("d[" + std::to_string(j + 1) + "]");
        names.push_back(fixture.names[static_cast<std::size_t>(present[j] - 1)]);
    }
    WriteCodaSet(
        folder, "", columns, fixture.chains, fixture.draws, [&](int v, int chain, int draw) {
            return DynamicFixture::Value(present[static_cast<std::size_t>(v)], k, chain, draw);
        });
    folder.Write("individuals.csv", IndividualsCsv(names));
    return folder / "CODAindex.txt";
}

} // namespace tallymere::test
