#include "UiTestSupport.h"

#include "windows/RankEditor.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <fstream>

namespace tallymere::uitest
{

QHeaderView* Header(TRankForm& form)
{
    return form.StringGrid1->horizontalHeader();
}

QRect BodyCell(TRankForm& form, int column, int row)
{
    return form.StringGrid1->visualRect(form.StringGrid1->model()->index(row - 1, column));
}

QRect HeaderCell(TRankForm& form, int column)
{
    QHeaderView* header = Header(form);
    return {header->sectionViewportPosition(column), 0, header->sectionSize(column),
            header->height()};
}

std::pair<QWidget*, QPoint> CellCentre(TRankForm& form, int column, int row)
{
    if (row == 0) {
        return {Header(form)->viewport(), HeaderCell(form, column).center()};
    }
    return {form.StringGrid1->viewport(), BodyCell(form, column, row).center()};
}

void Click(TRankForm& form, int column, int row, Qt::MouseButton button)
{
    const auto [widget, centre] = CellCentre(form, column, row);
    QTest::mouseClick(widget, button, {}, centre);
}

QColor CellColour(TRankForm& form, int column, int row)
{
    const bool header = row == 0;
    const QRect cell = header ? HeaderCell(form, column) : BodyCell(form, column, row);
    QWidget* surface = header ? Header(form)->viewport() : form.StringGrid1->viewport();
    return surface->grab().toImage().pixelColor(cell.right() - 3, cell.bottom() - 3);
}

QString Text(TRankForm& form, int column, int row)
{
    const QAbstractItemModel* model = form.StringGrid1->model();
    if (row == 0) {
        return model->headerData(column, Qt::Horizontal).toString();
    }
    return model->index(row - 1, column).data().toString();
}

QStringList Column(TRankForm& form, int column)
{
    QStringList texts;
    for (int row = 1; row <= form.StringGrid1->model()->rowCount(); ++row) {
        texts << Text(form, column, row);
    }
    return texts;
}

QString Fixture(const char* name)
{
    return QStringLiteral(TALLYMERE_UI_FIXTURES "/") + QString::fromUtf8(name);
}

QString WriteFile(const QTemporaryDir& folder, const QString& name, std::string_view text)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.fileName();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString WithTabs(QString csv)
{
    return csv.replace(QLatin1Char(','), QLatin1Char('\t'));
}

std::function<bool(QPrinter&)> PrintToPdf(const QString& path)
{
    return [path](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    };
}

QString PdfText(const QString& path, const QStringList& options)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), options + QStringList{path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QString FakeDialogs::ChooseFileToOpen(QWidget* /*parent*/)
{
    return filesToOpen.isEmpty() ? QString() : filesToOpen.takeFirst();
}

QStringList FakeDialogs::ChooseFilesToOpen(QWidget* parent)
{
    return fileSetsToOpen.isEmpty() ? UserDialogs::ChooseFilesToOpen(parent)
                                    : fileSetsToOpen.takeFirst();
}

bool FakeDialogs::ChooseSamples(QWidget* /*parent*/, const std::vector<DrawFamily>& families,
                                int chainCount, DrawSelection& selection)
{
    sampleQuestions.append({families, chainCount, selection});
    return chooseSamples(selection);
}

bool FakeDialogs::ChooseFitSettings(QWidget* /*parent*/, const ContestTable& table,
                                    FitSettings& settings, QString& predictorsFile,
                                    std::optional<PredictorDesign>& /*design*/)
{
    // No design: the fit reads the table of traits itself.
    fitQuestions.append({table.names, settings});
    predictorsFile = fitPredictorsFile;
    return chooseFitSettings(settings);
}

QString FakeDialogs::ChoosePredictorsFile(QWidget* /*parent*/)
{
    return predictorsFilesToChoose.isEmpty() ? QString() : predictorsFilesToChoose.takeFirst();
}

QString FakeDialogs::ChooseFolder(QWidget* /*parent*/, const QString& /*caption*/)
{
    return folderToChoose;
}

QString FakeDialogs::ChooseFileToSave(QWidget* /*parent*/, const QString& /*caption*/,
                                      const QStringList& filters, QString& selectedFilter)
{
    offeredFilters = filters;
    if (!filterToChoose.isEmpty()) {
        selectedFilter = filterToChoose;
    }
    return fileToSave;
}

void FakeDialogs::ShowError(QWidget* /*parent*/, const QString& message)
{
    errors.append(message);
    noticeShownAtError.append(window != nullptr && window->DelayNoticeShown());
}

bool FakeDialogs::Confirm(QWidget* /*parent*/, const QString& /*caption*/, const QString& question)
{
    questions.append(question);
    return confirmAnswer;
}

void FakeDialogs::ShowInformation(QWidget* /*parent*/, const QString& /*caption*/,
                                  const QString& message)
{
    informations.append(message);
}

bool FakeDialogs::ChoosePrinter(QWidget* /*parent*/, QPrinter& printer)
{
    ++printerRequests;
    return choosePrinter(printer);
}

bool FakeDialogs::RunDisclaimer()
{
    ++disclaimersRun;
    return useRealDisclaimer ? StandardDialogs{}.RunDisclaimer() : true;
}

Program::Program(bool realDisclaimer)
{
    dialogs.useRealDisclaimer = realDisclaimer;
    window = std::make_unique<TForm1>(records, dialogs);
    dialogs.window = window.get();
}

void Program::Show()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void Program::ShowWithoutWaiting()
{
    window->show();
}

void Program::Load(const QString& path)
{
    dialogs.filesToOpen.append(path);
    window->File1->trigger();
}

const SampleStore& Program::Samples() const
{
    static const SampleStore none;
    return records.Workspace == nullptr ? none : records.Workspace->samples;
}

const FitRecord* Program::Fit() const
{
    if (records.Workspace == nullptr || !records.Workspace->source.IsFit()) {
        return nullptr;
    }
    return &*records.Workspace->source.fit;
}

QList<QMdiSubWindow*> Program::Children() const
{
    return window->MdiArea->subWindowList(QMdiArea::CreationOrder);
}

QWidget* Program::ActiveChild() const
{
    QMdiSubWindow* frame = window->MdiArea->currentSubWindow();
    return frame == nullptr ? nullptr : frame->widget();
}

// Every kind of child window open at once: a fit with predictors gives the
// Settings and Predictors windows, its analysis the Analysis window and the
// explorer, then Rank Probabilities and Hierarchy.
void OpenEveryWindow(Program& program, const QTemporaryDir& folder)
{
    const std::string dir = folder.path().toStdString();
    std::ofstream(dir + "/contests.csv")
        << "winner,loser,count,date\nAurelia,Bo,3,2021-03-01\nBo,Chestnut,2,2021-03-02\n"
           "Chestnut,Aurelia,1,2021-03-04\nChestnut,Dun,2,2021-03-05\nDun,Bo,1,2021-03-05\n"
           "Aurelia,Dun,2,2021-03-08\n";
    std::ofstream(dir + "/traits.csv")
        << "name,mass,sex\nAurelia,10,f\nBo,12,m\nChestnut,9,f\nDun,14,m\n";
    program.dialogs.fitPredictorsFile = folder.filePath(QStringLiteral("traits.csv"));
    program.dialogs.chooseFitSettings = [](FitSettings& settings) {
        settings.chains = 2;
        settings.samples = 200;
        settings.warmup = 100;
        settings.seed = 5;
        return true;
    };
    program.Load(folder.filePath(QStringLiteral("contests.csv")));
    TForm1& window = *program.window;
    window.Analyze1->trigger();
    window.RankProbabilities1->trigger();
    window.Strengths1->trigger();
    window.Hierarchy1->trigger();
    // A fit this short fails the convergence checks, so its Diagnostics
    // window opened by itself with the load; the command brings it forward.
    window.Diagnostics1->trigger();
    window.Timeline1->trigger();
}

WhatTheUserHas LoadAndAnalyse(Program& program, const QString& file)
{
    program.Load(file);
    program.window->Analyze1->trigger();
    return {program.Samples().columns, program.records.LatestAnalysis,
            static_cast<int>(program.Children().size())};
}

QStringList Lines(const QPlainTextEdit& memo)
{
    return memo.toPlainText().split(QLatin1Char('\n'));
}

QStringList GridColumn(const QTableWidget& grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid.rowCount(); ++row) {
        texts.append(grid.item(row, column)->text());
    }
    return texts;
}

