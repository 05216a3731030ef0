#pragma once

#include "analysis/Analysis.h"
#include "common/Capacity.h"
#include "explorer/Grouping.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tallymere
{

// What the explorer's grid shows and how the user works it: the cell texts,
// the selection, the marks, the press that may start a drag, the buttons'
// availability and the posterior text. Rows are 1-based (row 0 is the
// header). No Qt: the window copies these into its controls.
struct ExplorerGrid {
    // [0] ranks column, [1] individuals column; row 0 is the header.
    std::array<std::array<std::string, kTableSize + 1>, 2> CellText{};
    // Rows the grid shows, header included.
    std::int32_t GridRows = 1;
    bool RowSelected = false;
    std::int32_t SelectedRow = 0;
    std::array<bool, kTableSize + 1> Marked{};
    std::int32_t DownRow = -1;
    std::int32_t DownCol = -1;
    bool CombineEnabled = false;
    bool SplitEnabled = false;
    bool DropEnabled = false;
    std::string PosteriorText;
};

// The Posterior Explorer's state, shared by every open explorer window: the
// result it reads, the individuals and their labels, the grouping the rows
// describe and the grid. Row r of the grid shows group r of `Groups`
// (1-based rows, 0-based groups). Between operations every individual
// 1..ExplorerIndividuals is either dropped or a member of exactly one group,
// and the grid shows one row per group.
//
// The state holds its result by shared_ptr, so it never reads a result that
// is gone. A result counts as empty when it is null, has no ordering, or has
// orderings shorter than ExplorerIndividuals; then no ordering is read at
// all: the rows show the individuals 1..n in number order with their labels,
// and the posterior is "0.000000". Orderings without a probability are
// likewise never read.
//
// Every operation below works on the state it is given and nothing else;
// none reports an error: arguments outside the documented ranges leave the
// state unchanged unless said otherwise. None throws beyond std::bad_alloc.
struct ExplorerState {
    std::shared_ptr<const AnalysisResult> Result;
    std::int32_t ExplorerIndividuals = 0; // n
    std::array<std::string, kTableSize + 1> ExplorerLabel{};
    Grouping Groups;
    ExplorerGrid Grid;
};

// Rows of the grid that hold a group (Groups.groups.size()).
int GroupCount(const ExplorerState& s);
// Members of row `row` (1..GroupCount), in order.
const std::vector<int>& GroupMembers(const ExplorerState& s, int row);

// --- contents (creation and loading) ---

// The state part of a new explorer window: no selection, no marks, no
// dropped individual, buttons off, one individual per row in number order.
// Keeps n, the labels, the result and the texts.
void CreateExplorer(ExplorerState& s);

// The explorer reads `result` from now on; null means an empty result.
void SetResult(ExplorerState& s, std::shared_ptr<const AnalysisResult> result);

// The grid gets `rows` rows (header included); n = rows - 1, one individual
// per row in number order, nothing dropped. `rows` is clamped into
// 1..kTableSize + 1.
void SetRows(ExplorerState& s, int rows);

// Label of `individual` (1..kTableSize); other numbers are ignored.
void SetLabel(ExplorerState& s, int individual, const std::string& text);

// New labels of the individuals (labels[k - 1] individual k's, for k up to
// n), shown at once in the rows, the grouping, the selection and the
// posterior kept: a rename in the Settings.
void Relabel(ExplorerState& s, const std::vector<std::string>& labels);

// One grid text: `column` 0..1, `row` 0..kTableSize; other cells are ignored.
void SetCell(ExplorerState& s, int column, int row, const std::string& text);

// Loads the explorer with an analysis result, as after every analysis:
// SetResult, SetRows(n + 1), SetLabel for each individual, FillFromRankList.
// A null result loads an explorer of no individual.
void LoadExplorer(ExplorerState& s, std::shared_ptr<const AnalysisResult> result);

// The starting contents: headers "Ranks" and "Individuals", row r shows rank r
// and the r-th individual of the most probable ordering (its label as it
// stands, blanks included) and holds that individual alone; nothing is
// dropped; then the posterior. With an empty result, row r holds individual r.
void FillFromRankList(ExplorerState& s);

// CellText[0][row] = the ranks row `row` spans, m+1..m+size joined by ",",
// m being the members of the rows above. Rows outside 1..GroupCount are
// ignored.
void ShowRankNumbers(ExplorerState& s, int row);

// CellText[1][row] = the labels of the row's members joined by "," with every
// blank removed. Rows outside 1..GroupCount are ignored.
void ShowMembers(ExplorerState& s, int row);

// Makes the rows describe the groups of `grouping`, in order; every
// individual 1..ExplorerIndividuals named in no group is dropped, in number
// order (grouping.dropped is not read). Both grid columns' texts are rebuilt
// and the grid shows one row per group. Since the rows are new, the
// selection and the marks are cleared and "Combine", "Split" and "Drop" are
// unavailable. The posterior is not recomputed (call UpdatePosterior).
// Precondition: every number in the groups is in 1..ExplorerIndividuals and
// named once (as ParsePartialOrder guarantees).
void LoadGrouping(ExplorerState& s, const Grouping& grouping);

// --- posterior ---

// Whether `individual` is dropped.
bool IsDropped(const ExplorerState& s, int individual);

// Whether ordering `record` (0-based, report order) of the result fits the
// rows (see Grouping); false for an ordering the state may not read.
bool OrderFits(const ExplorerState& s, std::size_t record);

// The posterior of the rows: the sum, in extended precision and report
// order, of the probabilities of the orderings that fit; 0 for an empty
// result.
long double PosteriorSum(const ExplorerState& s);

// PosteriorText = PosteriorText(PosteriorSum).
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

// "Keep only these rows": keeps the selected row and the marked rows, in
// their order, and drops the members of every other row, so that a question
// about a few individuals takes one step. Then clears the selection, the
// marks and the three buttons and recomputes the posterior, as "Drop" does.
// Does nothing when no row 1..GroupCount is selected (the window offers it
// while "Drop" is offered).
void KeepButtonClick(ExplorerState& s);

// The labels of the dropped individuals, in the order they were dropped,
// joined by ", "; empty when none is dropped.
std::string DroppedText(const ExplorerState& s);

// Back to the starting contents: nothing dropped, one row per individual in
// the most probable ordering, its posterior. The selection, the marks and
// the buttons are kept.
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

// Empty when the state holds together; otherwise what is wrong. Checks: n
// and the group count in range; every group non-empty; every individual 1..n
// either dropped or a member of exactly one group, and nothing else in the
// groups or the dropped list; the grid shows GroupCount + 1 rows; a selected
// row exists; marks only on rows 1..GroupCount and only while a row is
// selected.
std::string ExplorerInvariantViolation(const ExplorerState& s);

} // namespace tallymere
