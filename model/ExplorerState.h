#pragma once

#include "Capacity.h"
#include "RankList.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tallymere
{

// The rank rows of the Posterior Explorer, shared by every explorer window.
// Rows, individuals and member positions are 1-based (slot 0 unused).
// Between operations every individual that is not dropped is a member of
// exactly one row 1..GroupCount, and the row sizes plus DroppedCount add up
// to ExplorerIndividuals.
//
// The state never owns the rank list it reads. A rank list counts as empty
// when it is null, holds no record, or holds orderings shorter than
// ExplorerIndividuals; then no record is read at all: the rows show the
// individuals 1..n in number order with their labels, and the posterior is
// "0.000000". Records without a probability (a list the report step has not
// finished) are likewise never read.
//
// Every operation below works on the state it is given and nothing else; none
// throws or allocates beyond std::string, and none reports an error: arguments
// outside the documented ranges leave the state unchanged unless said
// otherwise.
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
    std::int32_t GridRows = 1;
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

// Width and decimals of PosteriorText.
inline constexpr int kPosteriorWidth = 8;
inline constexpr int kPosteriorDecimals = 6;

// --- contents (creation and loading) ---

// The state part of a new explorer window: no selection, no marks, no
// dropped individual, buttons off, one member per row (row r holds r, spans
// rank r) in every table row. Keeps n, the labels, the rank list and the
// texts; the member and rank positions after the first are cleared.
void CreateExplorer(ExplorerState& s);

// The explorer reads `first` from now on; null means an empty list. The list
// must outlive its use by the state.
void SetRankList(ExplorerState& s, const RankList* first);

// The grid gets `rows` rows (header included); n = GroupCount = rows - 1.
// `rows` is clamped into 1..kTableSize + 1.
void SetRows(ExplorerState& s, int rows);

// Label of `individual` (1..kTableSize); other numbers are ignored.
void SetLabel(ExplorerState& s, int individual, const std::string& text);

// One grid text: `column` 0..1, `row` 0..kTableSize; other cells are ignored.
void SetCell(ExplorerState& s, int column, int row, const std::string& text);

// The starting contents: headers "Ranks" and "Individuals", row r shows rank r
// and the r-th individual of the most probable ordering (its label as it
// stands, blanks included) and holds that individual as its first member;
// then the posterior. With an empty rank list, row r holds individual r.
// Expects one member per row (as creation and "Restore" leave them).
void FillFromRankList(ExplorerState& s);

// Row r spans the ranks m+1..m+GroupSize[r], m being the members of the rows
// above; positions after GroupSize[r] become 0.
void RecomputeRankNumbers(ExplorerState& s);

// CellText[0][row] = the row's non-zero rank numbers joined by ",". Rows
// outside 1..kTableSize are ignored.
void ShowRankNumbers(ExplorerState& s, int row);

// CellText[1][row] = the labels of the row's members joined by "," with every
// blank removed. Rows outside 1..kTableSize are ignored.
void ShowMembers(ExplorerState& s, int row);

// --- posterior ---

// Whether `individual` is among the first DroppedCount entries of DroppedList.
bool IsDropped(const ExplorerState& s, int individual);

// Whether record `record` (0-based, list order) agrees with the rows: with the
// dropped individuals struck from its ordering, its first GroupSize[1]
// individuals are the members of row 1, the next GroupSize[2] those of row 2,
// and so on. False for a record the list does not have.
// Orderings are taken to be arrangements of 1..n, as the tally makes them:
// once every row but the last has its members, the rest of the ordering can
// hold only last-row members and dropped individuals, so it is not read (with
// at most one row nothing is read). A record that is not an arrangement is
// never read beyond its first n entries, but may be taken to fit.
bool OrderFits(const ExplorerState& s, std::size_t record);

// The sum, in extended precision and list order, of the probabilities of the
// records that fit; 0 for an empty rank list.
long double PosteriorSum(const ExplorerState& s);

// PosteriorText = PosteriorSum as fixed text of width 8 with 6 decimals and a
// period as decimal point, whatever the process locale.
void UpdatePosterior(ExplorerState& s);

// --- selection and marking ---

// The mouse button went down over grid cell (column, row); -1, -1 when over
// no cell. DownRow and DownCol always record the cell. Only rank cells
// (column 0) and individuals cells (column 1) of rows 1..GroupCount select or
// mark: a press on the header row, below the rows or outside the grid changes
// nothing else, so a header cell is never selected or marked.
void Press(ExplorerState& s, int column, int row);

// --- group operations ---

// Merges the marked rows into the selected row (its own members first, then
// the marked rows' in row order) and removes them; then shows every row,
// clears the selection and the marks, recomputes the posterior and turns
// "Combine" off. Without a selection only the showing and clearing happen.
void CombineButtonClick(ExplorerState& s);

// Breaks the selected row into one row per member, in member order from the
// selected row down, shifting the rows below; the selection, the marks (which
// stay on their row positions) and the buttons are kept. Always recomputes
// the posterior.
void SplitButtonClick(ExplorerState& s);

// Drops the selected row's members from the comparison and removes the row;
// clears the selection, the marks and the three buttons and recomputes the
// posterior. Does nothing when no row 1..GroupCount is selected (the window
// offers "Drop" only while one is).
void DropButtonClick(ExplorerState& s);

// Back to the starting contents: nothing dropped, one row per individual in
// the most probable ordering, its posterior. The selection, the marks and
// the buttons are kept. The rank numbers are recomputed too, so that they
// match the rows restored.
void RestoreButtonClick(ExplorerState& s);

// Moves row `from` to position `to` (both 1..GroupCount, different), the rows
// in between shifting by one; the marks stay on their row positions and are
// then cleared with the selection; "Combine" and "Split" keep their state.
// Recomputes the posterior. Other arguments change nothing.
void MoveGroup(ExplorerState& s, int from, int to);

// The mouse button came up over grid cell (column, row); -1, -1 when over no
// cell. Moves row DownRow to `row` when the press and the release were both on
// rank cells of different rows 1..GroupCount; otherwise nothing happens.
void Release(ExplorerState& s, int column, int row);

// --- checking ---

// Empty when the state holds together; otherwise what is wrong. Checks: n,
// GroupCount and DroppedCount in range; every row 1..GroupCount non-empty;
// every individual 1..n either dropped or a member of exactly one row, and
// nothing else in the rows or the dropped list; the sizes plus DroppedCount
// add up to n; row r spans ranks m+1..m+GroupSize[r]; the grid shows
// GroupCount + 1 rows; a selected row exists; marks only on rows
// 1..GroupCount and only while a row is selected.
std::string ExplorerInvariantViolation(const ExplorerState& s);

} // namespace tallymere
