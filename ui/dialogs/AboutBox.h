#pragma once

#include "dialogs/TextDialog.h"

class QPushButton;
class QWidget;

namespace tallymere
{

// The "About" box of "(5) Help". Created once with the main window; "OK"
// hides it so that it can be shown again.
class TAbout : public TextDialog
{
    Q_OBJECT
public:
    explicit TAbout(QWidget* parent = nullptr);

    QPushButton* Button1 = nullptr;

    void Button1Click();
};

} // namespace tallymere
