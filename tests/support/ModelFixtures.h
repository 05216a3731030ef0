#pragma once

// Small builders shared by the model, command-line and window tests.

#include "SampleStore.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tallymere::test
{

// A store holding `columns` as if they had been read from a file.
inline SampleStore StoreOf(std::vector<std::vector<double>> columns)
{
    SampleStore store;
    store.ColumnsRead = static_cast<std::int32_t>(columns.size());
    store.SamplesPerColumn =
        columns.empty() ? 0 : static_cast<std::int32_t>(columns.front().size());
    store.columns = std::move(columns);
    store.DataLoaded = store.SamplesPerColumn > 0;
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
