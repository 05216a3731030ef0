// Loading samples through the main window: the load command and files
// dropped on the window, sampler formats other than one CODA file, the
// choice of family and chains, and failed or cancelled loads, which keep what the user had.

#include "shell/BackgroundTask.h"
#include "shell/Coda1.h"
#include "windows/LabelMaker.h"
#include "UiTestSupport.h"
#include "input/CodaReader.h"
#include "input/SampleStore.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace tallymere;
using namespace tallymere::uitest;

namespace
{

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Writes `text` into the named pipe at `path` and closes it, which lets a
// reader blocked on the pipe go on. Does nothing when no reader has it open,
// and writes nothing when the reader has already closed it.
void FeedPipe(const QByteArray& path, std::string_view text)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    const ssize_t written = ::write(fd, text.data(), text.size());
    static_cast<void>(written);
    ::close(fd);
}

void Drop(QWidget& target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint centre = target.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) {
        return;
    }
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
}

const QString kFormats = QStringLiteral(TALLYMERE_FORMAT_FIXTURES "/");

// The Stan pair holds the draws of equivalent.txt: chain 1's four draws of
// each individual, then chain 2's.
SampleStore EquivalentCodaFile()
{
    return ReadCodaFile((kFormats + "equivalent.txt").toStdString());
}

} // namespace

class LoadingTest : public QObject
{
    Q_OBJECT
private slots:
    void twoLoadsOpenTwoSettingsWindowsOnOneState();
    void failedLoadOpensNothingAndShowsTheMessages_data();
    void failedLoadOpensNothingAndShowsTheMessages();
    void cancelledLoadKeepsTheSamples();
    void initTestCase();
    void droppedFileLoadsAsTheLoadCommandWould();
    void cancelDuringALoadKeepsTheSamplesAndTheAnalysis();
    void stanPairLoadsAsTheEquivalentCodaFile();
    void jagsRunLoadsUnderItsOwnNames();
    void chosenChainAloneIsAnalysed();
    void cancelledChoiceKeepsTheSamples();
};

void LoadingTest::twoLoadsOpenTwoSettingsWindowsOnOneState()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;

    program.Load(Fixture("three.coda"));
    TInputForm* first = window.Windows().Latest<TInputForm>();
    QVERIFY(first != nullptr);
    QVERIFY(window.Analyze1->isEnabled());
    QCOMPARE(first->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(first->Edit1->text(), QStringLiteral("Information input on 3 individuals."));
    QCOMPARE(GridColumn(*first->StringGrid1, 0), (QStringList{"1", "2", "3"}));
    QCOMPARE(GridColumn(*first->StringGrid1, 1), (QStringList{"a", "b", "c"}));
    QCOMPARE(first->StringGrid1->horizontalHeaderItem(0)->text(), QStringLiteral("Individual"));
    QCOMPARE(first->StringGrid1->horizontalHeaderItem(1)->text(), QStringLiteral("Label"));
    QCOMPARE(first->FocalRadioIndex(), TInputForm::kWithoutFocal);
    QVERIFY(first->UpDown1->isHidden());
    QVERIFY(first->FocalLabel->isHidden());
    const QSize area = window.MdiArea->viewport()->size();
    QCOMPARE(first->parentWidget()->size(), area - QSize(5, 5));

    first->StringGrid1->item(1, 1)->setText(QStringLiteral("Alpha"));
    QCOMPARE(GetLabel(program.records.Settings, 2), std::string("Alpha"));

    // The second load resets the settings and opens a second window on top.
    program.Load(Fixture("three.coda"));
    TInputForm* second = window.Windows().Latest<TInputForm>();
    QVERIFY(second != nullptr && second != first);
    QCOMPARE(program.Children().size(), 2);
    QCOMPARE(window.MdiArea->activeSubWindow()->widget(), second);
    QCOMPARE(GetLabel(program.records.Settings, 2), std::string("b"));

    second->StringGrid1->item(2, 1)->setText(QStringLiteral("Gamma"));
    first->StringGrid1->item(0, 1)->setText(QStringLiteral("Delta"));
    QCOMPARE(GetLabel(program.records.Settings, 1), std::string("Delta"));
    QCOMPARE(GetLabel(program.records.Settings, 3), std::string("Gamma"));

    // Coming back to a window shows what the other one changed.
    window.MdiArea->setActiveSubWindow(program.Children().at(0));
    QCOMPARE(first->StringGrid1->item(2, 1)->text(), QStringLiteral("Gamma"));
    window.MdiArea->setActiveSubWindow(program.Children().at(1));
    QCOMPARE(second->StringGrid1->item(0, 1)->text(), QStringLiteral("Delta"));
    QVERIFY(program.dialogs.errors.isEmpty());
}

