#pragma once

#include "dialogs/TextDialog.h"

class QPushButton;
class QWidget;

namespace tallymere
{

// The start-up disclaimer. The program goes on only when the user presses
// "I Accept"; any other way of closing the dialog counts as not accepted.
class TDisclaimerForm : public TextDialog
{
    Q_OBJECT
public:
    explicit TDisclaimerForm(QWidget* parent = nullptr);

    // Whether "I Accept" was the button that closed the dialog.
    bool Accepted() const { return accepted_; }

    QPushButton* AcceptButton = nullptr;
    QPushButton* DontAcceptButton = nullptr;

    void AcceptButtonClick();
    void DontAcceptButtonClick();

private:
    QPushButton* AddBoldButton(const QString& caption);

    bool accepted_ = false;
};

} // namespace tallymere
