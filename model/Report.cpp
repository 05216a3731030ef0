#include "Report.h"

#include "TextForm.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tallymere
{

bool ComesFirst(const RankList& list, std::size_t a, std::size_t b)
{
    if (list.counts[a] != list.counts[b])
        return list.counts[a] > list.counts[b];
    return a > b;
}

namespace
{

template <typename T>
std::vector<T> Permuted(const std::vector<T>& items, const std::vector<std::size_t>& from,
                        std::size_t itemsPerRecord)
{
    std::vector<T> result(items.size());
    for (std::size_t r = 0; r < from.size(); ++r)
        std::copy_n(items.begin() + static_cast<std::ptrdiff_t>(from[r] * itemsPerRecord),
                    itemsPerRecord,
                    result.begin() + static_cast<std::ptrdiff_t>(r * itemsPerRecord));
    return result;
}

} // namespace

void SortTallies(RankList& list)
{
    std::vector<std::size_t> from(list.size());
    std::iota(from.begin(), from.end(), std::size_t{0});
    std::sort(from.begin(), from.end(),
              [&list](std::size_t a, std::size_t b) { return ComesFirst(list, a, b); });

    const auto length = static_cast<std::size_t>(list.individuals);
    list.orders = Permuted(list.orders, from, length);
    list.counts = Permuted(list.counts, from, 1);
    if (list.probabilities.size() == list.size())
        list.probabilities = Permuted(list.probabilities, from, 1);
    std::vector<std::uint64_t>().swap(list.tallySlots);
    list.indexedRecords = 0;
}

std::string OrderString(const RankList& list, std::size_t record,
                        const std::array<std::string, kTableSize + 1>& labels)
{
    std::string text = " ";
    for (const std::uint8_t individual : list.Order(record)) {
        if (individual <= kTableSize)
            text += labels[individual];
        text += ' ';
    }
    return text;
}

namespace
{

constexpr int kTableLines = 31;

std::vector<std::string> HeaderLines()
{
    return {"Columns: ", "  1. Order of individuals (strongest to weakest) ",
            "  2. Posterior probability  ", "  3. Cumulative probability ", " "};
}

} // namespace

std::vector<std::string> ReportStep(AnalysisState& state, const std::string& decimalSeparator)
{
    RankList& list = state.RankListHead;
    const long long total = std::accumulate(list.counts.begin(), list.counts.end(), 0LL);
    SortTallies(list);

    std::vector<std::string> lines = HeaderLines();
    list.probabilities.assign(list.size(), 0.0L);
    double cumulative = 0.0;
    std::int32_t belowCredibleLevel = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const long double probability =
            static_cast<long double>(list.counts[i]) / static_cast<long double>(total);
        list.probabilities[i] = probability;
        cumulative = static_cast<double>(probability + static_cast<long double>(cumulative));
        if (0.95L > static_cast<long double>(cumulative))
            ++belowCredibleLevel;
        if (i < static_cast<std::size_t>(kTableLines))
            lines.push_back(" " + OrderString(list, i, state.IndividualLabel) + "  " +
                            FixedText(probability, 6, 4) + "   " +
                            SignificantFixedText(cumulative, 6, 4, decimalSeparator));
    }
    lines.push_back(" ");
    lines.push_back("# orderings in 95% credibility set = " +
                    std::to_string(belowCredibleLevel + 1));
    return lines;
}

std::vector<std::string> SummaryLines(int individualCount, bool focalModel, int focalIndividual,
                                      int samplesPerColumn)
{
    std::vector<std::string> lines{"There are " + std::to_string(individualCount) +
                                   " individuals."};
    if (focalModel) {
        lines.push_back("The focal individual is # " + std::to_string(focalIndividual));
        lines.push_back(std::to_string(samplesPerColumn) + " estimates for each of " +
                        std::to_string(individualCount - 1) + " other individuals read.");
    }
    lines.push_back(" ");
    lines.push_back(std::string(43, '='));
    lines.push_back(" ");
    return lines;
}

std::vector<std::string> GatherStats(AnalysisState& state, const SampleStore& store,
                                     const std::string& decimalSeparator)
{
    TallyWalk(state, store);
    return ReportStep(state, decimalSeparator);
}

} // namespace tallymere
