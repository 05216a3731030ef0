#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tallymere
{

// Runs `tallymere-cli` with `args` (the program name first, as in argv).
// Reports go to `out`, messages to `err`. `decimalSeparator` is the one the
// report's cumulative column uses (the user's locale in the real program).
// Returns the exit code: 0 done, 1 the file was rejected, 2 bad arguments.
// Never throws for bad arguments or bad files; each failure is one or more
// lines on `err`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const std::string& decimalSeparator);

// The decimal separator of the user's numeric locale (LC_ALL, LC_NUMERIC,
// LANG), without changing the process locale; "." when none is set or the
// named locale cannot be loaded.
std::string UserDecimalSeparator();

} // namespace tallymere
