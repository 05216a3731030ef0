#pragma once

#include "fit/DominanceFit.h"
#include "fit/PredictorDesign.h"
#include "input/ContestTable.h"
#include "input/Draws.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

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

    // The files to load together (the chains of one run, or a CODA index),
    // or an empty list when the user cancels. By default the one file of
    // ChooseFileToOpen. Never throws.
    virtual QStringList ChooseFilesToOpen(QWidget* parent);

    // Asks which family and which chains to analyse, when a load offers a
    // real choice: `families` with their sizes, `chainCount` chains.
    // `selection` comes in holding the default (its family named, its chains
    // all listed) and goes out holding the user's choice; returns false when
    // the user cancels. Never throws.
    virtual bool ChooseSamples(QWidget* parent, const std::vector<DrawFamily>& families,
                               int chainCount, DrawSelection& selection) = 0;

    // Asks how to fit the model to `table` (FitSettingsDialog). `settings`
    // and `predictorsFile` (the table of traits; empty for none) come in
    // holding the proposal and go out holding the user's choice; `design`
    // goes out holding the design of the table of traits as the dialog
    // checked it, or none when it was not checked (the fit reads the file
    // then). Returns false when the user cancels. Answers as a cancel unless
    // a dialog class gives it a dialog. Never throws.
    virtual bool ChooseFitSettings(QWidget* parent, const ContestTable& table,
                                   FitSettings& settings, QString& predictorsFile,
                                   std::optional<PredictorDesign>& design);

    // The file of predictors for a fit (a CSV table of traits), or an empty
    // text when the user cancels. Answers as a cancel unless a dialog class
    // gives it a dialog. Never throws.
    virtual QString ChoosePredictorsFile(QWidget* parent);

    // The folder to write files into, or an empty text when the user
    // cancels. Answers as a cancel unless a dialog class gives it a dialog.
    virtual QString ChooseFolder(QWidget* parent, const QString& caption);

    // Asks a yes-or-no `question` under `caption`; true when the user
    // answers yes. Answers no unless a dialog class gives it a dialog.
    virtual bool Confirm(QWidget* parent, const QString& caption, const QString& question);

    // Shows `message` in a modal box with the information icon and one "OK"
    // button. Shows nothing unless a dialog class gives it a box.
    virtual void ShowInformation(QWidget* parent, const QString& caption, const QString& message);

    // Shows `message` in a modal box with the error icon, the caption "Error"
    // and one "OK" button; returns when the user has closed it.
    virtual void ShowError(QWidget* parent, const QString& message) = 0;

    // The file to save to, or an empty text when the user cancels. `filters`
    // are file-dialog filters such as "PNG image (*.png)"; `selectedFilter`
    // comes in as the one offered first and goes out as the one the user
    // chose. Answers as a cancel unless a dialog class gives it a dialog.
    virtual QString ChooseFileToSave(QWidget* parent, const QString& caption,
                                     const QStringList& filters, QString& selectedFilter);

    // Lets the user pick and set up the printer; fills `printer` (owned by
    // the caller) and returns true, or returns false when the user cancels.
    virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer) = 0;

    // Runs the start-up disclaimer once, modally, and returns whether the user
    // accepted it. The dialog lives only for this call.
    virtual bool RunDisclaimer() = 0;
};

// The real dialogs: QFileDialog (open and save), QMessageBox, QPrintDialog and the
// Disclaimer window.
class StandardDialogs : public UserDialogs
{
public:
    QString ChooseFileToOpen(QWidget* parent) override;
    QStringList ChooseFilesToOpen(QWidget* parent) override;
    bool ChooseSamples(QWidget* parent, const std::vector<DrawFamily>& families, int chainCount,
                       DrawSelection& selection) override;
    bool ChooseFitSettings(QWidget* parent, const ContestTable& table, FitSettings& settings,
                           QString& predictorsFile,
                           std::optional<PredictorDesign>& design) override;
    QString ChoosePredictorsFile(QWidget* parent) override;
    QString ChooseFolder(QWidget* parent, const QString& caption) override;
    void ShowError(QWidget* parent, const QString& message) override;
    bool Confirm(QWidget* parent, const QString& caption, const QString& question) override;
    void ShowInformation(QWidget* parent, const QString& caption, const QString& message) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer) override;
    bool RunDisclaimer() override;
    QString ChooseFileToSave(QWidget* parent, const QString& caption, const QStringList& filters,
                             QString& selectedFilter) override;
};

} // namespace tallymere
