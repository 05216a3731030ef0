#pragma once

#include "fit/DominanceFit.h"
#include "fit/PredictorDesign.h"
#include "input/ContestTable.h"

#include <QDialog>
#include <QHash>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tallymere
{

class UserDialogs;

// Asks how to fit the dominance model to a contest table: link, prior sd,
// chains, kept draws, warm-up, seed, the focal individual (one of the
// table's names, listed in their natural order, or none) and an optional
// file of predictors, chosen through `dialogs`
// (UserDialogs::ChoosePredictorsFile). A predictors file and a focal
// individual exclude each other: while a file is chosen the focal choice is
// "(none)" and disabled. The dialog reads and checks a predictors file
// (ReadPredictorDesign) as it is chosen or proposed, and again on OK: a
// table it refuses keeps the dialog open, every setting as it was, with the
// refusal's message under the file; a table it takes is listed column by
// column, with how the fit uses each (DescribePredictorColumns), and its
// design is what Design() hands on. The names the report prints shorter
// are listed, each with its label, above the settings, in a list that
// scrolls. Every control holds a value the fit accepts, except a seed that
// is not a number below 2^64, which keeps OK disabled. The dialog owns its
// controls and copies the table's names; `dialogs` must outlive it; it
// never fails.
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
    // The design of the predictors file as last checked; none without a
    // file or when the file was refused. After OK, the file's as it is now.
    const std::optional<PredictorDesign>& Design() const { return design_; }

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
    // Item 0 is "(none)", the others the individuals in the natural order
    // of their names (NaturalOrder), each with its number as the item's data.
    QComboBox* FocalChoice = nullptr;
    QLineEdit* Predictors = nullptr; // the file chosen, read-only
    QPushButton* PredictorsButton = nullptr;
    QPushButton* ClearPredictorsButton = nullptr;
    QPushButton* OkButton = nullptr;
    // "name -> label" for every name whose label is not the name itself;
    // hidden when there is none.
    QListWidget* ShortenedNames = nullptr;
    // Why the predictors file cannot be used (the refusal's message); hidden
    // while there is none.
    QLabel* PredictorsRefusal = nullptr;
    // The columns of the predictors file and how the fit uses them: name,
    // use ("numeric", "categorical", "ignored") and how, one row a column;
    // hidden, with its caption, without a design.
    QLabel* PredictorColumnsCaption = nullptr;
    QTableWidget* PredictorColumns = nullptr;
    // The line in plain words under each option, by the option's control
    // (the predictors' row is one widget holding the file and its buttons).
    QHash<const QWidget*, QLabel*> Explanations;

private:
    // A row of the form: `caption` (whose mnemonic focuses `field`), and
    // `field` with `explanation` in a smaller font under it.
    void AddExplainedRow(QFormLayout& form, const QString& caption, QWidget* field,
                         const QString& explanation);
    // OK checks the predictors file again, and is refused while it is.
    void accept() override;
    void UpdateOkButton();
    void AddShortenedNames(const ContestTable& table, QVBoxLayout& layout);
    void ShowPredictorsFile(const QString& file);
    void AddPredictorsCheck(QVBoxLayout& layout);
    // Reads and checks the predictors file chosen and shows what came of
    // it; true when there is no file or its design could be made.
    bool CheckPredictorsFile();
    void ShowPredictorColumns(const PredictorDesign& design);
    void GrowToShowEverything();

    FitSettings proposed_;
    UserDialogs& dialogs_;
    QString predictorsFile_;
    std::vector<std::string> contestNames_;
    std::optional<PredictorDesign> design_;
};

} // namespace tallymere
