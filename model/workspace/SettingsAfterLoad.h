#pragma once

#include "workspace/SettingsState.h"
#include "workspace/Workspace.h"

#include <string>

namespace tallymere
{

// What the Settings hold right after a load, the same in both front ends.
// Nothing here throws but std::bad_alloc.

// Replaces `state` by the Settings of `workspace`: the focal model off and
// individual 1, the default labels of its columns; and when the fit fixed
// the focal choice (Workspace::FocalFixedByFit), the fit's focal choice
// (the model on with the individual the fit fixed at 0, or off when it
// fixed none) and the fit's names with their labels (SetNames).
void SetUpSettingsAfterLoad(SettingsState& state, const Workspace& workspace);

// Why the focal choice is the fit's, one sentence naming the individual the
// fit fixed at 0, or saying it fixed none; empty when the choice is the
// user's.
std::string FocalFixedReason(const Workspace& workspace);

} // namespace tallymere
