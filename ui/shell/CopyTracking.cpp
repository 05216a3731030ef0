/*
 * Enables a copy action while there is something to copy, and carries the copy out. Watch
 * registers the text boxes a window holds; their selection and focus signals all end in Update,
 * which recomputes the action's state from scratch. A focused box with selected text comes first,
 * and otherwise the active window is asked, both for the state and for the copy itself.
 */
#include "shell/CopyTracking.h"

#include "shell/WindowCommands.h"

#include <QAbstractItemView>
#include <QAction>
#include <QChildEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tallymere
{
namespace
{

bool HasSelection(const QLineEdit& box)
{
    return box.hasSelectedText();
}

template <typename TextEdit> bool HasSelection(const TextEdit& box)
{
    return box.textCursor().hasSelection();
}

} // namespace

CopyTracker::CopyTracker(QAction& copy, QObject* parent, std::function<QWidget*()> activeWindow)
    : QObject(parent), copy_(copy), activeWindow_(std::move(activeWindow))
{
    Update();
}

void CopyTracker::Watch(QWidget& window)
{
    // The search is recursive but sees only the boxes that exist now, so call this once the
    // window's contents are built.
    for (QLineEdit* box : window.findChildren<QLineEdit*>()) {
        WatchTextBox(*box);
    }
    for (QPlainTextEdit* box : window.findChildren<QPlainTextEdit*>()) {
        WatchTextBox(*box);
    }
    for (QTextEdit* box : window.findChildren<QTextEdit*>()) {
        WatchTextBox(*box);
    }
    // A grid makes its cell editor, a line edit, on the viewport when a cell
    // is edited; it is fully built once it is polished.
    for (QAbstractItemView* grid : window.findChildren<QAbstractItemView*>()) {
        grid->viewport()->installEventFilter(this);
    }
}

template <typename Box> void CopyTracker::WatchTextBox(Box& box)
{
    // A box met twice must not be connected twice.
    if (boxes_.contains(&box)) {
        return;
    }
    Box* watched = &box;
    boxes_.insert(watched, TextBox{[watched] { return HasSelection(*watched); },
                                   [watched] { watched->copy(); }});
    connect(watched, &Box::selectionChanged, this, &CopyTracker::Update);
    // The key is taken now: by the time `destroyed` comes, only the QObject
    // part of the box is left.
    const QObject* key = watched;
    connect(watched, &QObject::destroyed, this, [this, key] { Forget(key); });
    watched->installEventFilter(this);
}

void CopyTracker::Forget(const QObject* box)
{
    // The entry's functions hold a bare pointer to the box, so it has to go before Update could
    // call them.
    boxes_.remove(box);
    Update();
}

bool CopyTracker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildPolished:
        if (auto* editor = qobject_cast<QLineEdit*>(static_cast<QChildEvent*>(event)->child())) {
            WatchTextBox(*editor);
        }
        break;
    case QEvent::FocusIn:
        if (boxes_.contains(watched)) {
            focused_ = static_cast<QWidget*>(watched);
            Update();
        }
        break;
    case QEvent::FocusOut:
        // A menu or other popup opening leaves the focus where it was.
        if (watched == focused_ &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            focused_ = nullptr;
            Update();
        }
        break;
    default:
        break;
    }
    // Events are only observed: the base class returns false, so the widget still handles them.
    return QObject::eventFilter(watched, event);
}

bool CopyTracker::SelectionFocused() const
{
    // With no focused box the key is null, which is never in the map, so the answer is false.
    const auto box = boxes_.constFind(focused_.data());
    return box != boxes_.cend() && box->hasSelection();
}

void CopyTracker::CopySelection()
{
    if (SelectionFocused()) {
        boxes_.constFind(focused_.data())->copy();
    } else if (activeWindow_) {
        RunWindowCommand(activeWindow_(), WindowCommand::Copy);
    }
}

void CopyTracker::Update()
{
    copy_.setEnabled(SelectionFocused() ||
                     (activeWindow_ && OffersCommand(activeWindow_(), WindowCommand::Copy)));
}

} // namespace tallymere
