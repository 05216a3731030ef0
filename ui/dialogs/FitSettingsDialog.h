#pragma once

#include "fit/DominanceFit.h"
#include "input/ContestTable.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;
class QPushButton;
class QSpinBox;

namespace tallymere
{

class UserDialogs;

// Asks how to fit the dominance model to a contest table: link, prior sd,
// chains, kept draws, warm-up, seed, the focal individual (one of the
// table's names, or none) and an optional file of predictors, chosen
// through `dialogs` (UserDialogs::ChoosePredictorsFile). A predictors file
// and a focal individual exclude each other: while a file is chosen the
// focal choice is "(none)" and disabled. The names the report prints
// shorter are listed, each with its label, above the settings, in a list
// that scrolls. Every control holds a value the fit
// accepts, except a seed that is not a number below 2^64, which keeps OK
// disabled. The dialog owns its controls and copies the table's names;
// `dialogs` must outlive it; it never fails.
class FitSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    FitSettingsDialog(const ContestTable& table, const FitSettings& proposed, UserDialogs& dialogs,
                       const QString& proposedPredictors = {}, QWidget* parent = nullptr);

    // The settings the controls hold now; the seed as typed when it reads,
    // otherwise the proposed one. The predictors are the file's business:
    // `predictors` stays as proposed.
    FitSettings Settings() const;
    // The predictors file chosen, or an empty text for none.
    QString PredictorsFile() const { return predictorsFile_; }

    // "Predictors file...": asks for a file; a cancel keeps the one chosen
    // before. "Clear": no predictors.
    void ChoosePredictorsClick();
    void ClearPredictorsClick();

    QComboBox* Link = nullptr;
    QDoubleSpinBox* PriorSd = nullptr;
    QSpinBox* Chains = nullptr;
    QSpinBox* Samples = nullptr;
    QSpinBox* Warmup = nullptr;
    QLineEdit* Seed = nullptr;
    QComboBox* FocalChoice = nullptr; // item 0 is "(none)", item k individual k
    QLineEdit* Predictors = nullptr;  // the file chosen, read-only
    QPushButton* PredictorsButton = nullptr;
    QPushButton* ClearPredictorsButton = nullptr;
    QPushButton* OkButton = nullptr;
    // "name -> label" for every name whose label is not the name itself;
    // hidden when there is none.
    QListWidget* ShortenedNames = nullptr;
    // The line in plain words under each option, by the option's control
    // (the predictors' row is one widget holding the file and its buttons).
    QHash<const QWidget*, QLabel*> Explanations;

private:
    // A row of the form: `caption` (whose mnemonic focuses `field`), and
    // `field` with `explanation` in a smaller font under it.
    void AddExplainedRow(QFormLayout& form, const QString& caption, QWidget* field,
                         const QString& explanation);
    void UpdateOkButton();
    void AddShortenedNames(const ContestTable& table, QVBoxLayout& layout);
    void ShowPredictorsFile(const QString& file);

    FitSettings proposed_;
    UserDialogs& dialogs_;
    QString predictorsFile_;
};

} // namespace tallymere
