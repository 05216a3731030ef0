#include "AboutBox.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallymere
{
namespace
{

// The blanks at the start and end of several lines are part of the layout
// of this text and are kept as they are.
const char* const kAboutLines[] = {
    " The Tallymere project",
    "     Tallymere developers",
    "     Tools for the study of animal behaviour",
    "     Reached through the Tallymere project's pages",
    "",
    "Instructions for use are available at the author's web site.",
    "",
    "This program supports Bayesian analysis of linear dominance ",
    "  hierarchies.  Specifically, it allows the user to find the",
    "  posterior probability of various orderings of individuals",
    "  within the hierarchy.",
    "The input file must be a CODA file produced by the WinBUGS",
    "  package, monitoring only the strengths (d[i] values) of ",
    "  the individuals.",
    "The method is described in the documentation of the",
    "  Tallymere project; further information is available at",
    "  the author's web site.",
    "",
    "    Version 1.2.2  November 6, 2009",
};

int WidestLine(const QFontMetrics& metrics)
{
    int widest = 0;
    for (const char* line : kAboutLines) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(line)));
    }
    return widest;
}

} // namespace

TAbout::TAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    BuildControls();
    FormCreate();
}

void TAbout::BuildControls()
{
    setWindowTitle(QStringLiteral("About"));
    setModal(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(41);
    Button1 = new QPushButton(QStringLiteral("OK"), Panel1);
    Button1->setDefault(true);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addStretch();

    auto* column = new QVBoxLayout(this);
    column->addWidget(Memo1);
    column->addWidget(Panel1);

    // Wide enough for the longest line in the font this system uses.
    const int textWidth = WidestLine(Memo1->fontMetrics()) + 40;
    resize(std::max(305, textWidth), 400);

    connect(Button1, &QPushButton::clicked, this, &TAbout::Button1Click);
}

void TAbout::FormCreate()
{
    Memo1->clear();
    for (const char* line : kAboutLines) {
        Memo1->appendPlainText(QString::fromUtf8(line));
    }
    Memo1->moveCursor(QTextCursor::Start);
}

void TAbout::Button1Click()
{
    accept();
}

} // namespace tallymere
