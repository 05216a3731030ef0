/*
 * Loads a Markdown guide from the program's resources into a text browser, shrinks its wide
 * pictures and builds a contents tree from its headings. AnchorOf ties the parts together: tree
 * items store the anchor it makes from a heading, and a link's fragment or a clicked item's anchor
 * goes to ShowSection, which looks for the heading that yields the same string. The browser's text
 * cursor is shared state: ShowSection moves it to the heading, and Find starts from it. Two free
 * functions at the end keep a section anchor on a widget, apart from the window class.
 */
#include "windows/UserGuideWindow.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QImage>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextBrowser>
#include <QTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tallymere
{
namespace
{

// Key of the dynamic property that NameGuideSection writes and GuideSectionOf reads; both must use
// the same one.
constexpr const char* kGuideSectionProperty = "tallymereGuideSection";

// The heading block whose anchor is `anchor`, or an invalid block.
QTextBlock GuideHeadingBlock(const QTextDocument& document, const QString& anchor)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Anchors are not stored in the document, so each heading's is worked out afresh from its
        // text. If two headings give the same anchor, the first one wins.
        if (block.blockFormat().headingLevel() > 0 &&
            UserGuideWindow::AnchorOf(block.text()) == anchor)
            return block;
    }
    return {};
}

// The widest a picture is drawn: wider ones are scaled down, proportions
// kept, so that a window's picture fits beside the contents list.
constexpr int kWidestGuidePicture = 560;

void ScaleDownWideGuidePictures(QTextBrowser& browser)
{
    QTextDocument& document = *browser.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            if (!format.isValid())
                continue;
            // The name in the Markdown may be relative, so it is resolved against the guide's own
            // address. The resource can come back as a ready image or as the file's raw bytes, and
            // both are handled below.
            const QVariant loaded = browser.loadResource(
                QTextDocument::ImageResource, browser.source().resolved(format.name()));
            const QImage picture = loaded.canConvert<QImage>()
                                       ? loaded.value<QImage>()
                                       : QImage::fromData(loaded.toByteArray());
            // A picture that failed to load is null and keeps its format. Past this check the
            // width is above the limit, so the division below can't be by zero.
            if (picture.isNull() || picture.width() <= kWidestGuidePicture)
                continue;
            format.setWidth(kWidestGuidePicture);
            // The height shrinks by the same ratio as the width: a picture of 1120 by 700 becomes
            // 560 by 350. The arithmetic is done in double, so the fraction isn't cut off.
            format.setHeight(double(picture.height()) * kWidestGuidePicture / picture.width());
            // The selection spans just this fragment, so the new size doesn't touch the text
            // around it.
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

} // namespace

const char* const UserGuideWindow::kSource = "qrc:/guide/docs/guide/guide.md";

UserGuideWindow::UserGuideWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Tallymere User Guide"));
    Browser = new QTextBrowser;
    // Links are followed here: a section link moves to its heading (the
    // Markdown's headings carry no anchors of their own), the web opens
    // outside.
    Browser->setOpenLinks(false);
    Browser->document()->setDocumentMargin(12);
    // Relative pictures resolve beside the guide, inside the resources.
    Browser->setSource(QUrl(QString::fromLatin1(kSource)), QTextDocument::MarkdownResource);
    // Must come after setSource, since it walks the loaded document; FillContents below depends on
    // the same order.
    ScaleDownWideGuidePictures(*Browser);
    connect(Browser, &QTextBrowser::anchorClicked, this, &UserGuideWindow::FollowLink);

    Contents = new QTreeWidget;
    Contents->setHeaderHidden(true);
    Contents->setRootIsDecorated(false);
    FillContents();
    // Activation covers the keyboard and itemClicked a plain click. Where one click raises both
    // signals, ShowSection runs twice with the same result.
    connect(Contents, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { ShowSection(item->data(0, Qt::UserRole).toString()); });
    connect(Contents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ShowSection(item->data(0, Qt::UserRole).toString()); });

    FindBox = new QLineEdit;
    FindBox->setPlaceholderText(QStringLiteral("Find in the guide (Ctrl+F)"));
    FindBox->setClearButtonEnabled(true);
    NextButton = new QPushButton(QStringLiteral("&Next"));
    PreviousButton = new QPushButton(QStringLiteral("&Previous"));
    FindStatus = new QLabel;
    connect(FindBox, &QLineEdit::returnPressed, this, &UserGuideWindow::FindNext);
    connect(NextButton, &QPushButton::clicked, this, &UserGuideWindow::FindNext);
    connect(PreviousButton, &QPushButton::clicked, this, &UserGuideWindow::FindPrevious);
    // Editing the search text removes a "Not found" that belonged to the earlier text.
    connect(FindBox, &QLineEdit::textChanged, FindStatus, &QLabel::clear);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        FindBox->setFocus(Qt::ShortcutFocusReason);
        FindBox->selectAll();
    });

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(FindBox, 1);
    findRow->addWidget(PreviousButton);
    findRow->addWidget(NextButton);
    findRow->addWidget(FindStatus);
    auto* splitter = new QSplitter;
    splitter->addWidget(Contents);
    splitter->addWidget(Browser);
    // Index 1 is the browser, so extra width goes to the text rather than to the contents list.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 620});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(findRow);
    layout->addWidget(splitter, 1);
    resize(920, 660);
}

