// The menu bar from outside: `ui menus --state FILE.json` prints every menu
// of the bar for a fixture of the state and the focus, `--trigger
// "Menu/Item"` what choosing the item would run; and the gallery's pictures
// of each menu drawn open ("menus.file", …).
#include "command_registry.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/menucommands/menucommands.h"
#include "Tovrin/menucommands/menucommands_ui/library_menu_bar.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/key_mapping.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QFile>
#include <QJsonDocument>
#include <QMenu>
#include <QMenuBar>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// The shortcut row wins over a single key when an item has both. The first sequence is the one
// menuItemsJson prints as the main shortcut, so the order matters; an item with neither gives an
// empty list.
QList<QKeySequence> menuItemSequences(const MenuItem& item) {
    if (item.shortcutRow) return linuxShortcutSequences(*item.shortcutRow);
    if (item.key) return {shortcutSequence(item.key->keyName, item.key->modifiers)};
    return {};
}

// The operation comes as Qt's JSON type and the output uses another, so it is written as compact
// text and parsed again.
Json menuOperationAsJson(const MenuOperation& operation) {
    return Json::parse(QJsonDocument(menuOperationJson(operation)).toJson(QJsonDocument::Compact).toStdString());
}

// Calls itself for submenus, so the output nests as deep as the menus do, and keeps the items in
// menu order.
Json menuItemsJson(const std::vector<MenuItem>& items) {
    Json list = Json::array();
    for (const auto& item : items) {
        // A separator prints its one key and skips the rest, so readers must not expect an id or a
        // title on every entry.
        if (item.kind == MenuItem::Kind::separator) {
            list.push_back({{"separator", true}});
            continue;
        }
        Json entry{{"id", item.id}, {"title", item.title}, {"enabled", item.enabled}};
        // Left out for an item that cannot be checked, so a missing key differs from false.
        if (item.checked) entry["checked"] = *item.checked;
        const auto sequences = menuItemSequences(item);
        // The key is present for every item, with null for no shortcut. Portable text keeps key
        // names the same whatever the system's language.
        entry["shortcut"] = sequences.isEmpty() ? Json(nullptr)
                                                : Json(sequences.front().toString(QKeySequence::PortableText).toStdString());
        // Holds what follows the first sequence: with three sequences, one goes to "shortcut" and
        // two come here.
        if (sequences.size() > 1) {
            Json more = Json::array();
            for (qsizetype i = 1; i < sequences.size(); ++i)
                more.push_back(sequences[i].toString(QKeySequence::PortableText).toStdString());
            entry["alternateShortcuts"] = more;
        }
        if (item.shortcutRow) entry["shortcutRow"] = std::string(item.shortcutRow->action);
        if (!item.interactionID.empty()) entry["interactionID"] = item.interactionID;
        if (!item.argument.empty()) entry["argument"] = item.argument.string();
        // A submenu prints its items and not an operation, even if it has one.
        if (item.kind == MenuItem::Kind::submenu) entry["items"] = menuItemsJson(item.items);
        else if (item.operation) entry["operation"] = menuOperationAsJson(*item.operation);
        list.push_back(std::move(entry));
    }
    return list;
}

int menusCommand(Arguments& a) {
    const std::string path = a.required("state");
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw CommandError("cannot read the fixture " + path, 2);
    std::string error;
    const auto fixture = MenuFixture::fromJson(file.readAll(), &error);
    // An unreadable file and an invalid fixture both exit with 2, but with different messages, and
    // nothing has been printed by then.
    if (!fixture) throw CommandError("invalid fixture " + path + ": " + error, 2);
    const auto menus = MenuModel::menus(fixture->state, fixture->focus);
    if (const auto trigger = a.value("trigger")) {
        // Looked up first so that a mistyped path is an error, while an item that exists but runs
        // nothing prints "dispatched": null and exits with 0.
        const auto item = MenuModel::find(menus, *trigger);
        if (!item) throw CommandError("no menu item " + *trigger, 2);
        // Works from the path, the state and the focus, not from the item found above, so
        // "enabled" and "dispatched" are two separate answers a flow can compare.
        const auto operation = MenuModel::trigger(*trigger, fixture->state, fixture->focus);
        printJson({{"trigger", *trigger},
                   {"enabled", item->enabled},
                   {"dispatched", operation ? menuOperationAsJson(*operation) : Json(nullptr)}});
        return 0;
    }
    Json bar = Json::array();
    for (const auto& menu : menus) bar.push_back({{"id", menu.id}, {"title", menu.title}, {"items", menuItemsJson(menu.items)}});
    printJson({{"menus", bar}});
    return 0;
}

