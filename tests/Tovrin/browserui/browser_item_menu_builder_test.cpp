// The item menu as a QMenu, offscreen: entries in order with their
// identifiers, item keys and states, and a chosen action that acts on its
// item, or does nothing once that item has gone.
#include "Tovrin/browserui/browser_item_menu_builder.h"
#include "Tovrin/appstate/locations/locations_destination.h"

#include "tests/support/app_state_services.h"
#include "tests/support/recording_browser_host_calls.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Searches depth first: an entry's own title is compared before its submenu is entered, and the
// first match wins. "Edit Tags…" is found this way inside "Tags". With no match the result is
// null, which the callers either assert on or dereference directly.
QAction* actionTitled(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) return action;
        if (action->menu())
            if (QAction* inner = actionTitled(*action->menu(), title)) return inner;
    }
    return nullptr;
}

TEST(BrowserItemMenuBuilder, ActionsCarryTheirItemAndDoNothingOnceItHasGone) {
    test::TemporaryAppState temporary;
    AppState& state = *temporary.state;
    const std::filesystem::path folder = "/Media/Trip";
    state.locationsDestination().setLibraryDestination(LibraryDestination::directory(folder));
    state.locationsDestination().setCurrentFolder(folder);
    // Both lists are captured by reference in what the coordinator is given, so they are declared
    // before it and outlive it.
    std::vector<Json> calls;
    std::vector<std::string> copied;
    BrowserHostCoordinatorBase coordinator(&state);
    coordinator.setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(calls));
    coordinator.setTextClipboard([&](const std::string& text) { copied.push_back(text); });
    const auto video = FileItem::placeholder(folder / "clip.mov", "clip.mov", false, MediaKind::video, false, std::nullopt);
    const auto day = FileItem::placeholder(folder / "Day", "Day", true, MediaKind::folder, false, std::nullopt);
    // The order given here sets the indices used below: 0 is the video and 1 the folder.
    coordinator.updateItems({video, day});

    auto menu = buildBrowserItemMenu(*coordinator.contextMenu(0), coordinator);
    QStringList titles;
    for (QAction* action : menu->actions()) titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles.join(QLatin1Char('|')).toStdString(),
              "Open|Show in File Manager|Tags|Rename…|Move…|-|Transcribe Once|Move to Trash|-|Copy Path");
    QAction* tags = actionTitled(*menu, QStringLiteral("Tags"));
    ASSERT_TRUE(tags && tags->menu());
    EXPECT_EQ(tags->objectName(), QStringLiteral("tags.context.menu"));
    EXPECT_EQ(actionTitled(*menu, QStringLiteral("Edit Tags…"))->objectName(), QStringLiteral("tags.context"));
    QAction* copy = actionTitled(*menu, QStringLiteral("Copy Path"));
    ASSERT_NE(copy, nullptr);
    // The action carries the item's identifier as text, and that leads back to the path. It does
    // not rely on a row number, which matters once the list changes.
    EXPECT_EQ(browserItemID(copy->data().toString()), folder / "clip.mov");

    copy->trigger();
    actionTitled(*menu, QStringLiteral("Rename…"))->trigger();
    EXPECT_EQ(copied, std::vector<std::string>{"/Media/Trip/clip.mov"});
    // Two actions were triggered but one call was recorded: copying goes to the clipboard
    // function, renaming to the state calls.
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].at("call"), "beginMediaRename");

    auto folderMenu = buildBrowserItemMenu(*coordinator.contextMenu(1), coordinator);
    QAction* transcribe = actionTitled(*folderMenu, QStringLiteral("Transcribe This Folder"));
    ASSERT_NE(transcribe, nullptr);
    EXPECT_TRUE(transcribe->isCheckable());
    EXPECT_FALSE(transcribe->isChecked());
    EXPECT_FALSE(actionTitled(*folderMenu, QStringLiteral("Enable Visual Search for This Folder"))->isEnabled());

    // The listing reloads without the video while its menu is open.
    coordinator.updateItems({day});
    calls.clear();
    // The menu still belongs to clip.mov, while index 0 is now the folder Day. An action that went
    // by index would act on Day; going by identifier it finds nothing. The one copied path is from
    // the earlier trigger.
    for (QAction* action : menu->actions()) action->trigger();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(copied.size(), 1U);
}

}  // namespace
}  // namespace tovrin
