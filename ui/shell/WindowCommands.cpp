/*
 * Supplies the default behaviour of the command interface and the functions that reach it from a
 * plain widget pointer. OfferedCommands is the single source: RunWindowCommand consults it through
 * OffersCommand before running anything, and AddCommandButtons makes its buttons from it. A window
 * that overrides that list therefore changes both.
 */
#include "shell/WindowCommands.h"

#include <QBoxLayout>
#include <QPushButton>

namespace tallymere
{

QList<WindowCommand> WindowCommands::OfferedCommands() const
{
    return {WindowCommand::Copy, WindowCommand::Print, WindowCommand::Save};
}

void WindowCommands::RunCommand(WindowCommand command)
{
    switch (command) {
    case WindowCommand::Copy:
        return CopyClick();
    case WindowCommand::Print:
        return PrintClick();
    case WindowCommand::Save:
        return SaveClick();
    }
}

QString WindowCommands::CommandTip(WindowCommand command) const
{
    switch (command) {
    case WindowCommand::Copy:
        return QStringLiteral("Copy the table as tab-separated text");
    case WindowCommand::Print:
        return QStringLiteral("Print what the window shows, fitted to the page");
    case WindowCommand::Save:
        return QStringLiteral("Save the drawing (PNG, SVG) or the table (CSV)");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString WindowCommandCaption(WindowCommand command)
{
    switch (command) {
    case WindowCommand::Copy:
        return QStringLiteral("Copy");
    case WindowCommand::Print:
        return QStringLiteral("Print...");
    case WindowCommand::Save:
        return QStringLiteral("Save...");
    }
    return {};
}

WindowCommands* CommandsOf(QWidget* window)
{
    // The two classes are unrelated, so this cast succeeds only for an object that derives from
    // both; a null pointer gives null.
    return dynamic_cast<WindowCommands*>(window);
}

bool OffersCommand(QWidget* window, WindowCommand command)
{
    const WindowCommands* commands = CommandsOf(window);
    // The list is asked for on every call, so a window may change what it offers while open.
    return commands != nullptr && commands->OfferedCommands().contains(command);
}

bool RunWindowCommand(QWidget* window, WindowCommand command)
{
    if (!OffersCommand(window, command))
        return false;
    // The test above has already ruled out a null result here.
    CommandsOf(window)->RunCommand(command);
    return true;
}

CommandButtons AddCommandButtons(QBoxLayout& row, QWidget& window, WindowCommands& commands)
{
    CommandButtons buttons;
    for (const WindowCommand command : commands.OfferedCommands()) {
        auto* button = new QPushButton(WindowCommandCaption(command), &window);
        button->setToolTip(commands.CommandTip(command));
        // With the window as context, the connection ends when the window is destroyed. The lambda
        // keeps a reference, so the commands object must live as long as the window. A click runs
        // the command without consulting the list again.
        QObject::connect(button, &QPushButton::clicked, &window,
                         [&commands, command] { commands.RunCommand(command); });
        // The conditional below selects the field to assign; whatever is neither Copy nor Print
        // goes to save, so a further command needs a field and a branch of its own.
        row.addWidget(button);
        (command == WindowCommand::Copy    ? buttons.copy
         : command == WindowCommand::Print ? buttons.print
                                           : buttons.save) = button;
    }
    return buttons;
}

} // namespace tallymere
