#include "windows/UserGuideWindow.h"

#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace tallymere
{

const char* const UserGuideWindow::kSource = "qrc:/guide/README.md";

UserGuideWindow::UserGuideWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Tallymere User Guide"));
    Browser = new QTextBrowser(this);
    Browser->setOpenExternalLinks(true);
    Browser->document()->setDocumentMargin(12);
    // Relative links and pictures resolve beside the README, inside the
    // program's resources.
    Browser->setSource(QUrl(QString::fromLatin1(kSource)), QTextDocument::MarkdownResource);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
    resize(820, 640);
}

} // namespace tallymere
