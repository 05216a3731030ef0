/*
 * Builds the panel's text and buttons once, fixes its size, and after that only moves it. The
 * constructor registers the panel as an event filter on its parent, so a resize of the parent
 * passes through eventFilter, which has CentreOnParent place the panel afresh.
 */
#include "shell/StartPanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tallymere
{

StartPanel::StartPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("StartPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    auto* heading = new QLabel(QStringLiteral("<b>Rank the individuals of a group</b>"), this);
    Text = new QLabel(
        QStringLiteral("Open the strengths d[i] an MCMC package sampled (a CODA output file, a "
                       "CODA index with its chains, or a CSV of draws), or a table of contests "
                       "(who beat whom, as a list or a matrix): the program fits the dominance "
                       "model to it and asks how first.<br><br>"
                       "Then <b>(2) Analyze</b> ranks the individuals. Files can also be dropped "
                       "on this window."),
        this);
    Text->setWordWrap(true);
    OpenSamplesButton = new QPushButton(QStringLiteral("Open sample files…"), this);
    OpenSamplesButton->setToolTip(QStringLiteral("The same as (1) Load Coda File"));
    FitTableButton = new QPushButton(QStringLiteral("Fit a contest table…"), this);
    FitTableButton->setToolTip(
        QStringLiteral("Choose a table of contests; the fit's settings are asked next"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OpenSamplesButton);
    buttons->addWidget(FitTableButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(heading);
    layout->addWidget(Text);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setFixedWidth(420);
    // Needs the filled layout, which the size hint comes from; with the size fixed, centring only
    // has to move the panel.
    setFixedHeight(sizeHint().height());

    // The parent is used without a test, so it must not be null.
    parent->installEventFilter(this);
    CentreOnParent();
}

bool StartPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The parent already has its new size when this event arrives, so its rectangle can be read at
    // once.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        CentreOnParent();
    }
    return QFrame::eventFilter(watched, event);
}

void StartPanel::CentreOnParent()
{
    const QRect room = parentWidget()->rect();
    QRect placed = rect();
    placed.moveCenter(room.center());
    // In a parent 800 wide the panel, 420 wide, lands at x = 190; in one 300 wide it would land at
    // -60, and the clamp to 0 keeps its left edge in view.
    move(std::max(0, placed.x()), std::max(0, placed.y()));
}

} // namespace tallymere
