// Bad and odd inputs through `tallymere-cli report` and `posterior`: the exit
// code and every line on stderr, byte for byte. A rejected file prints nothing
// on stdout; an odd file that the reading rules accept prints the same report
// as a clean file with the same samples. None may crash or hang, and a failed
// load must never change what an earlier load stored.
#include "Cli.h"
#include "CliRunner.h"
#include "TempFolder.h"
#include "common/Errors.h"
#include "input/CodaReader.h"
#include "input/SampleStore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tallymere
{
namespace
{

namespace fs = std::filesystem;

const std::string kFormat(kFormatMessage);

// What one run of the command-line program printed and returned.
using test::CliRun;

CliRun RunOn(const std::string& command, const fs::path& file)
{
    std::vector<std::string> args{command, file.string()};
    if (command == "posterior") {
        args.insert(args.end(), {"--order", "1 > 2"});
    }
    return test::RunTool(args);
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line + '\n';
    }
    return text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

fs::path FixturePath(const std::string& name)
{
    return fs::path(TALLYMERE_CLI_FIXTURES) / "bad" / name;
}

// `columns` blocks of iterations 1..3, each value unique.
std::string Blocks(int columns)
{
    std::string text;
    for (int column = 1; column <= columns; ++column) {
        for (int iteration = 1; iteration <= 3; ++iteration) {
            text +=
                std::to_string(iteration) + ' ' + std::to_string(column * 10 + iteration) + ".25\n";
        }
    }
    return text;
}

// Inputs too big to keep in the repository, written afresh for each run.
class GeneratedInputs
{
public:
    GeneratedInputs()
    {
        char pattern[] = "/tmp/tallymere-bad-input-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            std::abort();
        }
        folder_ = made;
        // Lets the unprivileged reader of the permission test reach its file.
        fs::permissions(folder_,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const std::string reference = Blocks(2);
        const std::string afterFirstLine = reference.substr(reference.find('\n') + 1);
        const std::string longTail(10'000, 'x');
        Write("long-comment-line.txt", "1 0.5 " + longTail + "\n" + afterFirstLine);
        Write("long-comment-twin.txt", "1 0.5\n" + afterFirstLine);
        // The value token is cut after 64 bytes, as the reading rules say, so
        // this line holds 1e63 and the rest of it is skipped.
        Write("long-value-token.txt", "1 1" + std::string(9'999, '0') + "\n" + afterFirstLine);
        Write("long-value-twin.txt", "1 1e63\n" + afterFirstLine);
        Write("long-iteration-token.txt", "1" + std::string(9'999, '0') + " 0.5\n" + reference);
        Write("columns-99.txt", Blocks(99));
        Write("columns-100.txt", Blocks(100));
        fs::create_directory(folder_ / "a-folder");
    }
    ~GeneratedInputs() { fs::remove_all(folder_); }

    const fs::path& Folder() const { return folder_; }

private:
    void Write(const std::string& name, const std::string& content)
    {
        test::WriteFile(folder_ / name, content);
    }

    fs::path folder_;
};

const GeneratedInputs& Generated()
{
    static const GeneratedInputs inputs;
    return inputs;
}

// A committed fixture when one has that name, otherwise a generated input
// (or a path that does not exist, for the missing file).
fs::path InputPath(const std::string& name)
{
    const fs::path fixture = FixturePath(name);
    return fs::exists(fixture) ? fixture : Generated().Folder() / name;
}

// A file the program must reject and every line it prints on stderr. "@"
// in a message stands for the file's path as given on the command line.
struct RejectedInput {
    std::string name;
    std::vector<std::string> messages;
};

// An odd file that the reading rules accept, and a clean file with the same
// samples (none: only a report is asked for).
struct AcceptedInput {
    std::string name;
    std::string sameReportAs;
};

std::ostream& operator<<(std::ostream& os, const RejectedInput& input)
{
    return os << input.name;
}
std::ostream& operator<<(std::ostream& os, const AcceptedInput& input)
{
    return os << input.name;
}

// The format message once, then where and why.
std::vector<std::string> FormatOnce(const std::string& where)
{
    return {kFormat, "Line " + where};
}

// A read error inside a column shows the format message twice.
std::vector<std::string> FormatTwice(const std::string& where)
{
    return {kFormat, kFormat, "Line " + where};
}

// A read error at the first line shows the format message once; one inside a
// column shows it again when the read closes with that column still open.
// The last line says where the first fault is and what it is.
const std::vector<RejectedInput> kRejectedInputs{
    {"empty.txt", {"No samples were found in \"@\"."}},
    // Blanks are skipped up to the end of the file, which reads as a line of
    // iteration 0 and value 0: a first column that never ends.
    {"whitespace-only.txt", FormatOnce("3 of \"@\": the file ends inside column 1.")},
    {"one-block.txt", FormatOnce("3 of \"@\": the file ends inside column 1.")},
    {"second-block-shorter.txt", FormatOnce("5 of \"@\": column 2 has 2 values; column 1 has 3.")},
    // The second block ends in step at iteration 3; iteration 4 then opens a
    // third column of one sample.
    {"second-block-longer.txt", FormatOnce("7 of \"@\": column 3 has 1 value; column 1 has 3.")},
    // No iteration number is above the starting -1, so the first column is
    // empty and the second ends at the next line with two samples, not none.
    {"negative-first-iteration.txt",
     FormatOnce("2 of \"@\": column 2 has 2 values; column 1 has 0.")},
    {"bad-token-at-start.txt", FormatOnce("1 of \"@\": \"abc\" is not an iteration number.")},
    {"bad-token-inside-column.txt", FormatTwice("2 of \"@\": \"abc\" is not a number.")},
    {"nan-value.txt", FormatTwice("2 of \"@\": \"nan\" is not a number.")},
    {"inf-value.txt", FormatTwice("4 of \"@\": \"inf\" is not a number.")},
    {"overflowing-value.txt", FormatTwice("2 of \"@\": \"1e99999\" is not a number.")},
    {"hexadecimal-value.txt", FormatOnce("1 of \"@\": \"0x1p-1\" is not a number.")},
    {"hexadecimal-iterations.txt", FormatOnce("1 of \"@\": \"0x1\" is not an iteration number.")},
    {"iteration-over-32-bits.txt",
     FormatOnce("1 of \"@\": \"2147483648\" is not an iteration number.")},
    {"iteration-under-32-bits.txt",
     FormatTwice("4 of \"@\": \"-2147483649\" is not an iteration number.")},
    // Only its first 32 digits are read, and they are far outside 32 bits.
    {"long-iteration-token.txt",
     FormatOnce("1 of \"@\": \"1" + std::string(31, '0') + "\" is not an iteration number.")},
    // Bytes outside printable ASCII show as \xHH.
    {"binary-bytes.txt", FormatOnce("1 of \"@\": \"\\x7FELF\" is not an iteration number.")},
    {"nul-bytes-only.txt", FormatOnce("1 of \"@\": the file ends inside column 1.")},
    // A carriage return alone ends no line: after the first line's value the
    // rest of the file is skipped as that line's tail.
    {"lone-carriage-return.txt", FormatOnce("1 of \"@\": the file ends inside column 1.")},
    {"carriage-return-line-ends.txt", FormatOnce("1 of \"@\": the file ends inside column 1.")},
    // Ctrl-Z ends the file wherever it stands; the line named is the one of
    // the last byte before it.
    {"ctrl-z-inside-first-block.txt", FormatOnce("2 of \"@\": the file ends inside column 1.")},
    {"ctrl-z-inside-line.txt", FormatOnce("5 of \"@\": the file ends inside column 2.")},
    {"columns-100.txt", {std::string(kTooManyColumnsMessage)}},
    {"a-folder", {"Cannot read \"@\": Is a directory."}},
    {"missing.txt", {"Cannot open \"@\": No such file or directory."}},
};

const std::vector<AcceptedInput> kAcceptedInputs{
    {"long-comment-line.txt", "long-comment-twin.txt"},
    // The value token is cut after 64 bytes.
    {"long-value-token.txt", "long-value-twin.txt"},
    // NUL is a separator like a blank.
    {"nul-separators.txt", "reference-two-blocks.txt"},
    {"ctrl-z-after-data.txt", "reference-two-blocks.txt"},
    {"columns-99.txt", ""},
};

template <typename Input> std::string TestName(const testing::TestParamInfo<Input>& info)
{
    std::string name = info.param.name.substr(0, info.param.name.find('.'));
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

class RejectedInputTest : public testing::TestWithParam<RejectedInput>
{
};

TEST_P(RejectedInputTest, ReportPrintsTheMessagesAndExits1)
{
    const RejectedInput& input = GetParam();
    const fs::path path = InputPath(input.name);
    std::vector<std::string> messages;
    for (const auto& message : input.messages) {
        messages.push_back(ReplaceAll(message, "@", path.string()));
    }
    const CliRun run = RunOn("report", path);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, Lines(messages));
    EXPECT_EQ(run.out, "");
}

TEST_P(RejectedInputTest, PosteriorRejectsTheFileAsReportDoes)
{
    const fs::path path = InputPath(GetParam().name);
    const CliRun report = RunOn("report", path);
    const CliRun posterior = RunOn("posterior", path);
    EXPECT_EQ(posterior.exitCode, report.exitCode);
    EXPECT_EQ(posterior.err, report.err);
    EXPECT_EQ(posterior.out, "");
}

TEST_P(RejectedInputTest, EveryBlockSizeGivesNoSamples)
{
    // Small blocks also put numbers and line ends across block edges.
    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{7}, kReadBlockSize}) {
        ReadTuning tuning;
        tuning.blockSize = blockSize;
        const Outcome<SampleStore> outcome =
            Attempt([&] { return ReadCodaFile(InputPath(GetParam().name), tuning); }, "");
        EXPECT_TRUE(!outcome.Done() || !outcome.value->DataLoaded) << "block size " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RejectedInputTest, testing::ValuesIn(kRejectedInputs),
                         TestName<RejectedInput>);

class AcceptedInputTest : public testing::TestWithParam<AcceptedInput>
{
};

TEST_P(AcceptedInputTest, ReportMatchesTheCleanFile)
{
    const AcceptedInput& input = GetParam();
    const CliRun run = RunOn("report", InputPath(input.name));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    if (input.sameReportAs.empty()) {
        EXPECT_NE(run.out, "");
    } else {
        EXPECT_EQ(run.out, RunOn("report", InputPath(input.sameReportAs)).out);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedInputTest, testing::ValuesIn(kAcceptedInputs),
                         TestName<AcceptedInput>);

TEST(OddInputTest, CutTokensAndManyColumnsStoreWhatTheRulesSay)
{
    const auto values = [](std::span<const double> column) {
        return std::vector<double>(column.begin(), column.end());
    };
    SampleStore store = ReadCodaFile(InputPath("long-value-token.txt"));
    EXPECT_EQ(store.Column(1).front(), 1e63);

    store = ReadCodaFile(InputPath("columns-99.txt"));
    EXPECT_EQ(store.ColumnsRead, 99);
    EXPECT_EQ(store.SamplesPerColumn, 3);
    EXPECT_EQ(values(store.Column(99)), (std::vector<double>{991.25, 992.25, 993.25}));

    store = ReadCodaFile(FixturePath("nul-separators.txt"));
    EXPECT_EQ(values(store.Column(1)), (std::vector<double>{0.5, -1.25, 2.5E-3}));
    EXPECT_EQ(values(store.Column(2)), (std::vector<double>{0.1, 0.2, 0.3}));
}

// Runs `report` on `path` in a child process that has given up root, so
// that file permissions apply; returns nothing when the child cannot drop
// its privileges here.
std::optional<CliRun> RunAsNobody(const fs::path& path)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::string answer = "-";
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            const CliRun run = RunOn("report", path);
            answer = std::to_string(run.exitCode) + '\n' + run.err;
        }
        const ssize_t written = write(pipeEnds[1], answer.data(), answer.size());
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (child < 0 || answer == "-" || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    const auto lineEnd = answer.find('\n');
    CliRun run;
    run.exitCode = std::stoi(answer.substr(0, lineEnd));
    run.err = answer.substr(lineEnd + 1);
    return run;
}

// Root reads any file whatever its mode, so as root the read runs in a child
// that has dropped to the unprivileged user "nobody".
TEST(UnreadableFileTest, ReportNamesTheFileAndTheReason)
{
    const fs::path path = Generated().Folder() / "unreadable.txt";
    test::WriteFile(path, Blocks(2));
    fs::permissions(path, fs::perms::none);

    std::optional<CliRun> run;
    if (geteuid() == 0) {
        run = RunAsNobody(path);
        if (!run) {
            GTEST_SKIP() << "running as root and cannot drop to an unprivileged user here";
        }
    } else {
        run = RunOn("report", path);
    }
    EXPECT_EQ(run->exitCode, 1);
    EXPECT_EQ(run->err, "Cannot open \"" + path.string() + "\": Permission denied.\n");
}

} // namespace
} // namespace tallymere
