#pragma once

#include "CliCommon.h"
#include "workspace/SettingsState.h"
#include "workspace/Workspace.h"

#include <optional>
#include <string>

namespace tallymere
{

// The options of report, ranks, pairs and posterior that say who the
// individuals are: --focal (a number or a name), --labels and
// --labels-file. Throws only std::bad_alloc.
struct IndividualOptions {
    std::string focal; // empty when not given
    std::string labels;
    bool labelsGiven = false;
    std::string labelsFile; // empty when not given
};

// A failure of these options: the one line to print and the exit code.
struct Failure {
    std::string message;
    int exitCode = kExitBadArguments;
};

// The checks that need no file: a --focal number below 1, an empty label.
std::optional<Failure> CheckIndividualOptions(const IndividualOptions& options);

// The Settings right after loading `workspace`, changed as the options say:
// the names (a labels file, else those the workspace knows), the focal
// individual (as given, by number or name; else the one the fit fixed),
// then the labels given, which win. Gives the failure, with the reason, of
// a --focal outside the individuals, not named, or other than the fit's
// own, and of more labels than individuals; throws the Refusal of a labels
// file that cannot be read or does not fit the individuals (the boundary
// prints it, exit code 1).
std::optional<Failure> SetUpSettings(const IndividualOptions& options, const Workspace& workspace,
                                     SettingsState& settings);

} // namespace tallymere
