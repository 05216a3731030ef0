#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI
{
class App;
class Option;
} // namespace CLI

namespace tallymere
{

// The benchmarks' command-line parser: CLI11 behind a plain interface, so
// that CLI11, whose headers cost some twenty seconds of compiling in every
// file that includes them, is compiled once for all the benchmark programs
// instead of once per program. Help, errors and exit codes are CLI11's own.

class BenchOption
{
public:
    explicit BenchOption(CLI::Option* option) : option_(option) {}
    BenchOption& Required();
    BenchOption& Positive();    // a number above 0
    BenchOption& NonNegative(); // a number of at least 0
    BenchOption& Range(long lowest, long highest); // whole numbers
    BenchOption& OneOf(const std::vector<std::string>& words);
    BenchOption& Delimiter(char delimiter); // for a list: "a,b" is two values

private:
    CLI::Option* option_;
};

class BenchArguments
{
public:
    explicit BenchArguments(const std::string& description, const std::string& name = {});
    ~BenchArguments();
    BenchArguments(const BenchArguments&) = delete;
    BenchArguments& operator=(const BenchArguments&) = delete;

    // `name` "--x" for an option, a bare word for a positional argument.
    BenchOption Add(const std::string& name, int& value, const std::string& help);
    BenchOption Add(const std::string& name, unsigned& value, const std::string& help);
    BenchOption Add(const std::string& name, long& value, const std::string& help);
    BenchOption Add(const std::string& name, unsigned long& value, const std::string& help);
    BenchOption Add(const std::string& name, double& value, const std::string& help);
    BenchOption Add(const std::string& name, std::string& value, const std::string& help);
    BenchOption Add(const std::string& name, std::vector<std::string>& values,
                    const std::string& help);
    void Flag(const std::string& name, bool& value, const std::string& help);

    // A subcommand, owned by this parser; exactly one must be given when
    // RequireSubcommand() was called.
    BenchArguments& Subcommand(const std::string& name, const std::string& help);
    void RequireSubcommand();
    bool Chose(const std::string& subcommand) const;

    // After parsing: when `broken()` holds, `option` is refused with `message`
    // as any bad value is.
    void Refuse(const std::string& option, const std::string& message,
                std::function<bool()> broken);

    // Parses the arguments. Returns the exit code to leave with when the
    // user asked for help or gave a bad argument (both printed), or nullopt
    // to go on.
    std::optional<int> Parse(int argc, char** argv);

private:
    explicit BenchArguments(CLI::App* app);

    std::unique_ptr<CLI::App> owned_;
    CLI::App* app_;
    std::vector<std::unique_ptr<BenchArguments>> subcommands_;
};

} // namespace tallymere
