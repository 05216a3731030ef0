#include "explorer/ExplorerState.h"

#include <algorithm>

namespace tallymere
{

namespace
{

bool IsRow(const ExplorerState& s, int row)
{
    return row >= 1 && row <= GroupCount(s);
}

bool HasSelectedRow(const ExplorerState& s)
{
    return s.Grid.RowSelected && IsRow(s, s.Grid.SelectedRow);
}

std::string ExplorerLabelOf(const ExplorerState& s, int individual)
{
    return individual >= 1 && individual <= kTableSize ? s.ExplorerLabel[individual]
                                                       : std::string();
}

std::string& MembersText(ExplorerState& s, int row)
{
    return s.Grid.CellText[1][static_cast<std::size_t>(row)];
}

void ShowRankNumbersOfEveryRow(ExplorerState& s)
{
    for (int r = 1; r <= GroupCount(s); ++r) {
        ShowRankNumbers(s, r);
    }
}

// The grid after the row count changed: one grid row per group, every row's
// texts made again.
void ShowEveryRow(ExplorerState& s)
{
    s.Grid.GridRows = GroupCount(s) + 1;
    for (int r = 1; r <= GroupCount(s); ++r) {
        ShowRankNumbers(s, r);
        ShowMembers(s, r);
    }
}

void ClearMarks(ExplorerGrid& grid)
{
    grid.Marked.fill(false);
}

// No row selected, none marked, no button but "Restore" available.
void ClearSelectionAndButtons(ExplorerGrid& grid)
{
    grid.RowSelected = false;
    grid.SelectedRow = 0;
    ClearMarks(grid);
    grid.CombineEnabled = false;
    grid.SplitEnabled = false;
    grid.DropEnabled = false;
}

// The selection ends after an operation; "Combine" and "Split" keep their
// state for the caller to decide.
void EndSelection(ExplorerGrid& grid)
{
    grid.RowSelected = false;
    grid.DropEnabled = false;
    ClearMarks(grid);
}

std::vector<bool> MarkedGroups(const ExplorerState& s)
{
    std::vector<bool> marked(static_cast<std::size_t>(GroupCount(s)), false);
    for (int r = 1; r <= GroupCount(s); ++r) {
        marked[static_cast<std::size_t>(r - 1)] = s.Grid.Marked[static_cast<std::size_t>(r)];
    }
    return marked;
}

void PressRankCell(ExplorerState& s, int row)
{
    ExplorerGrid& grid = s.Grid;
    if (grid.RowSelected && row == grid.SelectedRow) {
        ClearSelectionAndButtons(grid);
        return;
    }
    // Selecting never turns a button off: "Split" may stay on from an earlier
    // selection and "Combine" keeps whatever state it had.
    grid.RowSelected = true;
    grid.DropEnabled = true;
    ClearMarks(grid);
    grid.SelectedRow = row;
    if (GroupMembers(s, row).size() > 1) {
        grid.SplitEnabled = true;
    }
}

bool AnotherRowMarked(const ExplorerGrid& grid, int except)
{
    for (int r = 1; r <= kTableSize; ++r) {
        if (grid.Marked[r] && r != grid.SelectedRow && r != except) {
            return true;
        }
    }
    return false;
}

void PressIndividualsCell(ExplorerGrid& grid, int row)
{
    if (grid.Marked[row]) {
        grid.Marked[row] = false;
        grid.CombineEnabled = AnotherRowMarked(grid, row);
        return;
    }
    // The selected row's own cell can be marked, but that alone gives
    // "Combine" nothing to merge.
    if (row != grid.SelectedRow) {
        grid.CombineEnabled = true;
    }
    grid.Marked[row] = true;
}

} // namespace

void Press(ExplorerState& s, int column, int row)
{
    s.Grid.DownRow = row;
    s.Grid.DownCol = column;
    // The header and anything beyond the rows only remember where the drag
    // started; they are never selected or marked.
    if (!IsRow(s, row)) {
        return;
    }
    if (column == 0) {
        PressRankCell(s, row);
    } else if (column == 1 && s.Grid.RowSelected) {
        PressIndividualsCell(s.Grid, row);
    }
}

void CombineButtonClick(ExplorerState& s)
{
    if (HasSelectedRow(s)) {
        Combine(s.Groups, s.Grid.SelectedRow, MarkedGroups(s));
    }
    ShowEveryRow(s);
    EndSelection(s.Grid);
    UpdatePosterior(s);
    s.Grid.CombineEnabled = false;
}

void SplitButtonClick(ExplorerState& s)
{
    if (HasSelectedRow(s) && GroupMembers(s, s.Grid.SelectedRow).size() > 1) {
        const int selected = s.Grid.SelectedRow;
        const std::vector<int> members = GroupMembers(s, selected);
        const auto added = static_cast<int>(members.size()) - 1;
        const int oldCount = GroupCount(s);
        Split(s.Groups, selected);
        // The rows below move down with their texts; the new rows show their
        // member's label as it stands.
        for (int r = oldCount; r > selected; --r) {
            MembersText(s, r + added) = MembersText(s, r);
        }
        for (std::size_t k = 0; k < members.size(); ++k) {
            MembersText(s, selected + static_cast<int>(k)) = ExplorerLabelOf(s, members[k]);
        }
        ShowRankNumbersOfEveryRow(s);
        s.Grid.GridRows = GroupCount(s) + 1;
    }
    UpdatePosterior(s);
}

void DropButtonClick(ExplorerState& s)
{
    if (!HasSelectedRow(s)) {
        return;
    }
    Drop(s.Groups, s.Grid.SelectedRow);
    ShowEveryRow(s);
    ClearSelectionAndButtons(s.Grid);
    UpdatePosterior(s);
}

void KeepButtonClick(ExplorerState& s)
{
    if (!HasSelectedRow(s)) {
        return;
    }
    std::vector<bool> kept(static_cast<std::size_t>(GroupCount(s)) + 1, false);
    for (int r = 1; r <= GroupCount(s); ++r) {
        kept[static_cast<std::size_t>(r)] =
            r == s.Grid.SelectedRow || s.Grid.Marked[static_cast<std::size_t>(r)];
    }
    KeepOnly(s.Groups, kept);
    ShowEveryRow(s);
    ClearSelectionAndButtons(s.Grid);
    UpdatePosterior(s);
}

std::string DroppedText(const ExplorerState& s)
{
    std::string text;
    for (const int individual : s.Groups.dropped) {
        if (!text.empty()) {
            text += ", ";
        }
        text += ExplorerLabelOf(s, individual);
    }
    return text;
}

void RestoreButtonClick(ExplorerState& s)
{
    s.Grid.GridRows = std::clamp(s.ExplorerIndividuals, 0, kTableSize) + 1;
    FillFromRankList(s);
}

void MoveGroup(ExplorerState& s, int from, int to)
{
    if (!IsRow(s, from) || !IsRow(s, to) || from == to) {
        return;
    }
    Move(s.Groups, from, to);
    // The members' texts travel with their group.
    auto& texts = s.Grid.CellText[1];
    const auto first = texts.begin();
    if (from < to) {
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
        std::rotate(first + to, first + from, first + from + 1);
    }
    ShowRankNumbersOfEveryRow(s);
    EndSelection(s.Grid);
    UpdatePosterior(s);
}

void Release(ExplorerState& s, int column, int row)
{
    // Only a drag from one rank cell to another moves a group; MoveGroup
    // itself refuses rows outside 1..GroupCount, the header included.
    const ExplorerGrid& grid = s.Grid;
    if (column == 0 && grid.DownCol == 0 && grid.DownRow != 0 && row != 0 && row != grid.DownRow) {
        MoveGroup(s, grid.DownRow, row);
    }
}

void LoadGrouping(ExplorerState& s, const Grouping& grouping)
{
    const int n = std::clamp(s.ExplorerIndividuals, 0, kTableSize);
    std::array<bool, kTableSize + 1> named{};
    s.Groups.groups = grouping.groups;
    s.Groups.dropped.clear();
    for (const auto& group : grouping.groups) {
        for (const int member : group) {
            if (member >= 1 && member <= n) {
                named[static_cast<std::size_t>(member)] = true;
            }
        }
    }
    for (int individual = 1; individual <= n; ++individual) {
        if (!named[static_cast<std::size_t>(individual)]) {
            s.Groups.dropped.push_back(individual);
        }
    }
    ShowEveryRow(s);
    ClearSelectionAndButtons(s.Grid);
}

} // namespace tallymere
