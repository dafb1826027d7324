// Drops into the browser over a real temporary tree on two injected
// volumes: destinations, operations by keys, volumes and the source's
// allowed actions, the refused destinations (a folder into itself or its
// descendant, a move where the files already are), the feedback text, the
// state's drop rule, the drop hand-off and the interaction trace.
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "tests/Tovrin/browserhost/browser_host_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin::browserhost_test {
namespace {

namespace fs = std::filesystem;

// The parent folder must already exist, since the stream would fail without a word and leave no
// file. An existing file is overwritten.
void touch(const fs::path& file) { std::ofstream(file) << "x"; }

// The folders "one" and "two" lie in the same temporary directory but are declared as mount points
// of separate volumes, so copying between volumes can be tested without a second disk.
class DropTree : public ::testing::Test {
protected:
    DropTree() {
        for (const char* folder : {"one/Clips/Inner", "one/Photos", "two/Other"}) fs::create_directories(root / folder);
        touch(root / "one/a.mov");
        touch(root / "one/Clips/b.mov");
        touch(root / "two/c.mov");
        // The link's own path is not below Clips, though its target is. Only a check that resolves
        // links can see that a drop on it would put Clips inside itself.
        fs::create_directory_symlink(root / "one/Clips/Inner", root / "one/InnerLink");
        VolumeFacts one, two;
        one.mountPoint = (root / "one").string();
        two.mountPoint = (root / "two").string();
        volumes = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{one, two});
    }

    test::TempFolder temp;
    // Resolved once and built from temp, which must therefore be declared first. The mount points
    // and all test paths start with this root, so they match by prefix even if the system's
    // temporary directory is reached through a link.
    const fs::path root = fs::canonical(temp.path());
    std::shared_ptr<InjectedVolumeFacts> volumes;
};

TEST_F(DropTree, OperationsFollowKeysVolumesAndWhatTheSourceAllows) {
    const auto copyMove = Qt::CopyAction | Qt::MoveAction;
    const struct {
        const char* what;
        std::vector<fs::path> files;
        const char* destination;
        Qt::DropActions allowed;
        Qt::KeyboardModifiers keys;
        // Empty means refused. A folder into itself or below itself is refused for copies too,
        // which is why those rows hold Ctrl. The rule for files already in place applies to moves
        // only, and only when it holds for every file: b.mov alone cannot move into Clips, but
        // b.mov together with a.mov can.
        std::optional<LibraryDropOperation> expected;
    } cases[] = {
        {"same volume moves", {root / "one/a.mov"}, "one/Photos", copyMove, {}, LibraryDropOperation::move},
        {"another volume copies", {root / "two/c.mov"}, "one/Photos", copyMove, {}, LibraryDropOperation::copy},
        {"the first other volume decides", {root / "one/a.mov", root / "two/c.mov"}, "one/Photos", copyMove, {},
         LibraryDropOperation::copy},
        {"Ctrl copies on the same volume", {root / "one/a.mov"}, "one/Photos", copyMove, Qt::ControlModifier,
         LibraryDropOperation::copy},
        {"Ctrl without copy allowed: same volume moves", {root / "one/a.mov"}, "one/Photos", Qt::MoveAction,
         Qt::ControlModifier, LibraryDropOperation::move},
        {"Ctrl without copy allowed: another volume moves", {root / "two/c.mov"}, "one/Photos", Qt::MoveAction,
         Qt::ControlModifier, LibraryDropOperation::move},
        {"Shift moves across volumes", {root / "two/c.mov"}, "one/Photos", copyMove, Qt::ShiftModifier,
         LibraryDropOperation::move},
        {"neither allowed", {root / "one/a.mov"}, "one/Photos", Qt::LinkAction, Qt::ControlModifier, std::nullopt},
        {"no files", {}, "one/Photos", copyMove, {}, std::nullopt},
        // Refused destinations.
        {"a folder onto itself", {root / "one/Clips"}, "one/Clips", copyMove, Qt::ControlModifier, std::nullopt},
        {"a folder into its descendant", {root / "one/Clips"}, "one/Clips/Inner", copyMove, Qt::ControlModifier,
         std::nullopt},
        {"a folder into its descendant through a link", {root / "one/Clips"}, "one/InnerLink", copyMove,
         Qt::ControlModifier, std::nullopt},
        {"a move where the files already are", {root / "one/Clips/b.mov"}, "one/Clips", copyMove, {}, std::nullopt},
        {"a copy where the files already are is fine", {root / "one/Clips/b.mov"}, "one/Clips", copyMove,
         Qt::ControlModifier, LibraryDropOperation::copy},
        {"a move from two folders into one of them is fine", {root / "one/Clips/b.mov", root / "one/a.mov"},
         "one/Clips", copyMove, {}, LibraryDropOperation::move},
        {"a sibling folder is no descendant", {root / "one/Clips"}, "one/Photos", copyMove, {},
         LibraryDropOperation::move},
    };
    for (const auto& c : cases) {
        // The operation comes from real paths on disk and the injected volumes alone; neither a
        // host nor an app state takes part.
        EXPECT_EQ(browserDropOperation({c.files, c.allowed, c.keys}, root / c.destination, *volumes), c.expected)
            << c.what;
    }
}

