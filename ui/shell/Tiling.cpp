/*
 * Arranges the child windows of an MDI area and words their menu captions. Both layouts take their
 * windows from TileableChildren, measure the viewport, and return a maximized child to normal
 * before setting its geometry. Tiling asks TileCell for each rectangle, while cascading works out
 * one size and one offset for the whole stack.
 */
#include "shell/Tiling.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

namespace tallymere
{

QList<QMdiSubWindow*> TileableChildren(const QMdiArea& area)
{
    QList<QMdiSubWindow*> children;
    for (QMdiSubWindow* child : area.subWindowList(QMdiArea::CreationOrder)) {
        // Qt counts a child as visible only while its ancestors are too, so in a hidden area no
        // child takes part.
        if (child->isVisible() && !child->isMinimized()) {
            children.append(child);
        }
    }
    return children;
}

QRect TileCell(const QRect& space, Qt::Orientation along, int index, int count)
{
    if (along == Qt::Horizontal) {
        // Both edges come from the same formula, so one cell ends exactly where the next begins: a
        // width of 100 in 3 cells gives widths 33, 33 and 34.
        const int left = space.left() + space.width() * index / count;
        const int right = space.left() + space.width() * (index + 1) / count;
        return {left, space.top(), right - left, space.height()};
    }
    const int top = space.top() + space.height() * index / count;
    const int bottom = space.top() + space.height() * (index + 1) / count;
    return {space.left(), top, space.width(), bottom - top};
}

void TileChildren(QMdiArea& area, Qt::Orientation along)
{
    const QList<QMdiSubWindow*> children = TileableChildren(area);
    const QRect space = area.viewport()->rect();
    const auto count = static_cast<int>(children.size());
    for (int index = 0; index < count; ++index) {
        QMdiSubWindow* child = children[index];
        if (child->isMaximized()) {
            child->showNormal();
        }
        child->setGeometry(TileCell(space, along, index, count));
    }
}

void CascadeChildren(QMdiArea& area)
{
    const QList<QMdiSubWindow*> children = TileableChildren(area);
    if (children.isEmpty()) {
        return;
    }
    const QRect space = area.viewport()->rect();
    const auto count = static_cast<int>(children.size());
    QMdiSubWindow* first = children.front();
    // The title bar is measured on this child, so it has to be in its normal state first.
    if (first->isMaximized()) {
        first->showNormal();
    }
    // One title bar's height, but never so much that the last window is
    // left less than half the area.
    const int titleBar =
        first->widget() == nullptr ? 24 : std::max(1, first->height() - first->widget()->height());
    // A single window needs no offset, and the test avoids dividing by zero. In 800 x 600 with a
    // bar of 30, 4 windows step by 30 and are 710 x 510; 31 windows step by 10 and are 500 x 300.
    const int step =
        count == 1 ? 0
                   : std::min(titleBar, std::min(space.width(), space.height()) / 2 / (count - 1));
    const int shift = step * (count - 1);
    for (int index = 0; index < count; ++index) {
        QMdiSubWindow* child = children[index];
        if (child->isMaximized()) {
            child->showNormal();
        }
        child->setGeometry(space.left() + step * index, space.top() + step * index,
                           space.width() - shift, space.height() - shift);
        // Raising in creation order puts each window above the one before, whose title bar stays
        // uncovered.
        child->raise();
    }
}

QString WindowListText(int number, const QString& title)
{
    QString shown = title;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString format = number <= 9 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2");
    // The title goes in last, so a "%1" inside it is left alone. Number 3 with "A&B" gives "&3
    // A&&B".
    return format.arg(number).arg(shown);
}

} // namespace tallymere
