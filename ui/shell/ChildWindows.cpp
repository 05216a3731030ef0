#include "shell/ChildWindows.h"

#include "common/Errors.h"
#include "shell/CopyTracking.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>

namespace tallymere
{
namespace
{

QMdiSubWindow* FrameOf(const QWidget& window)
{
    return qobject_cast<QMdiSubWindow*>(window.parentWidget());
}

} // namespace

WaitCursor::WaitCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

ChildWindows::ChildWindows(QMdiArea& area, CopyTracker& copy, QObject* parent)
    : QObject(parent), area_(area), copy_(copy)
{
}

QString ChildWindows::OlderMark()
{
    return QStringLiteral(" [older data]");
}

ShownData ChildWindows::BeginLoad()
{
    // Numbers go on from the analyses too, so that no load is ever taken
    // for another.
    load_ = std::max(load_, analysis_) + 1;
    return CurrentLoad();
}

ShownData ChildWindows::BeginAnalysis()
{
    analysis_ = std::max(load_, analysis_) + 1;
    analysedLoad_ = load_;
    return CurrentAnalysis();
}

bool ChildWindows::IsCurrent(ShownData data) const
{
    if (data.load != load_) {
        return false;
    }
    return data.analysis == 0 || data.analysis == analysis_;
}

ShownData ChildWindows::DataOf(const QWidget& window) const
{
    for (const Entry& entry : windows_) {
        if (entry.window == &window) {
            return entry.data;
        }
    }
    return {};
}

void ChildWindows::Shows(QWidget& window, ShownData data)
{
    for (Entry& entry : windows_) {
        if (entry.window == &window) {
            entry.data = data;
            ApplyMark(entry);
        }
    }
    emit Changed();
}

bool ChildWindows::IsOlder(const QWidget& window) const
{
    for (const Entry& entry : windows_) {
        if (entry.window == &window) {
            return !IsCurrent(entry.data);
        }
    }
    return false;
}

// The mark is part of the title, so that a window that retitles itself when
// shown new data loses it, and gets it back here if that data is older.
void ChildWindows::ApplyMark(Entry& entry) const
{
    if (entry.window.isNull()) {
        return;
    }
    QString title = entry.window->windowTitle();
    if (title.endsWith(OlderMark())) {
        title.chop(OlderMark().size());
    }
    if (!IsCurrent(entry.data)) {
        title += OlderMark();
    }
    entry.window->setWindowTitle(title);
}

void ChildWindows::MarkOlderWindows()
{
    Forget();
    for (Entry& entry : windows_) {
        ApplyMark(entry);
    }
    emit Changed();
}

bool ChildWindows::AnyOlder() const
{
    return std::any_of(windows_.begin(), windows_.end(), [this](const Entry& entry) {
        return !entry.window.isNull() && !IsCurrent(entry.data);
    });
}

void ChildWindows::CloseOlderWindows()
{
    Forget();
    std::vector<QPointer<QMdiSubWindow>> older;
    for (const Entry& entry : windows_) {
        if (!IsCurrent(entry.data)) {
            older.emplace_back(FrameOf(*entry.window));
        }
    }
    for (const QPointer<QMdiSubWindow>& frame : older) {
        if (!frame.isNull()) {
            frame->close();
        }
    }
}

void ChildWindows::Forget()
{
    std::erase_if(windows_, [](const Entry& entry) { return entry.window.isNull(); });
}

QMdiSubWindow* ChildWindows::Add(QWidget* child, ShownData data, std::optional<QSize> frameSize)
{
    // Asked before the new frame joins: a maximized window in front means
    // the new one is drawn maximized too, and then never resized by hand,
    // which would leave it titled maximized but drawn at its normal size.
    const QMdiSubWindow* front = area_.currentSubWindow();
    const bool maximized = front != nullptr && front->isMaximized();
    child->setAttribute(Qt::WA_DeleteOnClose);
    copy_.Watch(*child);
    // The frame would shrink the window to its controls' minimum; its own
    // size is what it is meant to show.
    const QSize clientSize = child->size();
    QMdiSubWindow* frame = area_.addSubWindow(child);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    Forget();
    windows_.push_back({child, data});
    ApplyMark(windows_.back());
    // The frame is still listed while it is being destroyed; tell once the
    // event loop has moved on.
    connect(frame, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &ChildWindows::Changed); });
    if (maximized) {
        frame->showMaximized();
    } else {
        frame->show();
        frame->resize(frameSize.value_or(frame->size() - child->size() + clientSize));
        KeepInsideView(*frame);
    }
    area_.setActiveSubWindow(frame);
    emit Changed();
    return frame;
}

void ChildWindows::KeepInsideView(QMdiSubWindow& frame) const
{
    const QSize view = area_.viewport()->size();
    if (view.isEmpty() || frame.isMaximized()) {
        return;
    }
    const QSize size = frame.size().boundedTo(view);
    const auto pullIn = [](int start, int length, int room) {
        return std::clamp(start, 0, room - length);
    };
    frame.setGeometry(pullIn(frame.x(), size.width(), view.width()),
                      pullIn(frame.y(), size.height(), view.height()), size.width(), size.height());
}

void ChildWindows::Raise(QWidget& window)
{
    if (QMdiSubWindow* frame = FrameOf(window)) {
        area_.setActiveSubWindow(frame);
    }
}

void ChildWindows::ActivateOnClose(QWidget& window, QWidget& next)
{
    QMdiSubWindow* frame = FrameOf(window);
    if (frame == nullptr) {
        return;
    }
    const bool watched = returns_.contains(frame);
    returns_[frame] = {&next, false};
    if (watched) {
        return;
    }
    frame->installEventFilter(this);
    // The area picks the next active window as the frame goes; this choice
    // comes after it.
    connect(frame, &QObject::destroyed, this, [this](QObject* gone) {
        const Return back = returns_.take(gone);
        if (!back.closedActive) {
            return;
        }
        QTimer::singleShot(0, this, [this, next = back.next] {
            if (!next.isNull()) {
                Raise(*next);
            }
        });
    });
}

bool ChildWindows::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        const auto it = returns_.find(watched);
        if (it != returns_.end()) {
            it->closedActive = area_.currentSubWindow() == watched;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool ChildWindows::Fill(const std::function<bool()>& fill, const std::string& outOfMemory)
{
    const WaitCursor waiting;
    const Outcome<bool> outcome = Attempt(fill, outOfMemory);
    if (!outcome.Done()) {
        if (report && !outcome.messages.empty()) {
            report(outcome.messages);
        }
        return false;
    }
    return *outcome.value;
}

} // namespace tallymere