QString UserGuideWindow::AnchorOf(const QString& heading)
{
    QString anchor;
    for (const QChar c : heading.trimmed().toLower()) {
        // Each blank gives its own dash, and runs aren't merged: "Save & load" becomes
        // "save--load", because the "&" is dropped and the blanks on both sides stay.
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
        else if (c.isSpace())
            anchor += QLatin1Char('-');
    }
    return anchor;
}

void UserGuideWindow::FillContents()
{
    const QTextDocument& document = *Browser->document();
    QTreeWidgetItem* section = nullptr;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 2 || level > 3)
            continue; // the title is the window's, and deeper headings are too fine
        auto* item = new QTreeWidgetItem({block.text().trimmed()});
        item->setData(0, Qt::UserRole, AnchorOf(block.text()));
        // Level 3 headings go under the latest top-level item. One that comes before any level 2
        // heading becomes a top-level item itself, and later level 3 headings then nest under it.
        if (level == 3 && section != nullptr) {
            section->addChild(item);
        } else {
            Contents->addTopLevelItem(item);
            section = item;
        }
    }
    Contents->expandAll();
}

bool UserGuideWindow::ShowSection(const QString& anchor)
{
    const QTextBlock heading = GuideHeadingBlock(*Browser->document(), anchor);
    QScrollBar& scroll = *Browser->verticalScrollBar();
    // The contents list keeps its current item in this case, as the return comes before the loop
    // that selects one.
    if (!heading.isValid()) {
        Browser->moveCursor(QTextCursor::Start);
        scroll.setValue(scroll.minimum());
        return false;
    }
    // Besides marking the place, this makes the next Find start from the section shown. The scroll
    // comes afterwards because setting the cursor alone doesn't put the heading at the top.
    Browser->setTextCursor(QTextCursor(heading));
    ScrollToTop(heading);
    // A window just made lays its text out again once shown, at its real
    // width, which moves the heading: put it at the top once more then.
    QTimer::singleShot(0, this, [this, anchor] {
        // The block is looked up again by its anchor instead of being kept from the first pass.
        // With `this` as the timer's context, the call is dropped if the window is destroyed
        // first.
        const QTextBlock again = GuideHeadingBlock(*Browser->document(), anchor);
        if (again.isValid())
            ScrollToTop(again);
    });
    // Selecting an item from code raises neither itemClicked nor itemActivated, so this doesn't
    // call ShowSection again.
    for (QTreeWidgetItemIterator it(Contents); *it != nullptr; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == anchor)
            Contents->setCurrentItem(*it);
    }
    return true;
}

void UserGuideWindow::ScrollToTop(const QTextBlock& heading)
{
    const QRectF place = Browser->document()->documentLayout()->blockBoundingRect(heading);
    // The scroll bar limits the value to its range, so a heading near the end of the guide may
    // stay below the top edge.
    Browser->verticalScrollBar()->setValue(static_cast<int>(place.top()));
}

void UserGuideWindow::FollowLink(const QUrl& url)
{
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
        url.scheme() == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
        return;
    }
    // Only the fragment counts here, and any path before it is ignored. A link with neither a web
    // scheme nor a fragment does nothing, while an unknown fragment shows the guide's start.
    if (url.hasFragment())
        ShowSection(url.fragment());
}

bool UserGuideWindow::FindNext()
{
    return Find(false);
}

bool UserGuideWindow::FindPrevious()
{
    return Find(true);
}

bool UserGuideWindow::Find(bool backward)
{
    const QString text = FindBox->text();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    const QTextDocument& document = *Browser->document();
    // With a match selected, the search goes on from the selection's end, or from its start when
    // going backward, so repeated calls step from match to match. Leaving out FindCaseSensitively
    // is what makes case ignored.
    QTextCursor found = document.find(text, Browser->textCursor(), flags);
    // With matches at positions 10 and 50 and the second selected, Next finds nothing further,
    // restarts at 0 and selects the one at 10. A sole match is found again this way and still
    // counts as success.
    if (found.isNull()) { // round the end, from the other side
        QTextCursor from(Browser->document());
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = document.find(text, from, flags);
    }
    if (found.isNull()) {
        FindStatus->setText(QStringLiteral("Not found"));
        return false;
    }
    FindStatus->clear();
    Browser->setTextCursor(found);
    Browser->ensureCursorVisible();
    return true;
}

void NameGuideSection(QWidget& window, const char* anchor)
{
    // A dynamic property lets any QWidget carry an anchor without a common base class.
    window.setProperty(kGuideSectionProperty, QString::fromLatin1(anchor));
}

QString GuideSectionOf(const QWidget* window)
{
    // A property that was never set reads as an invalid QVariant, whose string is empty, so an
    // unnamed window gives the same answer as a null one.
    return window == nullptr ? QString() : window->property(kGuideSectionProperty).toString();
}

} // namespace tallymere
