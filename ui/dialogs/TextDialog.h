#pragma once

#include <QDialog>
#include <QStringList>

class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tallymere
{

// A modal dialog that shows fixed lines of text in a read-only box above a
// row of centred buttons: the frame of the start-up disclaimer and of the
// About box, which add their own buttons. The dialog owns its controls; it
// is owned by its Qt parent or by whoever runs it.
class TextDialog : public QDialog
{
    Q_OBJECT
public:
    // The box shows `lines`, one per line, scrolled to the top.
    TextDialog(const QString& caption, const QStringList& lines, QWidget* parent);

    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Panel1 = nullptr;

protected:
    // Adds a button at the right end of the row, with even space on both of
    // its sides. The dialog owns it.
    QPushButton* AddButton(const QString& caption);

private:
    void ShowLines();

    QStringList lines_;
    QHBoxLayout* buttonRow_ = nullptr;
};

} // namespace tallymere
