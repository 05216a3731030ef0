#pragma once

#include "CommandTable.h"

#include <memory>

namespace tallymere
{

// `tallymere-cli export FILE... --html OUT.html [--vars --chains --focal
// --labels --labels-file] [--randomizations R] [--seed X] [--threads N]`:
// writes the shareable HTML report (report/HtmlReport.h) of one analysis of
// the files, whole or not at all, and says "Wrote PATH" on stderr. For the
// draws of a fit whose fit.json names its contest table, the report adds
// the table's classic measures with R randomizations of each test (seeded
// by --seed, else the fit's own seed); a file that cannot be written is
// refused, exit 1.
std::unique_ptr<CommandUnit> MakeExportCommand();

} // namespace tallymere
