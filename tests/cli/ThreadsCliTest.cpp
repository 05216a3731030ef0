// --threads: every command that runs work in parallel takes it, refuses a
// count it cannot use, and prints the same bytes on any number of threads
// (on a file large enough that the read, the walk, the rank counts, the
// Monte Carlo errors and the strengths all split their work; diagnose
// shares the read and is left out, its diagnostics taking seconds here).

#include "AffinityMasks.h"
#include "CliFixtures.h"
#include "CliRunner.h"
#include "TempFolder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

using test::CliRun;
using test::RunTool;

using test::kContests;
using test::kThree;

// One chain in CODA form, `samples` draws of `individuals` strengths that
// rise by one from d[1] with uniform noise of +-1: neighbours swap often,
// so orderings repeat and many are distinct.
std::string ChainText(int samples, int individuals, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string text;
    for (int i = 1; i <= individuals; ++i) {
        for (int s = 1; s <= samples; ++s) {
            const double noise = static_cast<double>(random()) / 2147483648.0 - 1.0;
            text += std::to_string(s) + ' ' + std::to_string(i + noise) + '\n';
        }
    }
    return text;
}

// Two chains of 30,000 draws x 20 (9 MB each): 1,200,000 pooled values,
// above every threshold at which work starts threads.
class ThreadsCli : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new test::TempFolder;
        chains = {folder->Write("chain1.txt", ChainText(30000, 20, 11)).string(),
                  folder->Write("chain2.txt", ChainText(30000, 20, 12)).string()};
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static std::vector<std::string> On(std::vector<std::string> command)
    {
        command.insert(command.begin() + 1, chains.begin(), chains.end());
        return command;
    }

    static test::TempFolder* folder;
    static std::vector<std::string> chains;
};

test::TempFolder* ThreadsCli::folder = nullptr;
std::vector<std::string> ThreadsCli::chains;

TEST_F(ThreadsCli, EveryOutputIsTheSameOnAnyNumberOfThreads)
{
    const std::vector<std::vector<std::string>> commands{
        On({"report"}),
        On({"report", "--format", "csv"}),
        On({"ranks", "--format", "csv"}),
        On({"pairs", "--format", "json"}),
        On({"strengths", "--format", "csv"}),
        On({"posterior", "--order", "t > s > r"}),
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command.back());
        const CliRun alone = RunTool([&] {
            auto args = command;
            args.insert(args.end(), {"--threads", "1"});
            return args;
        }());
        ASSERT_EQ(alone.exitCode, 0) << alone.err;
        for (const char* threads : {"2", "3", "8"}) {
            SCOPED_TRACE(std::string("--threads ") + threads);
            auto args = command;
            args.insert(args.end(), {"--threads", threads});
            const CliRun run = RunTool(args);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, alone.out);
            EXPECT_EQ(run.err, alone.err);
        }
    }
}

TEST_F(ThreadsCli, OneAllowedCpuGivesTheSameReport)
{
    const CliRun everywhere = RunTool(On({"report", "--format", "csv"}));
    CliRun pinned;
    ASSERT_TRUE(test::OnFirstCpus(1, [&] { pinned = RunTool(On({"report", "--format", "csv"})); }));
    EXPECT_EQ(pinned.exitCode, 0);
    EXPECT_EQ(pinned.out, everywhere.out);
}

TEST(ThreadsOption, EveryParallelCommandRefusesACountItCannotUse)
{
    const std::vector<std::vector<std::string>> commands{
        {"report", kThree},
        {"ranks", kThree},
        {"pairs", kThree},
        {"strengths", kThree},
        {"diagnose", kThree},
        {"steepness", kThree},
        {"posterior", kThree, "--order", "a > b"},
        {"export", kThree, "--html", "unused.html"},
        {"fit", kContests, "--out", "unused"},
        {"hierarchy", kContests},
        {"effects", "unused/CODAindex.txt"},
        {"dynamics", "unused"},
    };
    for (const auto& command : commands) {
        for (const char* bad : {"-1", "many", "1.5", "1025", ""}) {
            SCOPED_TRACE(command[0] + " --threads '" + bad + "'");
            auto args = command;
            args.insert(args.end(), {"--threads", bad});
            const CliRun run = RunTool(args);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_NE(run.err.find("--threads"), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(ThreadsOption, ACountFromOneUpGivesTheSameTablesAsTheCpuRule)
{
    const CliRun rule = RunTool(
        {"hierarchy", kContests, "--seed", "5", "--randomizations", "300", "--format", "csv"});
    ASSERT_EQ(rule.exitCode, 0) << rule.err;
    for (const char* threads : {"1", "2", "1024"}) {
        SCOPED_TRACE(threads);
        const CliRun run = RunTool({"hierarchy", kContests, "--seed", "5", "--randomizations",
                                    "300", "--format", "csv", "--threads", threads});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, rule.out);
    }
}

} // namespace
} // namespace tallymere
