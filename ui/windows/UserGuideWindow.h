#pragma once

#include <QWidget>

class QTextBrowser;

namespace tallymere
{

// The "User Guide" window: the README built into the program (with the
// pictures it shows), read offline. Links inside the guide move within it;
// a web address opens in the desktop's browser. A window of its own beside
// the main window, owned by the widget given as parent; nothing here fails
// (a guide missing from the build shows an empty page).
class UserGuideWindow : public QWidget
{
    Q_OBJECT
public:
    explicit UserGuideWindow(QWidget* parent = nullptr);

    // Where the guide is built in: the README as a Markdown resource.
    static const char* const kSource;

    QTextBrowser* Browser = nullptr;
};

} // namespace tallymere
