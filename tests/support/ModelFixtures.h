#pragma once

// Small builders shared by the model, command-line and window tests.

#include "input/SampleStore.h"

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tallymere::test
{

using Columns = std::vector<std::vector<double>>;

// A store holding `columns` as if they had been read from a file, with the
// chains' lengths when it holds several chains.
inline SampleStore StoreOf(const Columns& columns, std::vector<std::int32_t> chainLengths = {})
{
    SampleStore store;
    store.ColumnsRead = static_cast<std::int32_t>(columns.size());
    store.SamplesPerColumn =
        columns.empty() ? 0 : static_cast<std::int32_t>(columns.front().size());
    store.columns = SampleColumns(columns);
    store.DataLoaded = store.SamplesPerColumn > 0;
    store.ChainLengths = std::move(chainLengths);
    return store;
}

// The columns of a store as plain vectors.
inline Columns ColumnsOf(const SampleColumns& columns)
{
    Columns vectors;
    for (const std::span<const double> column : columns)
        vectors.emplace_back(column.begin(), column.end());
    return vectors;
}

// The same doubles bit for bit (so 0.0 differs from -0.0), column by column.
inline bool SameBits(const Columns& a, const Columns& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].size() != b[k].size())
            return false;
        for (std::size_t i = 0; i < a[k].size(); ++i) {
            if (std::bit_cast<std::uint64_t>(a[k][i]) != std::bit_cast<std::uint64_t>(b[k][i]))
                return false;
        }
    }
    return true;
}

inline bool SameBits(const SampleColumns& a, const Columns& b)
{
    return SameBits(ColumnsOf(a), b);
}

inline bool SameBits(const SampleColumns& a, const SampleColumns& b)
{
    return SameBits(ColumnsOf(a), ColumnsOf(b));
}

// The fields in which two stores differ, "" when they are the same (the
// columns compared bit for bit). Free of any test framework, so that every
// suite can assert on it.
inline std::string StoreDifference(const SampleStore& actual, const SampleStore& expected)
{
    std::string difference;
    const auto field = [&](bool same, const char* name) {
        if (!same)
            difference += difference.empty() ? name : std::string(", ") + name;
    };
    field(SameBits(actual.columns, expected.columns), "columns");
    field(actual.LastIteration == expected.LastIteration, "LastIteration");
    field(actual.SamplesPerColumn == expected.SamplesPerColumn, "SamplesPerColumn");
    field(actual.ColumnsRead == expected.ColumnsRead, "ColumnsRead");
    field(actual.DataLoaded == expected.DataLoaded, "DataLoaded");
    field(actual.ChainLengths == expected.ChainLengths, "ChainLengths");
    return difference;
}

// A store that no test text or file gives, standing for an earlier load.
inline SampleStore EarlierLoad()
{
    SampleStore store;
    store.columns = SampleColumns(Columns{{0.125, -2.5}, {7.75, 5e-324}});
    store.LastIteration = 4096;
    store.SamplesPerColumn = 2;
    store.ColumnsRead = 2;
    store.DataLoaded = true;
    store.ChainLengths = {1, 1};
    return store;
}

// The five lines every report starts with.
inline const std::vector<std::string>& ReportHeader()
{
    static const std::vector<std::string> header{
        "Columns: ", "  1. Order of individuals (strongest to weakest) ",
        "  2. Posterior probability  ", "  3. Cumulative probability ", " "};
    return header;
}

// The rule that closes each report's summary.
inline const std::string kReportRule(43, '=');

} // namespace tallymere::test
