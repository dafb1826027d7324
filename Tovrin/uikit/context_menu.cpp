/*
 * Opens menus on request and paints marked items in the error colour. attachContextMenu asks its
 * factory for a new menu at each request, while markDestructive sets a property on the action and
 * gives the menu a style that reads it back when painting. One style per menu serves all its
 * marked items.
 */
#include "Tovrin/uikit/context_menu.h"

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_widgets.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace tovrin {

namespace {

constexpr const char* kDestructive = "destructive";

// The application's style, with the text of destructive items in the error
// colour; a menu's style knows its items only by their rectangles.
class DestructiveItemStyle final : public QProxyStyle {
public:
    // A second instance is created by name because QProxyStyle takes ownership of its base;
    // handing it the application's style would tie that style's life to one menu.
    DestructiveItemStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* menu = qobject_cast<const QMenu*>(widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // The option carries no action, so the item's centre point is used to find it. Anything
        // but a menu item of a QMenu gives null and is drawn as usual.
        const QAction* action = element == CE_MenuItem && menu && item ? menu->actionAt(item->rect.center()) : nullptr;
        if (!action || !action->isEnabled() || !action->property(kDestructive).toBool())
            return QProxyStyle::drawControl(element, option, painter, widget);
        // The option is const and shared with the caller, so the colours go into a copy.
        QStyleOptionMenuItem destructive(*item);
        const QColor error = appKitColor(TovrinColorRole::error, tovrinDesign(menu));
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            destructive.palette.setColor(role, error);
        QProxyStyle::drawControl(element, &destructive, painter, widget);
    }
};

}  // namespace

void attachContextMenu(QWidget* widget, std::function<QMenu*()> makeMenu) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget, [widget, makeMenu](const QPoint& at) {
        QMenu* menu = makeMenu();
        if (!menu) return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(widget->mapToGlobal(at));
    });
}

void markDestructive(QMenu* menu, QAction* action) {
    action->setProperty(kDestructive, true);
    if (menu->findChild<DestructiveItemStyle*>(QString(), Qt::FindDirectChildrenOnly)) return;
    auto* style = new DestructiveItemStyle;
    // QWidget::setStyle takes no ownership; as a child, the style is deleted with the menu.
    style->setParent(menu);
    menu->setStyle(style);
}

}  // namespace tovrin
