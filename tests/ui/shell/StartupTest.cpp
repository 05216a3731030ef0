// Starting the program: the disclaimer that decides whether it runs, the
// numbered menu it opens with, the About box, and files named on the command
// line, loaded once the disclaimer is accepted.

#include "dialogs/AboutBox.h"
#include "shell/Coda1.h"
#include "dialogs/Disclaim.h"
#include "windows/LabelMaker.h"
#include "windows/TextChild.h"
#include "shell/Tiling.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace tallymere;
using namespace tallymere::uitest;

namespace
{

// Runs `answer` on the next modal dialog as soon as it is up, from inside
// its own event loop.
void AnswerNextModal(const std::function<void(QWidget*)>& answer)
{
    // The timer has no parent and sits on the heap because this function returns before the dialog
    // is up. Only its own handler stops and frees it, so a modal dialog has to follow each call.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // `answer` is captured by value, as the caller's temporary is gone by the first tick. Whatever
    // that function itself refers to must still be alive when the dialog appears.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before `answer` runs, so that events handled during the answer cannot fire
            // the poll again on the same dialog. deleteLater() is needed because a plain delete
            // would destroy the timer, and this very lambda, in the middle of the call.
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start();
}

// Runs `answer` on the disclaimer as soon as it is up.
void AnswerDisclaimer(const std::function<void(TDisclaimerForm&)>& answer)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        // The cast gives null both when no modal is up and when the modal is of another kind, so
        // the poll passes over other dialogs and waits for the disclaimer itself. AnswerNextModal
        // takes whichever modal comes first.
        if (auto* disclaimer = qobject_cast<TDisclaimerForm*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(*disclaimer);
        }
    });
    poll->start();
}

} // namespace

// Each test builds its own Program, so none depends on what another left behind. Qt Test pairs a
// slot with the one of the same name ending in `_data` and runs it once for each row that slot
// adds.
class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    void startsWithTheNumberedMenu();
    void disclaimerDecidesWhetherTheProgramRuns_data();
    void disclaimerDecidesWhetherTheProgramRuns();
    void aboutShowsItsTextAndHidesOnOk();
    void fileArgumentLoadsOnceTheDisclaimerIsAccepted_data();
    void fileArgumentLoadsOnceTheDisclaimerIsAccepted();
};

// Checks the window before any file is loaded: steps 1 and 5 can be used, while 2, 3 and 4 are
// off.
void StartupTest::startsWithTheNumberedMenu()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Tallymere"));
    // Each step's number is its mnemonic; the captions read as they always did.
    QCOMPARE(window.File1->text(), QStringLiteral("(&1) Load Coda File"));
    QCOMPARE(window.Analyze1->text(), QStringLiteral("(&2) Analyze"));
    QCOMPARE(window.N4Print1->text(), QStringLiteral("(&3) Print"));
    // Step 4 is a menu, not an action, so its caption is read with title() and its enabled state
    // through menuAction().
    QCOMPARE(window.N4Window1->title(), QStringLiteral("(&4) Window"));
    QCOMPARE(window.N5Help1->text(), QStringLiteral("(&5) Help"));
    // Unless one is set, iconText() is the text without its mnemonic mark: "(&1) Load Coda File"
    // becomes "(1) Load Coda File".
    QCOMPARE(window.File1->iconText(), QStringLiteral("(1) Load Coda File"));
    QCOMPARE(window.N4Window1->menuAction()->iconText(), QStringLiteral("(4) Window"));
    QCOMPARE(window.File1->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(window.N4Print1->shortcut(), QKeySequence(QKeySequence::Print));
    // No particular key is required here, only that there is one. This check has to precede the
    // next, since every string contains the empty string.
    QVERIFY(!window.Analyze1->shortcut().isEmpty());
    QVERIFY(window.Analyze1->toolTip().contains(
        window.Analyze1->shortcut().toString(QKeySequence::NativeText)));
    QVERIFY(window.File1->isEnabled());
    QVERIFY(!window.Analyze1->isEnabled());
    QVERIFY(!window.N4Print1->isEnabled());
    QVERIFY(!window.N4Window1->menuAction()->isEnabled());
    QVERIFY(window.N5Help1->isEnabled());

    // Comparing the whole list fixes the order as well, and shows that nothing else is in the menu
    // while no child window is open.
    QStringList windowItems;
    for (QAction* item : window.N4Window1->actions()) {
        windowItems.append(item->text());
    }
    QCOMPARE(windowItems,
             (QStringList{QStringLiteral("&Cascade"), QStringLiteral("Tile &Horizontally"),
                          QStringLiteral("Tile Vertically")}));
    // The notice has its text and font from the start, even though it is not showing yet.
    QCOMPARE(window.DelayLabel->text(),
             QStringLiteral("  Loading and sorting data.  This may take several minutes ...."));
    QVERIFY(window.DelayLabel->font().bold());
    QCOMPARE(window.DelayLabel->font().pointSize(), 12);
    QVERIFY(!window.DelayNoticeShown());
    QTRY_COMPARE(program.dialogs.disclaimersRun, 1);
}