void LoadingTest::failedLoadOpensNothingAndShowsTheMessages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("loadedBefore");
    QTest::addColumn<QStringList>("expectedErrors");

    const QString format = QStringLiteral("The file is not of the right format.");
    const QString empty = Fixture("empty.coda");
    // A bad token inside a column is reported at the line and again at the
    // end of the file, which ends inside that column; a last box says where
    // and why.
    const QString badToken = Fixture("bad_token.coda");
    const QStringList badTokenErrors{
        format, format, QStringLiteral("Line 2 of \"%1\": \"abc\" is not a number.").arg(badToken)};
    const QString oneBlock = Fixture("one_block.coda");
    QTest::newRow("bad token") << badToken << false << badTokenErrors;
    QTest::newRow("single block")
        << oneBlock << false
        << QStringList{
               format,
               QStringLiteral("Line 3 of \"%1\": the file ends inside column 1.").arg(oneBlock)};
    QTest::newRow("empty file")
        << empty << false
        << QStringList{QStringLiteral("No samples were found in \"%1\".").arg(empty)};
    QTest::newRow("bad token after a good load") << badToken << true << badTokenErrors;
}

void LoadingTest::failedLoadOpensNothingAndShowsTheMessages()
{
    QFETCH(QString, file);
    QFETCH(bool, loadedBefore);
    QFETCH(QStringList, expectedErrors);

    Program program;
    program.Show();
    TForm1& window = *program.window;
    if (loadedBefore) {
        program.Load(Fixture("three.coda"));
    }
    const qsizetype childrenBefore = program.Children().size();
    const SampleColumns samplesBefore = program.Samples().columns;
    PaintCounter noticePaints;
    window.DelayLabel->installEventFilter(&noticePaints);

    program.Load(file);

    // The load never returns to the event loop, so a paint that arrived
    // meanwhile was the notice being shown while the file was read.
    QVERIFY(noticePaints.paints > 0);
    QCOMPARE(program.dialogs.errors, expectedErrors);
    QCOMPARE(program.dialogs.noticeShownAtError, QList<bool>(expectedErrors.size(), false));
    QVERIFY(!window.DelayNoticeShown());
    QCOMPARE(program.Children().size(), childrenBefore);
    QCOMPARE(window.Analyze1->isEnabled(), loadedBefore);
    QVERIFY(program.Samples().columns == samplesBefore);
}

void LoadingTest::cancelledLoadKeepsTheSamples()
{
    Program program;
    program.Show();
    program.Load(Fixture("three.coda"));
    const SampleColumns samples = program.Samples().columns;

    program.Load(QString()); // the user cancels the file dialog

    QCOMPARE(program.Samples().ColumnsRead, 3);
    QVERIFY(program.Samples().DataLoaded);
    QVERIFY(program.Samples().columns == samples);
    QVERIFY(program.window->Analyze1->isEnabled());
    QCOMPARE(program.Children().size(), 1);
    QVERIFY(program.dialogs.errors.isEmpty());
}

void LoadingTest::initTestCase()
{
    // A cancelled load may close the pipe before the test has written to it.
    std::signal(SIGPIPE, SIG_IGN);
}

