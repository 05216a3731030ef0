#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tallymere
{

// The "About" box of "(5) Help". Created once with the main window; "OK"
// hides it so that it can be shown again.
class TAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TAbout(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;

    void Button1Click();

private:
    void FormCreate();
    void BuildControls();
};

} // namespace tallymere
