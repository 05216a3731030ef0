#pragma once

// The convergence fixture the diagnostics and effects suites share
// (tests/model/fixtures/diagnostics): chains.csv holds case,chain,value rows
// under a header, chains numbered from 1 in order; reference.csv holds the
// figures a reference package gave for each case.

#include "MiniCsv.h"
#include "TempFolder.h"
#include "analysis/Diagnostics.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tallymere::test
{

using ChainValues = std::vector<std::vector<double>>;

inline const std::string kDiagnosticsFixtures =
    std::string(TALLYMERE_MODEL_FIXTURES) + "/diagnostics/";

// Every case of chains.csv, by name.
inline std::map<std::string, ChainValues> ReadFixtureChains()
{
    std::map<std::string, ChainValues> cases;
    const CsvRows rows = ParseCsv(ReadAll(kDiagnosticsFixtures + "chains.csv"));
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ChainValues& chains = cases[rows[r].at(0)];
        const auto chain = static_cast<std::size_t>(std::stoi(rows[r].at(1)));
        chains.resize(std::max(chains.size(), chain));
        chains[chain - 1].push_back(std::stod(rows[r].at(2)));
    }
    return cases;
}

// The chains as the views the diagnostics take.
inline Chains ChainViews(const ChainValues& chains)
{
    return Chains(chains.begin(), chains.end());
}

} // namespace tallymere::test
