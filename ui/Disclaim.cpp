#include "Disclaim.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallymere
{
namespace
{

// Several lines end or begin with a blank on purpose: they are the lines of
// the text as it has always been worded.
const char* const kDisclaimerLines[] = {
    "By selecting the \"I Accept\" button below, or by using this program, I ",
    " acknowledge that I have read and that I agree to the following terms:",
    "",
    "This program is provided \"AS IS\" without any warranty of any kind.  Users will ",
    "not hold the producer or distributor of this program or associated documentation ",
    "responsible for any errors or any losses or damages arising from its use.",
};

QPushButton* MakeBoldButton(const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    QFont font = button->font();
    font.setBold(true);
    font.setPointSize(10);
    button->setFont(font);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TDisclaimerForm::TDisclaimerForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    BuildControls();
    FormCreate();
}

void TDisclaimerForm::BuildControls()
{
    setWindowTitle(QStringLiteral("Disclaimer"));
    setModal(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(41);
    AcceptButton = MakeBoldButton(QStringLiteral("I Accept"), Panel1);
    DontAcceptButton = MakeBoldButton(QStringLiteral("I Do Not Accept"), Panel1);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    buttons->addWidget(AcceptButton);
    buttons->addStretch();
    buttons->addWidget(DontAcceptButton);
    buttons->addStretch();

    auto* column = new QVBoxLayout(this);
    column->addWidget(Memo1);
    column->addWidget(Panel1);
    resize(520, 261);

    connect(AcceptButton, &QPushButton::clicked, this, &TDisclaimerForm::AcceptButtonClick);
    connect(DontAcceptButton, &QPushButton::clicked, this, &TDisclaimerForm::DontAcceptButtonClick);
}

void TDisclaimerForm::FormCreate()
{
    accepted_ = false;
    Memo1->clear();
    for (const char* line : kDisclaimerLines) {
        Memo1->appendPlainText(QString::fromUtf8(line));
    }
    Memo1->moveCursor(QTextCursor::Start);
}

void TDisclaimerForm::AcceptButtonClick()
{
    accepted_ = true;
    accept();
}

void TDisclaimerForm::DontAcceptButtonClick()
{
    accepted_ = false;
    reject();
}

} // namespace tallymere
