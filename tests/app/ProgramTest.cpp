#include "dialogs/AboutBox.h"
#include "shell/Coda1.h"
#include "shell/ProgramIcon.h"
#include "windows/TextChild.h"
#include "dialogs/UserDialogs.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTest>

using namespace tallymere;

namespace
{

// No test here opens a dialog; any attempt fails the test.
class NoDialogs : public UserDialogs
{
public:
    QString ChooseFileToOpen(QWidget*) override
    {
        QTest::qFail("unexpected file dialog", __FILE__, __LINE__);
        return {};
    }
    void ShowError(QWidget*, const QString& message) override
    {
        QTest::qFail(qPrintable(QStringLiteral("unexpected error: ") + message), __FILE__,
                     __LINE__);
    }
    bool ChoosePrinter(QWidget*, QPrinter&) override
    {
        QTest::qFail("unexpected printer dialog", __FILE__, __LINE__);
        return false;
    }
    bool ChooseSamples(QWidget*, const std::vector<DrawFamily>&, int, DrawSelection&) override
    {
        QTest::qFail("unexpected choice of samples", __FILE__, __LINE__);
        return false;
    }
    bool RunDisclaimer() override { return true; }
};

} // namespace

// The installed programs as a user or a packaging script meets them.
class ProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void versionOptionPrintsTheProjectVersion_data();
    void versionOptionPrintsTheProjectVersion();
    void everyWindowShowsTheProgramIcon();
};

void ProgramTest::versionOptionPrintsTheProjectVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    QTest::newRow("desktop program") << QStringLiteral(TALLYMERE_GUI_PROGRAM)
                                     << QStringLiteral("tallymere " TALLYMERE_PROJECT_VERSION "\n");
    QTest::newRow("command line") << QStringLiteral(TALLYMERE_CLI_PROGRAM)
                                  << QStringLiteral("tallymere-cli " TALLYMERE_PROJECT_VERSION
                                                    "\n");
}

void ProgramTest::versionOptionPrintsTheProjectVersion()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    // A platform that does not exist: the desktop program must answer
    // before it opens any window (as on a machine without a display).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), expected);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
}

namespace
{

const QList<QSize> kIconSizes = {{16, 16}, {24, 24},   {32, 32},  {48, 48},
                                 {64, 64}, {128, 128}, {256, 256}};

// The program icon: every size drawn for itself, with the pictures of
// ProgramIcon() (a null icon or the toolkit's logo fails).
bool IsProgramIcon(const QIcon& icon)
{
    const QIcon program = ProgramIcon();
    if (icon.availableSizes() != kIconSizes) {
        return false;
    }
    for (const QSize& size : kIconSizes) {
        const QImage picture = icon.pixmap(size).toImage();
        if (picture.size() != size || picture != program.pixmap(size).toImage()) {
            return false;
        }
    }
    return true;
}

} // namespace

void ProgramTest::everyWindowShowsTheProgramIcon()
{
    QCOMPARE(ProgramIcon().availableSizes(), kIconSizes);
    QVERIFY(!ProgramIcon().pixmap(QSize(32, 32)).toImage().isNull());

    InstallProgramIcon();
    ProgramRecords records;
    NoDialogs dialogs;
    TForm1 window(records, dialogs);
    window.show();
    TTextChild* child = window.CreateAnalysisWindow();
    auto* frame = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    QVERIFY(frame != nullptr);

    QVERIFY(IsProgramIcon(window.windowIcon()));
    QVERIFY(IsProgramIcon(frame->windowIcon()));
    QVERIFY(IsProgramIcon(window.About->windowIcon()));
}

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