void StartupTest::disclaimerDecidesWhetherTheProgramRuns_data()
{
    // The test compares `answer` with "accept" and "decline"; any other value takes the branch
    // that closes the dialog.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("keepsRunning");
    QTest::newRow("I Accept") << "accept" << true;
    QTest::newRow("I Do Not Accept") << "decline" << false;
    QTest::newRow("closed from its title bar") << "close" << false;
}

void StartupTest::disclaimerDecidesWhetherTheProgramRuns()
{
    QFETCH(QString, answer);
    QFETCH(bool, keepsRunning);

    Program program(true);
    // Filled in by the handler and checked after the dialog has gone. A failing QCOMPARE only
    // returns from the function it stands in, so inside the lambda it would not end the test.
    QStringList disclaimerLines;
    QString caption;
    // Set up before the window is shown, because the dialog must find its answer already waiting.
    AnswerNextModal([&](QWidget* modal) {
        auto* disclaimer = qobject_cast<TDisclaimerForm*>(modal);
        // An unexpected modal is closed so that it cannot hold up the test. The caption then stays
        // empty, and the comparison below fails.
        if (disclaimer == nullptr) {
            modal->close();
            return;
        }
        caption = disclaimer->windowTitle();
        disclaimerLines = Lines(*disclaimer->Memo1);
        if (answer == QLatin1String("accept")) {
            QTest::mouseClick(disclaimer->AcceptButton, Qt::LeftButton);
        } else if (answer == QLatin1String("decline")) {
            QTest::mouseClick(disclaimer->DontAcceptButton, Qt::LeftButton);
        } else {
            disclaimer->close();
        }
    });
    program.ShowWithoutWaiting();

    QTRY_COMPARE(program.dialogs.disclaimersRun, 1);
    // This wait must come second: no modal is active before the disclaimer appears either, so on
    // its own it could pass too early.
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(caption, QStringLiteral("Disclaimer"));
    QCOMPARE(
        disclaimerLines,
        (QStringList{
            "By selecting the \"I Accept\" button below, or by using this program, I ",
            " acknowledge that I have read and that I agree to the following terms:",
            "",
            "This program is provided \"AS IS\" without any warranty of any kind.  Users will ",
            "not hold the producer or distributor of this program or associated "
            "documentation ",
            "responsible for any errors or any losses or damages arising from its use.",
        }));
    QCOMPARE(program.window->isVisible(), keepsRunning);
    if (keepsRunning) {
        QVERIFY(program.window->File1->isEnabled());
        QVERIFY(program.window->N5Help1->isEnabled());
    }
}

