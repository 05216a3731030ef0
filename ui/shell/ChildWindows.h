#pragma once

#include <QHash>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallymere
{

class CopyTracker;

// The wait cursor for as long as a command keeps the event loop waiting.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// What a child window shows: the data of one load (`analysis` 0), or one
// analysis of it. Numbers count the loads and analyses of the session and
// are never used twice, so a window's mark cannot match newer data by
// chance.
struct ShownData {
    int load = 0;
    int analysis = 0;
    bool operator==(const ShownData&) const = default;
};

// The child windows of the main window's area, and the one rule they
// follow: a window that no longer shows the current data (the latest load,
// and for a window of an analysis the latest analysis of that load) says so
// with " [older data]" after its title, which the Window menu lists as it
// stands. Windows are owned by their frames; the registry forgets a window
// when it closes. Nothing here throws but std::bad_alloc.
class ChildWindows : public QObject
{
    Q_OBJECT
public:
    ChildWindows(QMdiArea& area, CopyTracker& copy, QObject* parent);

    static QString OlderMark();

    // A new load or analysis became current. Each returns the data it is;
    // windows not told (Shows) that they show it are marked older by
    // MarkOlderWindows.
    ShownData BeginLoad();
    ShownData BeginAnalysis();
    ShownData CurrentLoad() const { return {load_, 0}; }
    ShownData CurrentAnalysis() const { return {analysedLoad_, analysis_}; }

    // Records that `window` (a child added here) shows `data`, and marks or
    // unmarks its title accordingly.
    void Shows(QWidget& window, ShownData data);
    bool IsOlder(const QWidget& window) const;
    // Brings every mark up to date with the current data.
    void MarkOlderWindows();
    // Closes every window marked older.
    void CloseOlderWindows();
    bool AnyOlder() const;

    // How a new window is sized: at its own (natural) size, or its frame at
    // `frame`; no larger than the area either way, and drawn maximized when
    // the area shows its active window maximized.
    QMdiSubWindow* Add(QWidget* child, ShownData data, std::optional<QSize> frame = {});

    // The latest open window of type `Window`, or null.
    template <typename Window> Window* Latest() const
    {
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
            if (auto* window = qobject_cast<Window*>(it->window.data())) {
                return window;
            }
        }
        return nullptr;
    }
    // Every open window of type `Window`, in the order they were added.
    template <typename Window> QList<Window*> All() const
    {
        QList<Window*> found;
        for (const Entry& entry : windows_) {
            if (auto* window = qobject_cast<Window*>(entry.window.data())) {
                found.append(window);
            }
        }
        return found;
    }

    // Whether a reused window is filled again when it already shows the data
    // asked for.
    enum class Refill { WhenOtherData, Always };
    // What a command that opens a window of one kind does: the latest open
    // window of type `Window` is refilled (unless it shows `data` already
    // and `refill` allows skipping) and brought to the front; when none is
    // open, `make` makes one, which is filled and added. `fill` runs under
    // the wait cursor and returns false when there is nothing to show (it
    // has told the user why, or the user cancelled). When it runs out of
    // memory, `outOfMemory` is shown through `report`. On either failure a
    // new window is deleted and a reused one keeps what it showed, marked
    // older if that is not the current data. Returns the window shown, or
    // null.
    template <typename Window>
    Window* ShowOrRaise(ShownData data, const std::function<Window*()>& make,
                        const std::function<bool(Window&)>& fill, const std::string& outOfMemory,
                        Refill refill = Refill::WhenOtherData, std::optional<QSize> frame = {})
    {
        Window* open = Latest<Window>();
        if (open != nullptr && refill == Refill::WhenOtherData && DataOf(*open) == data) {
            Raise(*open);
            return open;
        }
        Window* window = open != nullptr ? open : make();
        if (!Fill([&] { return fill(*window); }, outOfMemory)) {
            if (open == nullptr) {
                delete window;
            }
            return nullptr;
        }
        if (open != nullptr) {
            Shows(*open, data);
            Raise(*open);
        } else {
            Add(window, data, frame);
        }
        return window;
    }

    // Brings `window`'s frame to the front.
    void Raise(QWidget& window);
    // When `window` is closed while it is the active child, `next` (if still
    // open) becomes the active child instead of whichever the area would
    // pick. Asked again for the same window, the later `next` counts.
    void ActivateOnClose(QWidget& window, QWidget& next);

    // The area places a new child where the last one ended, which can leave
    // it partly out of sight; pulls it back in along each axis, and a child
    // larger than the area shrinks to it.
    void KeepInsideView(QMdiSubWindow& frame) const;

    // Where messages go (the user's error boxes).
    std::function<void(const std::vector<std::string>&)> report;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A window was added or marked, or a frame closed.
    void Changed();

private:
    struct Entry {
        QPointer<QWidget> window;
        ShownData data;
    };

    ShownData DataOf(const QWidget& window) const;
    bool IsCurrent(ShownData data) const;
    void ApplyMark(Entry& entry) const;
    void Forget();
    // Runs `fill` under the wait cursor through Attempt; false when it
    // returned false or failed (the failure reported).
    bool Fill(const std::function<bool()>& fill, const std::string& outOfMemory);

    struct Return {
        QPointer<QWidget> next;
        bool closedActive = false;
    };

    QMdiArea& area_;
    QHash<const QObject*, Return> returns_;
    CopyTracker& copy_;
    std::vector<Entry> windows_;
    int load_ = 0;
    int analysis_ = 0;
    int analysedLoad_ = 0;
};

} // namespace tallymere
