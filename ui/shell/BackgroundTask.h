#pragma once

#include "common/WorkControl.h"

#include <QObject>
#include <chrono>
#include <functional>

class QMainWindow;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace tallymere
{

// Runs one piece of long model work (a load, an analysis, a fit) on a worker
// thread while the user-interface thread keeps handling events, so that the
// windows repaint and the user can cancel.
//
// Run() returns only when the work has ended, which keeps the commands that
// use it written as straight-line code: the work reads its own snapshot (a
// copy of the shared pointer to the immutable workspace, a copy of the
// settings) and fills something of its own (never a program-wide record),
// and the caller hands that over to the records and changes the windows
// after Run() returns, on the UI thread.
//
// While the work runs, a panel with a progress bar and a Cancel button shows
// in the window's status bar once the work has lasted ShowDelay(); work that
// ends sooner shows nothing. The bar follows WorkControl::ReportProgress, and
// the text of a step the work reports (WorkControl::ReportStep) replaces the
// bar's text from then on.
// Cancel sets the control's cancel flag; the work stops at its next poll.
//
// Events keep flowing during Run(), so the user may act meanwhile; what
// the work reads is its own snapshot, so nothing the user does changes it.
// The caller keeps the user from starting a second job (Busy() says when;
// Run() would refuse it) and must not destroy the window before Run()
// returns.
//
// The window must outlive the task; the panel is a child of the window's
// status bar.
class BackgroundTask : public QObject
{
    Q_OBJECT
public:
    explicit BackgroundTask(QMainWindow& window);
    ~BackgroundTask() override;

    // Runs `work(control)` on a worker thread and waits for it. Returns true
    // when the work ran to its end without a cancel, false when the user
    // cancelled (even if the work finished anyway) or the work threw
    // WorkCancelled: the caller then discards what the work produced. Any
    // other exception of the work is rethrown here, on the UI thread.
    // Returns false at once, running nothing, while another Run() is busy.
    bool Run(const std::function<void(WorkControl& control)>& work);

    bool Busy() const { return control_ != nullptr; }
    // For the next Run() only: the bar counts `total` units (the work's
    // fraction done times `total`) and shows `format` (QProgressBar's %v
    // done, %m total, %p percent) instead of the percentage.
    void CountNextRunIn(qint64 total, const QString& format);
    // Asks the running work, if any, to stop; as the Cancel button does.
    void Cancel();

    std::chrono::milliseconds ShowDelay() const { return showDelay_; }
    void SetShowDelay(std::chrono::milliseconds delay) { showDelay_ = delay; }

    // The panel and its parts, for the window's layout and for tests.
    QWidget* Panel() const { return panel_; }
    QProgressBar* ProgressBar() const { return progressBar_; }
    QPushButton* CancelButton() const { return cancelButton_; }

signals:
    // On the UI thread, as the work starts and after it has ended.
    void Started();
    void Finished();
    // On the UI thread, once the bar shows the text of a step the work
    // reported; always before Finished().
    void StepShown(const QString& text);

private:
    void ShowStep(const QString& text);
    void ShowPanel();
    void HidePanel();

    QMainWindow& window_;
    QWidget* panel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    int nextSteps_ = 0; // 0: thousandths
    QString nextFormat_;
    QPushButton* cancelButton_ = nullptr;
    QTimer* showTimer_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    WorkControl* control_ = nullptr;
    std::chrono::milliseconds showDelay_{500};
};

} // namespace tallymere
