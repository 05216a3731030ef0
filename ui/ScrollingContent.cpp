#include "ScrollingContent.h"

#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace tallymere
{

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
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(page);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroller);
    window.resize(size);
}

} // namespace tallymere
