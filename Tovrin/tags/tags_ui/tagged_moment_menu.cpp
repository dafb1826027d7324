/*
 * Turns a content value into a popup menu whose items keep working after the function returns. The
 * content moves into shared storage, and that one copy supplies the entries, their enabled state
 * and the action run on a click.
 */
#include "Tovrin/tags/tags_ui/tagged_moment_menu.h"

#include <QMenu>

#include <memory>

namespace tovrin {

QMenu* makeTaggedMomentMenu(TaggedMomentMenuContent content, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(kTaggedMomentMenuID));
    // Every action runs the one content the menu was built from.
    const auto shared = std::make_shared<const TaggedMomentMenuContent>(std::move(content));
    for (const TaggedMomentMenuEntry& entry : taggedMomentMenuEntries(*shared)) {
        if (entry.kind == TaggedMomentMenuEntry::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(entry.title));
        action->setObjectName(QString::fromLatin1(kTaggedMomentMenuID) + QLatin1Char('.') +
                              QString::fromLatin1(taggedMomentMenuEntryKindName(entry.kind)));
        // Disabled where the tag controller would refuse the playhead.
        action->setEnabled(taggedMomentMenuEntryEnabled(*shared, entry));
        // The entry is captured by value because the loop's reference ends with the loop. With the
        // menu as context, the connection ends when the menu is deleted.
        QObject::connect(action, &QAction::triggered, menu,
                         [shared, entry] { runTaggedMomentMenuEntry(*shared, entry); });
    }
    return menu;
}

}  // namespace tovrin
