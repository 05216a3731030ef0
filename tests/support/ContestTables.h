#pragma once

#include "input/ContestTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tallymere::testing_support
{

// A table of individuals named "1".."n" with the given wins (row beats
// column), as the reader would give it.
inline ContestTable TableOfWins(const std::vector<std::vector<std::int64_t>>& wins)
{
    ContestTable table;
    for (std::size_t k = 0; k < wins.size(); ++k) {
        table.names.push_back(std::to_string(k + 1));
        table.labels.push_back(table.names.back());
        table.wins.insert(table.wins.end(), wins[k].begin(), wins[k].end());
    }
    return table;
}

// Adds drawn contests to `table`: draws[i][j] (0-based, i < j) between
// individuals i + 1 and j + 1, as rows of its contest list, the way the
// reader keeps them.
inline void AddDraws(ContestTable& table, const std::vector<std::vector<std::int64_t>>& draws)
{
    for (std::size_t i = 0; i < draws.size(); ++i)
        for (std::size_t j = i + 1; j < draws[i].size(); ++j)
            if (draws[i][j] > 0) {
                SequencedContest contest;
                contest.winner = static_cast<int>(i);
                contest.loser = static_cast<int>(j);
                contest.count = draws[i][j];
                contest.draw = true;
                table.sequence.push_back(contest);
                table.draws += draws[i][j];
            }
}

} // namespace tallymere::testing_support
