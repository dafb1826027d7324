#include "Tovrin/design/settings_page.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace tovrin {

QVBoxLayout* setUpSettingsPage(QScrollArea* page, Qt::ScrollBarPolicy vertical) {
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->setVerticalScrollBarPolicy(vertical);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(22);
    page->setWidget(content);
    return column;
}

}  // namespace tovrin
