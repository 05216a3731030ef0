#pragma once

#include "shell/WindowCommands.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace tallymere
{

class UserDialogs;

// The fixed-pitch font the Analysis window shows the report in, and prints
// it in, so that the report's columns line up.
QFont ReportFont();

// The "Analysis" child window: the report text of the analyses, one line of
// the text box per report line. The user may also type into it. The window
// frees itself when closed. Its commands: Copy (the selected text, or the
// whole text when nothing is selected) and, given the dialogs, Print (its
// lines as "(3) Print" prints them).
class TTextChild : public QWidget, public WindowCommands
{
    Q_OBJECT
public:
    explicit TTextChild(QWidget* parent = nullptr);
    // `dialogs` must outlive the window.
    explicit TTextChild(UserDialogs& dialogs, QWidget* parent = nullptr);

    QList<WindowCommand> OfferedCommands() const override;
    void RunCommand(WindowCommand command) override;
    QString CommandTip(WindowCommand command) const override;

    // The number of lines; 0 right after ClearText.
    int LineCount() const;
    // Line i, counted from 0; an empty text for a line that does not exist.
    QString GetLine(int i) const;
    // Removes every line.
    void ClearText();
    // Appends `text` as one line below the others.
    void AddLine(const QString& text);

    // Lines 0..LineCount() - 1 as the text box holds them now, what the user
    // typed included: what "(3) Print" prints.
    QStringList Lines() const;

    // The line under the report that points to Rank Probabilities, shown
    // when the latest analysis in this window had `individuals` of at least
    // kManyIndividuals: with that many, every single ordering is unlikely.
    // It is no line of the report: the text, its copy and its print are
    // the same with it or without it.
    void NoteIndividualCount(int individuals);
    static constexpr int kManyIndividuals = 20;

    QPlainTextEdit* Memo1 = nullptr;
    // The pointer to Rank Probabilities; its link emits
    // RankProbabilitiesRequested.
    QLabel* ManyIndividualsNote = nullptr;

signals:
    void RankProbabilitiesRequested();

private:
    // A text box always holds at least one (possibly empty) line; this tells
    // "no lines" apart from "one empty line".
    bool noLines_ = false;
    UserDialogs* dialogs_ = nullptr;
};

} // namespace tallymere
