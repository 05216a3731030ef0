#pragma once

#include <QIcon>

namespace tallymere
{

// The tool bar pictures, drawn so that no image files are needed: small
// window frames, a frame with a title bar standing for a child window. Each
// call makes a new icon, owned by the caller; nothing throws.

// Two overlapping sheets; used where the desktop theme has no "edit-copy".
QIcon DrawnCopyIcon();
// Three child windows stacked from the top left.
QIcon DrawnCascadeIcon();
// Two child windows one above the other.
QIcon DrawnTileOneAboveOtherIcon();
// Two child windows side by side.
QIcon DrawnTileSideBySideIcon();
// A small heat map in the colours of the Rank Probabilities window.
QIcon DrawnHeatMapIcon();
// Bars falling like stairs from the left: a steep hierarchy.
QIcon DrawnStaircaseIcon();
// A wavering trace over a dashed line: a chain of draws and its mean.
QIcon DrawnDiagnosticsIcon();
// Three bars from a middle line, to either side: effects of traits.
QIcon DrawnPredictorsIcon();
// A sheet with an arrow down into a tray: draws written into a folder.
QIcon DrawnSaveDrawsIcon();
// A sheet with an arrow out to the right: a report to share.
QIcon DrawnExportIcon();
// An open book.
QIcon DrawnGuideIcon();

} // namespace tallymere
