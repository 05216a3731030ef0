/*
 * Keeps the analysis settings consistent while they are edited and copies them out for a run.
 * Changing the number of individuals or the focal model recomputes the rows shown, which in turn
 * bounds the focal individual. Default labels are written only when the number of individuals is
 * set, and edited labels are cut by UTF-8 character, not by byte.
 */
#include "SettingsState.h"

#include <algorithm>

namespace tallymere
{

namespace
{

void KeepFocalInRange(SettingsState& state)
{
    // The inner max keeps the upper bound at 1 or more when no rows are shown; std::clamp requires
    // that the bounds are not reversed.
    state.FocalIndividual = std::clamp(state.FocalIndividual, 1, std::max(1, state.RowsShown));
}

void ShowRows(SettingsState& state)
{
    state.RowsShown = state.SettingsColumnsRead + (state.FocalModel ? 1 : 0);
    KeepFocalInRange(state);
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Bytes of the well-formed UTF-8 sequence starting at text[at], or 1 when
// none starts there (so a stray byte counts as a character of its own).
std::size_t SequenceLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    unsigned char low = 0x80; // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong forms, so they count as single bytes, like stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong otherwise
        if (lead == 0xED)
            high = 0x9F; // surrogates otherwise
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // A second byte below 0x90 would encode a code point under U+10000, which fits in three
        // bytes.
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF otherwise
    } else {
        return 1;
    }
    if (at + length > text.size())
        return 1;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high)
        return 1;
    for (std::size_t k = 2; k < length; ++k)
        if (!IsContinuation(static_cast<unsigned char>(text[at + k])))
            return 1;
    return length;
}

} // namespace

void ResetSettings(SettingsState& state)
{
    state.FocalModel = false;
    state.FocalIndividual = 1;
}

std::string DefaultLabel(int v, int rows)
{
    // Above 24 rows every label is a number, so letters and numbers do not mix; otherwise 1 gives
    // "a" and 24 gives "x".
    if (rows > 24 || v < 1 || v > 24)
        return std::to_string(v);
    return std::string(1, static_cast<char>('a' + (v - 1)));
}

void SetIndividuals(SettingsState& state, int n)
{
    state.SettingsColumnsRead = std::clamp(n, 0, kMaxColumns);
    ShowRows(state);
    // One label more than the rows shown is filled, so 23 rows still get letters but 24 rows get
    // numbers. This overwrites edited labels in that range.
    const int labelled = state.RowsShown + 1;
    const int filled = std::min(labelled, kTableSize);
    for (int v = 1; v <= filled; ++v)
        state.LabelTable[v] = DefaultLabel(v, labelled);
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

std::string FirstCharacters(std::string_view text, int count)
{
    std::size_t end = 0;
    // SequenceLength returns at least 1 and does not reach past the text, so the loop advances and
    // the cut falls between characters.
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += SequenceLength(text, end);
    return std::string(text.substr(0, end));
}

void EditLabel(SettingsState& state, int row, std::string_view text)
{
    if (row < 1 || row > kTableSize)
        return;
    state.LabelTable[row] = FirstCharacters(text, kLabelLength);
}

AnalysisSettings CopyAnalysisSettings(const SettingsState& state)
{
    AnalysisSettings settings;
    settings.focalModel = GetFocalModel(state);
    settings.focalIndividual = GetFocalIndividual(state);
    // Rows count from 1 but the vector from 0, so the label of row i lands at labels[i - 1].
    for (int i = 1; i <= kTableSize; ++i)
        settings.labels.push_back(GetLabel(state, i));
    return settings;
}

} // namespace tallymere
