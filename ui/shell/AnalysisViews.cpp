/*
 * Keeps the list of open analysis windows and brings them up to date together when a new analysis,
 * new names or a new warning arrives. The list holds guarded pointers that turn null when a window
 * is destroyed, so the loops go through OpenViews(), which drops those. Follow() and FollowNames()
 * also report to ChildWindows which data a view now shows. The latest warning is remembered, so
 * that Add() can give it to a view opened later.
 */
#include "shell/AnalysisViews.h"

#include "common/Errors.h"
#include "shell/ScrollingContent.h"

#include <QBoxLayout>
#include <QLabel>
#include <algorithm>
#include <new>

namespace tallymere
{
namespace
{

const char* const kDataProperty = "analysisData";
const char* const kWarningLineName = "convergenceWarningLine";

// A cast across from QWidget to the separate interface AnalysisView. Being a cast to a reference,
// it throws std::bad_cast for a window that does not implement it, so only such windows may be
// added.
AnalysisView& ViewOf(QWidget& window)
{
    return dynamic_cast<AnalysisView&>(window);
}

void SetTitle(QWidget& window, const QString& data)
{
    window.setProperty(kDataProperty, data);
    window.setWindowTitle(AnalysisViews::Title(ViewOf(window).Kind(), data));
}

} // namespace

// Returns a copy, so a loop over it stays valid even if views_ changes meanwhile.
std::vector<QPointer<QWidget>> AnalysisViews::OpenViews() const
{
    std::vector<QPointer<QWidget>> open;
    for (const QPointer<QWidget>& view : views_)
        if (!view.isNull())
            open.push_back(view);
    return open;
}

QWidget* AnalysisViews::Find(const QString& kind) const
{
    for (const QPointer<QWidget>& view : OpenViews())
        if (ViewOf(*view).Kind() == kind)
            return view;
    return nullptr;
}

void AnalysisViews::Add(QWidget* window, const QString& data)
{
    // Pruning happens here, so entries of destroyed windows do not pile up as views come and go.
    views_ = OpenViews();
    if (std::find(views_.begin(), views_.end(), window) == views_.end())
        views_.emplace_back(window);
    SetTitle(*window, data);
    ShowWarningLine(*window, warning_);
}

void AnalysisViews::ShowWarning(const QString& warning)
{
    // Stored even when no view is open, for Add() to use.
    warning_ = warning;
    for (const QPointer<QWidget>& view : OpenViews())
        ShowWarningLine(*view, warning);
}

void AnalysisViews::ShowWarningLine(QWidget& window, const QString& warning)
{
    QLabel* line = WarningLine(window);
    if (line == nullptr) {
        // Above the content, inside its scroll area when it has one, so that
        // a window tiled small scrolls to the whole line instead of cutting
        // it short.
        QWidget& page = ContentPage(window);
        auto* layout = qobject_cast<QBoxLayout*>(page.layout());
        // Without a warning no label is made, so a window that never needed one stays as it was. A
        // label made earlier skips this branch and is reused, its text replaced and its visibility
        // set below.
        if (warning.isEmpty() || layout == nullptr)
            return;
        line = new QLabel(&page);
        line->setObjectName(QLatin1String(kWarningLineName));
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("QLabel { background: #ffe0e0; color: #7a0000; "
                                           "padding: 3px; }"));
        layout->insertWidget(0, line);
    }
    line->setText(QStringLiteral("\u26a0 ") + warning);
    line->setVisible(!warning.isEmpty());
}

QLabel* AnalysisViews::WarningLine(const QWidget& window)
{
    // Searches direct children only, matching where ShowWarningLine puts the label, so the
    // content's nested widgets are not searched.
    return ContentPage(window).findChild<QLabel*>(QLatin1String(kWarningLineName),
                                                  Qt::FindDirectChildrenOnly);
}

bool AnalysisViews::Follow(const AnalysisResult& result, const QString& data, ChildWindows& windows,
                           ShownData shown)
{
    bool allFollowed = true;
    for (const QPointer<QWidget>& view : OpenViews()) {
        const Outcome<bool> outcome = Attempt(
            [&] {
                ViewOf(*view).ShowAnalysis(result);
                return true;
            },
            "");
        // A view that failed keeps its old title and its old mark, which still agree with the
        // analysis it shows. The loop goes on, so one failure does not hold back the other views.
        if (!outcome.Done()) {
            allFollowed = false;
            continue;
        }
        SetTitle(*view, data);
        windows.Shows(*view, shown);
    }
    return allFollowed;
}

void AnalysisViews::FollowNames(const std::vector<std::string>& names, ChildWindows& windows)
{
    for (const QPointer<QWidget>& view : OpenViews()) {
        // The names belong to the current data; a view of older data may have other individuals at
        // the same positions.
        if (windows.IsOlder(*view))
            continue;
        try {
            ViewOf(*view).ShowNames(names);
        } catch (const std::bad_alloc&) {
            windows.Shows(*view, ShownData{}); // no load is numbered 0: older
        }
    }
}

QString AnalysisViews::Title(const QString& kind, const QString& data)
{
    // Both texts go in with one arg call, so a percent sign followed by a digit in `data` is not
    // taken for a place marker.
    return QStringLiteral("%1 \u2014 %2").arg(kind, data);
}

QString AnalysisViews::DataTitle(const Workspace& workspace, int individuals)
{
    const auto& files = workspace.source.files;
    QString name = files.empty() ? QStringLiteral("contests")
                                 : QString::fromStdString(files.front().filename().string());
    // Three files starting with a.csv give "a.csv + 2 more"; a single file gets no suffix. The fit
    // and period parts follow in that order, as in "a.csv (fit) in LABEL, 35 individuals".
    if (files.size() > 1)
        name += QStringLiteral(" + %1 more").arg(files.size() - 1);
    if (workspace.source.IsFit())
        name += QStringLiteral(" (fit)");
    if (workspace.dynamic)
        name += QStringLiteral(" in %1").arg(QString::fromStdString(workspace.dynamic->Label()));
    return QStringLiteral("%1, %2 individuals").arg(name).arg(individuals);
}

} // namespace tallymere
