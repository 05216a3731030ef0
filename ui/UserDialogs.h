#pragma once

#include <QString>

class QPrinter;
class QWidget;

namespace tallymere
{

// Every question the windows put to the user in a modal dialog goes through
// this interface, so that the widget tests can answer them without a dialog
// ever blocking the event loop.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    // The file to load, or an empty text when the user cancels. The caller
    // owns the returned text; never throws.
    virtual QString ChooseFileToOpen(QWidget* parent) = 0;

    // Shows `message` in a modal box with the error icon, the caption "Error"
    // and one "OK" button; returns when the user has closed it.
    virtual void ShowError(QWidget* parent, const QString& message) = 0;

    // Lets the user pick and set up the printer; fills `printer` (owned by
    // the caller) and returns true, or returns false when the user cancels.
    virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer) = 0;

    // Runs the start-up disclaimer once, modally, and returns whether the user
    // accepted it. The dialog lives only for this call.
    virtual bool RunDisclaimer() = 0;
};

// The real dialogs: QFileDialog, QMessageBox, QPrintDialog and the
// Disclaimer window.
class StandardDialogs : public UserDialogs
{
public:
    QString ChooseFileToOpen(QWidget* parent) override;
    void ShowError(QWidget* parent, const QString& message) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer) override;
    bool RunDisclaimer() override;
};

} // namespace tallymere
