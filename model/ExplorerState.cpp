/*
 * Keeps the rows of a ranking table and works out how much probability the listed orderings give
 * to them. Setup has an order: the rank list, the row count and the labels must be in the state
 * before FillFromRankList, which copies labels into the cells and takes members from the first
 * ordering. The posterior path goes from ReadableRecords, which limits what may be read, through
 * BuildFitTable, which turns rows and dropped individuals into lookups, to FitsRows, which tests
 * one ordering. Counts taken from the state are clamped before they index the fixed arrays, so a
 * broken state gives odd results rather than reads outside them. ExplorerInvariantViolation checks
 * instead of clamping and reports the first inconsistency it meets.
 */
#include "ExplorerState.h"

#include "TextForm.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace tallymere
{

namespace
{

// What the walk over an ordering needs, worked out once per computation.
struct FitTable {
    // Row of each possible byte of an ordering: 0 for a dropped individual,
    // kNoRow for one that no row holds.
    std::array<std::int16_t, std::numeric_limits<std::uint8_t>::max() + 1> rowOf;
    // Row whose slots take position p of an ordering once the dropped
    // individuals are struck out; kNoSlot past the last row.
    std::array<std::int16_t, kTableSize + 2> slotRow;
    // Slots of every row but the last: once an arrangement of 1..n has
    // filled them correctly, only last-row members are left to come.
    int slotsToCheck = 0;
};
// Differs from kNoSlot on purpose: an individual held by no row must not match a position past the
// last row, so FitsRows can reject both with one comparison.
constexpr std::int16_t kNoRow = -1;
constexpr std::int16_t kNoSlot = -2;

bool InTable(int index)
{
    return index >= 1 && index <= kTableSize;
}

int BoundedGroupCount(const ExplorerState& s)
{
    return std::clamp(s.GroupCount, 0, kTableSize);
}

// The row itself is not checked here, so callers pass only 1..kTableSize.
int BoundedGroupSize(const ExplorerState& s, int row)
{
    return std::clamp(s.GroupSize[row], 0, kTableSize);
}

int BoundedDroppedCount(const ExplorerState& s)
{
    return std::clamp(s.DroppedCount, 0, kTableSize);
}

// How many records of the rank list may be read: none when the list is
// missing or its orderings are shorter than n, else those that have both an
// ordering and a probability.
std::size_t ReadableRecords(const ExplorerState& s)
{
    const RankList* list = s.RankList;
    // Comparing with ExplorerIndividuals lets callers read n entries of each counted ordering
    // without another check.
    if (list == nullptr || list->empty() || list->individuals < s.ExplorerIndividuals) {
        return 0;
    }
    std::size_t count = std::min(list->size(), list->probabilities.size());
    // Guards the division, as a list of zero individuals is possible when n is 0 too. Otherwise a
    // partly filled orders array lowers the count: 10 entries for 4 individuals give 2 whole
    // orderings.
    if (list->individuals > 0) {
        count = std::min(count, list->orders.size() / static_cast<std::size_t>(list->individuals));
    }
    return count;
}

FitTable BuildFitTable(const ExplorerState& s)
{
    FitTable table;
    table.rowOf.fill(kNoRow);
    table.slotRow.fill(kNoSlot);
    const auto inLookup = [](std::int32_t individual) {
        return individual >= 0 && individual <= std::numeric_limits<std::uint8_t>::max();
    };
    // Slots are numbered through all rows from 1. Sizes 2, 1 and 3 give slotRow 1, 1, 2, 3, 3, 3
    // from position 1, and slotsToCheck becomes 3.
    std::size_t slot = 1;
    const int groups = BoundedGroupCount(s);
    for (int g = 1; g <= groups; ++g) {
        const int size = BoundedGroupSize(s, g);
        for (int k = 1; k <= size; ++k) {
            // Members outside 0..255 cannot occur in a byte ordering, and using them as an index
            // would leave rowOf.
            if (inLookup(s.GroupMembers[g][k])) {
                table.rowOf[s.GroupMembers[g][k]] = static_cast<std::int16_t>(g);
            }
            if (slot < table.slotRow.size()) {
                table.slotRow[slot++] = static_cast<std::int16_t>(g);
            }
        }
        if (g < groups) {
            table.slotsToCheck += size;
        }
    }
    // Rows that hold more than the table (a broken state) are checked only as
    // far as the table reaches, so the walk never leaves it.
    table.slotsToCheck = std::min(table.slotsToCheck, static_cast<int>(table.slotRow.size()) - 1);
    // Runs after the rows are entered, so an individual found in both places counts as dropped.
    const int dropped = BoundedDroppedCount(s);
    for (int j = 1; j <= dropped; ++j) {
        if (inLookup(s.DroppedList[j])) {
            table.rowOf[s.DroppedList[j]] = 0;
        }
    }
    return table;
}

// The rows take the ordering's individuals, dropped ones struck out, slot by
// slot: each must land in a slot of its own row. Stops at the first that does
// not, and as soon as every row but the last is filled.
bool FitsRows(const std::uint8_t* order, int n, const FitTable& table)
{
    // With at most one row there is nothing to compare, and the loop's exit test, which runs after
    // position has grown, could not match zero.
    if (table.slotsToCheck == 0) {
        return true;
    }
    int position = 0;
    for (int k = 0; k < n; ++k) {
        // With row 1 holding 2, row 2 holding 1 and 3, and 4 dropped, the ordering 4, 2, 3, 1
        // skips 4, finds 2 in slot 1 and fits after two entries. The order of members inside a row
        // has no influence.
        const int row = table.rowOf[order[k]];
        if (row == 0) {
            continue;
        }
        ++position;
        if (row != table.slotRow[position]) {
            return false;
        }
        // Leaving here also keeps position within slotRow, since slotsToCheck is capped at its
        // last index.
        if (position == table.slotsToCheck) {
            return true;
        }
    }
    return true;
}

std::string JoinedNonZero(const ExplorerState::Row& numbers, int first, int last)
{
    std::string text;
    for (int k = first; k <= last; ++k) {
        if (numbers[k] == 0) {
            continue;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(numbers[k]);
    }
    return text;
}

std::string WithoutBlanks(std::string text)
{
    std::erase(text, ' ');
    return text;
}

} // namespace

void CreateExplorer(ExplorerState& s)
{
    s.RowSelected = false;
    // Prepares the whole table, not just the rows in use, so a later SetRows finds a valid
    // single-member row at every position it uncovers.
    for (int r = 1; r <= kTableSize; ++r) {
        s.Marked[r] = false;
        s.GroupSize[r] = 1;
        s.RankNumbers[r].fill(0);
        s.GroupMembers[r].fill(0);
        s.RankNumbers[r][1] = r;
        s.GroupMembers[r][1] = r;
    }
    s.DownRow = -1;
    s.DownCol = -1;
    s.CombineEnabled = false;
    s.SplitEnabled = false;
    s.DropEnabled = false;
    s.DroppedCount = 0;
}

void SetRankList(ExplorerState& s, const RankList* first)
{
    s.RankList = first;
}

void SetRows(ExplorerState& s, int rows)
{
    // The header takes one row, so 5 rows mean n and GroupCount of 4, and a request of 0 leaves
    // the header alone with both at 0.
    s.GridRows = std::clamp(rows, 1, kTableSize + 1);
    s.ExplorerIndividuals = s.GridRows - 1;
    s.GroupCount = s.GridRows - 1;
}

void SetLabel(ExplorerState& s, int individual, const std::string& text)
{
    if (InTable(individual)) {
        s.ExplorerLabel[individual] = text;
    }
}

void SetCell(ExplorerState& s, int column, int row, const std::string& text)
{
    if ((column == 0 || column == 1) && row >= 0 && row <= kTableSize) {
        s.CellText[column][row] = text;
    }
}

void FillFromRankList(ExplorerState& s)
{
    s.CellText[0][0] = "Ranks";
    s.CellText[1][0] = "Individuals";
    const int n = std::clamp(s.ExplorerIndividuals, 0, kTableSize);
    const bool haveOrdering = ReadableRecords(s) > 0;
    for (int r = 1; r <= n; ++r) {
        // Orderings are 0-based while rows are 1-based, hence r - 1. Record 0 supplies the
        // starting rows.
        const int individual = haveOrdering ? s.RankList->Order(0)[r - 1] : r;
        s.CellText[0][r] = std::to_string(r);
        s.CellText[1][r] = InTable(individual) ? s.ExplorerLabel[individual] : std::string();
        s.GroupMembers[r][1] = individual;
    }
    // Must come after the loop, because the fit test reads the members just stored.
    UpdatePosterior(s);
}

void RecomputeRankNumbers(ExplorerState& s)
{
    // Counts the members of the rows above. Sizes 2 and 1 give row 1 the ranks 1 and 2, and row 2
    // the rank 3.
    std::int32_t counter = 0;
    const int groups = BoundedGroupCount(s);
    for (int r = 1; r <= groups; ++r) {
        const int size = BoundedGroupSize(s, r);
        for (int k = 1; k <= kTableSize; ++k) {
            s.RankNumbers[r][k] = k <= size ? counter + k : 0;
        }
        counter += size;
    }
}

void ShowRankNumbers(ExplorerState& s, int row)
{
    if (InTable(row)) {
        const int n = std::clamp(s.ExplorerIndividuals, 0, kTableSize);
        // Reads up to n rather than the row's size and relies on the zeros behind the last rank,
        // so RecomputeRankNumbers must have run since the sizes changed.
        s.CellText[0][row] = JoinedNonZero(s.RankNumbers[row], 1, n);
    }
}

void ShowMembers(ExplorerState& s, int row)
{
    if (!InTable(row)) {
        return;
    }
    std::string text;
    int joined = 0;
    const int size = BoundedGroupSize(s, row);
    for (int k = 1; k <= size; ++k) {
        const std::int32_t member = s.GroupMembers[row][k];
        if (member == 0) {
            continue;
        }
        // Tests a counter instead of the text, so a member with an empty label still keeps its
        // comma.
        if (joined > 0) {
            text += ',';
        }
        ++joined;
        if (InTable(member)) {
            text += s.ExplorerLabel[member];
        }
    }
    s.CellText[1][row] = WithoutBlanks(std::move(text));
}

bool IsDropped(const ExplorerState& s, int individual)
{
    const int dropped = BoundedDroppedCount(s);
    for (int j = 1; j <= dropped; ++j) {
        if (s.DroppedList[j] == individual) {
            return true;
        }
    }
    return false;
}

bool OrderFits(const ExplorerState& s, std::size_t record)
{
    if (record >= ReadableRecords(s)) {
        return false;
    }
    return FitsRows(s.RankList->Order(record).data(), s.ExplorerIndividuals, BuildFitTable(s));
}

long double PosteriorSum(const ExplorerState& s)
{
    const std::size_t records = ReadableRecords(s);
    if (records == 0) {
        return 0.0L;
    }
    // Built once for all records, whereas OrderFits rebuilds it on each call. The table is a
    // snapshot and holds only while the rows stay unchanged.
    const FitTable table = BuildFitTable(s);
    const RankList& list = *s.RankList;
    const int n = s.ExplorerIndividuals;
    const std::uint8_t* order = list.orders.data();
    // Steps by the list's own ordering length, which may exceed n; FitsRows still reads no more
    // than the first n entries.
    const auto stride = static_cast<std::size_t>(list.individuals);
    long double sum = 0.0L;
    for (std::size_t r = 0; r < records; ++r, order += stride) {
        if (FitsRows(order, n, table)) {
            sum += list.probabilities[r];
        }
    }
    return sum;
}

void UpdatePosterior(ExplorerState& s)
{
    s.PosteriorText = FixedText(PosteriorSum(s), kPosteriorWidth, kPosteriorDecimals);
}

std::string ExplorerInvariantViolation(const ExplorerState& s)
{
    // The ranges come first because the loops below use these counts as array bounds without
    // clamping.
    const int n = s.ExplorerIndividuals;
    if (n < 0 || n > kTableSize) {
        return "individual count " + std::to_string(n) + " out of range";
    }
    if (s.GroupCount < 0 || s.GroupCount > n) {
        return "group count " + std::to_string(s.GroupCount) + " out of range";
    }
    if (s.DroppedCount < 0 || s.DroppedCount > n) {
        return "dropped count " + std::to_string(s.DroppedCount) + " out of range";
    }
    if (s.GridRows != s.GroupCount + 1) {
        return "grid shows " + std::to_string(s.GridRows) + " rows for " +
               std::to_string(s.GroupCount) + " groups";
    }
    // Shared by the rows and the dropped list, so a second appearance is caught even when one is
    // in a row and the other is dropped.
    std::array<int, kTableSize + 1> seen{};
    auto count = [&](std::int32_t individual, std::string_view where) -> std::string {
        if (individual < 1 || individual > n) {
            return std::string(where) + " holds individual " + std::to_string(individual);
        }
        if (++seen[individual] > 1) {
            return "individual " + std::to_string(individual) + " appears twice";
        }
        return {};
    };
    int total = s.DroppedCount;
    int ranksAbove = 0;
    for (int r = 1; r <= s.GroupCount; ++r) {
        const int size = s.GroupSize[r];
        if (size < 1 || size > n) {
            return "row " + std::to_string(r) + " has size " + std::to_string(size);
        }
        for (int k = 1; k <= size; ++k) {
            if (auto fault = count(s.GroupMembers[r][k], "row " + std::to_string(r));
                !fault.empty()) {
                return fault;
            }
            if (s.RankNumbers[r][k] != ranksAbove + k) {
                return "row " + std::to_string(r) + " position " + std::to_string(k) +
                       " has rank " + std::to_string(s.RankNumbers[r][k]);
            }
        }
        ranksAbove += size;
        total += size;
    }
    for (int j = 1; j <= s.DroppedCount; ++j) {
        if (auto fault = count(s.DroppedList[j], "dropped list"); !fault.empty()) {
            return fault;
        }
    }
    // No individual has been counted twice by now, so a matching total proves that none is absent:
    // with n of 4, rows of 2 and 1 need exactly one dropped.
    if (total != n) {
        return "rows and dropped list hold " + std::to_string(total) + " of " + std::to_string(n) +
               " individuals";
    }
    if (s.RowSelected && (s.SelectedRow < 1 || s.SelectedRow > s.GroupCount)) {
        return "selected row " + std::to_string(s.SelectedRow) + " does not exist";
    }
    for (int r = 1; r <= kTableSize; ++r) {
        if (s.Marked[r] && (!s.RowSelected || r > s.GroupCount)) {
            return "row " + std::to_string(r) + " is marked without a selection or a group";
        }
    }
    return {};
}

} // namespace tallymere
