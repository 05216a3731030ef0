/*
 * Computes Elo ratings from a dated contest table and prints one of several views of them. Run
 * checks the options before it opens a file, then reads the contests, the k values, which need the
 * table's intensities, and the presence table, and hands all of it to RunEloMode, which picks the
 * view. EloArguments carries the raw options through these steps and EloSettings the values made
 * from them. Bad options end in kExitBadArguments, and data refused by the checks here in
 * kExitFileRejected.
 */
#include "EloCommand.h"

#include "CliCommon.h"
#include "common/CalendarDate.h"
#include "common/Errors.h"
#include "common/Threads.h"
#include "fit/DominanceFit.h"
#include "input/TextInput.h"
#include "timeline/EloFormats.h"
#include "timeline/EloOptimum.h"
#include "timeline/EloRatings.h"
#include "timeline/Presence.h"
#include "timeline/RandomizedElo.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tallymere
{
namespace
{

struct EloArguments {
    std::string contests;
    std::string presence;
    // Kept as text, since TYPE=K pairs can be resolved once the table's intensities are known;
    // ReadK does that.
    std::string k = "100";
    double start = 1000;
    std::string init = "average";
    std::string prob = "normal";
    std::string format = "text"; // the shared --format, once checked
    std::string at;
    bool trajectories = false;
    bool optimizeK = false;
    std::vector<double> kRange{10, 500};
    // The default range, 10 to 500, holds 491 whole numbers.
    int resolution = 491;
    bool byIntensity = false;
    std::vector<std::string> stability;
    // 0 means the option was not given; the parser accepts nothing below 2.
    std::int64_t randomize = 0;
    std::uint64_t seed = 0;
};

void AddEloOptions(CLI::App& app, EloArguments& a)
{
    app.add_option("CONTESTS", a.contests,
                   "Contest list (CSV) with winner, loser and date columns, and optionally "
                   "draw and intensity")
        ->required();
    app.add_option("--presence", a.presence,
                   "Presence table (CSV): individual,start,end rows, or a date column and one "
                   "0/1 column per individual");
    app.add_option("--k", a.k, "k (100), or one k per intensity: TYPE=K,TYPE=K,...");
    app.add_option("--start", a.start, "Rating of every individual at the start (1000)");
    app.add_option("--init", a.init,
                   "Entry of individuals after the start: average (default), "
                   "bottom or bottom_low")
        ->check(CLI::IsMember({"average", "bottom", "bottom_low"}));
    app.add_option("--prob", a.prob, "Win probability from the normal (default) or logistic curve")
        ->check(CLI::IsMember({"normal", "logistic"}));
    app.add_option("--at", a.at, "The ratings on this day (yyyy-mm-dd) instead of the last");
    app.add_flag("--trajectories", a.trajectories,
                 "Every individual's rating on every day it is present");
    app.add_flag("--optimize-k", a.optimizeK, "The likeliest k over a grid, with its curve (JSON)");
    app.add_option("--k-range", a.kRange, "Lowest and highest k of the grid (10 500)")->expected(2);
    app.add_option("--resolution", a.resolution, "Grid points from lowest to highest k (491)")
        ->check(CLI::Range(1, 1'000'000));
    app.add_flag("--by-intensity", a.byIntensity,
                 "With --optimize-k: one k per intensity of the table");
    // expected(2) makes the vector either empty or a FROM and TO pair, so later code tests it with
    // empty() and reads both elements.
    app.add_option("--stability", a.stability, "The stability index from FROM to TO (JSON)")
        ->expected(2);
    app.add_option("--randomize", a.randomize, "The ratings over R random orders of the contests")
        ->check(CLI::Range(std::int64_t{2}, kMaxRandomOrders));
    app.add_option("--seed", a.seed, "Seed of the random orders; the same seed, the same result")
        ->check(CLI::NonNegativeNumber);
}

// A bad combination or value of options, said on `err`.
std::optional<std::string> OptionsProblem(const CLI::App& app, const EloArguments& a)
{
    // Without a mode the ratings on the last day are printed. One mode is fine; --at with
    // --trajectories makes 2 and is refused.
    const int modes = (a.trajectories ? 1 : 0) + (a.optimizeK ? 1 : 0) +
                      (a.stability.empty() ? 0 : 1) + (a.randomize > 0 ? 1 : 0) +
                      (a.at.empty() ? 0 : 1);
    if (modes > 1)
        return "--at, --trajectories, --optimize-k, --stability and --randomize exclude one "
               "another";
    // The range and the resolution have defaults, so their values cannot show whether they were
    // typed; the parser's count can.
    if (!a.optimizeK && (app.count("--k-range") || app.count("--resolution") || a.byIntensity))
        return "--k-range, --resolution and --by-intensity go with --optimize-k";
    if (a.randomize == 0 && app.count("--seed"))
        return "--seed goes with --randomize";
    // Written as the negation of what is wanted, so that a NaN, for which the comparisons are
    // false, is refused too. LO equal to HI is allowed.
    if (a.optimizeK &&
        !(a.kRange[0] > 0 && a.kRange[0] <= a.kRange[1] && std::isfinite(a.kRange[1])))
        return "--k-range: LO and HI must be positive with LO <= HI";
    if (!std::isfinite(a.start))
        return "--start must be a number";
    // DayIndexOf later dereferences the parsed day without a test, which relies on this check and
    // the one for --stability.
    if (!a.at.empty() && !ParseIsoDay(a.at))
        return "--at: " + Quoted(a.at) + " is not a date yyyy-mm-dd";
    for (const std::string& date : a.stability)
        if (!ParseIsoDay(date))
            return "--stability: " + Quoted(date) + " is not a date yyyy-mm-dd";
    return std::nullopt;
}

std::optional<double> PositiveNumber(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used, so "100x" is refused. from_chars also reads "nan" and "inf":
    // the first fails value > 0, the second isfinite.
    if (error != std::errc{} || end != text.data() + text.size() || !(value > 0) ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// --k: one number, or TYPE=K pairs for every intensity of the table (a
// type the table lacks is an error; a missing type is refused at its first
// contest).
std::optional<std::string> ReadK(const std::string& text, const ContestTable& table,
                                 EloSettings& settings)
{
    if (text.find('=') == std::string::npos) {
        const std::optional<double> k = PositiveNumber(text);
        if (!k)
            return "--k: " + Quoted(text) + " is not a positive number nor TYPE=K pairs";
        settings.k = *k;
        return std::nullopt;
    }
    // NaN marks an intensity that has been given no k, so the gap can be noticed when a contest
    // needs it.
    settings.kByIntensity.assign(table.intensities.size(), std::nan(""));
    std::size_t from = 0;
    // For "a=100,b=50", 10 characters long, the pairs start at 0 and 6; the last has no comma, so
    // `comma` becomes 10 and `from` 11, which ends the loop. After a trailing comma `from` equals
    // the size, and the empty pair is refused.
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string pair = text.substr(from, comma - from);
        const std::size_t equals = pair.find('=');
        const std::optional<double> k =
            equals == std::string::npos ? std::nullopt : PositiveNumber(pair.substr(equals + 1));
        if (!k)
            return "--k: " + Quoted(pair) + " is not TYPE=K with a positive K";
        const std::string type = pair.substr(0, equals);
        const auto found = std::find(table.intensities.begin(), table.intensities.end(), type);
        if (found == table.intensities.end())
            return "--k: the table has no intensity " + Quoted(type);
        // A type named twice takes its last K.
        settings.kByIntensity[static_cast<std::size_t>(found - table.intensities.begin())] = *k;
        from = comma + 1;
    }
    return std::nullopt;
}

EloSettings SettingsOf(const EloArguments& a)
{
    EloSettings settings;
    settings.start = a.start;
    // The parser has limited both words to its lists, so the last branch stands for the default
    // word. k is left to ReadK.
    settings.curve = a.prob == "logistic" ? EloCurve::Logistic : EloCurve::Normal;
    settings.entry = a.init == "bottom"       ? EloEntry::Bottom
                     : a.init == "bottom_low" ? EloEntry::BottomLow
                                              : EloEntry::Average;
    return settings;
}

// The day index of DATE within the sequence, or a message.
std::optional<int> DayIndexOf(const std::string& date, const Presence& presence,
                              const std::string& option, std::ostream& err)
{
    const int day = *ParseIsoDay(date);
    // The sequence covers `days` days from firstDay: with firstDay 100 and 30 days, 129 is the
    // last one accepted and gives index 29.
    if (day < presence.firstDay || day >= presence.firstDay + presence.days) {
        err << option << ": " << date << " is outside the sequence, " << IsoDate(presence.firstDay)
            << " to " << IsoDate(presence.firstDay + presence.days - 1) << '\n';
        return std::nullopt;
    }
    return day - presence.firstDay;
}

std::string RatingsIn(const std::string& format, const EloHistory& history,
                      const Presence& presence, const ContestTable& table, int dayIndex)
{
    const std::vector<RatedIndividual> rated = RatingsOn(history, presence, dayIndex);
    const int day = presence.firstDay + dayIndex;
    return format == "csv"    ? EloRatingsCsv(rated, table)
           : format == "json" ? EloRatingsJson(rated, table, day)
                              : EloRatingsText(rated, table, day);
}

// The work once tables and options are read: what the mode asks for on
// `out`; a bad date of an option is said on `err` (exit 2).
int RunEloMode(const CLI::App& app, EloArguments& a, const ContestTable& table,
               const Presence& presence, const EloSettings& settings, std::ostream& out,
               std::ostream& err)
{
    // The k search and the random orders come first because they need no history from RunElo,
    // which the modes below them share.
    if (a.optimizeK) {
        const KSearch search{a.kRange[0], a.kRange[1], a.resolution, a.byIntensity, 0};
        std::optional<KOptimum> optimum;
        try {
            optimum = OptimizeK(table, settings, search);
        } catch (const KSearchRefusal& refusal) {
            err << "--optimize-k: " << refusal.what() << '\n';
            return kExitBadArguments;
        }
        out << KOptimumJson(*optimum, table, a.byIntensity);
        return kExitDone;
    }
    if (a.randomize > 0) {
        // The count is tested and not the value, as --seed 0 is a valid choice. The drawn seed is
        // stored before `orders` takes it and is told on stderr, so stdout holds just the result
        // and the run can be repeated.
        if (app.count("--seed") == 0) {
            a.seed = FreshFitSeed();
            err << "Random orders seeded with " << a.seed << " (--seed " << a.seed
                << " repeats them)\n";
        }
        const RandomOrders orders{a.randomize, a.seed, 0};
        const RandomizedElo result = RandomizeElo(table, settings, orders);
        out << (a.format == "csv"    ? RandomizedEloCsv(result, table)
                : a.format == "json" ? RandomizedEloJson(result, table, orders)
                                     : RandomizedEloText(result, table, orders));
        return kExitDone;
    }
    const EloHistory history = RunElo(table, presence, settings);
    if (!a.stability.empty()) {
        // Both dates are looked up before either is tested, so that two bad dates give two
        // messages.
        const std::optional<int> from = DayIndexOf(a.stability[0], presence, "--stability", err);
        const std::optional<int> to = DayIndexOf(a.stability[1], presence, "--stability", err);
        if (!from || !to)
            return kExitBadArguments;
        // Caught here because the refusal concerns the option: left to Run, it would be reported
        // under the contest file's name as kExitFileRejected.
        try {
            out << StabilityJson(StabilityOver(history, *from, *to), presence.firstDay + *from,
                                 presence.firstDay + *to);
        } catch (const Refusal& refusal) {
            err << "--stability: " << refusal.what() << '\n';
            return kExitBadArguments;
        }
        return kExitDone;
    }
    if (a.trajectories) {
        // Trajectories have no text form, so text and csv both give CSV.
        out << (a.format == "json" ? EloTrajectoriesJson(history, table)
                                   : EloTrajectoriesCsv(history, table));
        return kExitDone;
    }
    int dayIndex = presence.days - 1;
    if (!a.at.empty()) {
        const std::optional<int> at = DayIndexOf(a.at, presence, "--at", err);
        if (!at)
            return kExitBadArguments;
        dayIndex = *at;
    }
    out << RatingsIn(a.format, history, presence, table, dayIndex);
    return kExitDone;
}

// The contests, refused with their file, line and reason (the reader's
// refusals name the file; the sequence's checks are named with it here).
std::optional<ContestTable> ReadDatedContests(const std::string& path, std::ostream& err)
{
    ContestTable table = ReadContestTableFile(path);
    // The lambda returns true just to give Outcome a value; what counts is whether
    // CheckDatedSequence threw.
    const Outcome<bool> dated = Attempt([&] {
        CheckDatedSequence(table);
        return true;
    }, kOutOfMemory);
    if (!dated.Done()) {
        for (const std::string& message : dated.messages)
            err << path << ": " << message << '\n';
        return std::nullopt;
    }
    return table;
}

// The presence table (everyone present without one), checked against the
// contests.
std::optional<Presence> ReadCheckedPresence(const EloArguments& a, const ContestTable& table,
                                            std::ostream& err)
{
    try {
        Presence presence =
            a.presence.empty() ? EveryonePresent(table) : ReadPresenceFile(a.presence, table);
        // Nested so that a refusal is reported under the right file: one from comparing the
        // contests with the presence table names the contest file, while one from reading the
        // presence table goes to the outer catch and is printed as it is.
        try {
            CheckContestsPresent(table, presence);
        } catch (const Refusal& refusal) {
            err << a.contests << ": " << refusal.what() << '\n';
            return std::nullopt;
        }
        return presence;
    } catch (const Refusal& refusal) {
        err << refusal.what() << '\n';
    }
    return std::nullopt;
}

class EloCommand final : public CommandUnit
{
public:
    void AddOptions(CLI::App& command) override
    {
        // Run needs the parser's counts after parsing, so the subcommand is remembered here; it is
        // not owned and must outlive Run. AddOptions therefore has to be called first.
        command_ = &command;
        AddEloOptions(command, a_);
    }

    int Run(const CommandContext& context) override
    {
        std::ostream& err = context.err;
        a_.format = context.options.formatName;
        if (const std::optional<std::string> problem = OptionsProblem(*command_, a_)) {
            err << *problem << '\n';
            return kExitBadArguments;
        }
        const std::optional<ContestTable> table = ReadDatedContests(a_.contests, err);
        if (!table)
            return kExitFileRejected;
        EloSettings settings = SettingsOf(a_);
        if (const std::optional<std::string> problem = ReadK(a_.k, *table, settings)) {
            err << *problem << '\n';
            return kExitBadArguments;
        }
        const std::optional<Presence> presence = ReadCheckedPresence(a_, *table, err);
        if (!presence)
            return kExitFileRejected;
        const Outcome<int> ran = Attempt(
            [&] { return RunEloMode(*command_, a_, *table, *presence, settings, context.out, err); },
            kOutOfMemory);
        // A finished run can still carry a failing code, such as kExitBadArguments for a date
        // outside the sequence, so its value is passed on.
        if (ran.Done())
            return *ran.value;
        // Refusals that the modes did not catch themselves are reported under the contest file,
        // one line for each message.
        for (const std::string& message : ran.messages)
            err << a_.contests << ": " << message << '\n';
        return kExitFileRejected;
    }

private:
    EloArguments a_;
    const CLI::App* command_ = nullptr;
};

} // namespace

std::unique_ptr<CommandUnit> MakeEloCommand()
{
    return std::make_unique<EloCommand>();
}

} // namespace tallymere
