/*
 * Paints the shell's 16 by 16 pixel icons with QPainter, each on a transparent pixmap that is then
 * wrapped in a QIcon. The copy and window layout icons share one routine that takes a list of
 * frames, while the later ones start from a shared blank pixmap and, for two of them, a shared
 * sheet of paper. Nothing is kept between calls, so each call paints afresh. QPixmap needs a
 * QGuiApplication, so no icon can be made before that exists.
 */
#include "shell/Icons.h"

#include "charts/HeatMap.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <cstdlib>
#include <initializer_list>

namespace tallymere
{
namespace
{

// Frames are painted in the order given, so a later one covers the earlier ones where they
// overlap.
QIcon DrawnIcon(std::initializer_list<QRect> frames, bool titleBars)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (const QRect& frame : frames) {
        painter.fillRect(frame, Qt::white);
        if (titleBars) {
            // Three rows are filled, but the black outline drawn next takes the top one, leaving
            // two rows of blue.
            painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 3), QColor(0, 0, 128));
        }
        painter.setPen(Qt::black);
        // With a one pixel pen, drawRect covers one pixel more than the rectangle's size each way:
        // a 9 by 11 frame is drawn as 8 by 10, and its outline lands on the outermost filled
        // pixels.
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
            // Strongest on the diagonal, at 0.9, and fading with the distance from it: 0.3 one
            // cell away, 0.2 at two and 0.15 at three.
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
        // Heights run 16, 12, 8, 4 and the tops 0, 4, 8, 12, so each bar stands on the bottom
        // edge.
        const int height = 16 - 4 * step;
        painter.fillRect(QRect(step * 4, 16 - height, 4, height), QColor(0, 0, 128));
    }
    painter.setPen(Qt::black);
    painter.drawLine(0, 15, 15, 15);
    return QIcon(pixmap);
}

namespace
{

QPixmap BlankIconPixmap()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void DrawSheet(QPainter& painter)
{
    painter.fillRect(QRect(2, 1, 9, 12), Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(QRect(2, 1, 8, 11));
}

} // namespace

QIcon DrawnDiagnosticsIcon()
{
    QPixmap pixmap = BlankIconPixmap();
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    painter.drawLine(0, 8, 15, 8);
    painter.setPen(QPen(QColor(0, 0, 128), 1));
    const QPoint trace[] = {{0, 9}, {2, 4}, {4, 11}, {6, 6}, {8, 12}, {10, 3}, {12, 10}, {15, 7}};
    painter.drawPolyline(trace, 8);
    return QIcon(pixmap);
}

QIcon DrawnPredictorsIcon()
{
    QPixmap pixmap = BlankIconPixmap();
    QPainter painter(&pixmap);
    painter.fillRect(QRect(8, 1, 6, 3), QColor(0, 0, 128));
    painter.fillRect(QRect(3, 6, 5, 3), QColor(160, 0, 0));
    painter.fillRect(QRect(8, 11, 4, 3), QColor(0, 0, 128));
    painter.setPen(Qt::black);
    painter.drawLine(8, 0, 8, 15);
    return QIcon(pixmap);
}

QIcon DrawnSaveDrawsIcon()
{
    QPixmap pixmap = BlankIconPixmap();
    QPainter painter(&pixmap);
    DrawSheet(painter);
    painter.setPen(QPen(QColor(0, 0, 128), 2));
    painter.drawLine(6, 3, 6, 10);
    painter.drawLine(3, 7, 6, 10);
    painter.drawLine(9, 7, 6, 10);
    painter.setPen(Qt::black);
    painter.drawLine(0, 15, 15, 15);
    painter.drawLine(0, 12, 0, 15);
    painter.drawLine(15, 12, 15, 15);
    return QIcon(pixmap);
}

QIcon DrawnExportIcon()
{
    QPixmap pixmap = BlankIconPixmap();
    QPainter painter(&pixmap);
    DrawSheet(painter);
    painter.setPen(QPen(QColor(0, 110, 0), 2));
    painter.drawLine(6, 8, 14, 8);
    painter.drawLine(11, 5, 14, 8);
    painter.drawLine(11, 11, 14, 8);
    return QIcon(pixmap);
}

QIcon DrawnGuideIcon()
{
    QPixmap pixmap = BlankIconPixmap();
    QPainter painter(&pixmap);
    painter.fillRect(QRect(1, 3, 6, 11), Qt::white);
    painter.fillRect(QRect(9, 3, 6, 11), Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(QRect(1, 3, 6, 10));
    painter.drawRect(QRect(8, 3, 6, 10));
    // Gives three lines of text per page, at rows 6, 8 and 10.
    for (int line = 6; line <= 11; line += 2) {
        painter.drawLine(3, line, 5, line);
        painter.drawLine(10, line, 12, line);
    }
    return QIcon(pixmap);
}

} // namespace tallymere
