#include "Cli.h"

#include "CliCommon.h"
#include "CliSettings.h"
#include "EffectsCommand.h"
#include "ExportCommand.h"
#include "FitCommand.h"
#include "HierarchyCommand.h"
#include "ShapeCommand.h"
#include "SteepnessCommand.h"
#include "ThreadsOption.h"
#include "Version.h"
#include "analysis/Analysis.h"
#include "analysis/Diagnostics.h"
#include "analysis/OrderingErrors.h"
#include "analysis/RankProbabilities.h"
#include "analysis/Report.h"
#include "analysis/Strengths.h"
#include "analysis/TableFormats.h"
#include "common/Focal.h"
#include "common/Threads.h"
#include "explorer/Grouping.h"
#include "explorer/PartialOrder.h"
#include "input/SampleStore.h"
#include "workspace/Loading.h"
#include "workspace/SettingsState.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <string_view>

namespace tallymere
{
namespace
{

struct CliOptions {
    std::vector<std::string> files;
    std::string vars;
    bool varsGiven = false;
    std::string chains;
    bool chainsGiven = false;
    IndividualOptions individuals;
    std::string order;
    std::string format = "text";
    SteepnessOptions steepness;
    ExportOptions exportOptions;
    unsigned threads = 0; // 0: one per usable CPU
};

enum class Command { Report, Posterior, Ranks, Pairs, Diagnose, Steepness, Strengths, Export };

struct ParsedArguments {
    Command command = Command::Report;
    CliOptions options;
};

// The sample files and the choice of what to analyse in them, which every
// command takes.
void AddFileOptions(CLI::App& command, CliOptions& options)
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
    AddThreadsOption(command, options.threads);
}

void AddFormatOption(CLI::App& command, CliOptions& options)
{
    command.add_option("--format", options.format,
                       "Output form: text (default, for reading), csv or json (for scripts)");
}

void AddCommonOptions(CLI::App& command, CliOptions& options)
{
    AddFileOptions(command, options);
    command.add_option("--focal", options.individuals.focal,
                       "The model fixes this individual's strength at 0 (focal model): its "
                       "number N in 1..columns+1, or its name");
    command.add_option("--labels", options.individuals.labels,
                       "Names of the first individuals, comma-separated; the report prints "
                       "the first 8 characters of each; the others keep theirs");
    command.add_option("--labels-file", options.individuals.labelsFile,
                       "The individuals' names: number,name CSV (as individuals.csv) or one "
                       "name per line; --labels wins over it");
}

// Parses the arguments with CLI11. Returns the command, or the exit code when
// parsing ended (help printed: 0; bad arguments: message on `err`, 2).
std::optional<ParsedArguments> ParseArguments(const std::vector<std::string>& args,
                                              std::ostream& out, std::ostream& err, int& exitCode)
{
    CLI::App app{"Ranks individuals from MCMC samples of their strengths (CODA output, Stan CSV or "
                 "draws tables).",
                 "tallymere-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("tallymere-cli ") + kProgramVersion);
    ParsedArguments parsed;
    CLI::App* report = app.add_subcommand(
        "report", "Print the report one analysis writes: the orderings, their posterior and "
                  "cumulative probabilities, the 95% credible set and the summary. With several "
                  "chains, csv and json add each ordering's Monte Carlo standard error (mcse) "
                  "and effective sample size (ess).");
    AddCommonOptions(*report, parsed.options);
    AddFormatOption(*report, parsed.options);
    CLI::App* ranks = app.add_subcommand(
        "ranks", "Print each individual's probability of holding each rank, its mean rank "
                 "and its 95% rank interval.");
    AddCommonOptions(*ranks, parsed.options);
    AddFormatOption(*ranks, parsed.options);
    CLI::App* pairs = app.add_subcommand(
        "pairs", "Print the probability that each individual ranks above each other one.");
    AddCommonOptions(*pairs, parsed.options);
    AddFormatOption(*pairs, parsed.options);
    CLI::App* posterior = app.add_subcommand(
        "posterior", "Print the posterior probability of a partial order of the individuals.");
    AddCommonOptions(*posterior, parsed.options);
    CLI::App* diagnose = app.add_subcommand(
        "diagnose", "Print the convergence diagnostics of the chosen variables as CSV: "
                    "variable,rhat,ess_bulk,ess_tail (rank-normalised split R-hat, bulk and "
                    "tail effective sample sizes; NA where there is none).");
    AddFileOptions(*diagnose, parsed.options);
    CLI::App* steepness = app.add_subcommand(
        "steepness", "Print the posterior of the hierarchy's steepness: in each draw the "
                     "absolute least-squares slope of the summed winning probabilities against "
                     "their ranks; its mean, sd, 95% interval, mcse_mean and ess_mean, and each "
                     "individual's summed winning probability.");
    AddCommonOptions(*steepness, parsed.options);
    AddFormatOption(*steepness, parsed.options);
    AddSteepnessOptions(*steepness, parsed.options.steepness);
    CLI::App* strengths = app.add_subcommand(
        "strengths", "Print each individual's posterior strength over the pooled draws: its "
                     "mean, sd and the 2.5%, 25%, 50%, 75% and 97.5% quantiles (R's type 7). "
                     "With the focal model the focal individual's row is all 0.");
    AddCommonOptions(*strengths, parsed.options);
    AddFormatOption(*strengths, parsed.options);
    CLI::App* exportReport = app.add_subcommand(
        "export", "Write one self-contained HTML report of the analysis: what was read, the "
                  "diagnostics, the orderings, the rank maps and tables, the hierarchy's "
                  "measures, the predictors' effects and the methods.");
    AddCommonOptions(*exportReport, parsed.options);
    AddExportOptions(*exportReport, parsed.options.exportOptions);
    posterior
        ->add_option("--order", parsed.options.order,
                     "Groups strongest first, separated by '>', members of a group by ','; "
                     "individuals are named by their labels, those not named are left out. "
                     "Example: \"b,c > a > d\"")
        ->required();

    // CLI11 would only say that a command is missing.
    const std::vector<std::string> commands{"report",   "ranks",     "pairs",     "posterior",
                                            "diagnose", "steepness", "strengths", "export"};
    if (args.size() > 1 && !args[1].starts_with('-') && args[1] != "fit" &&
        args[1] != "hierarchy" && args[1] != "effects" && args[1] != "shape" &&
        std::find(commands.begin(), commands.end(), args[1]) == commands.end()) {
        err << "Unknown command \"" << args[1]
            << "\": the commands are report, ranks, pairs, posterior, diagnose, steepness, "
               "strengths, fit, effects, hierarchy, shape and export.\n";
        exitCode = kExitBadArguments;
        return std::nullopt;
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!reversed.empty()) {
        reversed.pop_back(); // the program name
    }
    try {
        app.parse(reversed);
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        exitCode = kExitDone;
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        exitCode = kExitDone;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        err << OneLine(e.what()) << '\n';
        exitCode = kExitBadArguments;
        return std::nullopt;
    }
    parsed.command = posterior->parsed()   ? Command::Posterior
                     : ranks->parsed()     ? Command::Ranks
                     : pairs->parsed()     ? Command::Pairs
                     : diagnose->parsed()  ? Command::Diagnose
                     : steepness->parsed() ? Command::Steepness
                     : strengths->parsed() ? Command::Strengths
                                           : Command::Report;
    if (exportReport->parsed()) {
        parsed.command = Command::Export;
    }
    const CLI::App& chosen = *app.get_subcommands().front();
    parsed.options.individuals.labelsGiven =
        chosen.get_option_no_throw("--labels") != nullptr && chosen.count("--labels") > 0;
    parsed.options.varsGiven = chosen.count("--vars") > 0;
    parsed.options.chainsGiven = chosen.count("--chains") > 0;
    parsed.options.exportOptions.seedGiven =
        chosen.get_option_no_throw("--seed") != nullptr && chosen.count("--seed") > 0;
    return parsed;
}

bool IsBlank(std::string_view text)
{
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
        const std::string_view field = text.substr(start, end - start);
        int chain = 0;
        const auto [rest, error] =
            std::from_chars(field.data(), field.data() + field.size(), chain);
        if (field.empty() || error != std::errc{} || rest != field.data() + field.size() ||
            chain < 1) {
            bad = std::string(field);
            return std::nullopt;
        }
        chains.push_back(chain);
        if (end == std::string_view::npos) {
            return chains;
        }
        start = end + 1;
    }
}

// What --vars and --chains ask for, or the failure of a bad value.
std::optional<Failure> ReadSelection(const CliOptions& options, DrawSelection& selection)
{
    if (options.varsGiven) {
        if (IsBlank(options.vars)) {
            return Failure{"--vars: the family name is empty."};
        }
        selection.family = options.vars;
    }
    if (options.chainsGiven) {
        std::string bad;
        const auto chains = ParseChainNumbers(options.chains, bad);
        if (!chains) {
            return Failure{"--chains: \"" + bad + "\" is not a chain number."};
        }
        selection.chains = *chains;
    }
    return std::nullopt;
}

// Checks that need no file. Returns the failure, if any.
std::optional<Failure> CheckArguments(const CliOptions& options)
{
    DrawSelection unused;
    if (auto failure = ReadSelection(options, unused)) {
        return failure;
    }
    if (auto failure = CheckIndividualOptions(options.individuals)) {
        return failure;
    }
    if (options.format != "text" && options.format != "csv" && options.format != "json") {
        return Failure{"--format " + options.format + " is not one of text, csv and json."};
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> PathsOf(const CliOptions& options)
{
    return {options.files.begin(), options.files.end()};
}

void PrintLines(const std::vector<std::string>& lines, std::ostream& out)
{
    for (const auto& line : lines) {
        out << line << '\n';
    }
}

// Loads the files as the desktop's load command does: the chosen family and
// chains pooled, diagnosed only when `load` asks. On failure, prints the
// messages the desktop would show and gives null.
WorkspacePtr LoadFiles(const CliOptions& options, const DrawSelection& selection,
                       const LoadOptions& load, std::ostream& err)
{
    Outcome<WorkspacePtr> loaded = LoadWorkspace(PathsOf(options), selection, load);
    if (loaded.Done()) {
        return std::move(*loaded.value);
    }
    PrintLines(loaded.messages, err);
    return nullptr;
}

// `tallymere-cli diagnose`: prints the diagnostics CSV of a diagnosed
// workspace, or the reason there is none. When a variable fails the
// convergence limits, the warning the desktop shows follows on `err`.
int PrintDiagnostics(const Workspace& workspace, std::ostream& out, std::ostream& err)
{
    if (!workspace.diagnosed) {
        err << workspace.diagnosticsNote << '\n';
        return kExitFileRejected;
    }
    out << DiagnosticsCsv(workspace.diagnostics);
    if (!workspace.convergenceWarning.empty()) {
        err << workspace.convergenceWarning << '\n';
    }
    return kExitDone;
}

// Prints the posterior of the partial order `orderText` names, or says on
// `err` what is wrong with it.
int PrintPosterior(const AnalysisResult& result, const std::string& orderText, std::ostream& out,
                   std::ostream& err)
{
    const auto query = ParsePartialOrder(orderText, result.labels, result.individualCount);
    if (!query.error.empty()) {
        err << "--order: " << query.error << '\n';
        return kExitBadArguments;
    }
    out << PosteriorText(Posterior(result, query.order)) << '\n';
    return kExitDone;
}

// The ordering table of report --format csv or json. Pooled chains add
// each ordering's Monte Carlo error; when the chains cannot give it, one
// line on `err` says why and the figures are NA.
std::string OrderingTables(const std::string& format, const SampleStore& store,
                           const AnalysisResult& result, std::ostream& err)
{
    const auto labels = IndividualLabels(result);
    OrderingTable table = OrderingTableOf(result);
    OrderingErrors errors;
    if (store.ChainLengths.size() > 1) {
        errors = OrderingMonteCarloErrors(store, result);
        if (!errors.unavailable.empty()) {
            err << errors.unavailable << '\n';
        }
        table.errors = errors.errors;
    }
    return format == "csv" ? OrderingsCsv(table, labels) : OrderingsJson(table, labels);
}

// The output of ranks and pairs in `format`.
std::string RankTables(Command command, const std::string& format, const AnalysisResult& result)
{
    // Beyond the report, individuals go by their full names.
    const auto labels = IndividualNames(result);
    const RankProbabilities ranks = ComputeRankProbabilities(result);
    if (command == Command::Ranks) {
        return format == "csv"    ? RanksCsv(ranks, labels)
               : format == "json" ? RanksJson(ranks, labels)
                                  : RanksText(ranks, labels);
    }
    return format == "csv"    ? PairsCsv(ranks, labels)
           : format == "json" ? PairsJson(ranks, labels)
                              : PairsText(ranks, labels);
}

// The output of strengths in `format`, the individuals by their full names.
std::string StrengthTables(const std::string& format, const SampleStore& store,
                           const AnalysisResult& result)
{
    const auto labels = IndividualNames(result);
    const std::vector<IndividualStrength> rows = ComputeStrengths(store, result);
    return format == "csv"    ? StrengthsCsv(rows, labels)
           : format == "json" ? StrengthsJson(rows, labels)
                              : StrengthsText(rows, labels);
}

int RunCommand(const ParsedArguments& parsed, std::ostream& out, std::ostream& err,
               const std::string& decimalSeparator)
{
    if (const auto failure = CheckArguments(parsed.options)) {
        err << failure->message << '\n';
        return failure->exitCode;
    }
    const ProcessThreadsChoice threads(parsed.options.threads);
    DrawSelection selection;
    ReadSelection(parsed.options, selection); // checked above
    // Only diagnose and the report pay for the diagnostics.
    const bool diagnose = parsed.command == Command::Diagnose;
    const bool exportReport = parsed.command == Command::Export;
    const WorkspacePtr workspace = LoadFiles(
        parsed.options, selection, LoadOptions{.diagnose = diagnose || exportReport}, err);
    if (workspace == nullptr) {
        return kExitFileRejected;
    }
    if (diagnose) {
        return PrintDiagnostics(*workspace, out, err);
    }
    const SampleStore& store = workspace->samples;
    SettingsState settings;
    if (const auto failure = SetUpSettings(parsed.options.individuals, *workspace, settings)) {
        err << failure->message << '\n';
        return failure->exitCode;
    }
    if (parsed.command == Command::Steepness) {
        return PrintSteepness(*workspace, CopyAnalysisSettings(settings), parsed.options.steepness,
                              parsed.options.format, selection.chains, out, err);
    }
    const auto result = Analyze(store, CopyAnalysisSettings(settings));
    if (exportReport) {
        return ExportReport(workspace, result, parsed.options.exportOptions, err);
    }
    if (parsed.command == Command::Report && parsed.options.format == "text") {
        PrintLines(ReportLines(*result, decimalSeparator), out);
        return kExitDone;
    }
    if (parsed.command == Command::Strengths) {
        out << StrengthTables(parsed.options.format, store, *result);
        return kExitDone;
    }
    if (parsed.command == Command::Report) {
        out << OrderingTables(parsed.options.format, store, *result, err);
        return kExitDone;
    }
    if (parsed.command != Command::Posterior) {
        out << RankTables(parsed.command, parsed.options.format, *result);
        return kExitDone;
    }
    return PrintPosterior(*result, parsed.options.order, out, err);
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const std::string& decimalSeparator)
{
    // fit and hierarchy take a contest table, not samples, and effects a
    // fit's folder: their own options and parsers.
    if (args.size() > 1 && args[1] == "fit") {
        return RunFitCommand(args, out, err);
    }
    if (args.size() > 1 && args[1] == "hierarchy") {
        return RunHierarchyCommand(args, out, err);
    }
    if (args.size() > 1 && args[1] == "effects") {
        return RunEffectsCommand(args, out, err);
    }
    if (args.size() > 1 && args[1] == "shape") {
        return RunShapeCommand(args, out, err);
    }
    int exitCode = kExitDone;
    const auto parsed = ParseArguments(args, out, err, exitCode);
    if (!parsed) {
        return exitCode;
    }
    return RunCommand(*parsed, out, err, decimalSeparator);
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