TOVRIN_DEV_COMMAND("ui menus",
                   "Print the menu bar for a fixture of the state and focus: --state FILE.json "
                   "[--trigger \"Menu/Item\"] (what the item would run)",
                   {}, menusCommand);

// One menu of the bar drawn open under the bar, over a temporary state with
// two recent folders and a favourite current folder.
std::unique_ptr<QWidget> openMenuShot(ViewFixture& fixture, const QString& menuId) {
    auto& state = *fixture.make<test::TemporaryAppState>().state;
    // The temporary state's own current folder serves as both the recent location and the
    // favourite, so no folder of the user's is involved.
    const auto folder = std::filesystem::path(state.locationsDestination().currentFolder());
    state.locationsPlaces().noteRecentLocation(folder);
    state.locationsPlaces().addFavorite(folder);
    // Made in the fixture because the menu bar object takes it by reference and lives on after
    // this function returns.
    auto& focused = fixture.make<FocusedValues>();
    auto host = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(host.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QMenuBar(host.get());
    column->addWidget(bar);
    // The host is its parent, so the object lives as long as the returned widget and needs no
    // other owner.
    auto* menus = new LibraryMenuBar(state, *bar, focused, {}, host.get());
    // Refreshed before the menu is looked up, so the picture shows the items for the state
    // prepared above.
    menus->refresh();
    // An id the bar does not know leaves the picture with the bar alone. A QMenu is a popup window
    // by default; as a plain widget it can sit in the host's layout and be rendered with it.
    if (QMenu* open = menus->menu(menuId)) {
        // Drawn in place, as it shows when opened.
        open->setWindowFlags(Qt::Widget);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(4, 0, 0, 0);
        row->addWidget(open);
        // Takes the spare width, so the menu keeps its own width at the left instead of filling
        // the picture.
        row->addStretch(1);
        column->addLayout(row);
    }
    // Does the same for the height and keeps the bar at the top.
    column->addStretch(1);
    return host;
}

// The string passed to openMenuShot is the menu's id within the bar; the gallery name adds the
// "menus." prefix. The sizes are set by hand for each menu, so a menu that gains items may need a
// taller one.
const ViewGalleryEntry kMenusFile("menus.file", "The File menu open over a temporary state", QSize(460, 580),
                                  [](ViewFixture& f) { return openMenuShot(f, QStringLiteral("file")); });
const ViewGalleryEntry kMenusEdit("menus.edit", "The Edit menu open", QSize(460, 300),
                                  [](ViewFixture& f) { return openMenuShot(f, QStringLiteral("edit")); });
const ViewGalleryEntry kMenusView("menus.view", "The View menu open", QSize(460, 260),
                                  [](ViewFixture& f) { return openMenuShot(f, QStringLiteral("view")); });
const ViewGalleryEntry kMenusMomentWatch("menus.momentWatch", "The Moment Watch menu open", QSize(460, 120),
                                         [](ViewFixture& f) { return openMenuShot(f, QStringLiteral("momentWatch")); });
const ViewGalleryEntry kMenusNavigate("menus.navigate", "The Navigate menu open", QSize(460, 210),
                                      [](ViewFixture& f) { return openMenuShot(f, QStringLiteral("navigate")); });
const ViewGalleryEntry kMenusPlayback("menus.playback", "The Playback menu open", QSize(460, 280),
                                      [](ViewFixture& f) { return openMenuShot(f, QStringLiteral("playback")); });
const ViewGalleryEntry kMenusHelp("menus.help", "The Help menu open", QSize(460, 160),
                                  [](ViewFixture& f) { return openMenuShot(f, QStringLiteral("help")); });

}  // namespace