void StartupTest::aboutShowsItsTextAndHidesOnOk()
{
    Program program;
    program.Show();
    TForm1& window = *program.window;
    // A QPointer turns null when its object is deleted, which lets the loop tell a hidden dialog
    // from a destroyed one.
    QPointer<TAbout> about = window.About;

    // The second pass shows that the same dialog object can be opened again after OK has hidden
    // it.
    for (int showing = 1; showing <= 2; ++showing) {
        // Reset on each pass, so the first showing cannot vouch for the second.
        bool sawAbout = false;
        AnswerNextModal([&](QWidget* modal) {
            sawAbout = modal == about;
            if (sawAbout) {
                QTest::mouseClick(about->Button1, Qt::LeftButton);
            } else {
                modal->close();
            }
        });
        // Nothing waits after trigger(), so the dialog has to run its event loop inside this call.
        // The poll answers it there, and `sawAbout` is settled on return.
        window.N5Help1->trigger();
        QVERIFY(sawAbout);
        QVERIFY(!about.isNull());
        QVERIFY(!about->isVisible());
    }

    QCOMPARE(about->windowTitle(), QStringLiteral("About"));
    const QStringList lines = Lines(*about->Memo1);
    // The lines checked below add up to this: 4 of authorship, 10 of instructions, 3 that name the
    // program, 1 blank and 1 with the version. Checking the size first also keeps the fixed
    // indexes in range.
    QCOMPARE(lines.size(), 19);
    // The authorship lines: the first indented by one blank, the rest by five.
    QVERIFY(lines[0].startsWith(QLatin1Char(' ')) && !lines[0].startsWith(QStringLiteral("  ")));
    QVERIFY(lines[0].contains(QStringLiteral("Tallymere")));
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(lines[i].startsWith(QStringLiteral("     ")));
    }
    // mid(4, 10) takes lines[4] to lines[13].
    QCOMPARE(lines.mid(4, 10), (QStringList{
                                   "",
                                   "Instructions for use are available at the author's web site.",
                                   "",
                                   "This program supports Bayesian analysis of linear dominance ",
                                   "  hierarchies.  Specifically, it allows the user to find the",
                                   "  posterior probability of various orderings of individuals",
                                   "  within the hierarchy.",
                                   "The input file must be a CODA file produced by the WinBUGS",
                                   "  package, monitoring only the strengths (d[i] values) of ",
                                   "  the individuals.",
                               }));
    QVERIFY(lines.mid(14, 3).join(QLatin1Char(' ')).contains(QStringLiteral("Tallymere")));
    QCOMPARE(lines[17], QString());
    // The version set in CMake, not one written into the dialog.
    QCOMPARE(lines[18], QStringLiteral("    Version " TALLYMERE_PROJECT_VERSION));
}

void StartupTest::fileArgumentLoadsOnceTheDisclaimerIsAccepted_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("declined") << false;
}

void StartupTest::fileArgumentLoadsOnceTheDisclaimerIsAccepted()
{
    QFETCH(bool, accept);
    Program program(true);
    program.window->SetFilesToLoadAtStart({Fixture("three.coda")});
    // Starts as true so that the check below fails if the handler never runs.
    bool loadedBeforeTheAnswer = true;
    AnswerDisclaimer([&](TDisclaimerForm& disclaimer) {
        // Read before the click, while the disclaimer is still unanswered.
        loadedBeforeTheAnswer = program.Samples().DataLoaded;
        QTest::mouseClick(accept ? disclaimer.AcceptButton : disclaimer.DontAcceptButton,
                          Qt::LeftButton);
    });
    program.ShowWithoutWaiting();

    QTRY_COMPARE(program.dialogs.disclaimersRun, 1);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!loadedBeforeTheAnswer);
    if (accept) {
        // Loading may finish after the disclaimer has closed, so this check retries. The two after
        // it do not wait: they count on the data being in once the window exists.
        QTRY_VERIFY(program.window->Windows().Latest<TInputForm>() != nullptr);
        QCOMPARE(program.Samples().ColumnsRead, 3);
        QVERIFY(program.window->Analyze1->isEnabled());
    } else {
        QVERIFY(!program.window->isVisible());
        QVERIFY(!program.Samples().DataLoaded);
    }
}

// Supplies main() with a QApplication. The moc file is included after it because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
