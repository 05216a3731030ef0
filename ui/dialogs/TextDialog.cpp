/*
 * Stacks a read-only text box above a fixed-height button panel and fills the box from a stored
 * copy of the lines. The constructor leaves the row without buttons; derived classes put theirs in
 * through AddButton, which needs the row the constructor made.
 */
#include "dialogs/TextDialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallymere
{

TextDialog::TextDialog(const QString& caption, const QStringList& lines, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      lines_(lines)
{
    setWindowTitle(caption);
    setModal(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(41);
    buttonRow_ = new QHBoxLayout(Panel1);
    // This leading stretch pairs with the one AddButton puts after each button: two buttons give
    // stretch, button, stretch, button, stretch, so the gaps stay equal.
    buttonRow_->addStretch();

    auto* column = new QVBoxLayout(this);
    column->addWidget(Memo1);
    column->addWidget(Panel1);

    ShowLines();
}

QPushButton* TextDialog::AddButton(const QString& caption)
{
    auto* button = new QPushButton(caption, Panel1);
    buttonRow_->addWidget(button);
    buttonRow_->addStretch();
    return button;
}

void TextDialog::ShowLines()
{
    Memo1->clear();
    for (const QString& line : lines_) {
        Memo1->appendPlainText(line);
    }
    Memo1->moveCursor(QTextCursor::Start);
}

} // namespace tallymere
