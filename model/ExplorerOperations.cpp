#include "ExplorerState.h"

#include <algorithm>

namespace tallymere
{

namespace
{

bool IsRow(const ExplorerState& s, int row)
{
    return row >= 1 && row <= s.GroupCount;
}

bool HasSelectedRow(const ExplorerState& s)
{
    return s.RowSelected && IsRow(s, s.SelectedRow);
}

int MarkedRange(const ExplorerState& s)
{
    return std::clamp(s.ExplorerIndividuals, 0, kTableSize);
}

void ClearMarks(ExplorerState& s, int last)
{
    std::fill(s.Marked.begin() + 1, s.Marked.begin() + 1 + last, false);
}

// Row `to` takes row `from`'s group; the group's members travel as a whole.
void CopyGroup(ExplorerState& s, int to, int from)
{
    s.GroupSize[to] = s.GroupSize[from];
    s.GroupMembers[to] = s.GroupMembers[from];
}

// A row that shifts with its grid text; marks stay on their row positions.
void ShiftRow(ExplorerState& s, int to, int from)
{
    CopyGroup(s, to, from);
    s.CellText[1][to] = s.CellText[1][from];
}

std::string LabelOf(const ExplorerState& s, std::int32_t individual)
{
    return individual >= 1 && individual <= kTableSize ? s.ExplorerLabel[individual]
                                                       : std::string();
}

// Removes every row `doomed` picks; the rows below move up with their group
// and mark.
template <typename Predicate> void RemoveRows(ExplorerState& s, Predicate doomed)
{
    int kept = 0;
    for (int r = 1; r <= s.GroupCount; ++r) {
        if (doomed(r)) {
            continue;
        }
        ++kept;
        if (kept != r) {
            CopyGroup(s, kept, r);
            s.Marked[kept] = s.Marked[r];
        }
    }
    s.GroupCount = kept;
}

void AppendMembers(ExplorerState& s, int to, int from)
{
    for (int k = 1; k <= s.GroupSize[from] && s.GroupSize[to] < kTableSize; ++k) {
        s.GroupSize[to] += 1;
        s.GroupMembers[to][s.GroupSize[to]] = s.GroupMembers[from][k];
    }
}

void ShowRankNumbersOfEveryRow(ExplorerState& s)
{
    for (int r = 1; r <= s.GroupCount; ++r) {
        ShowRankNumbers(s, r);
    }
}

// The grid after the row count changed: one grid row per group, every row's
// texts made again.
void ShowEveryRow(ExplorerState& s)
{
    s.GridRows = s.GroupCount + 1;
    for (int r = 1; r <= s.GroupCount; ++r) {
        ShowRankNumbers(s, r);
        ShowMembers(s, r);
    }
}

void EndSelection(ExplorerState& s)
{
    s.RowSelected = false;
    s.DropEnabled = false;
    ClearMarks(s, kTableSize);
}

void PressRankCell(ExplorerState& s, int row)
{
    const int last = MarkedRange(s);
    if (s.RowSelected && row == s.SelectedRow) {
        s.RowSelected = false;
        s.SelectedRow = 0;
        ClearMarks(s, last);
        s.CombineEnabled = false;
        s.SplitEnabled = false;
        s.DropEnabled = false;
        return;
    }
    // Selecting never turns a button off: "Split" may stay on from an earlier
    // selection and "Combine" keeps whatever state it had.
    s.RowSelected = true;
    s.DropEnabled = true;
    ClearMarks(s, last);
    s.SelectedRow = row;
    if (s.GroupSize[row] > 1) {
        s.SplitEnabled = true;
    }
}

bool AnotherRowMarked(const ExplorerState& s, int except)
{
    const int last = MarkedRange(s);
    for (int r = 1; r <= last; ++r) {
        if (s.Marked[r] && r != s.SelectedRow && r != except) {
            return true;
        }
    }
    return false;
}

void PressIndividualsCell(ExplorerState& s, int row)
{
    if (s.Marked[row]) {
        s.Marked[row] = false;
        s.CombineEnabled = AnotherRowMarked(s, row);
        return;
    }
    // The selected row's own cell can be marked, but that alone gives
    // "Combine" nothing to merge.
    if (row != s.SelectedRow) {
        s.CombineEnabled = true;
    }
    s.Marked[row] = true;
}

} // namespace

void Press(ExplorerState& s, int column, int row)
{
    s.DownRow = row;
    s.DownCol = column;
    // The header and anything beyond the rows only remember where the drag
    // started; they are never selected or marked.
    if (!IsRow(s, row)) {
        return;
    }
    if (column == 0) {
        PressRankCell(s, row);
    } else if (column == 1 && s.RowSelected) {
        PressIndividualsCell(s, row);
    }
}

void CombineButtonClick(ExplorerState& s)
{
    if (HasSelectedRow(s)) {
        const int selected = s.SelectedRow;
        for (int r = 1; r <= s.GroupCount; ++r) {
            if (s.Marked[r] && r != selected) {
                AppendMembers(s, selected, r);
            }
        }
        RemoveRows(s, [&s, selected](int r) { return s.Marked[r] && r != selected; });
        RecomputeRankNumbers(s);
    }
    ShowEveryRow(s);
    EndSelection(s);
    UpdatePosterior(s);
    s.CombineEnabled = false;
}

void SplitButtonClick(ExplorerState& s)
{
    if (HasSelectedRow(s) && s.GroupSize[s.SelectedRow] > 1) {
        const int selected = s.SelectedRow;
        // The last member leaves first, so the members end up in their order.
        for (int splits = s.GroupSize[selected] - 1; splits > 0 && s.GroupCount < kTableSize;
             --splits) {
            s.GroupCount += 1;
            for (int r = s.GroupCount; r >= selected + 2; --r) {
                ShiftRow(s, r, r - 1);
            }
            const std::int32_t last = s.GroupMembers[selected][s.GroupSize[selected]];
            s.GroupMembers[selected + 1].fill(0);
            s.GroupMembers[selected + 1][1] = last;
            s.GroupSize[selected + 1] = 1;
            s.GroupSize[selected] -= 1;
            s.CellText[1][selected + 1] = LabelOf(s, last);
        }
        s.CellText[1][selected] = LabelOf(s, s.GroupMembers[selected][1]);
        RecomputeRankNumbers(s);
        ShowRankNumbersOfEveryRow(s);
        s.GridRows = s.GroupCount + 1;
    }
    UpdatePosterior(s);
}

void DropButtonClick(ExplorerState& s)
{
    if (!HasSelectedRow(s)) {
        return;
    }
    const int selected = s.SelectedRow;
    for (int k = 1; k <= s.GroupSize[selected] && s.DroppedCount < kTableSize; ++k) {
        s.DroppedCount += 1;
        s.DroppedList[s.DroppedCount] = s.GroupMembers[selected][k];
    }
    RemoveRows(s, [selected](int r) { return r == selected; });
    RecomputeRankNumbers(s);
    ShowEveryRow(s);
    EndSelection(s);
    UpdatePosterior(s);
    s.CombineEnabled = false;
    s.SplitEnabled = false;
    s.SelectedRow = 0;
}

void RestoreButtonClick(ExplorerState& s)
{
    const int n = std::clamp(s.ExplorerIndividuals, 0, kTableSize);
    s.DroppedCount = 0;
    std::fill(s.DroppedList.begin() + 1, s.DroppedList.begin() + 1 + n, 0);
    s.GridRows = n + 1;
    s.GroupCount = n;
    std::fill(s.GroupSize.begin() + 1, s.GroupSize.begin() + 1 + n, 1);
    // The restored rows' texts come from FillFromRankList; the rank numbers
    // behind them must match too, or a later "Combine" would show stale spans.
    RecomputeRankNumbers(s);
    FillFromRankList(s);
}

void MoveGroup(ExplorerState& s, int from, int to)
{
    if (!IsRow(s, from) || !IsRow(s, to) || from == to) {
        return;
    }
    const std::string keptText = s.CellText[1][from];
    const std::int32_t keptSize = s.GroupSize[from];
    const ExplorerState::Row keptMembers = s.GroupMembers[from];
    if (from < to) {
        for (int r = from; r <= to - 1; ++r) {
            ShiftRow(s, r, r + 1);
        }
    } else {
        for (int r = from; r >= to + 1; --r) {
            ShiftRow(s, r, r - 1);
        }
    }
    s.CellText[1][to] = keptText;
    s.GroupSize[to] = keptSize;
    s.GroupMembers[to] = keptMembers;
    RecomputeRankNumbers(s);
    ShowRankNumbersOfEveryRow(s);
    EndSelection(s);
    UpdatePosterior(s);
}

void Release(ExplorerState& s, int column, int row)
{
    // Only a drag from one rank cell to another moves a group; MoveGroup
    // itself refuses rows outside 1..GroupCount, the header included.
    if (column == 0 && s.DownCol == 0 && s.DownRow != 0 && row != 0 && row != s.DownRow) {
        MoveGroup(s, s.DownRow, row);
    }
}

} // namespace tallymere
