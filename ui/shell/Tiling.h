#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <Qt>

class QMdiArea;
class QMdiSubWindow;

namespace tallymere
{

// The two window layouts the framework lacks, for the children of a frame.
// Nothing here owns a window; nothing throws.

// The children that take part in a layout, in the order they were opened:
// those shown and not minimized.
QList<QMdiSubWindow*> TileableChildren(const QMdiArea& area);

// Cell `index` of `count` equal cells that split `space` into columns
// (Qt::Horizontal: side by side) or rows (Qt::Vertical: one above the
// other). Rounding goes into the cells, so together they fill the space.
// `count` must be positive and `index` below it.
QRect TileCell(const QRect& space, Qt::Orientation along, int index, int count);

// Gives every tileable child of `area` one cell of its viewport, a maximized
// child first returning to its normal state.
void TileChildren(QMdiArea& area, Qt::Orientation along);

// Stacks every tileable child of `area` from its top left corner, each one
// title bar below and to the right of the one before, every one as large as
// the rest of the viewport leaves it: together they use the whole area.
void CascadeChildren(QMdiArea& area);

// The caption of the `number`th (from 1) open window in the Window menu:
// "&1 Title" for the first nine, so that a digit picks each, then "10 Title"
// and on. An ampersand in the title shows as itself.
QString WindowListText(int number, const QString& title);

} // namespace tallymere