namespace
{

// The parts of Qt's compound controls, which lay themselves out.
bool IsPartOfCompoundControl(const QWidget& widget)
{
    const QWidget* parent = widget.parentWidget();
    return parent == nullptr || qobject_cast<const QAbstractScrollArea*>(parent) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(parent) != nullptr ||
           qobject_cast<const QComboBox*>(parent) != nullptr ||
           qobject_cast<const QTabBar*>(parent) != nullptr ||
           qobject_cast<const QScrollBar*>(&widget) != nullptr;
}

// The controls a user reads or works: what may not be cut or covered.
bool IsControl(const QWidget& widget)
{
    return qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
           qobject_cast<const QLabel*>(&widget) != nullptr ||
           qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(&widget) != nullptr ||
           qobject_cast<const QGroupBox*>(&widget) != nullptr ||
           qobject_cast<const QTabWidget*>(&widget) != nullptr ||
           qobject_cast<const QSplitter*>(&widget) != nullptr;
}

QString Named(const QWidget& widget)
{
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty()) {
        name += QLatin1Char(' ') + widget.objectName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        name += QStringLiteral(" \"%1\"").arg(button->text());
    } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        name += QStringLiteral(" \"%1\"").arg(label->text().left(40));
    }
    return name;
}

// The width a button needs to show its whole caption (and icon).
int WidthForCaption(const QAbstractButton& button)
{
    if (qobject_cast<const QCheckBox*>(&button) != nullptr ||
        qobject_cast<const QRadioButton*>(&button) != nullptr) {
        return button.sizeHint().width();
    }
    const auto* tool = qobject_cast<const QToolButton*>(&button);
    if (tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
        return 0;
    }
    // The room the style leaves the caption: one button margin and the
    // frame on either side, as Qt's common style sizes a push button.
    const QStyle& style = *button.style();
    int width = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width() +
                style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
                2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
    if (!button.icon().isNull()) {
        width += button.iconSize().width() + 4;
    }
    return width;
}