void LoadingTest::droppedFileLoadsAsTheLoadCommandWould()
{
    // The same file through the menu and through a drop: the same windows
    // and the same samples.
    Program byMenu;
    byMenu.Show();
    byMenu.Load(Fixture("three.coda"));

    Program byDrop;
    byDrop.Show();
    Drop(*byDrop.window, {QUrl(QStringLiteral("https://example.org/x.coda")),
                          QUrl::fromLocalFile(Fixture("three.coda"))});
    QTRY_VERIFY(byDrop.window->Windows().Latest<TInputForm>() != nullptr);
    QCOMPARE(byDrop.Samples().columns, byMenu.Samples().columns);
    QCOMPARE(byDrop.window->Windows().Latest<TInputForm>()->windowTitle(),
             byMenu.window->Windows().Latest<TInputForm>()->windowTitle());
    QCOMPARE(byDrop.Children().size(), byMenu.Children().size());
    QVERIFY(byDrop.window->Analyze1->isEnabled());

    // A bad file dropped shows the load's messages and changes nothing.
    Drop(*byDrop.window, {QUrl::fromLocalFile(Fixture("bad_token.coda"))});
    QTRY_VERIFY(!byDrop.dialogs.errors.isEmpty());
    QCOMPARE(byDrop.Samples().columns, byMenu.Samples().columns);
    QCOMPARE(byDrop.Children().size(), 1);

    // Several dropped files load together, as several chosen files do.
    Program twoByMenu;
    twoByMenu.Show();
    twoByMenu.dialogs.fileSetsToOpen = {{Fixture("three.coda"), Fixture("three.coda")}};
    twoByMenu.window->File1->trigger();
    Program twoByDrop;
    twoByDrop.Show();
    Drop(*twoByDrop.window,
         {QUrl::fromLocalFile(Fixture("three.coda")), QUrl::fromLocalFile(Fixture("three.coda"))});
    QTRY_VERIFY(twoByDrop.window->Windows().Latest<TInputForm>() != nullptr);
    QCOMPARE(twoByDrop.dialogs.sampleQuestions.size(), 1);
    QCOMPARE(twoByDrop.dialogs.sampleQuestions.front().chainCount, 2);
    QCOMPARE(twoByDrop.Samples().ChainLengths.size(), std::size_t{2});
    QCOMPARE(twoByDrop.Samples().columns, twoByMenu.Samples().columns);

    // Nothing but a web address: the window refuses the drag.
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/x.coda"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(byDrop.window.get(), &enter);
    QVERIFY(!enter.isAccepted());
}

void LoadingTest::cancelDuringALoadKeepsTheSamplesAndTheAnalysis()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    const WhatTheUserHas before = LoadAndAnalyse(program, Fixture("three.coda"));
    const SampleColumns& samples = before.samples;
    const std::shared_ptr<const AnalysisResult>& analysis = before.analysis;
    const int children = before.children;

    // A named pipe with no writer holds the read until the test feeds it, so
    // the load lasts exactly as long as the test wants.
    QTemporaryDir folder;
    const QByteArray pipe = QFile::encodeName(folder.filePath(QStringLiteral("slow.coda")));
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);

    bool sawProgressWhileLoading = false;
    QTimer::singleShot(0, [&] {
        // The load must end whatever the checks find.
        const std::unique_ptr<const QByteArray, void (*)(const QByteArray*)> release(
            &pipe, [](const QByteArray* path) { FeedPipe(*path, "1 0.5\n2 0.25\n"); });
        QTRY_VERIFY_WITH_TIMEOUT(window.LongWork->Panel()->isVisible(), 5000);
        QVERIFY(window.DelayNoticeShown());
        QVERIFY(!window.File1->isEnabled());
        QVERIFY(!window.Analyze1->isEnabled());
        sawProgressWhileLoading = true;
        QTest::mouseClick(window.LongWork->CancelButton(), Qt::LeftButton);
    });
    program.Load(QFile::decodeName(pipe));

    QVERIFY(sawProgressWhileLoading);
    QCOMPARE(program.Samples().columns, samples);
    QCOMPARE(program.records.LatestAnalysis, analysis);
    QCOMPARE(static_cast<int>(program.Children().size()), children);
    QVERIFY(program.dialogs.errors.isEmpty());
    QVERIFY(!window.DelayNoticeShown());
    QVERIFY(!window.LongWork->Panel()->isVisible());
    QVERIFY(window.File1->isEnabled());
    QVERIFY(window.Analyze1->isEnabled());
}

void LoadingTest::stanPairLoadsAsTheEquivalentCodaFile()
{
    Program program;
    program.dialogs.fileSetsToOpen = {
        {kFormats + "stan/cmdstan-1.csv", kFormats + "stan/cmdstan-2.csv"}};
    program.window->File1->trigger();

    QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
    QCOMPARE(program.dialogs.sampleQuestions.size(), 1);
    const auto& question = program.dialogs.sampleQuestions.front();
    QCOMPARE(question.chainCount, 2);
    QCOMPARE(question.proposed.family, std::string("d"));
    QCOMPARE(question.proposed.chains, (std::vector<int>{1, 2}));
    // The sampler's own columns (lp__, accept_stat__, ...) are not offered.
    QCOMPARE(question.families.size(), std::size_t{1});
    QCOMPARE(question.families.back().name, std::string("d"));
    QCOMPARE(question.families.back().size, 3);

    const SampleStore expected = EquivalentCodaFile();
    const SampleStore& loaded = program.Samples();
    QCOMPARE(loaded.columns, expected.columns);
    QCOMPARE(loaded.ColumnsRead, 3);
    QCOMPARE(loaded.ChainLengths, (std::vector<std::int32_t>{4, 4}));
    const auto settings = program.ChildrenOfKind<TInputForm>();
    QCOMPARE(settings.size(), 1);
    QCOMPARE(settings.front()->StringGrid1->rowCount(), 3);
}

