#include "ReportCommand.h"

#include "CliCommon.h"
#include "SampleCommand.h"
#include "analysis/OrderingErrors.h"
#include "analysis/Report.h"
#include "analysis/TableFormats.h"

namespace tallymere
{
namespace
{

// The ordering table of report --format csv or json. Pooled chains add
// each ordering's Monte Carlo error; when the chains cannot give it, one
// line on `err` says why and the figures are NA.
std::string OrderingTables(OutputFormat format, const SampleStore& store,
                           const AnalysisResult& result, std::ostream& err)
{
    const auto labels = IndividualLabels(result);
    OrderingTable table = OrderingTableOf(result);
    OrderingErrors errors; // the table's errors point into it
    if (store.ChainLengths.size() > 1) {
        errors = OrderingMonteCarloErrors(store, result);
        if (!errors.unavailable.empty())
            err << errors.unavailable << '\n';
        table.errors = errors.errors;
    }
    return format == OutputFormat::Csv ? OrderingsCsv(table, labels) : OrderingsJson(table, labels);
}

class ReportCommand final : public CommandUnit
{
public:
    int Run(const CommandContext& context) override
    {
        return WithLoadedSamples(context, kWithoutDiagnostics, [&](const LoadedSamples& loaded) {
            const auto result = AnalyzeLoaded(loaded);
            if (context.options.format == OutputFormat::Text) {
                for (const std::string& line : ReportLines(*result, context.decimalSeparator))
                    context.out << line << '\n';
            } else {
                context.out << OrderingTables(context.options.format, loaded.workspace->samples,
                                              *result, context.err);
            }
            return kExitDone;
        });
    }
};

} // namespace

std::unique_ptr<CommandUnit> MakeReportCommand()
{
    return std::make_unique<ReportCommand>();
}

} // namespace tallymere
