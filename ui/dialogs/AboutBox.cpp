#include "dialogs/AboutBox.h"

#include "Version.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

namespace tallymere
{
namespace
{

// The blanks at the start and end of several lines are part of the layout
// of this text and are kept as they are.
const QStringList kAboutLines = {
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
    "    Version " TALLYMERE_VERSION,
};

int WidestLine(const QFontMetrics& metrics)
{
    int widest = 0;
    for (const QString& line : kAboutLines) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

} // namespace

TAbout::TAbout(QWidget* parent) : TextDialog(QStringLiteral("About"), kAboutLines, parent)
{
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Button1 = AddButton(QStringLiteral("OK"));
    Button1->setDefault(true);

    // Wide enough for the longest line in the font this system uses.
    const int textWidth = WidestLine(Memo1->fontMetrics()) + 40;
    resize(std::max(305, textWidth), 400);

    connect(Button1, &QPushButton::clicked, this, &TAbout::Button1Click);
}

void TAbout::Button1Click()
{
    accept();
}

} // namespace tallymere
