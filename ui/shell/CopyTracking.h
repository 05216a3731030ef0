#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QEvent;
class QWidget;

namespace tallymere
{

// Keeps the Copy command in step with the text box of the child windows that
// has the focus: enabled while that box holds selected text, and copying
// from it. Without such a selection, Copy is the active window's own Copy
// (WindowCommands) when it offers one: enabled then, and running it. A
// child window's text boxes are wired when the window is created (Watch);
// cell editors that its grids open later are picked up as they appear. The
// tracker is owned by its Qt parent; `copy` must outlive it. Nothing here
// throws but std::bad_alloc.
class CopyTracker : public QObject
{
    Q_OBJECT
public:
    // `activeWindow` gives the child window in front, or null; none given,
    // Copy copies selections only.
    CopyTracker(QAction& copy, QObject* parent, std::function<QWidget*()> activeWindow = {});

    // Wires every text box inside `window`, and every editor its grids open
    // from now on. Watching a window twice changes nothing.
    void Watch(QWidget& window);
    // Copies the selection of the focused text box, if a watched one has
    // it; else runs the active window's Copy, if it offers one.
    void CopySelection();
    // Enables Copy as things stand now: call it when another window comes
    // to the front.
    void Refresh() { Update(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TextBox {
        std::function<bool()> hasSelection;
        std::function<void()> copy;
    };

    template <typename Box> void WatchTextBox(Box& box);
    void Forget(const QObject* box);
    void Update();

    bool SelectionFocused() const;

    QAction& copy_;
    std::function<QWidget*()> activeWindow_;
    QHash<const QObject*, TextBox> boxes_;
    QPointer<QWidget> focused_;
};

} // namespace tallymere
