#pragma once

#include "Capacity.h"
#include "RankList.h"

#include <array>
#include <cstdint>
#include <string>

namespace tallymere {

// The rank rows of the Posterior Explorer, shared by every explorer window.
// Rows, individuals and member positions are 1-based (slot 0 unused).
// Between operations every individual that is not dropped is a member of
// exactly one row 1..GroupCount, and the row sizes plus DroppedCount add up
// to ExplorerIndividuals.
struct ExplorerState {
    using Row = std::array<std::int32_t, kTableSize + 1>;

    std::int32_t ExplorerIndividuals = 0; // n
    std::array<std::string, kTableSize + 1> ExplorerLabel{};
    const tallymere::RankList* RankList = nullptr; // the latest analysis' list, not owned
    std::int32_t GroupCount = 0;
    std::array<std::int32_t, kTableSize + 1> GroupSize{};
    std::array<Row, kTableSize + 1> GroupMembers{};
    std::array<Row, kTableSize + 1> RankNumbers{};
    // [0] ranks column, [1] individuals column; row 0 is the header.
    std::array<std::array<std::string, kTableSize + 1>, 2> CellText{};
    // Rows the grid shows, header included (what SetRows and the operations set).
    std::int32_t GridRows = 0;
    bool RowSelected = false;
    std::int32_t SelectedRow = 0;
    std::array<bool, kTableSize + 1> Marked{};
    std::int32_t DownRow = -1;
    std::int32_t DownCol = -1;
    std::array<std::int32_t, kTableSize + 1> DroppedList{};
    std::int32_t DroppedCount = 0;
    bool CombineEnabled = false;
    bool SplitEnabled = false;
    bool DropEnabled = false;
    std::string PosteriorText;
};

// --- contents (creation and loading) ---
void CreateExplorer(ExplorerState& s); // the state part of a new explorer window
void SetRankList(ExplorerState& s, const RankList* first);
void SetRows(ExplorerState& s, int rows); // n = GroupCount = rows - 1
void SetLabel(ExplorerState& s, int individual, const std::string& text);
void SetCell(ExplorerState& s, int column, int row, const std::string& text);
void FillFromRankList(ExplorerState& s);
void RecomputeRankNumbers(ExplorerState& s);
void ShowRankNumbers(ExplorerState& s, int row);
void ShowMembers(ExplorerState& s, int row);

// --- posterior ---
bool IsDropped(const ExplorerState& s, int individual);
bool OrderFits(const ExplorerState& s, std::size_t record);
void UpdatePosterior(ExplorerState& s);
// The posterior sum that UpdatePosterior words, in extended precision.
long double PosteriorSum(const ExplorerState& s);

// --- selection and marking: a press over grid cell (column, row); -1, -1 outside ---
void Press(ExplorerState& s, int column, int row);

// --- group operations ---
void CombineButtonClick(ExplorerState& s);
void SplitButtonClick(ExplorerState& s);
void DropButtonClick(ExplorerState& s);
void RestoreButtonClick(ExplorerState& s);
void MoveGroup(ExplorerState& s, int from, int to);
void Release(ExplorerState& s, int column, int row);

} // namespace tallymere
