#include "workspace/SettingsAfterLoad.h"

namespace tallymere
{

void SetUpSettingsAfterLoad(SettingsState& state, const Workspace& workspace)
{
    ResetSettings(state);
    SetIndividuals(state, workspace.samples.ColumnsRead);
    if (!workspace.FocalFixedByFit())
        return;
    // With a focal individual the store has one column fewer than there
    // are individuals; the focal model gives that individual its row back.
    const Focal focal = workspace.fitFocal;
    SetFocalModel(state, focal.has_value());
    if (focal)
        SetFocalIndividual(state, *focal);
    SetNames(state, workspace.names);
}

std::string FocalFixedReason(const Workspace& workspace)
{
    if (!workspace.FocalFixedByFit())
        return {};
    if (const Focal focal = workspace.fitFocal)
        return "The fit fixed " + workspace.names[static_cast<std::size_t>(*focal - 1)] +
               " at 0: its draws have no column for it, so the focal choice is the fit's.";
    return "The fit fixed no individual at 0: its draws have a column for each of its " +
           std::to_string(workspace.names.size()) +
           " individuals, so the focal choice is the fit's.";
}

} // namespace tallymere
