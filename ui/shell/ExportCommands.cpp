// The commands of the "Export" menu: "Save Draws…" writes the fit's draws
// (fit/FitOutput.h) and "Export Report…" the shareable HTML report of the
// latest analysis; the model makes the document (report/HtmlReport.h) and
// writes it (report/ReportFile.h). This unit only asks for the file or
// folder and shows the outcome.

#include "common/Errors.h"
#include "dialogs/UserDialogs.h"
#include "fit/FitOutput.h"
#include "report/HtmlReport.h"
#include "report/ReportFile.h"
#include "shell/BackgroundTask.h"
#include "shell/ChildWindows.h"
#include "shell/Coda1.h"
#include "shell/Icons.h"
#include "shell/ModelText.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <filesystem>

namespace tallymere
{
namespace
{

const QString kExportCaption = QStringLiteral("Export Report");
const QString kHtmlFilter = QStringLiteral("HTML report (*.html *.htm)");
const QString kSaveDrawsCaption = QStringLiteral("Save Draws");

// The file the user chose, with ".html" added when it has no suffix.
QString WithHtmlSuffix(const QString& file)
{
    // The suffix is what follows the last dot: "june" becomes "june.html", while "june.htm" and
    // "june.v2" stay as they are, the second because "v2" already counts as a suffix.
    return QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".html") : file;
}

QString ListedDrawFiles(const std::vector<std::string>& files)
{
    QStringList names;
    for (const std::string& file : files) {
        names << FromModelText(file);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// CommandsToolBar must exist before this runs, and the place of this call among those that fill
// the menu bar sets where Export stands. Both commands start disabled, and each click handler
// tests its own conditions again.
void TForm1::CreateExportMenu()
{
    SaveDraws1 = new QAction(DrawnSaveDrawsIcon(), QStringLiteral("&Save Draws…"), this);
    SaveDraws1->setToolTip(
        QStringLiteral("Save Draws: write the fit's draws as a CODA index and chain files"));
    SaveDraws1->setEnabled(false);
    ExportReport1 = new QAction(DrawnExportIcon(), QStringLiteral("&Export Report…"), this);
    ExportReport1->setToolTip(QStringLiteral(
        "Export Report: write the latest analysis as one HTML file to share and print"));
    ExportReport1->setEnabled(false);
    ExportMenu = menuBar()->addMenu(QStringLiteral("&Export"));
    for (QAction* action : {SaveDraws1, ExportReport1}) {
        action->setStatusTip(action->toolTip());
        ExportMenu->addAction(action);
        CommandsToolBar->addAction(action);
    }
    connect(SaveDraws1, &QAction::triggered, this, &TForm1::SaveDraws1Click);
    connect(ExportReport1, &QAction::triggered, this, &TForm1::ExportReport1Click);
}

void TForm1::SaveDraws1Click()
{
    // Held by a local pointer, so the command stays with one workspace, and `fit` below refers to
    // that one, even if records_.Workspace changes while a dialog is open.
    const WorkspacePtr workspace = records_.Workspace;
    if (workspace == nullptr || !workspace->source.IsFit()) {
        return;
    }
    const FitRecord& fit = *workspace->source.fit;
    const QString folder = dialogs_.ChooseFolder(this, kSaveDrawsCaption);
    if (folder.isEmpty()) {
        return;
    }
    const std::filesystem::path dir = QFile::encodeName(folder).toStdString();
    const int chains = static_cast<int>(fit.result.chains.size());
    // Takes the same chain count and design flag as FitDrawFiles in the closing message, so keep
    // the two calls alike.
    const std::vector<std::string> present =
        FitDrawFilesPresent(dir, chains, fit.design.has_value());
    // Both values go into one arg call, which fills the places in a single pass: a folder named
    // "run%2" is shown as it is, where chained calls would put the file list into its name.
    if (!present.empty() &&
        !dialogs_.Confirm(this, kSaveDrawsCaption,
                          QStringLiteral("%1 already holds %2.\n\nReplace them?")
                              .arg(folder, ListedDrawFiles(present)))) {
        return;
    }
    const Outcome<bool> written = Attempt(
        [&] {
            // Lives only inside the lambda, so the waiting cursor is gone before a message is
            // shown.
            const WaitCursor waiting;
            WriteFitFiles(dir, fit.result, *workspace->source.provenance, fit.names);
            return true;
        },
        "There is not enough memory to save the draws.");
    if (!written.Done()) {
        ReportLoadFailure(written.messages);
        return;
    }
    dialogs_.ShowInformation(
        this, kSaveDrawsCaption,
        QStringLiteral("Wrote %1 in %2.")
            .arg(ListedDrawFiles(FitDrawFiles(chains, fit.design.has_value())), folder));
}

void TForm1::ExportReport1Click()
{
    // Result and workspace are taken together before the dialog opens, so the report pairs the
    // same two even if a new analysis arrives meanwhile.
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
    // False when the user cancelled the work.
    const Outcome<bool> written = Attempt(
        [&] {
            std::optional<ReportData> report;
            // Only the gathering of the data runs under LongWork, where it can be cancelled; the
            // document is made and written after Run returns, so cancelling leaves the chosen file
            // untouched.
            const bool completed = LongWork->Run([&](WorkControl& control) {
                report = GatherReportData(workspace, result, ReportOptions{}, &control);
            });
            if (!completed) {
                return false;
            }
            WriteReportFile(QFile::encodeName(file).toStdString(), HtmlReport(*report));
            return true;
        },
        "There is not enough memory to make the report.");
    if (!written.Done()) {
        ReportLoadFailure(written.messages);
        return;
    }
    // Three endings: a failure has been reported above, a cancelled job carries false and ends
    // silently, and only true announces a file.
    if (*written.value) {
        dialogs_.ShowInformation(this, kExportCaption, QStringLiteral("Wrote %1.").arg(file));
    }
}

} // namespace tallymere
