/*
 * Shows the terms of use and records which of its two buttons was pressed. Each handler sets
 * accepted_ before it ends the dialog, so Accepted() is settled when the caller gets control back;
 * a close that runs neither handler leaves the flag as it was, false at first.
 */
#include "dialogs/Disclaim.h"

#include <QPushButton>

namespace tallymere
{
namespace
{

// Several lines end or begin with a blank on purpose: they are the lines of
// the text as it has always been worded.
const QStringList kDisclaimerLines = {
    "By selecting the \"I Accept\" button below, or by using this program, I ",
    " acknowledge that I have read and that I agree to the following terms:",
    "",
    "This program is provided \"AS IS\" without any warranty of any kind.  Users will ",
    "not hold the producer or distributor of this program or associated documentation ",
    "responsible for any errors or any losses or damages arising from its use.",
};

} // namespace

TDisclaimerForm::TDisclaimerForm(QWidget* parent)
    : TextDialog(QStringLiteral("Disclaimer"), kDisclaimerLines, parent)
{
    AcceptButton = AddBoldButton(QStringLiteral("I Accept"));
    DontAcceptButton = AddBoldButton(QStringLiteral("I Do Not Accept"));
    resize(520, 261);

    connect(AcceptButton, &QPushButton::clicked, this, &TDisclaimerForm::AcceptButtonClick);
    connect(DontAcceptButton, &QPushButton::clicked, this, &TDisclaimerForm::DontAcceptButtonClick);
}

QPushButton* TDisclaimerForm::AddBoldButton(const QString& caption)
{
    QPushButton* button = AddButton(caption);
    QFont font = button->font();
    font.setBold(true);
    font.setPointSize(10);
    button->setFont(font);
    // Qt makes a dialog's push buttons auto-default, which would let Enter press one of them; with
    // that off, agreeing takes a deliberate choice.
    button->setAutoDefault(false);
    return button;
}

void TDisclaimerForm::AcceptButtonClick()
{
    // The flag goes first because accept() hides the dialog and emits its signals, and a slot may
    // ask Accepted().
    accepted_ = true;
    accept();
}

void TDisclaimerForm::DontAcceptButtonClick()
{
    accepted_ = false;
    reject();
}

} // namespace tallymere
