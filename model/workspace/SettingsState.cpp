#include "workspace/SettingsState.h"

#include "common/Labels.h"
#include "input/NamesFile.h"

#include <algorithm>
#include <map>

namespace tallymere
{

namespace
{

void KeepFocalInRange(SettingsState& state)
{
    state.FocalIndividual = std::clamp(state.FocalIndividual, 1, std::max(1, state.RowsShown));
}

void ShowRows(SettingsState& state)
{
    state.RowsShown = state.SettingsColumnsRead + (state.FocalModel ? 1 : 0);
    KeepFocalInRange(state);
}

} // namespace

void ResetSettings(SettingsState& state)
{
    state.FocalModel = false;
    state.FocalIndividual = 1;
}

std::string DefaultLabel(int v, int rows)
{
    if (rows > 24 || v < 1 || v > 24)
        return std::to_string(v);
    return std::string(1, static_cast<char>('a' + (v - 1)));
}

void SetIndividuals(SettingsState& state, int n)
{
    state.SettingsColumnsRead = std::clamp(n, 0, kMaxColumns);
    state.NamedIndividuals = 0;
    ShowRows(state);
    const int labelled = state.RowsShown + 1;
    const int filled = std::min(labelled, kTableSize);
    for (int v = 1; v <= filled; ++v) {
        state.LabelTable[v] = DefaultLabel(v, labelled);
        state.NameTable[v] = state.LabelTable[v];
    }
}

void SetFocalModel(SettingsState& state, bool on)
{
    state.FocalModel = on;
    ShowRows(state);
}

void SetFocalIndividual(SettingsState& state, int individual)
{
    state.FocalIndividual = individual;
    KeepFocalInRange(state);
}

void EditLabel(SettingsState& state, int row, std::string_view text)
{
    if (row < 1 || row > kTableSize)
        return;
    state.LabelTable[row] = FirstCharacters(text, kLabelLength);
    state.NameTable[row] = std::string(text);
}

void SetNames(SettingsState& state, const std::vector<std::string>& names)
{
    const std::vector<std::string> labels = UniqueLabels(names);
    for (std::size_t k = 0; k < names.size() && k < static_cast<std::size_t>(kTableSize); ++k) {
        state.NameTable[k + 1] = names[k];
        state.LabelTable[k + 1] = labels[k];
    }
    state.NamedIndividuals =
        static_cast<std::int32_t>(std::min<std::size_t>(names.size(), kTableSize));
}

void SetNamesFromFile(SettingsState& state, const std::filesystem::path& path)
{
    const std::vector<std::string> names = ReadNamesFile(path);
    CheckNameCount(names, state.RowsShown, path.filename().string());
    SetNames(state, names);
}

bool FocalAddsUnnamedIndividual(const SettingsState& state)
{
    return state.FocalModel && state.NamedIndividuals > 0 &&
           state.RowsShown > state.NamedIndividuals;
}

std::vector<std::vector<int>> IndividualsSharingLabels(const SettingsState& state)
{
    std::map<std::string, std::size_t> groupOfLabel;
    std::vector<std::vector<int>> groups;
    const int rows = std::min(state.RowsShown, kTableSize);
    for (int individual = 1; individual <= rows; ++individual) {
        const auto [at, added] =
            groupOfLabel.try_emplace(state.LabelTable[individual], groups.size());
        if (added)
            groups.emplace_back();
        groups[at->second].push_back(individual);
    }
    std::erase_if(groups, [](const std::vector<int>& group) { return group.size() < 2; });
    return groups;
}

std::optional<IndividualsNow> IndividualsNowOf(const AnalysisResult& result,
                                               const SettingsState& state)
{
    if (state.RowsShown != result.individualCount || FocalOf(state) != result.focal ||
        result.individualCount > kTableSize)
        return std::nullopt;
    IndividualsNow now;
    for (int k = 1; k <= result.individualCount; ++k) {
        now.names.push_back(GetName(state, k));
        now.labels.push_back(GetLabel(state, k));
    }
    return now;
}

AnalysisSettings CopyAnalysisSettings(const SettingsState& state)
{
    AnalysisSettings settings;
    settings.focal = FocalOf(state);
    for (int i = 1; i <= kTableSize; ++i) {
        settings.labels.push_back(GetLabel(state, i));
        settings.names.push_back(GetName(state, i));
    }
    return settings;
}

} // namespace tallymere