void CheckCaption(const QWidget& widget, QStringList& faults)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        if (!button->text().isEmpty() && button->width() < WidthForCaption(*button)) {
            faults << QStringLiteral("%1 is %2 px wide, its caption needs %3")
                          .arg(Named(widget))
                          .arg(button->width())
                          .arg(WidthForCaption(*button));
        }
    } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->text().isEmpty()) {
            return;
        }
        if (!label->wordWrap() &&
            label->size().boundedTo(label->minimumSizeHint()) != label->minimumSizeHint()) {
            faults << QStringLiteral("%1 is %2x%3 px, its text needs %4x%5")
                          .arg(Named(widget))
                          .arg(label->width())
                          .arg(label->height())
                          .arg(label->minimumSizeHint().width())
                          .arg(label->minimumSizeHint().height());
        }
        if (label->wordWrap() && label->height() < label->heightForWidth(label->width())) {
            faults << QStringLiteral("%1 is %2 px high, its wrapped text needs %3")
                          .arg(Named(widget))
                          .arg(label->height())
                          .arg(label->heightForWidth(label->width()));
        }
    }
}

void CheckColumns(const QWidget& widget, int minColumnWidth, QStringList& faults)
{
    const QHeaderView* header = nullptr;
    if (const auto* table = qobject_cast<const QTableView*>(&widget)) {
        header = table->horizontalHeader();
    } else if (const auto* tree = qobject_cast<const QTreeView*>(&widget)) {
        header = tree->header();
    }
    if (header == nullptr || header->count() == 0) {
        return;
    }
    QList<int> shown;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column)) {
            continue;
        }
        shown.append(column);
        if (header->sectionSize(column) < minColumnWidth) {
            faults << QStringLiteral("%1: column %2 is %3 px wide")
                          .arg(Named(widget))
                          .arg(column)
                          .arg(header->sectionSize(column));
        }
    }
    if (shown.size() < 2) {
        return;
    }
    const auto* view = static_cast<const QAbstractItemView*>(&widget);
    const int needed =
        header->sectionSize(shown[0]) + std::min(minColumnWidth, header->sectionSize(shown[1]));
    if (view->viewport()->width() < needed) {
        faults << QStringLiteral("%1 shows %2 px of its columns, less than its first and %3 px "
                                 "of its second")
                      .arg(Named(widget))
                      .arg(view->viewport()->width())
                      .arg(minColumnWidth);
    }
}

void CheckPlacement(const QWidget& widget, QStringList& faults)
{
    const QWidget* parent = widget.parentWidget();
    if (!parent->rect().contains(widget.geometry())) {
        faults << QStringLiteral("%1 reaches outside its parent %2")
                      .arg(Named(widget), Named(*parent));
    }
    // Each pair once: the siblings listed after this one.
    const QObjectList& siblings = parent->children();
    for (qsizetype k = siblings.indexOf(const_cast<QWidget*>(&widget)) + 1; k < siblings.size();
         ++k) {
        const auto* sibling = qobject_cast<const QWidget*>(siblings[k]);
        if (sibling == nullptr || !sibling->isVisible() || sibling->isWindow() ||
            !IsControl(*sibling)) {
            continue;
        }
        if (widget.geometry().intersects(sibling->geometry())) {
            faults << QStringLiteral("%1 and %2 are drawn over each other")
                          .arg(Named(widget), Named(*sibling));
        }
    }
}

} // namespace

QStringList ClippedControls(const QWidget& window, int minColumnWidth)
{
    QStringList faults;
    for (const QWidget* widget : window.findChildren<const QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow() || !IsControl(*widget) ||
            IsPartOfCompoundControl(*widget)) {
            continue;
        }
        CheckCaption(*widget, faults);
        CheckColumns(*widget, minColumnWidth, faults);
        CheckPlacement(*widget, faults);
    }
    return faults;
}

} // namespace tallymere::uitest
