// The item context menu as data: its entries for a folder, an image, a video
// with and without its transcript sidecar and a file in a transcribed folder,
// the actions on the item each entry was built for, and nothing for an item
// that has gone.
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "tests/Tovrin/browserhost/browser_host_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin::browserhost_test {
namespace {

namespace fs = std::filesystem;

// Titles in order, separators as "-", submenus as "Title[...]", checked as "*".
std::string shape(const std::vector<BrowserItemMenuEntry>& entries) {
    // Submenus are rendered by recursion. The marks follow the title in a fixed order, so an entry
    // that is both checked and disabled reads "Title*(off)".
    std::string out;
    for (const auto& entry : entries) {
        if (!out.empty()) out += " | ";
        if (entry.separator) {
            out += "-";
            continue;
        }
        out += entry.title;
        if (entry.checked) out += "*";
        if (!entry.enabled) out += "(off)";
        if (!entry.submenu.empty()) out += "[" + shape(entry.submenu) + "]";
    }
    return out;
}

// Looks at the top level and one submenu level, testing an entry before its children. The pointer
// leads into the menu passed in, so that menu has to outlive it.
const BrowserItemMenuEntry* find(const BrowserItemMenu& menu, const std::string& title) {
    for (const auto& entry : menu.entries) {
        if (entry.title == title) return &entry;
        for (const auto& inner : entry.submenu)
            if (inner.title == title) return &inner;
    }
    return nullptr;
}

class ItemMenuTest : public ::testing::Test {
protected:
    ItemMenuTest() {
        // This also creates "My Media" itself, the parent of the subfolder.
        fs::create_directories(folder / "Sub Folder");
        // The files really exist because the menu depends on what is on disk beside them, as the
        // transcript sidecar shows.
        for (const char* name : {"photo.jpg", "clip.mov", "talk.mp3", "notes.txt"}) std::ofstream(folder / name) << "x";
        // The tests address items by these rows: 0 the folder, 1 the image, 2 the video, 3 the
        // audio file and 4 the text file. Only the coordinator gets them; the state keeps the
        // empty snapshot from the fixture until a test sets another.
        host.coordinator.updateItems({fileItem(folder / "Sub Folder", MediaKind::other, true),
                                      fileItem(folder / "photo.jpg", MediaKind::image),
                                      fileItem(folder / "clip.mov", MediaKind::video),
                                      fileItem(folder / "talk.mp3", MediaKind::audio),
                                      fileItem(folder / "notes.txt", MediaKind::other)});
        // Copied text is collected in a vector, which lets a test check it without touching the
        // system clipboard.
        host.coordinator.setTextClipboard([this](const std::string& text) { clipboard.push_back(text); });
    }
    test::TempFolder temp;
    // Only the temporary path is made canonical, because canonical throws on a missing path and
    // "My Media" is not created until the constructor body runs. The member has to stay between
    // temp, which it reads, and host, which reads it.
    const fs::path folder = fs::canonical(temp.path()) / "My Media";
    HostFixture host{folder, {}};
    std::vector<std::string> clipboard;
};

TEST_F(ItemMenuTest, EntriesFollowTheItemsKindSidecarAndFolderState) {
    const std::string tags = "Tags[Edit Tags…]";
    // Neither a missing row nor row 5, one past the last of five items, gets a menu.
    EXPECT_EQ(host.coordinator.contextMenu(std::nullopt), std::nullopt);
    EXPECT_EQ(host.coordinator.contextMenu(5), std::nullopt);
    EXPECT_EQ(shape(host.coordinator.contextMenu(0)->entries),
              "Open | Show in File Manager | Move to Trash | - | Add to Favorites | Transcribe This Folder | "
              "Enable Visual Search for This Folder(off) | - | Copy Path");
    EXPECT_EQ(shape(host.coordinator.contextMenu(1)->entries),
              "Open | Show in File Manager | " + tags + " | Rename… | Move… | Move to Trash | - | Copy Path");
    EXPECT_EQ(shape(host.coordinator.contextMenu(2)->entries),
              "Open | Show in File Manager | " + tags + " | Rename… | Move… | - | Transcribe Once | Move to Trash | - | "
              "Copy Path");
    // The sidecar keeps the full file name, extension included, in front of its own suffix. The
    // menu is built anew on each call, so the same row changes from "Transcribe Once" to
    // "Re-transcribe" without an item update.
    std::ofstream(folder / "clip.mov.transcript.json") << "{}";
    EXPECT_EQ(shape(host.coordinator.contextMenu(2)->entries),
              "Open | Show in File Manager | " + tags + " | Rename… | Move… | - | Re-transcribe | Move to Trash | - | "
              "Copy Path");
    EXPECT_EQ(shape(host.coordinator.contextMenu(4)->entries),
              "Open | Show in File Manager | " + tags + " | Rename… | Move… | Move to Trash | - | Copy Path");

    // Every entry carries its item and its identifier where it has one.
    const auto menu = *host.coordinator.contextMenu(3);
    // Separators and entries without an action are passed over. For the rest, browserItemID has to
    // turn the key back into the path of row 3.
    for (const auto& entry : menu.entries)
        if (entry.action) { EXPECT_EQ(browserItemID(entry.itemKey), folder / "talk.mp3") << entry.title; }
    EXPECT_EQ(find(menu, "Tags")->identifier, "tags.context.menu");
    EXPECT_EQ(find(menu, "Edit Tags…")->identifier, "tags.context");
}

TEST_F(ItemMenuTest, AFolderFavouredAndTranscribedShowsTheOtherTitlesChecked) {
    host.state.locationsPlaces().addFavorite(folder / "Sub Folder");
    // The favourite is added as a path, but the visual search list takes path strings. Both titles
    // change as a result, yet only the visual search entry gets the check mark, and it stays
    // disabled.
    host.state.search().setVisualSearchEnabledDirectories({(folder / "Sub Folder").string()});
    EXPECT_EQ(shape(host.coordinator.contextMenu(0)->entries),
              "Open | Show in File Manager | Move to Trash | - | Remove from Favorites | Transcribe This Folder | "
              "Turn Off Visual Search for This Folder*(off) | - | Copy Path");
}

TEST_F(ItemMenuTest, ActionsActOnTheirItemAndDoNothingOnceItHasGone) {
    // Both menus are copied out of the returned optionals and kept, since the table below refers
    // to them and the video's menu is used again after its item has gone.
    const auto clip = *host.coordinator.contextMenu(2);
    const auto folderMenu = *host.coordinator.contextMenu(0);
    const struct {
        const BrowserItemMenu& menu;
        const char* title;
        // The recorded calls are compared in order. Opening the folder makes one call more than
        // opening the video, and "Copy Path" makes none because its text goes to the clipboard
        // callback.
        std::vector<std::string> calls;
    } cases[] = {
        {clip, "Open", {"recordBrowserViewport", "openBrowserItem"}},
        {folderMenu, "Open", {"recordBrowserViewport", "openBrowserItem", "activateSelectedItem"}},
        {clip, "Show in File Manager", {"revealInFinder"}},
        {clip, "Edit Tags…", {"presentTagSheet"}},
        {clip, "Rename…", {"beginMediaRename"}},
        {clip, "Move…", {"moveClickedItem"}},
        {clip, "Transcribe Once", {"transcribeItems"}},
        {clip, "Move to Trash", {"requestMoveToTrashForItem"}},
        {folderMenu, "Add to Favorites", {"addFavorite"}},
        {folderMenu, "Transcribe This Folder", {"toggleFolderTranscription"}},
        {folderMenu, "Enable Visual Search for This Folder", {"toggleFolderVisualSearch"}},
        {clip, "Copy Path", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " of " + c.menu.entries.front().itemKey.toStdString());
        const auto* entry = find(c.menu, c.title);
        // The entry is dereferenced just below, so a missing title has to end the test here.
        ASSERT_NE(entry, nullptr);
        host.calls.clear();
        // The action runs whatever the entry's enabled flag says: the visual search entry is built
        // disabled in this fixture, yet its call is still recorded.
        host.coordinator.performMenuAction(*entry->action, entry->itemKey);
        EXPECT_EQ(host.takeCallNames(), c.calls);
    }
    // The one video, not the selection it is not part of; then the whole selection it is in.
    host.state.browserSelection().setSelectedItemIDs({folder / "talk.mp3"});
    host.coordinator.performMenuAction(BrowserItemMenuAction::tags, find(clip, "Edit Tags…")->itemKey);
    // The clicked video is outside the selection, so its path alone is sent and talk.mp3 is left
    // out.
    EXPECT_EQ(host.calls.back().at("files"), Json::array({(folder / "clip.mov").string()}));
    // This one text comes from the "Copy Path" row of the table.
    EXPECT_EQ(clipboard, std::vector<std::string>{(folder / "clip.mov").string()});

    // The listing reloads without the video: its menu's entries do nothing.
    host.coordinator.updateItems({fileItem(folder / "photo.jpg", MediaKind::image)});
    // Cleared after the reload, so that anything recorded from here on can only come from the old
    // menu's actions.
    host.calls.clear();
    for (const auto& entry : clip.entries)
        if (entry.action) host.coordinator.performMenuAction(*entry.action, entry.itemKey);
    EXPECT_TRUE(host.calls.empty());
    // The count is still 1, so the old "Copy Path" entry copied nothing for the missing video.
    EXPECT_EQ(clipboard.size(), 1U);
    // An empty variant and a number are not item keys, and both give no item instead of some row.
    EXPECT_EQ(host.coordinator.menuItemFileItem(QVariant()), std::nullopt);
    EXPECT_EQ(host.coordinator.menuItemFileItem(QVariant(7)), std::nullopt);
}

TEST_F(ItemMenuTest, TagTargetsAreTheSelectedFilesWhenTheClickedOneIsAmongThem) {
    // Tag targets depend on the state's selection as well as the clicked item, so the state is
    // given the same items as the coordinator's model.
    host.state.browserListing().setFolderSnapshot(FolderSnapshot{folder, host.coordinator.model().items()});
    host.state.browserSelection().setSelectedItemIDs(
        {folder / "Sub Folder", folder / "photo.jpg", folder / "clip.mov"});
    const auto names = [](const std::vector<FileItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.displayName);
        return out;
    };
    // The selected folder is dropped and both files stay. They do not come in row order: clip.mov
    // is row 2 but stands before photo.jpg, which is row 1.
    EXPECT_EQ(names(host.coordinator.tagTargetItems(*host.coordinator.item(2))),
              (std::vector<std::string>{"clip.mov", "photo.jpg"}));
    // The audio file is not selected, so it is the only target and the selection is ignored.
    EXPECT_EQ(names(host.coordinator.tagTargetItems(*host.coordinator.item(3))), std::vector<std::string>{"talk.mp3"});
    // A clicked folder has no targets, even though two files are selected along with it.
    EXPECT_TRUE(host.coordinator.tagTargetItems(*host.coordinator.item(0)).empty());
}

TEST_F(ItemMenuTest, EditTagsOpensTheTagSheetForTheWholeFilesOfTheSelection) {
    host.state.browserListing().setFolderSnapshot(FolderSnapshot{folder, host.coordinator.model().items()});
    host.state.browserSelection().setSelectedItemIDs({folder / "photo.jpg", folder / "clip.mov", folder / "talk.mp3"});
    // With the recorder removed, the checks below read the tag sheet's real state, not a list of
    // calls.
    host.coordinator.setStateCalls(nullptr);  // straight to the state
    // The key is made from the path directly, so no menu has to be built first.
    host.coordinator.performMenuAction(BrowserItemMenuAction::tags, browserItemKey(folder / "talk.mp3"));
    const auto& selections = host.state.userTags().sheetSelections();
    // The count is asserted first because the third element is read below.
    ASSERT_EQ(selections.size(), 3U);
    for (const auto& selection : selections) EXPECT_EQ(selection.extent, UserTagExtent::wholeFile());
    EXPECT_EQ(selections[2].url, folder / "talk.mp3");
    EXPECT_TRUE(host.state.userTags().isPresented());
}

}  // namespace
}  // namespace tovrin::browserhost_test
