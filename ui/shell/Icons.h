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

} // namespace tallymere
