/*
 * Runs the command-line tool through RunTool and checks exit code, stdout and stderr against the
 * table that CliCommands() returns. The loops take their commands from that table, so a command
 * added there is tested once ArgumentsOf() has a row for it. RunWith joins a command's name, its
 * row and the option under test into one argument list. Exit 2 stands for a refused command line
 * and exit 1 for a refusal met later, such as an input that cannot be read or a folder that cannot
 * be made.
 */
#include "CommandTable.h"

#include "CliFixtures.h"
#include "CliRunner.h"
#include "TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CliRun;
using test::RunTool;

bool TakesOption(const CliCommand& command, SharedOption group)
{
    return std::find(command.options.begin(), command.options.end(), group) !=
           command.options.end();
}

// The arguments each command needs besides the shared options, with an
// input that does not exist: an option refused before the input is read
// is refused without it. A command added to the table without a row here
// fails the tests below.
const std::map<std::string, std::vector<std::string>>& ArgumentsOf()
{
    static const std::string missing = test::kCliFixtures + "no-such-file.txt";
    static const std::map<std::string, std::vector<std::string>> arguments{
        {"report", {missing}},
        {"ranks", {missing}},
        {"pairs", {missing}},
        {"posterior", {missing, "--order", "a > b"}},
        {"diagnose", {missing}},
        {"steepness", {missing}},
        {"strengths", {missing}},
        {"fit", {missing, "--out", "unused"}},
        {"effects", {missing}},
        {"hierarchy", {missing}},
        {"elo", {missing}},
        {"shape", {missing}},
        {"predict", {missing, missing}},
        {"export", {missing, "--html", "unused.html"}},
        {"dynamics", {missing}},
    };
    return arguments;
}

// The tail goes last because one case is a bare "--format": anything placed after it would be
// taken as its value. at() throws for a command without a row, so callers check contains() first.
CliRun RunWith(const CliCommand& command, std::vector<std::string> tail)
{
    std::vector<std::string> args{std::string(command.name)};
    const auto& own = ArgumentsOf().at(std::string(command.name));
    args.insert(args.end(), own.begin(), own.end());
    args.insert(args.end(), tail.begin(), tail.end());
    return RunTool(args);
}

TEST(CommandTable, EveryCommandRefusesABadSharedOptionAlikeBeforeReadingItsInput)
{
    for (const CliCommand& command : CliCommands()) {
        SCOPED_TRACE(std::string(command.name));
        // ASSERT leaves the whole test, not just this turn of the loop, so commands later in the
        // table go unchecked until the row is added.
        ASSERT_TRUE(ArgumentsOf().contains(std::string(command.name)))
            << "no arguments for this command in the test";

        const struct {
            std::vector<std::string> tail;
            std::string message; // the whole of stderr
        } cases[] = {
            {{"--format", "xml"}, "--format xml is not one of text, csv and json.\n"},
            {{"--format", "CSV"}, "--format CSV is not one of text, csv and json.\n"},
            {{"--format"}, "--format: 1 required TEXT missing\n"},
            {{"--threads", "2000"}, "--threads: Value 2000 not in range 0 to 1024\n"},
        };
        for (const auto& c : cases) {
            // A bare "--format" has a tail of one element, so tail[1] may be read only after the
            // size check.
            SCOPED_TRACE(c.tail.front() + (c.tail.size() > 1 ? " " + c.tail[1] : ""));
            // Any flag other than "--format" is looked up as Threads, so a case for a third shared
            // option needs its own branch here.
            const bool taken =
                TakesOption(command, c.tail.front() == "--format" ? SharedOption::Format
                                                                  : SharedOption::Threads);
            const CliRun run = RunWith(command, c.tail);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.out, "");
            // A command that takes the option must give exactly the shared message. One that does
            // not must refuse the flag as unexpected, whatever value follows it.
            if (taken) {
                EXPECT_EQ(run.err, c.message);
            } else {
                // The prefix stops at "argument", so it matches the singular and the plural
                // wording alike.
                EXPECT_TRUE(run.err.starts_with("The following argument")) << run.err;
                EXPECT_NE(run.err.find(c.tail.front()), std::string::npos) << run.err;
                // The first newline must also be the last character, which makes stderr a single
                // line. An empty stderr would pass this check alone, as both sides would then be
                // npos, but the prefix check above fails on it.
                EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            }
        }
        // Every form the command takes gets as far as its input, which is
        // refused.
        if (TakesOption(command, SharedOption::Format)) {
            for (const char* format : {"text", "csv", "json"}) {
                const CliRun run = RunWith(command, {"--format", format});
                // Exit 1 rather than 2 shows that the option was accepted and that the missing
                // input caused the refusal.
                EXPECT_EQ(run.exitCode, 1) << format << ": " << run.err;
                EXPECT_EQ(run.err.find("--format"), std::string::npos) << run.err;
            }
        }
    }
}

TEST(CommandTable, HelpListsEveryCommandAndEachCommandsHelpStartsWithItsLine)
{
    const CliRun top = RunTool({"--help"});
    ASSERT_EQ(top.exitCode, 0);
    // "rank" is one letter short of the command "ranks", so it must be refused as unknown, and the
    // refusal has to name the real commands.
    const CliRun unknown = RunTool({"rank"});
    EXPECT_EQ(unknown.exitCode, 2);
    for (const CliCommand& command : CliCommands()) {
        const std::string name(command.name);
        SCOPED_TRACE(name);
        // The newline and two spaces tie the match to the start of a line in the list, so a name
        // that merely occurs in some help text does not count.
        EXPECT_NE(top.out.find("\n  " + name + " "), std::string::npos) << top.out;
        EXPECT_NE(unknown.err.find(" " + name), std::string::npos) << unknown.err;
        const CliRun own = RunTool({name, "--help"});
        EXPECT_EQ(own.exitCode, 0);
        EXPECT_EQ(own.err, "");
        EXPECT_TRUE(own.out.starts_with(std::string(command.help) + "\nUsage: tallymere-cli " +
                                        name + " [OPTIONS]"))
            << own.out;
    }
}

// Refusals that reach the boundary from deep in a command print as the
// files' refusals do: each message a line, exit 1, and nothing after it.
TEST(CommandTable, AFitWhoseFolderCannotBeMadeExitsOneNamingTheFolder)
{
    test::TempFolder folder;
    // An ordinary file stands where the output folder's parent should be, so creating "draws"
    // beneath it fails.
    const auto file = folder.Write("file", "not a folder");
    const std::string out = (file / "draws").string();
    const CliRun run = RunTool({"fit", test::kContests, "--out", out, "--chains", "1", "--samples",
                                "10", "--warmup", "10", "--seed", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // The leading newline in the expected ending means that the message starts on its own line,
    // after earlier output on stderr.
    EXPECT_TRUE(run.err.ends_with("\nCannot create the folder \"" + out + "\".\n")) << run.err;
    EXPECT_EQ(run.err.find("Wrote"), std::string::npos) << run.err;
}

} // namespace
} // namespace tallymere
