/*
 * Turns the menu model into Qt actions, walking nested entries recursively, and routes a chosen
 * action back to the coordinator with the key stored on it. It also supplies the clipboard writer
 * the coordinator uses for text.
 */
#include "Tovrin/browserui/browser_item_menu_builder.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tovrin {

namespace {

void addEntries(QMenu& menu, const std::vector<BrowserItemMenuEntry>& entries, BrowserHostCoordinatorBase& coordinator) {
    // The menu can outlive the coordinator; this pointer turns null then, and choosing an entry
    // does nothing.
    QPointer<BrowserHostCoordinatorBase> owner(&coordinator);
    for (const auto& entry : entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        if (!entry.submenu.empty()) {
            auto* sub = menu.addMenu(QString::fromStdString(entry.submenuTitle.empty() ? entry.title : entry.submenuTitle));
            sub->menuAction()->setText(QString::fromStdString(entry.title));
            sub->menuAction()->setObjectName(QString::fromStdString(entry.identifier));
            sub->setObjectName(QString::fromStdString(entry.identifier));
            addEntries(*sub, entry.submenu, coordinator);
            continue;
        }
        auto* action = menu.addAction(QString::fromStdString(entry.title));
        action->setObjectName(QString::fromStdString(entry.identifier));
        action->setData(entry.itemKey);
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        // An entry without an action still appears, but choosing it runs nothing.
        if (!entry.action) continue;
        // Copied, because the model may be gone by the time the user chooses.
        const BrowserItemMenuAction chosen = *entry.action;
        // With the menu as context, the connection ends when the menu is destroyed.
        QObject::connect(action, &QAction::triggered, &menu, [owner, action, chosen] {
            if (owner) owner->performMenuAction(chosen, action->data());
        });
    }
}

}  // namespace

std::unique_ptr<QMenu> buildBrowserItemMenu(const BrowserItemMenu& model, BrowserHostCoordinatorBase& coordinator,
                                            QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    addEntries(*menu, model.entries, coordinator);
    return menu;
}

// The writer captures nothing, so the coordinator can keep it for any length of time.
void useDesktopClipboard(BrowserHostCoordinatorBase& coordinator) {
    coordinator.setTextClipboard([](const std::string& text) {
        if (auto* clipboard = QGuiApplication::clipboard())
            clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
    });
}

}  // namespace tovrin
