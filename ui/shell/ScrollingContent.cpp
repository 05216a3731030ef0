#include "shell/ScrollingContent.h"

#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

namespace tallymere
{
namespace
{

// The scroll area's name: it marks a window whose content scrolls.
const char* const kScrollerName = "scrollingContent";

} // namespace

void ScrollWhenSmall(QWidget& window)
{
    QLayout* content = window.layout();
    if (content == nullptr) {
        return;
    }
    const QSize size = window.size();
    auto* page = new QWidget;
    // Setting a layout that belongs to another widget takes it off that
    // widget, and the widgets it lays out come along to the page.
    page->setLayout(content);
    auto* scroller = new QScrollArea(&window);
    scroller->setObjectName(QLatin1String(kScrollerName));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(page);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroller);
    window.resize(size);
}

QWidget& ContentPage(QWidget& window)
{
    return const_cast<QWidget&>(ContentPage(std::as_const(window)));
}

const QWidget& ContentPage(const QWidget& window)
{
    const auto* scroller = window.findChild<const QScrollArea*>(QLatin1String(kScrollerName),
                                                                Qt::FindDirectChildrenOnly);
    if (scroller == nullptr || scroller->widget() == nullptr) {
        return window;
    }
    return *scroller->widget();
}

} // namespace tallymere
