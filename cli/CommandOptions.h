#pragma once

#include "CliSettings.h"
#include "input/Draws.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CLI
{
class App;
}

namespace tallymere
{

// The options several tallymere-cli commands share, parsed once into one
// record (CommandOptions) for whichever command runs. A command names the
// groups it takes in its row of the command table (CommandTable.cpp), in
// the order its --help lists them; its own options come where it puts
// SharedOption::Own. Throws only std::bad_alloc.

enum class SharedOption {
    Samples,     // FILE... --vars --chains --period: the sample files and what to take of them
    Threads,     // --threads
    Individuals, // --focal --labels --labels-file
    Format,      // --format text|csv|json
    Own,         // the command's own options (its unit adds them)
};

enum class OutputFormat { Text, Csv, Json };

struct CommandOptions {
    // Samples
    std::vector<std::string> files;
    std::string vars;
    bool varsGiven = false;
    std::string chains;
    bool chainsGiven = false;
    DrawSelection selection; // what --vars and --chains ask for, once checked
    std::string period;      // --period: a dynamic fit's period, by label or date
    bool periodGiven = false;
    // Individuals
    IndividualOptions individuals;
    // Format
    std::string formatName = "text";
    OutputFormat format = OutputFormat::Text; // formatName, once checked
    // Threads
    unsigned threads = 0; // 0: one per usable CPU
};

// Adds the options of `group` (not Own) to `command`, bound to `options`.
void AddSharedOptions(CLI::App& command, SharedOption group, CommandOptions& options);

// After parsing: which of the options of `groups` were given, then the
// checks that need no file, in the order --vars, --chains, the
// individuals' options, --format; on success `selection` and `format`
// hold what the text asked for. Returns the first failure.
std::optional<Failure> SettleSharedOptions(const CLI::App& command,
                                           const std::vector<SharedOption>& groups,
                                           CommandOptions& options);

// Prints `failure` as one line on `err`; gives its exit code.
inline int PrintFailure(const Failure& failure, std::ostream& err)
{
    err << failure.message << '\n';
    return failure.exitCode;
}

// The form `format` asks for, made by the one of `text`, `csv` and `json`
// that makes it.
template <typename Text, typename Csv, typename Json>
std::string InFormat(OutputFormat format, const Text& text, const Csv& csv, const Json& json)
{
    switch (format) {
    case OutputFormat::Csv:
        return csv();
    case OutputFormat::Json:
        return json();
    case OutputFormat::Text:
        break;
    }
    return text();
}

} // namespace tallymere
