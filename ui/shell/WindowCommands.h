#pragma once

#include <QList>
#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace tallymere
{

// The commands a child window offers on its own contents: Copy (its table,
// or its text, to the clipboard), Print (what it draws, fitted to the page)
// and Save (a PNG image, an SVG drawing or a CSV table). Each window offers
// what it can; its buttons, and the main window's Copy and Print, are made
// from this one interface. Nothing here throws but std::bad_alloc.
enum class WindowCommand { Copy, Print, Save };

class WindowCommands
{
public:
    virtual ~WindowCommands() = default;
    // The commands offered now, in the order the buttons show them: all
    // three unless the window says otherwise.
    virtual QList<WindowCommand> OfferedCommands() const;
    // Runs `command`, one of OfferedCommands(); failures (a printer that
    // refuses the job, a file that cannot be written) are shown through the
    // window's dialogs, and a cancel ends it silently. Unless the window
    // says otherwise, each command runs its handler below.
    virtual void RunCommand(WindowCommand command);
    // The handlers of the commands a window offers (its buttons' clicks).
    virtual void CopyClick() {}
    virtual void PrintClick() {}
    virtual void SaveClick() {}
    // What the command's button says it does, as a tip.
    virtual QString CommandTip(WindowCommand command) const;
};

// What a button or menu item of `command` reads: "Copy", "Print...", "Save...".
QString WindowCommandCaption(WindowCommand command);

// The commands of `window`, or null when it offers none (or is null).
WindowCommands* CommandsOf(QWidget* window);
// Whether `window` offers `command` now.
bool OffersCommand(QWidget* window, WindowCommand command);
// Runs `command` of `window` when it offers it; false, doing nothing,
// otherwise. This is what the main window's Copy and Print call for the
// active child, and what menu items of the commands can call.
bool RunWindowCommand(QWidget* window, WindowCommand command);

// The buttons of a window's commands, one per offered command, each
// running it; a command not offered has no button (null).
struct CommandButtons {
    QPushButton* copy = nullptr;
    QPushButton* print = nullptr;
    QPushButton* save = nullptr;
};

// Makes the buttons of what `commands` offers as children of `window` and
// appends them to `row`, in order; the window adds its own controls after
// them.
CommandButtons AddCommandButtons(QBoxLayout& row, QWidget& window, WindowCommands& commands);

} // namespace tallymere
