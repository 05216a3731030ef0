// "Export Report…" of the main window: the shareable HTML report of the
// latest analysis. The model makes the document (report/HtmlReport.h) and
// writes it (report/ReportFile.h); this unit only asks for the file and
// shows the outcome.

#include "shell/BackgroundTask.h"
#include "shell/Coda1.h"
#include "shell/ModelText.h"
#include "dialogs/UserDialogs.h"
#include "common/Errors.h"
#include "report/HtmlReport.h"
#include "report/ReportFile.h"

#include <QFile>
#include <QFileInfo>

namespace tallymere
{
namespace
{

const QString kExportCaption = QStringLiteral("Export Report");
const QString kHtmlFilter = QStringLiteral("HTML report (*.html *.htm)");

// The file the user chose, with ".html" added when it has no suffix.
QString WithHtmlSuffix(const QString& file)
{
    return QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".html") : file;
}

} // namespace

void TForm1::ExportReport1Click()
{
    const std::shared_ptr<const AnalysisResult> result = records_.LatestAnalysis;
    const WorkspacePtr workspace = analysedWorkspace_;
    if (result == nullptr || workspace == nullptr || LongWork->Busy()) {
        return;
    }
    QString filter = kHtmlFilter;
    const QString chosen = dialogs_.ChooseFileToSave(this, kExportCaption, {kHtmlFilter}, filter);
    if (chosen.isEmpty()) {
        return;
    }
    const QString file = WithHtmlSuffix(chosen);
    try {
        std::optional<ReportData> report;
        const bool completed = LongWork->Run([&](WorkControl& control) {
            report = GatherReportData(workspace, result, ReportOptions{}, &control);
        });
        if (!completed) {
            return;
        }
        WriteReportFile(QFile::encodeName(file).toStdString(), HtmlReport(*report));
    } catch (const Refusal& refusal) {
        dialogs_.ShowError(this, FromModelText(refusal.what()));
        return;
    } catch (const std::bad_alloc&) {
        dialogs_.ShowError(this, QStringLiteral("There is not enough memory to make the report."));
        return;
    }
    dialogs_.ShowInformation(this, kExportCaption, QStringLiteral("Wrote %1.").arg(file));
}

} // namespace tallymere
