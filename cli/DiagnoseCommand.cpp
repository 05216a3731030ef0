/*
 * Loads the sample files with diagnostics turned on and prints the resulting table as CSV, keeping
 * notes and warnings on stderr so that stdout holds just the table.
 */
#include "DiagnoseCommand.h"

#include "CliCommon.h"
#include "SampleCommand.h"
#include "analysis/Diagnostics.h"

namespace tallymere
{
namespace
{

class DiagnoseCommand final : public CommandUnit
{
public:
    int Run(const CommandContext& context) override
    {
        const WorkspacePtr workspace =
            LoadSampleFiles(context.options, LoadOptions{.diagnose = true});
        if (!workspace->diagnosed) {
            context.err << workspace->diagnosticsNote << '\n';
            return kExitFileRejected;
        }
        context.out << DiagnosticsCsv(workspace->diagnostics);
        // A convergence warning leaves the exit code at kExitDone, as the table itself was made.
        if (!workspace->convergenceWarning.empty())
            context.err << workspace->convergenceWarning << '\n';
        return kExitDone;
    }
};

} // namespace

std::unique_ptr<CommandUnit> MakeDiagnoseCommand()
{
    return std::make_unique<DiagnoseCommand>();
}

} // namespace tallymere
