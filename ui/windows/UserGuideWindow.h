#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBlock;
class QTextBrowser;
class QTreeWidget;
class QUrl;

namespace tallymere
{

// The "User Guide" window: the guide for users (docs/guide/guide.md, with the
// pictures it shows) built into the program, read offline. Beside the text,
// a contents list of its sections; above it, a find box (Ctrl+F) with Next
// and Previous. Links inside the guide move within it; a web address opens
// in the desktop's browser. A window of its own beside the main window,
// owned by the widget given as parent; nothing here fails (a guide missing
// from the build shows an empty page).
class UserGuideWindow : public QWidget
{
    Q_OBJECT
public:
    explicit UserGuideWindow(QWidget* parent = nullptr);

    // Where the guide is built in: the Markdown resource.
    static const char* const kSource;

    // The anchor a heading goes by, as GitHub makes it, so that the guide's
    // own links work both here and on the web: lower case, letters, digits,
    // '-' and '_' kept, blanks made '-', the rest left out
    // ("Read the analysis and the 95% credible set" ->
    // "read-the-analysis-and-the-95-credible-set").
    static QString AnchorOf(const QString& heading);

    // Shows the section whose heading has `anchor` at the top, its heading
    // as the text cursor's block, and selects it in the contents. False,
    // and the guide shown from its start, when no heading has it (an empty
    // anchor included).
    bool ShowSection(const QString& anchor);

    // The next (or previous) match of the find box's text, case ignored,
    // going round the end; the match is selected. False, with "Not found"
    // beside the box and the selection left, when the guide lacks it.
    bool FindNext();
    bool FindPrevious();

    QTextBrowser* Browser = nullptr;
    QTreeWidget* Contents = nullptr; // one item per section, its anchor as data
    QLineEdit* FindBox = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* PreviousButton = nullptr;
    QLabel* FindStatus = nullptr;

private:
    void FillContents();
    void ScrollToTop(const QTextBlock& heading);
    void FollowLink(const QUrl& url);
    bool Find(bool backward);
};

// Which section of the guide explains a window: each kind of child window
// names its anchor when it is made, and F1 in the main window opens the
// guide there.
void NameGuideSection(QWidget& window, const char* anchor);
// The anchor `window` named, or empty for none (or a null window).
QString GuideSectionOf(const QWidget* window);

} // namespace tallymere
