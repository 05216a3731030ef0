#pragma once

class QWidget;

namespace tallymere
{

// Puts everything `window` shows into a frameless scroll area that fills it.
// A window given less room than its controls need (a tiled frame on a small
// screen) then keeps every control at its least size and scrolls, instead of
// drawing controls over one another or cutting their captions short; with
// room to spare it looks and resizes as before.
//
// Call once, after the window's layout is built: the layout, and the widgets
// it holds, move onto the scroll area's page; the window keeps its size and
// every pointer to its controls stays valid. A window without a layout is
// left as it is. Never throws but std::bad_alloc.
void ScrollWhenSmall(QWidget& window);

// The widget whose layout holds what `window` shows: the scroll area's page
// once ScrollWhenSmall has run, else the window itself. A line added to its
// layout (a warning above the content) then scrolls with the content, and
// the page grows by the height the line needs. Never throws.
QWidget& ContentPage(QWidget& window);
const QWidget& ContentPage(const QWidget& window);

} // namespace tallymere
