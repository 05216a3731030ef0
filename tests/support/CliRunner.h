#pragma once

// Runs tallymere-cli in-process, as the command-line and window tests do.

#include "Cli.h"

#include <sstream>
#include <string>
#include <vector>

namespace tallymere::test
{

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// `args` without the program name; the cumulative column takes
// `decimalSeparator`.
inline CliRun RunTool(std::vector<std::string> args, const std::string& decimalSeparator = ".")
{
    args.insert(args.begin(), "tallymere-cli");
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.exitCode = RunCli(args, out, err, decimalSeparator);
    run.out = out.str();
    run.err = err.str();
    return run;
}

} // namespace tallymere::test
