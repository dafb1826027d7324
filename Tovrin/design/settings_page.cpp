#include "Tovrin/design/settings_page.h"

#include "Tovrin/design/scroll_anchor.h"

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
    // The panel's column, and under it the room the anchor keeps.
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(22);
    outer->addLayout(column, 1);
    page->setWidget(content);
    // Refreshes add and drop rows: what the pointer is over stays put.
    new ScrollAnchor(page, outer);
    return column;
}

}  // namespace tovrin
