#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace tallymere
{

// What the empty main window shows in the middle of its window area: what
// the program opens, and a button for each way in. The main window shows it
// while no child window is open and connects the buttons; the panel keeps
// itself centred on its parent (the window area). Owned by its parent;
// nothing here fails.
class StartPanel : public QFrame
{
    Q_OBJECT
public:
    explicit StartPanel(QWidget* parent);

    QLabel* Text = nullptr;
    // "Open sample files…": the files an MCMC package wrote.
    QPushButton* OpenSamplesButton = nullptr;
    // "Fit a contest table…": a table of who beat whom, which the program
    // recognises and fits.
    QPushButton* FitTableButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CentreOnParent();
};

} // namespace tallymere
