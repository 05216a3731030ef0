/*
 * Registers the option groups that commands share and, after parsing, turns their text into
 * checked values. AddSharedOptions binds a group's options to fields of one CommandOptions, which
 * the parser fills in. SettleSharedOptions then records which options were typed, so that an empty
 * value can be told from an absent one, and checks the selection, the individuals' options and the
 * format. Both steps work from a command's list of groups and must be given the same one. A bad
 * value comes back as a Failure holding the message, and the first one ends the checks.
 */
#include "CommandOptions.h"

#include "ThreadsOption.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <string_view>

namespace tallymere
{
namespace
{

// The parser keeps references to these fields and writes them when it parses, so `options` must
// stay at the same address until parsing is over.
void AddSampleOptions(CLI::App& command, CommandOptions& options)
{
    command
        .add_option("FILE", options.files,
                    "Sample files to read: a CODA output file, a CODA index (with its chain "
                    "files beside it), Stan CSV files (one per chain) or a draws table")
        ->required();
    command.add_option("--vars", options.vars,
                       "The family of variables to analyse, e.g. d for d[1]..d[n] (default: d, "
                       "else the largest family)");
    command.add_option("--chains", options.chains,
                       "The chains to use, 1-based and comma-separated, e.g. 1,3 (default: all)");
    command.add_option("--period", options.period,
                       "For a dynamic fit's draws: the period whose strengths d[i,k] to analyse, "
                       "by its label in periods.csv or a date within it, e.g. 2024-03 (default: "
                       "the last period)");
}

void AddIndividualOptions(CLI::App& command, IndividualOptions& options)
{
    command.add_option("--focal", options.focal,
                       "The model fixes this individual's strength at 0 (focal model): its "
                       "number N in 1..columns+1, or its name");
    command.add_option("--labels", options.labels,
                       "Names of the first individuals, comma-separated; the report prints "
                       "the first 8 characters of each; the others keep theirs");
    command.add_option("--labels-file", options.labelsFile,
                       "The individuals' names: number,name CSV (as individuals.csv) or one "
                       "name per line; --labels wins over it");
}

void AddFormatOption(CLI::App& command, CommandOptions& options)
{
    command.add_option("--format", options.formatName,
                       "Output form: text (default, for reading), csv or json (for scripts)");
}

bool IsBlankSelection(std::string_view text)
{
    // Empty text counts as blank too, since the search then finds nothing and returns npos.
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The 1-based chain numbers of "--chains 1,3", or nullopt when a field is
// not a positive whole number; `bad` then holds that field.
std::optional<std::vector<int>> ParseChainNumbers(std::string_view text, std::string& bad)
{
    std::vector<int> chains;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(',', start);
        // Without a further comma `end` is npos, and substr cuts the oversized length to what is
        // left. For "1,3" the fields are "1" from 0 and "3" from 2; "1," ends in an empty field at
        // 2, which is refused.
        const std::string_view field = text.substr(start, end - start);
        int chain = 0;
        const auto [rest, error] =
            std::from_chars(field.data(), field.data() + field.size(), chain);
        // from_chars skips no spaces and may stop early, so the end is compared too: "2x" stops at
        // the x, " 3" fails at once, and 0 or a number too large for int is refused as well.
        if (field.empty() || error != std::errc{} || rest != field.data() + field.size() ||
            chain < 1) {
            bad = std::string(field);
            return std::nullopt;
        }
        // Order and repeats are kept as typed, and no upper limit is checked, as the number of
        // chains in the files is not known here.
        chains.push_back(chain);
        if (end == std::string_view::npos)
            return chains;
        start = end + 1;
    }
}

// What --vars and --chains ask for, or the failure of a bad value.
std::optional<Failure> SettleSelection(CommandOptions& options)
{
    if (options.varsGiven) {
        if (IsBlankSelection(options.vars))
            return Failure{"--vars: the family name is empty."};
        options.selection.family = options.vars;
    }
    if (options.chainsGiven) {
        std::string bad;
        const auto chains = ParseChainNumbers(options.chains, bad);
        if (!chains)
            return Failure{"--chains: \"" + bad + "\" is not a chain number."};
        options.selection.chains = *chains;
    }
    // Just blankness is refused here; the text is not yet matched to a label or date.
    if (options.periodGiven && IsBlankSelection(options.period))
        return Failure{"--period: the period is empty."};
    return std::nullopt;
}

std::optional<Failure> SettleFormat(CommandOptions& options)
{
    // The comparison is exact, so "CSV" is refused. Without --format the name is still its
    // default, text, and passes.
    const std::string& name = options.formatName;
    if (name == "text")
        options.format = OutputFormat::Text;
    else if (name == "csv")
        options.format = OutputFormat::Csv;
    else if (name == "json")
        options.format = OutputFormat::Json;
    else
        return Failure{"--format " + name + " is not one of text, csv and json."};
    return std::nullopt;
}

bool GroupsTake(const std::vector<SharedOption>& groups, SharedOption group)
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

void AddSharedOptions(CLI::App& command, SharedOption group, CommandOptions& options)
{
    switch (group) {
    case SharedOption::Samples:
        AddSampleOptions(command, options);
        return;
    case SharedOption::Threads:
        AddThreadsOption(command, options.threads);
        return;
    case SharedOption::Individuals:
        AddIndividualOptions(command, options.individuals);
        return;
    case SharedOption::Format:
        AddFormatOption(command, options);
        return;
    case SharedOption::Own:
        return;
    }
}

std::optional<Failure> SettleSharedOptions(const CLI::App& command,
                                           const std::vector<SharedOption>& groups,
                                           CommandOptions& options)
{
    // CLI11's count throws for an option the command has not registered, so the names are looked
    // up just for the groups it takes.
    if (GroupsTake(groups, SharedOption::Samples)) {
        options.varsGiven = command.count("--vars") > 0;
        options.chainsGiven = command.count("--chains") > 0;
        options.periodGiven = command.count("--period") > 0;
        if (auto failure = SettleSelection(options))
            return failure;
    }
    if (GroupsTake(groups, SharedOption::Individuals)) {
        options.individuals.labelsGiven = command.count("--labels") > 0;
        if (auto failure = CheckIndividualOptions(options.individuals))
            return failure;
    }
    if (GroupsTake(groups, SharedOption::Format))
        return SettleFormat(options);
    return std::nullopt;
}

} // namespace tallymere