// A trailing slash makes the last path component empty, so it has to be passed over to reach
// "Clips". The root has no component to name and is shown as itself.
TEST(BrowserDropFeedback, NamesTheDestinationByItsLastComponent) {
    EXPECT_EQ(browserDropFeedbackText(LibraryDropOperation::move, "/m/Clips"), "Move to Clips");
    EXPECT_EQ(browserDropFeedbackText(LibraryDropOperation::copy, "/m/Clips/"), "Copy to Clips");
    EXPECT_EQ(browserDropFeedbackText(LibraryDropOperation::copy, "/"), "Copy to /");
}

// Adds a coordinator and a state over the tree. The base class is built first, so the folders
// exist and root is set when the host is created from them.
class DropHost : public DropTree {
protected:
    DropHost() {
        // Clips is listed with the media kind "other" and still has to answer as a destination in
        // row 0, so the media kind is not what makes an item a folder here. Row 1 is a plain file.
        host.coordinator.updateItems({fileItem(root / "one/Clips", MediaKind::other, true), fileItem(root / "one/a.mov")});
    }
    HostFixture host{root / "one", {}};
};

TEST_F(DropHost, DestinationsAreFolderItemsOrTheBrowsedFolderWhileTheStateTakesDrops) {
    EXPECT_EQ(host.coordinator.dropDestination(0), std::optional(root / "one/Clips"));
    // No row stands for the background and gives the browsed folder. Unlike that, a row that is a
    // file or lies past the items gives no destination and does not fall back to the folder.
    EXPECT_EQ(host.coordinator.dropDestination(std::nullopt), std::optional(root / "one"));
    EXPECT_EQ(host.coordinator.dropDestination(1), std::nullopt);  // a file
    EXPECT_EQ(host.coordinator.dropDestination(2), std::nullopt);  // past the items

    const struct {
        const char* what;
        // The changes pile up on one state, so the order of the rows matters: each one must undo
        // whatever an earlier row left behind that would refuse drops by itself.
        std::function<void(AppState&)> set;
        bool accepts;
    } states[] = {
        {"folder scope with text",
         [](AppState& s) {
             s.search().setSearchScope(SearchScope::folder);
             s.search().setSearchText("x");
         },
         true},
        {"all scope, no text",
         [](AppState& s) {
             // The wide scope does not refuse drops until there is text to search for; the next
             // row differs from this one in the text alone.
             s.search().setSearchScope(SearchScope::all);
             s.search().setSearchText("");
         },
         true},
        {"all scope with text",
         [](AppState& s) {
             s.search().setSearchScope(SearchScope::all);
             s.search().setSearchText("x");
         },
         false},
        {"tags scope",
         [](AppState& s) {
             s.search().setSearchScope(SearchScope::tags);
             s.search().setSearchText("");
         },
         false},
        {"transcripts scope", [](AppState& s) { s.search().setSearchScope(SearchScope::transcripts); }, false},
        {"images scope", [](AppState& s) { s.search().setSearchScope(SearchScope::images); }, false},
        {"a viewer open",
         [](AppState& s) {
             // The row before left the images scope, which refuses drops on its own. Going back to
             // the folder scope makes the open viewer the only reason for the refusal.
             s.search().setSearchScope(SearchScope::folder);
             s.browserPresentation().setViewerMode(ViewerMode::video);
         },
         false},
        {"a Moment Watch",
         [](AppState& s) {
             // The viewer is closed again for the same reason, leaving the destination as the sole
             // cause.
             s.browserPresentation().setViewerMode(ViewerMode::browser);
             s.locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
         },
         false},
    };
    for (const auto& c : states) {
        c.set(host.state);
        // The state's rule and the coordinator's background destination are checked side by side,
        // as a host that offered a destination the state refuses would show a drop that cannot
        // happen.
        EXPECT_EQ(host.state.fileActions().canAcceptBrowserDrops(), c.accepts) << c.what;
        EXPECT_EQ(host.coordinator.dropDestination(std::nullopt).has_value(), c.accepts) << c.what;
    }
}

