#pragma once

#include "CommandOptions.h"

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CLI
{
class App;
}

namespace tallymere
{

// The commands of tallymere-cli, one row each (CommandTable.cpp), and what
// a command's unit (cli/<Name>Command.cpp) gives the table. RunCli builds
// one parser from the rows, parses the shared options once into a
// CommandOptions, checks them once and runs the chosen command through
// Attempt: a command throws the model's Refusal for input it refuses (exit
// 1, each message a line on stderr) and prints a failure of its options
// itself, returning kExitBadArguments (or the Failure's own code).

// What a command runs with.
struct CommandContext {
    const CommandOptions& options;
    std::ostream& out;
    std::ostream& err;
    // The decimal separator of the report's cumulative column (the user's
    // locale in the real program).
    const std::string& decimalSeparator;
};

// One command's own options and its run. The table makes one for each
// parse; AddOptions binds the command's own options to members, which Run
// then reads.
class CommandUnit
{
public:
    virtual ~CommandUnit() = default;
    // Adds the options only this command takes to its subcommand; called
    // where the row puts SharedOption::Own.
    virtual void AddOptions(CLI::App& command) { static_cast<void>(command); }
    // Runs the command with its options parsed and the shared ones checked.
    // Returns the exit code; throws Refusal when its input is refused.
    virtual int Run(const CommandContext& context) = 0;
};

struct CliCommand {
    std::string_view name;
    // The one line `tallymere-cli --help` lists it with, which its own
    // --help starts with.
    std::string_view help;
    // The shared option groups it takes, in the order its --help lists
    // them, SharedOption::Own where its own options go.
    std::vector<SharedOption> options;
    std::unique_ptr<CommandUnit> (*make)();
};

// Every command, in the order `tallymere-cli --help` and the message for an
// unknown command list them.
std::span<const CliCommand> CliCommands();

} // namespace tallymere
