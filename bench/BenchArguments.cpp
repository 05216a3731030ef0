/*
 * Forwards a small parsing interface to CLI11, whose app holds the options, flags and subcommands.
 * Add and Flag bind the caller's variable by reference, so it must outlive Parse, which is what
 * writes to it. Add hands back a light handle through which checks can be chained onto the new
 * option. Options, checks and refusals take effect only if registered before Parse runs.
 */
#include "BenchArguments.h"

#include <CLI/CLI.hpp>

namespace tallymere
{

BenchOption& BenchOption::Required()
{
    option_->required();
    return *this;
}

BenchOption& BenchOption::Positive()
{
    option_->check(CLI::PositiveNumber);
    return *this;
}

BenchOption& BenchOption::NonNegative()
{
    option_->check(CLI::NonNegativeNumber);
    return *this;
}

// Both ends are accepted: Range(1, 10) takes 1 and 10 but refuses 11.
BenchOption& BenchOption::Range(long lowest, long highest)
{
    option_->check(CLI::Range(lowest, highest));
    return *this;
}

BenchOption& BenchOption::OneOf(const std::vector<std::string>& words)
{
    option_->check(CLI::IsMember(words));
    return *this;
}

BenchOption& BenchOption::Delimiter(char delimiter)
{
    option_->delimiter(delimiter);
    return *this;
}

BenchArguments::BenchArguments(const std::string& description, const std::string& name)
    : owned_(std::make_unique<CLI::App>(description, name)), app_(owned_.get())
{
}

// Wraps a subcommand's app without owning it: owned_ stays null, since the parent app holds the
// subcommand.
BenchArguments::BenchArguments(CLI::App* app) : app_(app) {}

// Defined here because destroying owned_ needs the complete CLI::App, which the header only
// forward-declares.
BenchArguments::~BenchArguments() = default;

BenchOption BenchArguments::Add(const std::string& name, int& value, const std::string& help)
{
    return BenchOption(app_->add_option(name, value, help));
}

BenchOption BenchArguments::Add(const std::string& name, unsigned& value, const std::string& help)
{
    return BenchOption(app_->add_option(name, value, help));
}

BenchOption BenchArguments::Add(const std::string& name, long& value, const std::string& help)
{
    return BenchOption(app_->add_option(name, value, help));
}

BenchOption BenchArguments::Add(const std::string& name, unsigned long& value,
                                const std::string& help)
{
    return BenchOption(app_->add_option(name, value, help));
}

BenchOption BenchArguments::Add(const std::string& name, double& value, const std::string& help)
{
    return BenchOption(app_->add_option(name, value, help));
}

BenchOption BenchArguments::Add(const std::string& name, std::string& value,
                                const std::string& help)
{
    return BenchOption(app_->add_option(name, value, help));
}

BenchOption BenchArguments::Add(const std::string& name, std::vector<std::string>& values,
                                const std::string& help)
{
    return BenchOption(app_->add_option(name, values, help));
}

void BenchArguments::Flag(const std::string& name, bool& value, const std::string& help)
{
    app_->add_flag(name, value, help);
}

BenchArguments& BenchArguments::Subcommand(const std::string& name, const std::string& help)
{
    // The constructor is private, so make_unique could not call it. Holding pointers keeps
    // returned references valid when the vector grows.
    subcommands_.push_back(
        std::unique_ptr<BenchArguments>(new BenchArguments(app_->add_subcommand(name, help))));
    return *subcommands_.back();
}

void BenchArguments::RequireSubcommand()
{
    app_->require_subcommand(1);
}

bool BenchArguments::Chose(const std::string& subcommand) const
{
    return app_->got_subcommand(subcommand);
}

void BenchArguments::Refuse(const std::string& option, const std::string& message,
                            std::function<bool()> broken)
{
    // Runs during Parse, after the values are bound, hence the copies of both strings. The thrown
    // ValidationError is a ParseError, so Parse turns it into an exit code.
    app_->callback([option, message, broken = std::move(broken)] {
        if (broken())
            throw CLI::ValidationError(option, message);
    });
}

std::optional<int> BenchArguments::Parse(int argc, char** argv)
{
    try {
        app_->parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A help request also arrives here and yields 0, so callers must test whether the optional
        // holds a value, not whether that value is nonzero.
        return app_->exit(error);
    }
    return std::nullopt;
}

} // namespace tallymere