// The JAGS fixture as a run names its files: chosen whole, in any order, or
// by its index alone, it loads as the equivalent CODA file; an index with no
// chain file beside it says what it looked for and changes nothing.
void LoadingTest::jagsRunLoadsUnderItsOwnNames()
{
    QTemporaryDir folder;
    const auto copy = [&](const char* fixture, const char* name) {
        return WriteFile(folder, QString::fromUtf8(name),
                         ReadAll(kFormats + QString::fromUtf8(fixture)).toStdString());
    };
    const QString index = copy("jags/CODAindex.txt", "jags30.index");
    const QString chain1 = copy("jags/CODAchain1.txt", "jags30-chain1.coda");
    const QString chain2 = copy("jags/CODAchain2.txt", "jags30-chain2.coda");
    const SampleStore expected = EquivalentCodaFile();

    for (const QStringList& chosen : {QStringList{chain2, index, chain1}, QStringList{index}}) {
        Program program;
        program.dialogs.fileSetsToOpen = {chosen};
        program.window->File1->trigger();
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
        QCOMPARE(program.dialogs.sampleQuestions.size(), 1);
        QCOMPARE(program.dialogs.sampleQuestions.front().chainCount, 2);
        QCOMPARE(program.Samples().columns, expected.columns);
        QCOMPARE(program.Samples().ChainLengths, (std::vector<std::int32_t>{4, 4}));
        QCOMPARE(program.ChildrenOfKind<TInputForm>().size(), 1);
    }

    QTemporaryDir lonely;
    const QString alone =
        WriteFile(lonely, QStringLiteral("jags30.index"), ReadAll(index).toStdString());
    Program program;
    program.dialogs.fileSetsToOpen = {{alone}};
    program.window->File1->trigger();
    QCOMPARE(program.dialogs.errors,
             QStringList{QStringLiteral(
                 "There is no chain file beside \"jags30.index\"; looked for "
                 "\"jags30chain1.index\", \"jags30-chain1.coda\", \"jags30chain1.txt\" and "
                 "\"CODAchain1.txt\".")});
    QVERIFY(program.Children().isEmpty());
    QVERIFY(!program.Samples().DataLoaded);
}

void LoadingTest::chosenChainAloneIsAnalysed()
{
    Program program;
    program.dialogs.chooseSamples = [](DrawSelection& selection) {
        selection.chains = {2};
        return true;
    };
    program.dialogs.fileSetsToOpen = {
        {kFormats + "stan/cmdstan-1.csv", kFormats + "stan/cmdstan-2.csv"}};
    program.window->File1->trigger();

    const SampleStore all = EquivalentCodaFile();
    const SampleStore& loaded = program.Samples();
    QCOMPARE(loaded.ChainLengths, (std::vector<std::int32_t>{4}));
    for (int k = 0; k < 3; ++k) {
        const std::span<const double> secondChain = all.columns[k].subspan(4);
        QVERIFY(std::ranges::equal(loaded.columns[k], secondChain));
    }
}

void LoadingTest::cancelledChoiceKeepsTheSamples()
{
    Program program;
    program.dialogs.fileSetsToOpen = {{kFormats + "equivalent.txt"}};
    program.window->File1->trigger();
    QVERIFY(program.dialogs.sampleQuestions.isEmpty()); // one CODA file offers no choice
    const SampleStore before = program.Samples();

    program.dialogs.chooseSamples = [](DrawSelection&) { return false; };
    program.dialogs.fileSetsToOpen = {
        {kFormats + "stan/cmdstan-1.csv", kFormats + "stan/cmdstan-2.csv"}};
    program.window->File1->trigger();

    QCOMPARE(program.dialogs.sampleQuestions.size(), 1);
    QCOMPARE(program.Samples().columns, before.columns);
    QCOMPARE(program.Samples().ChainLengths, before.ChainLengths);
    QCOMPARE(program.ChildrenOfKind<TInputForm>().size(), 1);
    QVERIFY(program.dialogs.errors.isEmpty());
}

QTEST_MAIN(LoadingTest)
#include "LoadingTest.moc"
