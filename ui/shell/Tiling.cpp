#include "shell/Tiling.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace tallymere
{

QList<QMdiSubWindow*> TileableChildren(const QMdiArea& area)
{
    QList<QMdiSubWindow*> children;
    for (QMdiSubWindow* child : area.subWindowList(QMdiArea::CreationOrder)) {
        if (child->isVisible() && !child->isMinimized()) {
            children.append(child);
        }
    }
    return children;
}

QRect TileCell(const QRect& space, Qt::Orientation along, int index, int count)
{
    if (along == Qt::Horizontal) {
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

QString WindowListText(int number, const QString& title)
{
    QString shown = title;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString format = number <= 9 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2");
    return format.arg(number).arg(shown);
}

} // namespace tallymere
