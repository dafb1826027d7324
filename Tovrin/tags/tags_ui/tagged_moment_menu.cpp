#include "Tovrin/tags/tags_ui/tagged_moment_menu.h"

#include <QMenu>

#include <memory>

namespace tovrin {

QMenu* makeTaggedMomentMenu(TaggedMomentMenuContent content, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(kTaggedMomentMenuID));
    // Every action runs the one content the menu was built from.
    const auto shared = std::make_shared<const TaggedMomentMenuContent>(std::move(content));
    const std::vector<TaggedMomentMenuEntry> entries = taggedMomentMenuEntries(*shared);
    std::size_t tagEntries = 0;
    for (const auto& entry : entries)
        if (entry.kind == TaggedMomentMenuEntry::Kind::showMoments) ++tagEntries;

    QMenu* tagMenu = nullptr;
    for (const TaggedMomentMenuEntry& entry : entries) {
        if (entry.kind == TaggedMomentMenuEntry::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QMenu* into = menu;
        if (entry.kind == TaggedMomentMenuEntry::Kind::showMoments && tagEntries > 1) {
            if (!tagMenu) tagMenu = menu->addMenu(QStringLiteral("Show Moments"));
            into = tagMenu;
        }
        QAction* action = into->addAction(QString::fromStdString(entry.title));
        action->setObjectName(QString::fromLatin1(kTaggedMomentMenuID) + QLatin1Char('.') +
                              QString::fromLatin1(taggedMomentMenuEntryKindName(entry.kind)));
        QObject::connect(action, &QAction::triggered, menu,
                         [shared, entry] { runTaggedMomentMenuEntry(*shared, entry); });
    }
    return menu;
}

}  // namespace tovrin
