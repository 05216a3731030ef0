#pragma once

#include "analysis/Analysis.h"
#include "common/Capacity.h"
#include "common/Focal.h"
#include "common/Utf8.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// What the user tells the program about the individuals of the loaded file.
// Labels and names are UTF-8; LabelTable and NameTable are 1-based (slot 0
// unused). NameTable[i] is individual i's full name, which the outputs
// beyond the report and the explorer show; LabelTable[i] the label those
// two print. Without names known, a name is its label.
struct SettingsState {
    std::int32_t SettingsColumnsRead = 0;
    std::int32_t RowsShown = 0; // SettingsColumnsRead, plus 1 with the focal model
    bool FocalModel = false;
    std::int32_t FocalIndividual = 1; // 1..RowsShown
    std::array<std::string, kTableSize + 1> LabelTable{};
    std::array<std::string, kTableSize + 1> NameTable{};
    // How many individuals, from 1, have names known from the load or a
    // labels file (SetNames); 0 when none are.
    std::int32_t NamedIndividuals = 0;
};

// None of these operations fails or throws (beyond allocation failure); input
// out of range is brought into range as each one says, and nothing is ever
// written beyond LabelTable. FocalIndividual stays within 1..max(1, RowsShown).

// Focal model off, focal individual 1.
void ResetSettings(SettingsState& state);

// New individuals after a load: n columns (negative values are taken as 0,
// values above kMaxColumns as kMaxColumns). Fills RowsShown + 1 default
// labels (one spare row), each also the individual's name, never more than
// the table holds. A focal individual beyond the new RowsShown is clamped to
// it.
void SetIndividuals(SettingsState& state, int n);

// Switches the focal model on or off; labels stay as they are. Switching off
// clamps a focal individual beyond the smaller RowsShown to it.
void SetFocalModel(SettingsState& state, bool on);

// A new focal individual; values outside 1..RowsShown are clamped into it
// (to 1 while no individual is shown).
void SetFocalIndividual(SettingsState& state, int individual);

// The label of `row` (1..kTableSize) becomes the first 8 characters of `text`
// (a multi-byte UTF-8 sequence is never split), and its name `text` whole.
// Rows outside are ignored.
void EditLabel(SettingsState& state, int row, std::string_view text);

// Names known from the load (a contest table, a fit's individuals.csv, a
// labels file): names[k - 1] becomes individual k's name, and the labels of
// these individuals those UniqueLabels (common/Labels.h) gives; they are
// the NamedIndividuals. Names beyond the table are ignored; other rows keep
// theirs.
void SetNames(SettingsState& state, const std::vector<std::string>& names);

// The default label of individual v when `rows` rows are labelled: the letter
// a..x for up to 24 rows, else the decimal text of v.
std::string DefaultLabel(int v, int rows);

// LabelTable[i] as a copy; throws std::out_of_range for i outside 0..kTableSize.
inline std::string GetLabel(const SettingsState& state, int i)
{
    return state.LabelTable.at(i);
}
// NameTable[i] as a copy; throws std::out_of_range as GetLabel does.
inline std::string GetName(const SettingsState& state, int i)
{
    return state.NameTable.at(i);
}
inline bool GetFocalModel(const SettingsState& state)
{
    return state.FocalModel;
}
inline int GetFocalIndividual(const SettingsState& state)
{
    return state.FocalIndividual;
}

// The focal individual the settings give: FocalIndividual with the focal
// model, none without it.
inline Focal FocalOf(const SettingsState& state)
{
    return state.FocalModel ? Focal(state.FocalIndividual) : std::nullopt;
}

// SetNames of the labels file at `path` (ReadNamesFile of input/NamesFile.h),
// whose names must be as many as RowsShown. Refuses (Refusal, the settings
// unchanged) a file that cannot be read or is refused, and a wrong count.
void SetNamesFromFile(SettingsState& state, const std::filesystem::path& path);

// Whether the focal model gives the individuals one more than have names:
// the last has no name of its own, and every name after the focal
// individual stands one place off the column it was given for.
bool FocalAddsUnnamedIndividual(const SettingsState& state);

// The individuals among 1..RowsShown that print the same label: one group
// per label that more than one prints, in the order of each group's first
// individual, each group in increasing order; empty when all differ.
std::vector<std::vector<int>> IndividualsSharingLabels(const SettingsState& state);

// The full names and the labels `state` gives the individuals of `result`
// now, individual k's at k - 1, so that the windows of an analysis follow a
// rename; none when the Settings' individuals are no longer the analysis's
// (another focal choice or count since).
struct IndividualsNow {
    std::vector<std::string> names;
    std::vector<std::string> labels;
};
std::optional<IndividualsNow> IndividualsNowOf(const AnalysisResult& result,
                                               const SettingsState& state);

// What an analysis takes from the Settings: the focal choice, every label
// and every name (labels[k - 1] and names[k - 1] for individual k =
// 1..kTableSize); the settings may
// change afterwards without touching that analysis.
AnalysisSettings CopyAnalysisSettings(const SettingsState& state);

} // namespace tallymere
