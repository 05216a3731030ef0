#include "shell/BackgroundTask.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <string_view>
#include <thread>

namespace tallymere
{
namespace
{

// The bar's range: progress in thousandths.
constexpr int kBarSteps = 1000;
// How often the bar catches up with the work's last report.
constexpr std::chrono::milliseconds kProgressInterval{100};

} // namespace

BackgroundTask::BackgroundTask(QMainWindow& window) : QObject(&window), window_(window)
{
    QStatusBar* bar = window_.statusBar();
    panel_ = new QWidget(bar);
    auto* layout = new QHBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    progressBar_ = new QProgressBar(panel_);
    progressBar_->setRange(0, kBarSteps);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), panel_);
    layout->addWidget(progressBar_);
    layout->addWidget(cancelButton_);
    bar->addPermanentWidget(panel_, 1);
    // The status bar exists for the panel only; it takes no room otherwise.
    bar->hide();

    showTimer_ = new QTimer(this);
    showTimer_->setSingleShot(true);
    connect(showTimer_, &QTimer::timeout, this, &BackgroundTask::ShowPanel);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressInterval);
    connect(cancelButton_, &QPushButton::clicked, this, &BackgroundTask::Cancel);
}

BackgroundTask::~BackgroundTask() = default;

void BackgroundTask::Cancel()
{
    if (control_ != nullptr) {
        control_->Cancel();
        cancelButton_->setEnabled(false);
    }
}

bool BackgroundTask::Run(const std::function<void(WorkControl&)>& work)
{
    if (Busy())
        return false;

    // The worker only stores its progress; the UI thread reads it on a timer,
    // so no report ever waits for the event loop.
    std::atomic<int> progress{0};
    const int steps = nextSteps_ > 0 ? nextSteps_ : kBarSteps;
    progressBar_->setRange(0, steps);
    progressBar_->setFormat(nextFormat_.isEmpty() ? QStringLiteral("%p%") : nextFormat_);
    nextSteps_ = 0;
    nextFormat_.clear();
    // A step is rare: it reaches the bar through the event loop, ahead of
    // the end of the work, which is queued after it.
    WorkControl control(
        [&progress, steps](double fraction) {
            progress.store(static_cast<int>(fraction * steps), std::memory_order_relaxed);
        },
        [this](std::string_view step) {
            const QString text =
                QString::fromUtf8(step.data(), static_cast<qsizetype>(step.size()));
            QMetaObject::invokeMethod(
                this, [this, text] { ShowStep(text); }, Qt::QueuedConnection);
        });
    std::exception_ptr failure;
    bool workCancelled = false;
    std::atomic<bool> workEnded{false};
    QEventLoop loop;

    control_ = &control;
    progressBar_->setValue(0);
    cancelButton_->setEnabled(true);
    const QMetaObject::Connection progressConnection =
        connect(progressTimer_, &QTimer::timeout, progressBar_,
                [this, &progress] { progressBar_->setValue(progress.load()); });
    showTimer_->start(showDelay_);
    progressTimer_->start();
    emit Started();

    std::thread worker([&] {
        try {
            work(control);
        } catch (const WorkCancelled&) {
            workCancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
        workEnded.store(true);
        // Queued, so the quit waits for the loop even when the work is quick.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the application quits; the work then stops
    // at its next poll rather than holding up the exit.
    if (!workEnded.load())
        control.Cancel();
    worker.join();

    showTimer_->stop();
    progressTimer_->stop();
    disconnect(progressConnection);
    HidePanel();
    const bool completed = !workCancelled && !control.Cancelled();
    control_ = nullptr;
    emit Finished();
    if (failure)
        std::rethrow_exception(failure);
    return completed;
}

void BackgroundTask::CountNextRunIn(qint64 total, const QString& format)
{
    nextSteps_ = static_cast<int>(std::clamp<qint64>(total, 1, INT_MAX));
    nextFormat_ = format;
}

void BackgroundTask::ShowStep(const QString& text)
{
    progressBar_->setFormat(text);
    emit StepShown(text);
}

void BackgroundTask::ShowPanel()
{
    window_.statusBar()->show();
    panel_->show();
}

void BackgroundTask::HidePanel()
{
    window_.statusBar()->hide();
}

} // namespace tallymere