TEST_F(DropHost, FeedbackDropsAndTheEndOfADragReachTheState) {
    host.coordinator.updateDropFeedback(LibraryDropOperation::move, root / "one/Clips");
    EXPECT_EQ(host.state.fileActions().browserDropFeedback(), std::optional<std::string>("Move to Clips"));
    // Without an operation the text is cleared, even though a destination is still passed.
    host.coordinator.updateDropFeedback(std::nullopt, root / "one/Clips");
    EXPECT_EQ(host.state.fileActions().browserDropFeedback(), std::nullopt);

    // Feedback is set again, so that the drop below has something to clear.
    host.coordinator.updateDropFeedback(LibraryDropOperation::copy, root / "one");
    const BrowserDragInfo drag{{root / "two/c.mov"}, Qt::CopyAction, {}};
    EXPECT_TRUE(host.coordinator.performDrop(drag, root / "one/Clips", LibraryDropOperation::copy));
    EXPECT_EQ(host.state.fileActions().browserDropFeedback(), std::nullopt);
    // One drop makes exactly one call to the state, carrying the destination and the operation as
    // text.
    ASSERT_EQ(host.calls.size(), 1U);
    EXPECT_EQ(host.calls[0].at("call"), "transferDroppedItems");
    EXPECT_EQ(host.calls[0].at("destination"), (root / "one/Clips").string());
    EXPECT_EQ(host.calls[0].at("operation"), "copy");
    host.calls.clear();
    EXPECT_FALSE(host.coordinator.performDrop({{}, Qt::CopyAction, {}}, root / "one", LibraryDropOperation::copy));
    // A refused destination stays refused on release too.
    EXPECT_FALSE(host.coordinator.performDrop({{root / "one/Clips"}, Qt::CopyAction, {}}, root / "one/Clips/Inner",
                                              LibraryDropOperation::copy));
    // Neither the drop without files nor the one into a descendant got as far as the state; both
    // were turned down by the coordinator.
    EXPECT_TRUE(host.calls.empty());

    // Of the three endings only a move refreshes: a copy or a link leaves the dragged files where
    // they were listed, while a move may have taken them away.
    host.coordinator.dragSessionEnded(Qt::CopyAction);
    EXPECT_TRUE(host.calls.empty());
    host.coordinator.dragSessionEnded(Qt::LinkAction);
    EXPECT_TRUE(host.calls.empty());
    host.coordinator.dragSessionEnded(Qt::MoveAction);
    EXPECT_EQ(host.takeCallNames(), std::vector<std::string>{"refreshCurrentDestination"});
}

TEST_F(DropTree, TheTraceIsWrittenOnlyWithARecorderAndNamesCannotForgeLines) {
    appendInteractionTrace(collectionDropTraceLine(false, root / "one/Photos", LibraryDropOperation::move));
    bool built = false;
    // The comma sets the flag before the string is returned, so the flag shows whether the closure
    // ran at all. Without a recorder it must not run, which spares the cost of building the line.
    appendInteractionTrace([&] { return built = true, std::string("never"); });
    EXPECT_FALSE(built);
    EXPECT_FALSE(fs::exists(root / UITestDragEventRecorder::kFolderName));

    // With root as its base, the recorder writes to its named file inside its named folder under
    // root, the path that had to be absent above.
    UITestDragEventRecorder::setShared(std::make_shared<UITestDragEventRecorder>(root));
    appendInteractionTrace(collectionDropTraceLine(false, root / "one/Photos", LibraryDropOperation::move));
    // A raw line break in a file name would end the line and let the remainder pass for an entry
    // of its own. Newline and carriage return are written as a backslash and a letter, and a
    // backslash is doubled, so a name that really contains a backslash and an n stays distinct
    // from one with a newline.
    appendInteractionTrace([] { return collectionWriterTraceLine("evil\nname\r\\x"); });
    // Taken away before the file is read, which also keeps later tests from tracing into this
    // folder.
    UITestDragEventRecorder::setShared(nullptr);

    std::ifstream log(root / UITestDragEventRecorder::kFolderName / UITestDragEventRecorder::kFileName);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "collection-validate destination=Photos operation=move\n"
                    "collection-writer item=evil\\nname\\r\\\\x\n");
}

}  // namespace
}  // namespace tovrin::browserhost_test
