#pragma once

// What the widget tests share: the fixture files, dialogs that answer as the
// test says, and a main window over its own records.

#include "shell/Coda1.h"
#include "dialogs/UserDialogs.h"
#include "analysis/Analysis.h"
#include "input/SampleStore.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

class QHeaderView;
class QPlainTextEdit;
class QTemporaryDir;
class QPrinter;
class QTableWidget;

namespace tallymere
{
class TRankForm;
}

namespace tallymere::uitest
{

// The path of a file in tests/ui/fixtures.
QString Fixture(const char* name);

// Writes `text` byte for byte to the file `name` in `folder`: its path, or
// "" when it cannot be written.
QString WriteFile(const QTemporaryDir& folder, const QString& name, std::string_view text);

// The bytes of the file at `path`; empty when it cannot be read.
QByteArray ReadAll(const QString& path);

// A CSV text as a window's Copy puts it on the clipboard: tabs for commas.
QString WithTabs(QString csv);

// An answer to the print dialog that prints into the PDF file at `path`.
std::function<bool(QPrinter&)> PrintToPdf(const QString& path);

// The text pdftotext reads from the PDF file at `path`, with its `options`
// ("-layout", "-bbox"); empty when pdftotext fails.
QString PdfText(const QString& path, const QStringList& options = {});

// Answers every dialog the way the test says; no dialog ever opens unless
// the test asks for the real disclaimer.
class FakeDialogs : public UserDialogs
{
public:
    QStringList filesToOpen; // taken from the front; "" answers "Cancel"
    // Answers to the several-file choice, taken from the front; when none is
    // left, the one file of filesToOpen.
    QList<QStringList> fileSetsToOpen;
    // Answers the choice of family and chains; by default accepts the
    // proposal. Every question is recorded.
    std::function<bool(DrawSelection&)> chooseSamples = [](DrawSelection&) { return true; };
    struct SampleQuestion {
        std::vector<DrawFamily> families;
        int chainCount = 0;
        DrawSelection proposed;
    };
    QList<SampleQuestion> sampleQuestions;
    // Answers the fit settings; by default accepts the proposal. The names
    // of every table asked about are recorded, with the proposal.
    std::function<bool(FitSettings&)> chooseFitSettings = [](FitSettings&) { return true; };
    struct FitQuestion {
        std::vector<std::string> names;
        FitSettings proposed;
    };
    QList<FitQuestion> fitQuestions;
    // The table of traits the fit settings answer with ("" for none).
    QString fitPredictorsFile;
    // The predictors files to answer, taken from the front ("" or none left
    // answers "Cancel").
    QStringList predictorsFilesToChoose;
    // The folder to answer ("" answers "Cancel").
    QString folderToChoose;
    // The answer to every yes-or-no question; each question is recorded.
    bool confirmAnswer = false;
    QStringList questions;
    // Every information box's message.
    QStringList informations;
    QStringList errors;
    // For each error, whether the window's delay notice was up when it came.
    QList<bool> noticeShownAtError;
    std::function<bool(QPrinter&)> choosePrinter = [](QPrinter&) { return false; };
    int printerRequests = 0;
    bool useRealDisclaimer = false;
    int disclaimersRun = 0;
    TForm1* window = nullptr;
    // The save dialog: the name to answer ("" answers "Cancel"), the filter
    // to pick (empty keeps the one offered first) and the filters offered.
    QString fileToSave;
    QString filterToChoose;
    QStringList offeredFilters;

    QString ChooseFileToOpen(QWidget* parent) override;
    QStringList ChooseFilesToOpen(QWidget* parent) override;
    bool ChooseSamples(QWidget* parent, const std::vector<DrawFamily>& families, int chainCount,
                       DrawSelection& selection) override;
    QString ChooseFileToSave(QWidget* parent, const QString& caption, const QStringList& filters,
                             QString& selectedFilter) override;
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
};

// A main window over its own records and fake dialogs, as the program entry
// makes it; not yet shown.
struct Program {
    ProgramRecords records;
    FakeDialogs dialogs;
    std::unique_ptr<TForm1> window;

    explicit Program(bool realDisclaimer = false);

    // Shows the window and waits until it is on the screen.
    void Show();
    // For a window that may close again before it is ever exposed.
    void ShowWithoutWaiting();
    // Loads `path` through "(1) Load Coda File" and the file dialog.
    void Load(const QString& path);

    // The samples of the current workspace; an empty store before the
    // first load.
    const SampleStore& Samples() const;
    // The fit the current workspace came from; null for a load of files or
    // before the first load.
    const FitRecord* Fit() const;

    QList<QMdiSubWindow*> Children() const;
    // The child window in front, or null when there is none.
    QWidget* ActiveChild() const;

    template <typename Window> QList<Window*> ChildrenOfKind() const
    {
        QList<Window*> found;
        for (QMdiSubWindow* frame : Children()) {
            if (auto* child = qobject_cast<Window*>(frame->widget())) {
                found.append(child);
            }
        }
        return found;
    }
};

// What a user has after loading a file and analysing it: what a cancelled or
// failed load or fit must leave exactly as it was.
struct WhatTheUserHas {
    SampleColumns samples;
    std::shared_ptr<const AnalysisResult> analysis;
    int children = 0;
};

WhatTheUserHas LoadAndAnalyse(Program& program, const QString& file);

// Every kind of child window open at once, from a short fit with
// predictors of a dated table written into `folder`: Settings, Analysis,
// explorer, Rank Probabilities, Strengths, Hierarchy, Predictors,
// Diagnostics and Timeline.
void OpenEveryWindow(Program& program, const QTemporaryDir& folder);

// The lines of a text box.
QStringList Lines(const QPlainTextEdit& memo);

// The texts of one column of a grid, top to bottom.
QStringList GridColumn(const QTableWidget& grid, int column);

// The Posterior Explorer's grid as a user meets it. Rows count from 1 for
// the body; row 0 is the header.
QHeaderView* Header(TRankForm& form);
QRect BodyCell(TRankForm& form, int column, int row);
QRect HeaderCell(TRankForm& form, int column);
// Where a cell's centre lies on the widget that receives presses there.
std::pair<QWidget*, QPoint> CellCentre(TRankForm& form, int column, int row);
void Click(TRankForm& form, int column, int row, Qt::MouseButton button = Qt::LeftButton);
// A point of the cell away from its text, which starts at the top-left corner.
QColor CellColour(TRankForm& form, int column, int row);
QString Text(TRankForm& form, int column, int row);
// The body's texts of one column, top to bottom.
QStringList Column(TRankForm& form, int column);

// What a user would see as broken in `window` as it is laid out now, one
// line per fault naming the controls; empty when nothing is. Looks at every
// visible control inside it:
// - a button (push, tool, check or radio) whose caption does not fit its
//   width;
// - a label smaller than its text: narrower or lower than its lines, or,
//   word-wrapped, lower than its lines at its width;
// - a control that reaches outside its parent, or two sibling controls
//   drawn over each other;
// - a table or tree with a column narrower than `minColumnWidth` pixels, or
//   whose viewport shows no more than its first column and `minColumnWidth`
//   pixels of the next.
// A control inside a scroll area counts as it lies on the area's page: the
// user scrolls to it. The parts Qt's compound controls are made of (spin
// boxes, combo boxes, tab bars, scroll bars, headers) are theirs to lay out
// and are not looked at. Use it as
//     const QStringList faults = ClippedControls(*window);
//     QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
QStringList ClippedControls(const QWidget& window, int minColumnWidth = 24);

} // namespace tallymere::uitest
