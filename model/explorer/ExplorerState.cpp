#include "explorer/ExplorerState.h"

#include <algorithm>
#include <string_view>

namespace tallymere
{

namespace
{

bool InTable(int index)
{
    return index >= 1 && index <= kTableSize;
}

int BoundedIndividuals(const ExplorerState& s)
{
    return std::clamp(s.ExplorerIndividuals, 0, kTableSize);
}

bool IsGroupRow(const ExplorerState& s, int row)
{
    return row >= 1 && row <= GroupCount(s);
}

std::string WithoutBlanks(std::string text)
{
    std::erase(text, ' ');
    return text;
}

std::size_t Readable(const ExplorerState& s)
{
    return ReadableOrderings(s.Result.get(), s.ExplorerIndividuals);
}

} // namespace

int GroupCount(const ExplorerState& s)
{
    return static_cast<int>(s.Groups.groups.size());
}

const std::vector<int>& GroupMembers(const ExplorerState& s, int row)
{
    return s.Groups.groups.at(static_cast<std::size_t>(row - 1));
}

void CreateExplorer(ExplorerState& s)
{
    s.Groups = MostProbableGrouping(nullptr, BoundedIndividuals(s));
    ExplorerGrid& grid = s.Grid;
    grid.RowSelected = false;
    grid.Marked.fill(false);
    grid.DownRow = -1;
    grid.DownCol = -1;
    grid.CombineEnabled = false;
    grid.SplitEnabled = false;
    grid.DropEnabled = false;
}

void SetResult(ExplorerState& s, std::shared_ptr<const AnalysisResult> result)
{
    s.Result = std::move(result);
}

void SetRows(ExplorerState& s, int rows)
{
    s.Grid.GridRows = std::clamp(rows, 1, kTableSize + 1);
    s.ExplorerIndividuals = s.Grid.GridRows - 1;
    s.Groups = MostProbableGrouping(nullptr, s.ExplorerIndividuals);
}

void SetLabel(ExplorerState& s, int individual, const std::string& text)
{
    if (InTable(individual)) {
        s.ExplorerLabel[individual] = text;
    }
}

void Relabel(ExplorerState& s, const std::vector<std::string>& labels)
{
    const int n = std::min(s.ExplorerIndividuals, static_cast<int>(labels.size()));
    for (int individual = 1; individual <= n; ++individual)
        SetLabel(s, individual, labels[static_cast<std::size_t>(individual - 1)]);
    for (int row = 1; row <= GroupCount(s); ++row)
        ShowMembers(s, row);
}

void SetCell(ExplorerState& s, int column, int row, const std::string& text)
{
    if ((column == 0 || column == 1) && row >= 0 && row <= kTableSize) {
        s.Grid.CellText[column][row] = text;
    }
}

void FillFromRankList(ExplorerState& s)
{
    ExplorerGrid& grid = s.Grid;
    grid.CellText[0][0] = "Ranks";
    grid.CellText[1][0] = "Individuals";
    s.Groups =
        MostProbableGrouping(Readable(s) > 0 ? s.Result.get() : nullptr, BoundedIndividuals(s));
    for (int r = 1; r <= GroupCount(s); ++r) {
        const int individual = GroupMembers(s, r).front();
        grid.CellText[0][r] = std::to_string(r);
        grid.CellText[1][r] = InTable(individual) ? s.ExplorerLabel[individual] : std::string();
    }
    UpdatePosterior(s);
}

void LoadExplorer(ExplorerState& s, std::shared_ptr<const AnalysisResult> result)
{
    const int n = result == nullptr ? 0 : result->individualCount;
    SetResult(s, result);
    SetRows(s, n + 1);
    for (int i = 1; i <= n; ++i) {
        SetLabel(s, i, result->labels[static_cast<std::size_t>(i)]);
    }
    FillFromRankList(s);
}

void ShowRankNumbers(ExplorerState& s, int row)
{
    if (!IsGroupRow(s, row)) {
        return;
    }
    int ranksAbove = 0;
    for (int r = 1; r < row; ++r) {
        ranksAbove += static_cast<int>(GroupMembers(s, r).size());
    }
    std::string text;
    const auto size = static_cast<int>(GroupMembers(s, row).size());
    for (int k = 1; k <= size; ++k) {
        if (k > 1) {
            text += ',';
        }
        text += std::to_string(ranksAbove + k);
    }
    s.Grid.CellText[0][row] = text;
}

void ShowMembers(ExplorerState& s, int row)
{
    if (!IsGroupRow(s, row)) {
        return;
    }
    std::string text;
    bool first = true;
    for (const int member : GroupMembers(s, row)) {
        if (!first) {
            text += ',';
        }
        first = false;
        if (InTable(member)) {
            text += s.ExplorerLabel[member];
        }
    }
    s.Grid.CellText[1][row] = WithoutBlanks(std::move(text));
}

bool IsDropped(const ExplorerState& s, int individual)
{
    const auto& dropped = s.Groups.dropped;
    return std::find(dropped.begin(), dropped.end(), individual) != dropped.end();
}

bool OrderFits(const ExplorerState& s, std::size_t record)
{
    if (record >= Readable(s)) {
        return false;
    }
    return OrderFits(s.Result->orderings, s.ExplorerIndividuals, s.Groups, record);
}

long double PosteriorSum(const ExplorerState& s)
{
    const std::size_t readable = Readable(s);
    if (readable == 0) {
        return 0.0L;
    }
    const AnalysisResult& result = *s.Result;
    return PosteriorOfOrderings(result.orderings,
                                std::span<const long double>(result.probabilities).first(readable),
                                s.ExplorerIndividuals, s.Groups);
}

void UpdatePosterior(ExplorerState& s)
{
    s.Grid.PosteriorText = PosteriorText(PosteriorSum(s));
}

std::string ExplorerInvariantViolation(const ExplorerState& s)
{
    const int n = s.ExplorerIndividuals;
    const int groups = GroupCount(s);
    const ExplorerGrid& grid = s.Grid;
    if (n < 0 || n > kTableSize) {
        return "individual count " + std::to_string(n) + " out of range";
    }
    if (groups > n) {
        return "group count " + std::to_string(groups) + " out of range";
    }
    if (grid.GridRows != groups + 1) {
        return "grid shows " + std::to_string(grid.GridRows) + " rows for " +
               std::to_string(groups) + " groups";
    }
    std::array<int, kTableSize + 1> seen{};
    auto count = [&](int individual, std::string_view where) -> std::string {
        if (individual < 1 || individual > n) {
            return std::string(where) + " holds individual " + std::to_string(individual);
        }
        if (++seen[static_cast<std::size_t>(individual)] > 1) {
            return "individual " + std::to_string(individual) + " appears twice";
        }
        return {};
    };
    std::size_t total = s.Groups.dropped.size();
    for (int r = 1; r <= groups; ++r) {
        const auto& members = GroupMembers(s, r);
        if (members.empty()) {
            return "row " + std::to_string(r) + " is empty";
        }
        for (const int member : members) {
            if (auto fault = count(member, "row " + std::to_string(r)); !fault.empty()) {
                return fault;
            }
        }
        total += members.size();
    }
    for (const int individual : s.Groups.dropped) {
        if (auto fault = count(individual, "dropped list"); !fault.empty()) {
            return fault;
        }
    }
    if (total != static_cast<std::size_t>(n)) {
        return "rows and dropped list hold " + std::to_string(total) + " of " + std::to_string(n) +
               " individuals";
    }
    if (grid.RowSelected && !IsGroupRow(s, grid.SelectedRow)) {
        return "selected row " + std::to_string(grid.SelectedRow) + " does not exist";
    }
    for (int r = 1; r <= kTableSize; ++r) {
        if (grid.Marked[r] && (!grid.RowSelected || r > groups)) {
            return "row " + std::to_string(r) + " is marked without a selection or a group";
        }
    }
    return {};
}

} // namespace tallymere
