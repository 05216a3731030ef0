#pragma once

#include "shell/ChildWindows.h"
#include "analysis/Analysis.h"
#include "workspace/Workspace.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

namespace tallymere
{

// A window that shows one analysis beyond the report and the explorer: Rank
// Probabilities, and every such window after it. The main window drives it
// through AnalysisViews.
class AnalysisView
{
public:
    virtual ~AnalysisView() = default;
    // The window's kind, its title before the data: "Rank Probabilities".
    virtual QString Kind() const = 0;
    // Shows `result`. Throws std::bad_alloc, the window then showing what it
    // showed before.
    virtual void ShowAnalysis(const AnalysisResult& result) = 0;
    // Shows the analysis shown under new full names of its individuals,
    // individual k's at k - 1 (a rename in the Settings). Throws
    // std::bad_alloc as ShowAnalysis does.
    virtual void ShowNames(const std::vector<std::string>& names) = 0;
};

// The rule for those windows: one per kind; each follows the latest
// analysis, its title naming the data (file or fit, and the individual
// count). A window left showing an older analysis (the data were replaced
// since, or it could not follow) is marked so by the child windows
// (ChildWindows), as every other window is. The main window owns one
// instance; the views are owned by their frames and leave the list when
// closed. Nothing here throws but std::bad_alloc.
class AnalysisViews
{
public:
    // The open view of `kind`, or null.
    QWidget* Find(const QString& kind) const;
    // Adds `window`, an AnalysisView showing the latest analysis, of the
    // data `data` names (DataTitle), with the latest warning (ShowWarning);
    // a window added before is retitled, not added twice.
    void Add(QWidget* window, const QString& data);
    // Shows `result`, of the data `data` names, in every open view, and
    // tells `windows` that each view that could shows `shown`. A view that
    // runs out of memory keeps its older analysis; returns false when any
    // did.
    bool Follow(const AnalysisResult& result, const QString& data, ChildWindows& windows,
                ShownData shown);
    // Shows `names` (NamesNowOf) in every open view that shows the current
    // data; a view that runs out of memory is marked older.
    void FollowNames(const std::vector<std::string>& names, ChildWindows& windows);

    // Shows the convergence warning of the analysed data (empty: none) in
    // every open view.
    void ShowWarning(const QString& warning);
    // The warning as one line above the content of `window`, a label of its
    // own (so that the window's content, such as the Analysis report, is
    // untouched); hidden when `warning` is empty. `window` has a box layout;
    // a window whose content scrolls (ScrollWhenSmall) gets the line at the
    // top of the scrolled page.
    static void ShowWarningLine(QWidget& window, const QString& warning);
    // That line, or null when the window never had one.
    static QLabel* WarningLine(const QWidget& window);

    // "Rank Probabilities — contests.csv (fit), 35 individuals".
    static QString Title(const QString& kind, const QString& data);
    // The data of an analysis of `workspace` with `individuals` individuals:
    // the file's name (the first of several, "+ N more"), "(fit)" for a fit,
    // "in LABEL" for a period of a dynamic fit's draws.
    static QString DataTitle(const Workspace& workspace, int individuals);

private:
    std::vector<QPointer<QWidget>> OpenViews() const;

    std::vector<QPointer<QWidget>> views_;
    QString warning_; // of the latest analysis, for views added later
};

} // namespace tallymere
