#include "Cli.h"

#include "CliCommon.h"
#include "CommandTable.h"
#include "Version.h"
#include "common/Errors.h"
#include "common/Threads.h"
#include "workspace/Loading.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <optional>

namespace tallymere
{
namespace
{

// A command of the table with its subcommand of the parser and its unit,
// which holds its own options.
struct BuiltCommand {
    const CliCommand* row = nullptr;
    CLI::App* parser = nullptr;
    std::unique_ptr<CommandUnit> unit;
};

// One subcommand per row of the table, its options in the row's order, the
// shared ones bound to `options`.
std::vector<BuiltCommand> AddCommands(CLI::App& app, CommandOptions& options)
{
    std::vector<BuiltCommand> built;
    for (const CliCommand& row : CliCommands()) {
        BuiltCommand command{&row, app.add_subcommand(std::string(row.name), std::string(row.help)),
                             row.make()};
        for (const SharedOption group : row.options) {
            if (group == SharedOption::Own)
                command.unit->AddOptions(*command.parser);
            else
                AddSharedOptions(*command.parser, group, options);
        }
        built.push_back(std::move(command));
    }
    return built;
}

// "report, ranks, ... and export".
std::string CommandList()
{
    const std::span<const CliCommand> commands = CliCommands();
    std::string text;
    for (std::size_t k = 0; k < commands.size(); ++k)
        text += std::string(k == 0                     ? ""
                            : k + 1 == commands.size() ? " and "
                                                       : ", ") +
                std::string(commands[k].name);
    return text;
}

// CLI11 would only say that a command is missing.
bool IsUnknownCommand(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args[1].starts_with('-'))
        return false;
    const std::span<const CliCommand> commands = CliCommands();
    return std::none_of(commands.begin(), commands.end(),
                        [&](const CliCommand& command) { return command.name == args[1]; });
}

// Parses `args`. Returns the exit code when parsing ended the run: help or
// the version printed on `out` (0), or a bad argument in one line on `err`
// (kExitBadArguments); nullopt when a command goes on.
std::optional<int> Parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err)
{
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!reversed.empty())
        reversed.pop_back(); // the program name
    try {
        app.parse(reversed);
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        return kExitDone;
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitDone;
    } catch (const CLI::ParseError& e) {
        err << OneLine(e.what()) << '\n';
        return kExitBadArguments;
    }
    return std::nullopt;
}

bool CommandTakes(const CliCommand& row, SharedOption group)
{
    return std::find(row.options.begin(), row.options.end(), group) != row.options.end();
}

// The boundary: the command runs through Attempt, and what it refused is
// printed, one line a message, with exit code 1.
int RunCommand(const BuiltCommand& command, CommandOptions& options, std::ostream& out,
               std::ostream& err, const std::string& decimalSeparator)
{
    if (const auto failure = SettleSharedOptions(*command.parser, command.row->options, options))
        return PrintFailure(*failure, err);
    std::optional<ProcessThreadsChoice> threads;
    if (CommandTakes(*command.row, SharedOption::Threads))
        threads.emplace(options.threads);
    const CommandContext context{options, out, err, decimalSeparator};
    const Outcome<int> outcome = Attempt([&] { return command.unit->Run(context); }, kOutOfMemory);
    if (outcome.Done())
        return *outcome.value;
    for (const std::string& message : outcome.messages)
        err << message << '\n';
    return kExitFileRejected;
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const std::string& decimalSeparator)
{
    if (IsUnknownCommand(args)) {
        err << "Unknown command \"" << args[1] << "\": the commands are " << CommandList() << ".\n";
        return kExitBadArguments;
    }
    CLI::App app{"Ranks individuals from MCMC samples of their strengths (CODA output, Stan CSV or "
                 "draws tables).",
                 "tallymere-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("tallymere-cli ") + kProgramVersion);
    CommandOptions options;
    const std::vector<BuiltCommand> commands = AddCommands(app, options);
    if (const std::optional<int> ended = Parse(app, args, out, err))
        return *ended;
    const auto chosen = std::find_if(commands.begin(), commands.end(),
                                     [](const BuiltCommand& c) { return c.parser->parsed(); });
    return RunCommand(*chosen, options, out, err, decimalSeparator);
}

std::string UserDecimalSeparator()
{
    // newlocale reads LC_ALL, LC_NUMERIC and LANG in that order of
    // precedence, as setlocale(LC_NUMERIC, "") would, but leaves the
    // process locale (and so every other formatting) alone.
    const locale_t userNumeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (userNumeric == static_cast<locale_t>(nullptr)) {
        return ".";
    }
    std::string separator = nl_langinfo_l(RADIXCHAR, userNumeric);
    freelocale(userNumeric);
    return separator.empty() ? "." : separator;
}

} // namespace tallymere
