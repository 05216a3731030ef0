// "Export Report…": through the dialogs seam it writes the model's HTML
// report of the latest analysis, and refuses a file that cannot be written.

#include "shell/Coda1.h"
#include "UiTestSupport.h"
#include "report/HtmlReport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tallymere;

namespace
{

// A file that is missing or cannot be opened gives an empty array, the same as an empty file, so a
// comparison with a report that has content fails instead of stopping here.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the expected text with the model's own functions, so the tests compare the export with
// them and not with a stored copy of the HTML.
std::string ModelReport(WorkspacePtr workspace, std::shared_ptr<const AnalysisResult> result)
{
    return HtmlReport(GatherReportData(std::move(workspace), std::move(result)));
}

} // namespace

// Each test builds its own Program, so the counts of errors, filters and informations cover that
// test's exports alone.
class ExportReportTest : public QObject
{
    Q_OBJECT

private slots:
    void writesTheModelsReportOfTheLatestAnalysis()
    {
        uitest::Program program;
        program.Show();
        QAction& exportReport = *program.window->ExportReport1;
        QVERIFY(!exportReport.isEnabled());
        uitest::LoadAndAnalyse(program, uitest::Fixture("three.coda"));
        QVERIFY(exportReport.isEnabled());
        // Both pointers are taken before the second load, because the expected report must be
        // built from the data that was analysed.
        const WorkspacePtr analysed = program.records.Workspace;
        const auto result = program.records.LatestAnalysis;

        // Loading other data afterwards does not change what the report is of.
        program.Load(uitest::Fixture("focal_orderings.coda"));
        QTemporaryDir dir;
        // The chosen name has no suffix; the export is expected to add one, so "report" ends up as
        // "report.html".
        program.dialogs.fileToSave = dir.filePath(QStringLiteral("report"));
        exportReport.trigger();
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
        const QString written = dir.filePath(QStringLiteral("report.html"));
        QCOMPARE(FileBytes(written).toStdString(), ModelReport(analysed, result));
        QCOMPARE(program.dialogs.offeredFilters.size(), 1);
        QVERIFY(program.dialogs.offeredFilters.front().contains(QStringLiteral("*.html")));
        QCOMPARE(program.dialogs.informations.size(), 1);
        QVERIFY(program.dialogs.informations.front().contains(written));
    }

    void aCancelWritesNothingAndABadPathIsShown()
    {
        uitest::Program program;
        program.Show();
        uitest::LoadAndAnalyse(program, uitest::Fixture("three.coda"));
        QTemporaryDir dir;
        // An empty file name stands for a cancelled dialog. This runs before the bad path, so the
        // single error counted later can only come from that one.
        program.dialogs.fileToSave.clear();
        program.window->ExportReport1->trigger();
        QVERIFY(program.dialogs.errors.isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());

        // The folder "missing" is never created, so the file cannot be opened; the directory must
        // still be empty afterwards, which also rules out creating the folder.
        program.dialogs.fileToSave = dir.filePath(QStringLiteral("missing/report.html"));
        program.window->ExportReport1->trigger();
        QCOMPARE(program.dialogs.errors.size(), 1);
        QVERIFY(program.dialogs.errors.front().contains(QStringLiteral("Cannot write the report")));
        QVERIFY(QDir(dir.path()).isEmpty());
        QVERIFY(program.dialogs.informations.isEmpty());
    }
};

QTEST_MAIN(ExportReportTest)
#include "ExportReportTest.moc"
