#include "Tovrin/uikit/context_menu.h"

namespace tovrin {

void attachContextMenu(QWidget* widget, std::function<QMenu*()> makeMenu) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget, [widget, makeMenu](const QPoint& at) {
        QMenu* menu = makeMenu();
        if (!menu) return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(widget->mapToGlobal(at));
    });
}

}  // namespace tovrin
