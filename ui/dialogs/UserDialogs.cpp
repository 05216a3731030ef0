/*
 * Implements the questions the windows ask, in two layers. The UserDialogs versions open no dialog
 * and mostly answer as if the user had cancelled, so a derived class overrides just the questions
 * it wants to answer. The StandardDialogs versions run a modal Qt or program dialog and turn its
 * result into a return value. Where a caller passes in a proposal to be replaced, the choice is
 * copied back only after the dialog was accepted.
 */
#include "dialogs/UserDialogs.h"

#include "dialogs/Disclaim.h"
#include "dialogs/FitSettingsDialog.h"
#include "dialogs/SampleChoiceDialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace tallymere
{

QString StandardDialogs::ChooseFileToOpen(QWidget* parent)
{
    // No filter: CODA output files carry whatever extension the user gave them.
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"));
}

// Goes through the virtual ChooseFileToOpen, so a class that overrides only that one also answers
// this question.
QStringList UserDialogs::ChooseFilesToOpen(QWidget* parent)
{
    const QString file = ChooseFileToOpen(parent);
    // A cancel must become an empty list, not a list holding one empty name, or a caller that
    // tests the list for emptiness would take it for a choice.
    return file.isEmpty() ? QStringList() : QStringList{file};
}

QStringList StandardDialogs::ChooseFilesToOpen(QWidget* parent)
{
    // Several files are the chains of one run (Stan writes one per chain).
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("Open"));
}

bool StandardDialogs::ChooseSamples(QWidget* parent, const std::vector<DrawFamily>& families,
                                    int chainCount, DrawSelection& selection)
{
    // `selection` serves as the proposal here and is overwritten only after OK, so a cancel leaves
    // the caller's default intact.
    SampleChoiceDialog dialog(families, chainCount, selection, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    selection = dialog.Selection();
    return true;
}

// Leaves the three reference arguments as they came in, so the caller's proposal survives the
// refusal.
bool UserDialogs::ChooseFitSettings(QWidget* /*parent*/, const ContestTable& /*table*/,
                                    FitSettings& /*settings*/, QString& /*predictorsFile*/,
                                    std::optional<PredictorDesign>& /*design*/)
{
    return false;
}

bool StandardDialogs::ChooseFitSettings(QWidget* parent, const ContestTable& table,
                                        FitSettings& settings, QString& predictorsFile,
                                        std::optional<PredictorDesign>& design)
{
    // The dialog is handed this object as well as the proposal. The three results are read while
    // it still exists, and only when it was accepted.
    FitSettingsDialog dialog(table, settings, *this, predictorsFile, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    settings = dialog.Settings();
    predictorsFile = dialog.PredictorsFile();
    design = dialog.Design();
    return true;
}

QString UserDialogs::ChoosePredictorsFile(QWidget* /*parent*/)
{
    return {};
}

QString StandardDialogs::ChoosePredictorsFile(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Predictors File"), QString(),
                                        QStringLiteral("CSV table (*.csv);;All files (*)"));
}

QString UserDialogs::ChooseFolder(QWidget* /*parent*/, const QString& /*caption*/)
{
    return {};
}

QString StandardDialogs::ChooseFolder(QWidget* parent, const QString& caption)
{
    return QFileDialog::getExistingDirectory(parent, caption);
}

bool UserDialogs::Confirm(QWidget* /*parent*/, const QString& /*caption*/,
                          const QString& /*question*/)
{
    return false;
}

bool StandardDialogs::Confirm(QWidget* parent, const QString& caption, const QString& question)
{
    // No is the default button, so a stray Enter does not confirm. Closing the box or pressing
    // Escape also counts as No, being the only button with a rejecting role.
    return QMessageBox::question(parent, caption, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void UserDialogs::ShowInformation(QWidget* /*parent*/, const QString& /*caption*/,
                                  const QString& /*message*/)
{
}

void StandardDialogs::ShowInformation(QWidget* parent, const QString& caption,
                                      const QString& message)
{
    QMessageBox::information(parent, caption, message);
}

void StandardDialogs::ShowError(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok,
                    parent);
    box.exec();
}

QString UserDialogs::ChooseFileToSave(QWidget* /*parent*/, const QString& /*caption*/,
                                      const QStringList& /*filters*/, QString& /*selectedFilter*/)
{
    return {};
}

QString StandardDialogs::ChooseFileToSave(QWidget* parent, const QString& caption,
                                          const QStringList& filters, QString& selectedFilter)
{
    // Qt takes the filters as one text: "PNG image (*.png)" and "All files (*)" are joined as "PNG
    // image (*.png);;All files (*)". It reads selectedFilter for the filter to preselect and
    // writes the user's choice back to it.
    return QFileDialog::getSaveFileName(parent, caption, QString(),
                                        filters.join(QStringLiteral(";;")), &selectedFilter);
}

bool StandardDialogs::ChoosePrinter(QWidget* parent, QPrinter& printer)
{
    // The dialog works on the caller's printer directly, so the settings made in it need no
    // copying back.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool StandardDialogs::RunDisclaimer()
{
    // No parent, so that the dialog sits in the middle of the desktop.
    TDisclaimerForm disclaimer;
    disclaimer.exec();
    // The answer is taken from the form itself; the result of exec() is not used.
    return disclaimer.Accepted();
}

} // namespace tallymere
