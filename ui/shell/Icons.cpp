#include "shell/Icons.h"

#include "charts/HeatMap.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <cstdlib>
#include <initializer_list>

namespace tallymere
{
namespace
{

QIcon DrawnIcon(std::initializer_list<QRect> frames, bool titleBars)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (const QRect& frame : frames) {
        painter.fillRect(frame, Qt::white);
        if (titleBars) {
            painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 3), QColor(0, 0, 128));
        }
        painter.setPen(Qt::black);
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    return QIcon(pixmap);
}

} // namespace

QIcon DrawnCopyIcon()
{
    return DrawnIcon({QRect(1, 1, 9, 11), QRect(6, 4, 9, 11)}, false);
}

QIcon DrawnCascadeIcon()
{
    return DrawnIcon({QRect(0, 0, 10, 9), QRect(3, 3, 10, 9), QRect(6, 6, 10, 9)}, true);
}

QIcon DrawnTileOneAboveOtherIcon()
{
    return DrawnIcon({QRect(0, 0, 16, 8), QRect(0, 8, 16, 8)}, true);
}

QIcon DrawnTileSideBySideIcon()
{
    return DrawnIcon({QRect(0, 0, 8, 16), QRect(8, 0, 8, 16)}, true);
}

QIcon DrawnHeatMapIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const double value = row == column ? 0.9 : 0.6 / (1 + std::abs(row - column));
            painter.fillRect(QRect(column * 4, row * 4, 4, 4), HeatColour(value));
        }
    }
    painter.setPen(Qt::black);
    painter.drawRect(QRect(0, 0, 15, 15));
    return QIcon(pixmap);
}

QIcon DrawnStaircaseIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (int step = 0; step < 4; ++step) {
        const int height = 16 - 4 * step;
        painter.fillRect(QRect(step * 4, 16 - height, 4, height), QColor(0, 0, 128));
    }
    painter.setPen(Qt::black);
    painter.drawLine(0, 15, 15, 15);
    return QIcon(pixmap);
}

} // namespace tallymere
