/*
 * Shows the text report of an analysis in an editable text box, with a note below it that appears
 * when there are many individuals. The report is emptied with ClearText and built with AddLine,
 * and read back through LineCount, GetLine and Lines. These rest on noLines_, because an empty
 * document still holds one block and cannot tell no lines from one blank line. Copying is offered
 * in either form of the window, printing only when it was constructed with dialogs.
 */
#include "windows/TextChild.h"

#include "windows/UserGuideWindow.h"
#include "shell/Printing.h"
#include "shell/ScrollingContent.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tallymere
{
// The report is a table aligned with blanks, so it needs a fixed-pitch font.
QFont ReportFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The box and the printout both use this font, so the columns line up in both.
    font.setPointSize(9);
    return font;
}

TTextChild::TTextChild(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Analysis"));
    NameGuideSection(*this, "read-the-analysis-and-the-95-credible-set");

    Memo1 = new QPlainTextEdit(this);
    Memo1->setFont(ReportFont());
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A report can run to many thousands of lines; an undo history of every
    // appended line would cost more memory than the text itself.
    Memo1->setUndoRedoEnabled(false);
    // This text stays at the top of the report unless ClearText runs before the first AddLine.
    Memo1->setPlainText(QStringLiteral("Memo1"));

    ManyIndividualsNote = new QLabel(
        QStringLiteral("With %1 or more individuals every single ordering is unlikely: see "
                       "<a href=\"#rank-probabilities\">Rank Probabilities</a> for each "
                       "individual's rank.")
            .arg(kManyIndividuals),
        this);
    ManyIndividualsNote->setObjectName(QStringLiteral("ManyIndividualsNote"));
    ManyIndividualsNote->setWordWrap(true);
    ManyIndividualsNote->setTextFormat(Qt::RichText);
    ManyIndividualsNote->setContentsMargins(6, 3, 6, 3);
    ManyIndividualsNote->hide();
    // By default QLabel does not follow a link itself but emits this signal.
    connect(ManyIndividualsNote, &QLabel::linkActivated, this,
            &TTextChild::RankProbabilitiesRequested);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Memo1);
    layout->addWidget(ManyIndividualsNote);
    // A window tiled small scrolls to the notes above and below the report
    // instead of cutting their wrapped lines short.
    ScrollWhenSmall(*this);

    // Whatever the user types makes the text hold lines again.
    connect(Memo1->document(), &QTextDocument::contentsChanged, this, [this] {
        // Clearing also ends up here, but with an empty document, so it leaves the flag to
        // ClearText.
        if (!Memo1->document()->isEmpty()) {
            noLines_ = false;
        }
    });
}

int TTextChild::LineCount() const
{
    return noLines_ ? 0 : Memo1->document()->blockCount();
}

QString TTextChild::GetLine(int i) const
{
    // An index out of range gives an empty string, just like a blank line; LineCount tells them
    // apart.
    if (i < 0 || i >= LineCount()) {
        return {};
    }
    return Memo1->document()->findBlockByNumber(i).text();
}

void TTextChild::ClearText()
{
    Memo1->clear();
    noLines_ = true;
}

void TTextChild::AddLine(const QString& text)
{
    // A cursor of its own leaves the user's cursor and selection in the box in place.
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    // After ClearText the first line goes into the block that is already there; a new block would
    // leave a blank line on top.
    if (!noLines_) {
        cursor.insertBlock();
    }
    cursor.insertText(text);
    // Needed for a blank first line: inserting empty text leaves the document empty, so the
    // contentsChanged handler would not reset the flag.
    noLines_ = false;
}

void TTextChild::NoteIndividualCount(int individuals)
{
    ManyIndividualsNote->setVisible(individuals >= kManyIndividuals);
}

QStringList TTextChild::Lines() const
{
    QStringList lines;
    const int count = LineCount();
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        lines.append(GetLine(i));
    }
    return lines;
}

// Only the address is kept, so dialogs must outlive the window.
TTextChild::TTextChild(UserDialogs& dialogs, QWidget* parent) : TTextChild(parent)
{
    dialogs_ = &dialogs;
}

QList<WindowCommand> TTextChild::OfferedCommands() const
{
    if (dialogs_ == nullptr)
        return {WindowCommand::Copy};
    return {WindowCommand::Copy, WindowCommand::Print};
}

void TTextChild::RunCommand(WindowCommand command)
{
    if (command == WindowCommand::Copy) {
        // A selection limits copying but not printing, which takes all lines.
        if (Memo1->textCursor().hasSelection())
            Memo1->copy(); // as the text box itself copies it
        else
            QGuiApplication::clipboard()->setText(Lines().join(QLatin1Char('\n')));
    } else if (command == WindowCommand::Print && dialogs_ != nullptr) {
        PrintThroughDialog(
            *dialogs_, this, [this] { return std::optional<QStringList>(Lines()); }, ReportFont());
    }
}

QString TTextChild::CommandTip(WindowCommand command) const
{
    return command == WindowCommand::Copy
               ? QStringLiteral("Copy the selected text, or the whole report")
               : QStringLiteral("Print the report, each line indented by four blanks");
}

} // namespace tallymere
