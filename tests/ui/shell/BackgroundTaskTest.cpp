/*
 * Checks that BackgroundTask::Run executes work on another thread, blocks its caller until that
 * work ends, and returns true for completion but false for cancellation. Run keeps the UI event
 * loop turning meanwhile, so a step queued beforehand with WhileRunning can inspect or cancel the
 * task from inside the wait. Looping work ends only through cancellation, so its queued step must
 * always reach a Cancel.
 */
#include "shell/BackgroundTask.h"

#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace tallymere;
using namespace std::chrono_literals;

namespace
{

// Work that runs until it is cancelled, reporting `fraction` first.
void WorkUntilCancelled(WorkControl& control, double fraction)
{
    control.ReportProgress(fraction);
    while (!control.Cancelled())
        std::this_thread::sleep_for(1ms);
}

// Runs `step` from inside the task's wait, once the event loop turns.
void WhileRunning(const std::function<void()>& step)
{
    // The zero timer queues the step for the next turn of the event loop, so this must be called
    // before Run, and whatever the step captures by reference must outlive that Run.
    QTimer::singleShot(0, step);
}

} // namespace

class BackgroundTaskTest : public QObject
{
    Q_OBJECT
private slots:
    void quickWorkRunsOffTheUiThreadAndShowsNothing();
    void longWorkShowsItsProgressAndCancelStopsIt();
    void workThatCancelsItselfCountsAsCancelled();
    void aFailureOfTheWorkIsRethrownOnTheUiThread();
    void aSecondRunWhileBusyRunsNothing();
};

void BackgroundTaskTest::quickWorkRunsOffTheUiThreadAndShowsNothing()
{
    QMainWindow window;
    window.show();
    BackgroundTask task(window);
    const std::thread::id uiThread = std::this_thread::get_id();
    // Starting as the UI thread's id makes the later comparison fail if the work never ran.
    std::thread::id workThread = uiThread;
    bool panelShown = false;
    QTimer watch;
    // The |= keeps one sighting even if the panel is hidden again before Run returns.
    connect(&watch, &QTimer::timeout, [&] { panelShown |= task.Panel()->isVisible(); });
    watch.start(1);

    QVERIFY(task.Run([&](WorkControl&) { workThread = std::this_thread::get_id(); }));
    QVERIFY(workThread != uiThread);
    QVERIFY(!panelShown);
    QVERIFY(!task.Busy());
}

void BackgroundTaskTest::longWorkShowsItsProgressAndCancelStopsIt()
{
    QMainWindow window;
    window.show();
    BackgroundTask task(window);
    task.SetShowDelay(20ms);
    bool sawProgress = false;
    WhileRunning([&] {
        // Whatever the checks find, the work must end.
        const std::unique_ptr<BackgroundTask, void (*)(BackgroundTask*)> stopAtTheEnd(
            &task, [](BackgroundTask* t) { t->Cancel(); });
        QTRY_VERIFY_WITH_TIMEOUT(task.Panel()->isVisible(), 5000);
        // The bar counts in thousandths: a reported 0.25 reads 250.
        QTRY_COMPARE(task.ProgressBar()->value(), 250);
        sawProgress = true;
        QTest::mouseClick(task.CancelButton(), Qt::LeftButton);
    });

    QVERIFY(!task.Run([](WorkControl& control) { WorkUntilCancelled(control, 0.25); }));
    // A failed check inside the step returns from the lambda alone, so this flag shows that it got
    // past both.
    QVERIFY(sawProgress);
    QVERIFY(!window.statusBar()->isVisible());
    QVERIFY(!task.Busy());
}

void BackgroundTaskTest::workThatCancelsItselfCountsAsCancelled()
{
    QMainWindow window;
    BackgroundTask task(window);
    // WorkCancelled is turned into a false result, unlike other exceptions, which Run rethrows.
    QVERIFY(!task.Run([](WorkControl&) { throw WorkCancelled(); }));
    // Cancel() from the program stops the work as the button does.
    WhileRunning([&] { task.Cancel(); });
    QVERIFY(!task.Run([](WorkControl& control) {
        while (!control.Cancelled())
            std::this_thread::sleep_for(1ms);
    }));
}

void BackgroundTaskTest::aFailureOfTheWorkIsRethrownOnTheUiThread()
{
    QMainWindow window;
    BackgroundTask task(window);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             task.Run([](WorkControl&) { throw std::runtime_error("disk"); }));
    QVERIFY(!task.Busy());
    // A failed run leaves the task usable for the next one.
    QVERIFY(task.Run([](WorkControl&) {}));
}

void BackgroundTaskTest::aSecondRunWhileBusyRunsNothing()
{
    QMainWindow window;
    BackgroundTask task(window);
    // Both flags start true so that the checks fail if the queued step never runs.
    bool secondRan = true;
    bool secondResult = true;
    WhileRunning([&] {
        secondRan = false;
        secondResult = task.Run([&](WorkControl&) { secondRan = true; });
        task.Cancel();
    });
    QVERIFY(!task.Run([](WorkControl& control) { WorkUntilCancelled(control, 0.0); }));
    QVERIFY(!secondRan);
    QVERIFY(!secondResult);
}

QTEST_MAIN(BackgroundTaskTest)
#include "BackgroundTaskTest.moc"
