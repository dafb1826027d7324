// Move to Trash from the application state over a real temporary folder and
// a temporary XDG_DATA_HOME on the same file system: the targets by source,
// whether the command is offered, the requests and the folder hand-off, and
// the confirmed moves (Trash/files and Trash/info checked) with what follows
// them: the listing, the selection, the viewers and the search navigation.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/fileops/freedesktop_trash.h"
#include "Tovrin/files/standardized_path.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/recording_viewer_states.h"
#include "tests/support/temp_folder.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace tovrin::trash_test {
namespace {

namespace fs = std::filesystem;
using URL = AppState::URL;

// The real file actions, except for the paths told to fail; every Trash request noted.
class FaultyTrash final : public FileActioning {
public:
    explicit FaultyTrash(std::shared_ptr<FileActioning> real) : m_real(std::move(real)) {}
    // The path is noted before the failure check, so asked holds refused moves as well as
    // successful ones, in order.
    QFuture<std::optional<std::string>> moveToTrash(const std::string& path) const override {
        asked.push_back(path);
        // Compared as a whole string, so a test must insert the same spelling that the state
        // passes on. The failure comes back inside the future, as an asynchronous failure would,
        // and is not thrown at the caller.
        if (failing.contains(path))
            return QtFuture::makeExceptionalFuture<std::optional<std::string>>(
                std::make_exception_ptr(FileTrashError("The volume is gone.", EIO)));
        return m_real->moveToTrash(path);
    }
    QFuture<std::vector<std::string>> moveItems(std::vector<std::string> items, std::string folder,
                                                ProgressHandler progress,
                                                std::shared_ptr<FileTransferCancellation> cancel) const override {
        return m_real->moveItems(std::move(items), std::move(folder), std::move(progress), std::move(cancel));
    }
    QFuture<std::vector<std::string>> copyItems(std::vector<std::string> items, std::string folder,
                                                ProgressHandler progress,
                                                std::shared_ptr<FileTransferCancellation> cancel) const override {
        return m_real->copyItems(std::move(items), std::move(folder), std::move(progress), std::move(cancel));
    }
    // Mutable because the interface's methods are const.
    mutable std::vector<std::string> asked;
    // Read at each call, so a test can clear it between two confirmations and let the second one
    // succeed.
    std::set<std::string> failing;

private:
    std::shared_ptr<FileActioning> m_real;
};

class RecordingFileManager final : public FileManagerActioning {
public:
    // Stored as plain local paths, so that tests can compare them with filesystem paths.
    void reveal(const std::vector<QUrl>& urls) const override {
        for (const QUrl& url : urls) revealed.push_back(url.toLocalFile().toStdString());
    }
    // Does nothing, so that no window opens during a test.
    void openFolder(const QUrl&) const override {}
    mutable std::vector<std::string> revealed;
};

// XDG_DATA_HOME points into the test's folder while the test runs.
class DataHome {
public:
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not survive a change to the environment.
    explicit DataHome(const fs::path& folder) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) m_previous = old;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    // A variable that was not set is removed again, which is not the same as leaving it empty. One
    // that was set but empty gets its empty value back.
    ~DataHome() {
        if (m_previous) ::setenv("XDG_DATA_HOME", m_previous->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }

private:
    std::optional<std::string> m_previous;
};

// Each test gets a fresh folder of small files, an application state that has loaded it, and a
// Trash of its own. Tests select or open something, request the move, confirm it, and then look at
// the disk, the listing, the focus and the viewers. The helpers name files by their name within
// the shown folder.
class AppStateTrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir / "sub");
        // Each file holds its own name as text, so "c.mov" is 5 bytes long; the test of changed
        // files relies on that size.
        for (const char* name : {"a.mov", "b.mov", "c.mov", "d.mp3", "e.md", "f.mov"}) write(name, name);
        // The sidecar's name is the full media name plus a suffix. It is not expected as an entry
        // of the listing, as the lists in the tests below show.
        write("b.mov.transcript.json", "{}");
        // Two listed names for one file, used to check how a viewer's path is matched against the
        // listing.
        fs::create_symlink(m_dir / "b.mov", m_dir / "link.mov");
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString((m_dir / "p.png").string())));
        // The wrapper goes into the inputs before makeState, so that the state is built with it
        // and not with the plain service.
        m_files = std::make_shared<FaultyTrash>(m_services.fileActions);
        m_services.inputs.fileActionService = m_files;
        m_services.inputs.fileManagerActionService = m_fileManager;
        m_state = m_services.makeState();
        m_state->viewers().setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(m_calls));
        // If a fatal check inside load fails, GoogleTest does not run the test body, so no test
        // starts from a half-loaded folder.
        load();
    }

    // Replaces any existing content. The stream is a temporary, so the file is flushed and closed
    // when the statement ends, and a check on disk right afterwards sees the whole text.
    void write(const std::string& name, const std::string& bytes) { std::ofstream(m_dir / name) << bytes; }
    // Returns once both the listing and its metadata are there. A request copies the size and date
    // from the listed item, and these are compared again on confirmation, so selecting earlier
    // would work with incomplete values.
    void load() {
        auto loaded = m_state->browserListing().loadFolder(m_dir);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, test::eventWaitMs()));
        ASSERT_EQ(loaded.result(), FolderLoadOutcome::loaded);
        // Requests are made of the enriched items, as the user sees them.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !m_state->browserListing().isEnrichingMetadata(); }, test::eventWaitMs()));
    }
    // The finished future alone is not enough: events still queued for the state are handled here,
    // before the caller checks the results.
    void wait(QFuture<void> future) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
        QCoreApplication::processEvents();
    }
    // A missing name is recorded as a failure and gives a default item, so the test goes on
    // instead of reading an empty optional.
    FileItem listed(const std::string& name) {
        const auto item = m_state->browserViewing().snapshotItemMatching(m_dir / name);
        EXPECT_TRUE(item) << name;
        return item.value_or(FileItem());
    }
    // The first name gets the focus, whatever its place in the listing: with c.mov, a.mov and e.md
    // the focus is c.mov. The list must not be empty, since its first element is read.
    void select(std::initializer_list<const char*> names) {
        std::set<URL> ids;
        for (const char* name : names) ids.insert(m_dir / name);
        m_state->browserSelection().applyHostSelection(ids, listed(*names.begin()));
    }
    // Keeps the order of the snapshot, which puts the folder "sub" before the files.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const FileItem& item : m_state->browserListing().folderSnapshot().items) out.push_back(item.displayName);
        return out;
    }
    // An empty string stands for no focus, so a failed comparison prints a readable name.
    std::string focus() const {
        const auto& id = m_state->browserSelection().selectedItemID();
        return id ? id->filename().string() : std::string();
    }
    // A trashed item is a pair: the data under files and a .trashinfo of the same name under info.
    // One without the other does not count.
    bool inTrash(const std::string& name) const {
        return fs::exists(m_trash / "files" / name) && fs::exists(m_trash / "info" / (name + ".trashinfo"));
    }
    static std::vector<std::string> requestNames(const std::vector<PendingTrashRequest>& requests) {
        std::vector<std::string> out;
        for (const auto& request : requests) out.push_back(request.displayName);
        return out;
    }

    // The members are built from top to bottom and destroyed in reverse, so the folder exists
    // before anything points into it and is removed last. The support, config and data folders lie
    // beside "Shown", which keeps the services' own files and the Trash out of the listing.
    test::TempFolder m_temp;
    fs::path m_dir = m_temp / "Shown";
    fs::path m_trash = m_temp / "data" / "Trash";
    // Placed before the services and the state, so the variable is already changed when they are
    // built and is put back only after they are gone.
    DataHome m_dataHome{m_temp / "data"};
    test::AppStateServices m_services{m_temp / "support", m_temp / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    // Kept by the test as well as by the state, to read what was asked and to choose what fails.
    std::shared_ptr<FaultyTrash> m_files;
    std::shared_ptr<RecordingFileManager> m_fileManager = std::make_shared<RecordingFileManager>();
    std::unique_ptr<AppState> m_state;
    std::vector<Json> m_calls;
};

// ---- Targets and availability

TEST_F(AppStateTrashTest, TargetsFollowTheSourceTheLoadedFileAndTheDetachedItem) {
    // A trash target comes either from the browser's focus or from the file loaded in a viewer.
    // The rows keep the two apart by focusing c.mov while the viewers hold other files.
    AppState& state = *m_state;
    select({"c.mov"});
    state.viewers().audioViewerState()->load(QUrl::fromLocalFile(QString::fromStdString((m_dir / "d.mp3").string())));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        CullingSource source;
        const char* expected;  // "" for no target
    };
    // The order of the rows matters: a loaded file stays loaded, so the row for a video viewer
    // with nothing loaded has to come before those that load one.
    const Case cases[] = {
        {"browser: the focused item", [] {}, CullingSource::browser, "c.mov"},
        {"file viewer: the focused item too", [] {}, CullingSource::fileViewer, "c.mov"},
        {"image viewer with nothing loaded", [] {}, CullingSource::imageViewer, ""},
        {"video viewer with nothing loaded", [] {}, CullingSource::videoViewer, ""},
        {"audio viewer: its loaded file", [] {}, CullingSource::audioViewer, "d.mp3"},
        {"video viewer: its loaded file, not the focus",
         [&] { state.viewers().videoViewerState()->load(listed("a.mov")); }, CullingSource::videoViewer, "a.mov"},
        // The link resolves to b.mov, listed before it.
        {"video viewer on a link: the first listed file it resolves to",
         [&] { state.viewers().videoViewerState()->load(listed("link.mov")); }, CullingSource::videoViewer, "b.mov"},
        {"video viewer on a file gone from the listing",
         [&] {
             // Id and url both move to a path that is not listed, while the kind stays video. The
             // refusal is therefore due to the missing listing entry, not to a wrong kind.
             FileItem gone = listed("a.mov");
             gone.id = gone.url = m_dir / "absent.mov";
             state.viewers().videoViewerState()->load(gone);
         },
         CullingSource::videoViewer, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto target = state.fileActions().trashTarget(c.source);
        EXPECT_EQ(target ? target->displayName : std::string(), c.expected);
    }

    // Kinds must agree; a detached item at the path wins over the listing.
    EXPECT_FALSE(state.fileActions().viewerTrashTarget(m_dir / "a.mov", MediaKind::image));
    // A viewer without a loaded path has no target, whatever kind is asked for.
    EXPECT_FALSE(state.fileActions().viewerTrashTarget(std::nullopt, MediaKind::video));
    // Same path and kind as the listed a.mov but another display name, so the name shows which of
    // the two items was chosen.
    FileItem outside = listed("a.mov");
    outside.displayName = "detached";
    state.viewers().setDetachedViewerItem(outside);
    EXPECT_EQ(state.fileActions().viewerTrashTarget(m_dir / "a.mov", MediaKind::video)->displayName, "detached");
    // The same source gave the focused c.mov in the browser. With the document viewer open it
    // gives the detached item.
    state.browserPresentation().setViewerMode(ViewerMode::document);
    EXPECT_EQ(state.fileActions().trashTarget(CullingSource::fileViewer)->displayName, "detached");
}

// The two answers are checked side by side: a single file or folder in the browser can be moved
// but is no batch, and two files are both. A viewer mode, a pending request of any form or a
// running move turns the offer off.
TEST_F(AppStateTrashTest, TheCommandIsOfferedOnlyWithATargetAndNothingPendingOrRunning) {
    AppState& state = *m_state;
    const PendingTrashRequest some = PendingTrashRequest::forItem(listed("a.mov"), CullingSource::browser);
    struct Case {
        const char* name;
        std::vector<const char*> selection;
        ViewerMode mode;
        std::function<void()> arrange;
        CullingSource source;
        bool offered;
        bool batchOffered;
    };
    // The row with p.png selected shows that the image viewer does not fall back on the browser's
    // selection when it has loaded nothing.
    const Case cases[] = {
        {"one file in the browser", {"a.mov"}, ViewerMode::browser, [] {}, CullingSource::browser, true, false},
        {"one folder in the browser", {"sub"}, ViewerMode::browser, [] {}, CullingSource::browser, true, false},
        {"a folder from a viewer", {"sub"}, ViewerMode::filePreview, [] {}, CullingSource::fileViewer, false, false},
        {"nothing selected", {}, ViewerMode::browser, [] {}, CullingSource::browser, false, false},
        {"two files in the browser",
         {"a.mov", "b.mov"},
         ViewerMode::browser,
         [] {},
         CullingSource::browser,
         true,
         true},
        {"two files while a viewer is open",
         {"a.mov", "b.mov"},
         ViewerMode::video,
         [] {},
         CullingSource::browser,
         false,
         false},
        {"the image viewer with nothing loaded",
         {"p.png"},
         ViewerMode::image,
         [] {},
         CullingSource::imageViewer,
         false,
         false},
        {"a single request pending",
         {"a.mov"},
         ViewerMode::browser,
         [&] { state.fileActions().setPendingTrashRequest(some); },
         CullingSource::browser,
         false,
         false},
        {"a batch pending",
         {"a.mov", "b.mov"},
         ViewerMode::browser,
         [&] { state.fileActions().setPendingBatchTrashRequest(PendingBatchTrashRequest{{some}}); },
         CullingSource::browser,
         false,
         false},
        {"a hand-off pending",
         {"a.mov"},
         ViewerMode::browser,
         [&] {
             state.fileActions().setPendingFolderTrashHandoff(PendingFolderTrashHandoff{{some}, {}});
         },
         CullingSource::browser,
         false,
         false},
        {"a move running",
         {"a.mov", "b.mov"},
         ViewerMode::browser,
         [&] { state.fileActions().setDeletingItem(true); },
         CullingSource::browser,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one state. The selection is made in browser mode, then the row's own mode
        // is set, and its pending request or flag comes last.
        state.browserPresentation().setViewerMode(ViewerMode::browser);
        // The host selection needs an item to focus, so an empty selection goes through the
        // single-item call.
        if (c.selection.empty())
            state.browserSelection().selectSingleItem(std::nullopt);
        else {
            std::set<URL> ids;
            for (const char* name : c.selection) ids.insert(m_dir / name);
            state.browserSelection().applyHostSelection(ids, listed(c.selection.front()));
        }
        state.browserPresentation().setViewerMode(c.mode);
        c.arrange();
        EXPECT_EQ(state.fileActions().canMoveToTrash(c.source), c.offered);
        EXPECT_EQ(state.fileActions().canRequestBatchMoveToTrash(), c.batchOffered);
        // Whatever is refused requests nothing new.
        const auto before = state.fileActions().pendingTrashRequests();
        // Applies to the two refused rows with a viewer as source, the folder and the empty image
        // viewer. Asking anyway must leave the pending requests as they were.
        if (!c.offered && c.source != CullingSource::browser) {
            state.fileActions().requestMoveToTrash(c.source);
            EXPECT_EQ(state.fileActions().pendingTrashRequests(), before);
        }
        // Without this reset the next row could be refused because of what this row left pending,
        // and would pass for the wrong reason.
        state.fileActions().cancelTrash();
        // The flag was set directly by a row, with no move behind it that would lower it again.
        state.fileActions().setDeletingItem(false);
    }
}

// ---- Requests

TEST_F(AppStateTrashTest, RequestsBecomeASingleABatchOrAFolderHandOff) {
    AppState& state = *m_state;
    EXPECT_FALSE(state.fileActions().pendingTrashRequests());

    select({"b.mov"});
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    const FileItem b = listed("b.mov");
    ASSERT_TRUE(state.fileActions().pendingTrashRequest());
    // The request is a copy of what the user saw: path, name, size, date and kind, plus the
    // source. Confirmation later holds these against the listing and the disk.
    EXPECT_EQ(*state.fileActions().pendingTrashRequest(),
              (PendingTrashRequest{b.id.string(), b.url.string(), "b.mov", b.fileSize, b.modifiedDate, MediaKind::video,
                                   CullingSource::browser}));
    // Needed for the comparison above to mean something: two missing sizes or dates would be equal
    // as well.
    EXPECT_TRUE(b.fileSize && b.modifiedDate);
    // pendingTrashRequests gives one list for both forms, here with a single entry.
    EXPECT_EQ(requestNames(*state.fileActions().pendingTrashRequests()), std::vector<std::string>{"b.mov"});
    state.fileActions().cancelTrash();

    // Selected as c, a, e but requested as a, c, e: the batch follows the listing, not the order
    // of selection.
    select({"c.mov", "a.mov", "e.md"});
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    ASSERT_TRUE(state.fileActions().pendingBatchTrashRequest());
    EXPECT_EQ(requestNames(state.fileActions().pendingBatchTrashRequest()->items),
              (std::vector<std::string>{"a.mov", "c.mov", "e.md"}));
    for (const auto& request : state.fileActions().pendingBatchTrashRequest()->items)
        EXPECT_EQ(request.source, CullingSource::browser);
    EXPECT_EQ(requestNames(*state.fileActions().pendingTrashRequests()),
              (std::vector<std::string>{"a.mov", "c.mov", "e.md"}));
    state.fileActions().cancelTrash();

    // One folder among the files is enough to turn the whole request into a hand-off, with folders
    // and files kept in separate lists.
    select({"a.mov", "sub", "c.mov"});
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    ASSERT_TRUE(state.fileActions().pendingFolderTrashHandoff());
    EXPECT_EQ(requestNames(state.fileActions().pendingFolderTrashHandoff()->folders), std::vector<std::string>{"sub"});
    // The request for a folder carries no size.
    EXPECT_FALSE(state.fileActions().pendingFolderTrashHandoff()->folders[0].fileSize);
    EXPECT_EQ(requestNames(state.fileActions().pendingFolderTrashHandoff()->files),
              (std::vector<std::string>{"a.mov", "c.mov"}));
    // A hand-off does not count as something to confirm, so the common list stays empty.
    EXPECT_FALSE(state.fileActions().pendingTrashRequests());
    // Only the files: a batch to confirm.
    state.fileActions().moveHandoffFilesOnly();
    EXPECT_FALSE(state.fileActions().pendingFolderTrashHandoff());
    // The files become an ordinary batch, which still has to be confirmed; nothing has moved yet.
    EXPECT_EQ(requestNames(state.fileActions().pendingBatchTrashRequest()->items),
              (std::vector<std::string>{"a.mov", "c.mov"}));
    state.fileActions().cancelTrash();

    select({"sub"});
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    ASSERT_TRUE(state.fileActions().pendingFolderTrashHandoff());
    EXPECT_TRUE(state.fileActions().pendingFolderTrashHandoff()->files.empty());
    state.fileActions().moveHandoffFilesOnly();  // no files: the hand-off stays
    ASSERT_TRUE(state.fileActions().pendingFolderTrashHandoff());
    // Showing the folder ends the hand-off without touching the disk: the path is revealed and
    // "sub" is still there.
    state.fileActions().showFolderTrashHandoffInFileManager();
    EXPECT_FALSE(state.fileActions().pendingFolderTrashHandoff());
    EXPECT_FALSE(state.fileActions().pendingBatchTrashRequest());
    EXPECT_EQ(m_fileManager->revealed, std::vector<std::string>{(m_dir / "sub").string()});
    EXPECT_TRUE(fs::is_directory(m_dir / "sub"));

    // Nothing while a move runs; a folder from a viewer never.
    select({"a.mov"});
    // The flag is raised by hand to stand for a running move, and lowered again so that the next
    // refusal has another cause.
    state.fileActions().setDeletingItem(true);
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    EXPECT_FALSE(state.fileActions().pendingTrashRequests());
    state.fileActions().setDeletingItem(false);
    select({"sub"});
    // In the browser the same folder led to a hand-off. From a viewer neither a request nor a
    // hand-off appears.
    state.browserPresentation().setViewerMode(ViewerMode::filePreview);
    state.fileActions().requestMoveToTrash(CullingSource::fileViewer);
    EXPECT_FALSE(state.fileActions().pendingFolderTrashHandoff());
    EXPECT_FALSE(state.fileActions().pendingTrashRequests());
}

TEST_F(AppStateTrashTest, RightClickingTrashesTheClickedItemUnlessItIsPartOfTheSelection) {
    AppState& state = *m_state;
    select({"a.mov", "b.mov"});
    state.fileActions().requestMoveToTrashForItem(listed("c.mov"));
    EXPECT_EQ(state.browserSelection().selectedItemIDs(), std::set<URL>{m_dir / "c.mov"});
    EXPECT_EQ(requestNames(*state.fileActions().pendingTrashRequests()), std::vector<std::string>{"c.mov"});
    state.fileActions().cancelTrash();

    // Selected again, because the click above left c.mov as the only selected item.
    select({"a.mov", "b.mov"});
    state.fileActions().requestMoveToTrashForItem(listed("b.mov"));
    EXPECT_EQ(requestNames(state.fileActions().pendingBatchTrashRequest()->items),
              (std::vector<std::string>{"a.mov", "b.mov"}));
    state.fileActions().cancelTrash();

    // Refused for a folder in a viewer? The browser's menu hands it over instead.
    state.fileActions().requestMoveToTrashForItem(listed("sub"));
    // "sub" was not part of the selection, so it takes the focus first and is then handed over as
    // a folder.
    EXPECT_EQ(focus(), "sub");
    EXPECT_TRUE(state.fileActions().pendingFolderTrashHandoff());
}

// ---- The choice of the next item

TEST_F(AppStateTrashTest, TheItemAfterARemovalIsTheOneInItsPlaceTheLastOrTheFirst) {
    AppState& state = *m_state;
    // The filter hides the folder, the audio file, the document and the picture, so the index
    // counts within the filtered list and not within the folder.
    state.browserPresentation().setMediaFilters({MediaFilter::videos});
    // Shown now: a, b, c, f, link (videos, in name order).
    struct Case {
        std::size_t index;
        bool notShown;
        const char* expected;
    };
    // Nothing is removed here, so an index names the item now at that place: 1 gives b.mov and 4
    // gives link.mov. 40 is past the end and falls back to the last item. When the removed item
    // was not shown, the index 3 is ignored and the first item is taken.
    for (const Case& c : {Case{1, false, "b.mov"}, Case{4, false, "link.mov"}, Case{40, false, "link.mov"},
                          Case{3, true, "a.mov"}}) {
        SCOPED_TRACE(std::to_string(c.index) + (c.notShown ? " not shown" : ""));
        state.browserSelection().selectItemAfterRemoval(c.index, c.notShown);
        EXPECT_EQ(focus(), c.expected);
        // The chosen item is not only focused, it also becomes the whole selection.
        EXPECT_EQ(state.browserSelection().selectedItemIDs(), std::set<URL>{m_dir / c.expected});
    }
    // With an empty list there is nothing to fall back to, so the focus is cleared.
    state.search().setSearchText("nothing-matches-this");
    state.browserSelection().selectItemAfterRemoval(0, false);
    EXPECT_EQ(state.browserSelection().selectedItemID(), std::nullopt);
}

// Calls a static function on made-up items, so it needs neither the fixture nor real files.
TEST(AppStateTrashNextViewerItem, TheSameKindFileThatTookThePlaceOrTheLastOrTheFirst) {
    const auto item = [](const char* name) {
        FileItem made;
        made.id = made.url = std::string("/m/") + name;
        made.displayName = name;
        // The kind follows from the ending: .mov is a video and anything else an image.
        made.mediaKind = std::string(name).ends_with(".mov") ? MediaKind::video : MediaKind::image;
        return made;
    };
    const auto list = [&](std::initializer_list<const char*> names) {
        std::vector<FileItem> out;
        for (const char* name : names) out.push_back(item(name));
        return out;
    };
    struct Case {
        const char* name;
        std::vector<FileItem> before;
        std::vector<FileItem> now;
        const char* moved;
        const char* expected;  // "" for none
    };
    // The place is counted among items of the moved file's kind. In the first row b.mov is the
    // second video (index 1) and index 1 of the videos left is c.mov. In the second row c.mov had
    // index 2, only two videos are left, and the last of them, b.mov, is taken.
    const Case cases[] = {
        {"middle: the next one", list({"a.mov", "x.jpg", "b.mov", "c.mov"}), list({"a.mov", "c.mov"}), "b.mov", "c.mov"},
        {"last: the new last one", list({"a.mov", "b.mov", "y.jpg", "c.mov"}), list({"a.mov", "b.mov"}), "c.mov", "b.mov"},
        {"first", list({"a.mov", "b.mov"}), list({"b.mov"}), "a.mov", "b.mov"},
        {"not shown before: the first", list({"a.mov", "b.mov"}), list({"a.mov", "b.mov"}), "z.mov", "a.mov"},
        {"none of the kind left", list({"a.mov", "x.jpg"}), {}, "a.mov", ""},
        // Other kinds before it do not count.
        {"images in between", list({"x.jpg", "y.jpg", "a.mov", "b.mov"}), list({"b.mov"}), "a.mov", "b.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call takes the present list before the earlier one, the reverse of the order in
        // which a row gives them. Both have the same type, so a swap would still compile.
        const auto next = FileActionsState::nextViewerItemAfterTrash(item(c.moved), c.now, c.before);
        EXPECT_EQ(next ? next->displayName : std::string(), c.expected);
    }
}

// Removing a file takes all its entries out and shifts the current index by the number removed
// before it.
TEST_F(AppStateTrashTest, SearchNavigationLosesTheFileAndKeepsItsPlace) {
    AppState& state = *m_state;
    // An entry is told apart by path and segment, which its key joins: path "/x" with segment 1
    // gives "/x#1".
    const auto entry = [](const char* path, std::int64_t segment) {
        return SearchNavigationEntry{path, segment, std::nullopt, std::nullopt, std::nullopt, {}};
    };
    struct Case {
        const char* name;
        std::int64_t index;
        std::vector<std::string> keys;  // left, in order
        std::int64_t indexAfter;
    };
    // The entries are x#1, y#1, y#2 and z#1. With index 3 both y entries lie before the current
    // one, so it becomes 1 and still means z#1. With index 1 nothing is removed before it, so 1
    // stays and now means z#1. Index 0 is not affected.
    const Case cases[] = {
        {"current after the file", 3, {"/x#1", "/z#1"}, 1},
        {"current in the file: the one that took its place", 1, {"/x#1", "/z#1"}, 1},
        {"current before the file", 0, {"/x#1", "/z#1"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.search().setSearchNavigation(SearchNavigationContext{{entry("/x", 1), entry("/y", 1), entry("/y", 2), entry("/z", 1)}, c.index});
        state.search().removeSearchNavigationEntries("/y");
        std::vector<std::string> keys;
        for (const auto& left : state.search().searchNavigation()->entries) keys.push_back(left.occurrenceKey());
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(state.search().searchNavigation()->index, c.indexAfter);
    }
    // Without a navigation the removal does nothing and does not create one.
    state.search().setSearchNavigation(std::nullopt);
    state.search().removeSearchNavigationEntries("/y");
    EXPECT_FALSE(state.search().searchNavigation());
}

// ---- Confirmed moves

TEST_F(AppStateTrashTest, AConfirmedFileGoesToTheTrashWithItsSidecarAndTheNextFileIsSelected) {
    AppState& state = *m_state;
    select({"b.mov"});
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    // Collects the flag's value at each change, so a second start or a missing end would show in
    // the sequence.
    std::vector<bool> deleting;
    QObject::connect(&state.fileActions(), &ObservableObject::changed, &state, [&](PropertyId id) {
        if (id == FileActionsProperty::isDeletingItem) deleting.push_back(state.fileActions().isDeletingItem());
    });
    // The second press while the first runs is ignored.
    auto first = state.fileActions().confirmMoveToTrash();
    auto second = state.fileActions().confirmMoveToTrash();
    // The second confirmation is over at once, before the event loop has run, while the first is
    // still to be waited for.
    EXPECT_TRUE(second.isFinished());
    wait(first);

    // One entry shows two things: the ignored press asked for nothing, and the sidecar does not
    // pass through this service call.
    EXPECT_EQ(m_files->asked, std::vector<std::string>{(m_dir / "b.mov").string()});
    EXPECT_TRUE(inTrash("b.mov"));
    EXPECT_TRUE(inTrash("b.mov.transcript.json"));
    EXPECT_FALSE(fs::exists(m_dir / "b.mov.transcript.json"));
    // link.mov stays listed even though the file it points to has gone; only the requested item is
    // taken out.
    EXPECT_EQ(names(), (std::vector<std::string>{"sub", "a.mov", "c.mov", "d.mp3", "e.md", "f.mov", "link.mov", "p.png"}));
    EXPECT_EQ(focus(), "c.mov");
    EXPECT_FALSE(state.fileActions().pendingTrashRequest());
    EXPECT_EQ(deleting, (std::vector<bool>{true, false}));
    EXPECT_EQ(state.desktop().lastErrorMessage(), std::nullopt);
}

// A request is compared twice before anything moves, first with the listing and the selection and
// then with the disk. A difference in either refuses the move with the same message and drops the
// request.
TEST_F(AppStateTrashTest, AFileChangedAfterTheRequestStaysWhereItIs) {
    AppState& state = *m_state;
    const std::string changed =
        "The selected item changed before it could be moved to Trash.\n\nCode: TVR-FIL-0005";
    struct Case {
        const char* name;
        std::function<void()> change;
        bool raisesDeleting;  // only the disk check runs with the flag up
    };
    const Case cases[] = {
        {"the listing has another size",
         [&] {
             // The request holds the size read from the disk, 5 bytes, so 999 in the listing no
             // longer matches although the file itself is unchanged.
             m_state->browser().editFolderSnapshot([](FolderSnapshot& snapshot) {
                 for (FileItem& item : snapshot.items)
                     if (item.displayName == "c.mov") item.fileSize = 999;
             });
         },
         false},
        {"the selection moved to another file", [&] { select({"a.mov"}); }, false},
        {"rewritten on disk, the listing not yet", [&] { write("c.mov", "longer than before"); }, true},
        {"gone from the disk", [&] { fs::remove(m_dir / "c.mov"); }, true},
    };
    // Each row starts by writing c.mov and loading the folder again, so a change made by an
    // earlier row does not carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("c.mov", "c.mov");
        load();
        select({"c.mov"});
        state.fileActions().requestMoveToTrash(CullingSource::browser);
        // Happens between request and confirmation, the moment these checks exist for.
        c.change();
        int deletingChanges = 0;
        // The connection ends with this object. It is declared after the counter and so destroyed
        // before it, and each row counts just its own changes.
        QObject context;
        QObject::connect(&state.fileActions(), &ObservableObject::changed, &context, [&](PropertyId id) {
            if (id == FileActionsProperty::isDeletingItem) ++deletingChanges;
        });
        wait(state.fileActions().confirmMoveToTrash());
        // Holds across all rows, since the list is not cleared: no refused move reached the
        // service.
        EXPECT_TRUE(m_files->asked.empty());
        EXPECT_FALSE(state.fileActions().pendingTrashRequest());
        EXPECT_EQ(state.desktop().lastErrorMessage(), changed);
        // Two changes mean the flag went up and came down again; none means the refusal came
        // before the disk was looked at.
        EXPECT_EQ(deletingChanges, c.raisesDeleting ? 2 : 0);
        EXPECT_FALSE(state.fileActions().isDeletingItem());
        EXPECT_FALSE(fs::exists(m_trash / "files" / "c.mov"));
        // Cleared so that the next row cannot pass on the message of this one.
        state.desktop().setLastErrorMessage(std::nullopt);
    }
}

// Unlike a changed file, a failed move leaves the request in place, so the user can confirm again
// without making a new one.
TEST_F(AppStateTrashTest, AFailedMoveKeepsTheRequestAndConfirmingAgainRetries) {
    AppState& state = *m_state;
    select({"a.mov"});
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    // A copy, compared after the failure to show that the kept request is the same one in every
    // field.
    const auto request = state.fileActions().pendingTrashRequest();
    m_files->failing.insert((m_dir / "a.mov").string());
    wait(state.fileActions().confirmMoveToTrash());
    EXPECT_EQ(state.fileActions().pendingTrashRequest(), request);
    EXPECT_FALSE(state.fileActions().isDeletingItem());
    // The service's own reason, "The volume is gone.", is not in the text; the message is general
    // and carries a code.
    EXPECT_EQ(state.desktop().lastErrorMessage(),
              "The selected item could not be moved to Trash.\n\nCode: TVR-FIL-0005");
    EXPECT_TRUE(fs::exists(m_dir / "a.mov"));
    EXPECT_EQ(focus(), "a.mov");

    // The next confirmation works on the kept request; nothing is selected or requested in
    // between.
    m_files->failing.clear();
    wait(state.fileActions().confirmMoveToTrash());
    EXPECT_TRUE(inTrash("a.mov"));
    EXPECT_FALSE(state.fileActions().pendingTrashRequest());
    EXPECT_EQ(focus(), "b.mov");
}

// A batch has two stages. The check covers all entries before the first move, so one changed entry
// stops everything. Once moving has begun there is no way back: files already moved stay in the
// Trash.
TEST_F(AppStateTrashTest, ABatchIsCheckedWholeThenMovedUntilTheFirstFailure) {
    AppState& state = *m_state;
    // The second entry changed in the listing: nothing moves.
    select({"a.mov", "b.mov", "c.mov"});
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    // Here the name differs while size and date stay the same, so the check looks at more than the
    // file's data.
    m_state->browser().editFolderSnapshot([](FolderSnapshot& snapshot) {
        for (FileItem& item : snapshot.items)
            if (item.displayName == "b.mov") item.displayName = "renamed.mov";
    });
    wait(state.fileActions().confirmBatchMoveToTrash());
    // Not even a.mov was tried, although it comes first and had not changed.
    EXPECT_TRUE(m_files->asked.empty());
    EXPECT_FALSE(state.fileActions().pendingBatchTrashRequest());
    EXPECT_EQ(state.desktop().lastErrorMessage(),
              "The selection changed before it could be moved to Trash.\n\nCode: TVR-FIL-0005");

    // The second move fails: the first stays in the Trash, the third is not tried.
    load();
    select({"a.mov", "b.mov", "c.mov"});
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    // Failing in the middle separates the three outcomes: moved, failed and not tried.
    m_files->failing.insert((m_dir / "b.mov").string());
    wait(state.fileActions().confirmBatchMoveToTrash());
    // c.mov is missing from the list because the batch stops at the failure of b.mov.
    EXPECT_EQ(m_files->asked, (std::vector<std::string>{(m_dir / "a.mov").string(), (m_dir / "b.mov").string()}));
    EXPECT_TRUE(inTrash("a.mov"));
    EXPECT_TRUE(fs::exists(m_dir / "b.mov") && fs::exists(m_dir / "c.mov"));
    EXPECT_EQ(names(), (std::vector<std::string>{"sub", "b.mov", "c.mov", "d.mp3", "e.md", "f.mov", "link.mov", "p.png"}));
    // What could not be moved stays selected, so the user can request it again at once.
    EXPECT_EQ(state.browserSelection().selectedItemIDs(), (std::set<URL>{m_dir / "b.mov", m_dir / "c.mov"}));
    EXPECT_EQ(focus(), "b.mov");
    // Here batch and single move differ: after a failure the batch is dropped, while a single
    // request would be kept.
    EXPECT_FALSE(state.fileActions().pendingBatchTrashRequest());
    EXPECT_FALSE(state.fileActions().isDeletingItem());
    EXPECT_EQ(state.desktop().lastErrorMessage(),
              "One or more selected items could not be moved to Trash.\n\nCode: TVR-FIL-0005");
}

TEST_F(AppStateTrashTest, ABatchThatLeavesAHiddenPartOfTheSelectionKeepsIt) {
    AppState& state = *m_state;
    // With the filter on, e.md can be part of the selection without being shown.
    state.browserPresentation().setMediaFilters({MediaFilter::videos});
    state.browserSelection().setSelectedItemIDs({m_dir / "a.mov", m_dir / "c.mov", m_dir / "e.md"});
    state.browserSelection().setSelectedItemID(m_dir / "a.mov");
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    ASSERT_TRUE(state.fileActions().pendingBatchTrashRequest());
    // Only the shown part is requested; the hidden e.md must not be trashed unseen.
    EXPECT_EQ(requestNames(state.fileActions().pendingBatchTrashRequest()->items),
              (std::vector<std::string>{"a.mov", "c.mov"}));
    wait(state.fileActions().confirmBatchMoveToTrash());
    EXPECT_TRUE(inTrash("a.mov") && inTrash("c.mov"));
    // Something of the selection is left, so it keeps the focus, even though it is hidden. The
    // rule of the item in place is not used here.
    EXPECT_EQ(state.browserSelection().selectedItemIDs(), std::set<URL>{m_dir / "e.md"});
    EXPECT_EQ(focus(), "e.md");

    // All of a shown selection gone: the item in the first one's place.
    select({"b.mov", "f.mov"});
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    wait(state.fileActions().confirmBatchMoveToTrash());
    EXPECT_EQ(focus(), "link.mov");
}

// In a viewer the next item must be of the same kind. After c.mov the folder lists d.mp3 and e.md,
// but the viewer goes on to f.mov and the browser's focus follows it.
TEST_F(AppStateTrashTest, TheImmersiveVideoViewerShowsTheVideoThatTookItsPlace) {
    AppState& state = *m_state;
    const FileItem c = listed("c.mov");
    // Read while the file is still in its folder, to store a playback position under the identity
    // the state will look for.
    auto identity = VideoPlaybackProgressStore::fileIdentity(c.url);
    ASSERT_TRUE(identity);
    state.viewers().videoPlaybackProgressStore().recordPosition(*identity, std::chrono::system_clock::now(), 30, 100);
    // Makes sure a record exists, otherwise the empty store at the end would prove nothing.
    ASSERT_EQ(state.viewers().videoPlaybackProgressStore().records().size(), 1u);
    state.browserViewing().openBrowserItem(c);
    ASSERT_EQ(state.browserPresentation().viewerMode(), ViewerMode::video);
    state.viewers().toggleVideoImmersive();
    ASSERT_TRUE(state.viewers().videoViewerState()->isImmersive());
    // The source is the viewer, so the target comes from its loaded file.
    state.fileActions().requestMoveToTrash(CullingSource::videoViewer);
    ASSERT_TRUE(state.fileActions().pendingTrashRequest());
    wait(state.fileActions().confirmMoveToTrash());
    EXPECT_TRUE(inTrash("c.mov"));
    EXPECT_EQ(focus(), "f.mov");
    EXPECT_EQ(state.browserPresentation().viewerMode(), ViewerMode::video);
    EXPECT_EQ(state.viewers().videoViewerState()->loadedURL(), m_dir / "f.mov");
    // The viewer takes up the new video without leaving the immersive view in between.
    EXPECT_TRUE(state.viewers().videoViewerState()->isImmersive());
    // The position stored for the trashed file is forgotten along with it.
    EXPECT_TRUE(state.viewers().videoPlaybackProgressStore().records().empty());
}

// p.png is the only picture, so no item of its kind can take over and the viewer has to close.
TEST_F(AppStateTrashTest, TheLastImageClosesItsViewerAndTheBrowserSelectsItsNeighbour) {
    AppState& state = *m_state;
    state.browserViewing().openBrowserItem(listed("p.png"));
    ASSERT_EQ(state.browserPresentation().viewerMode(), ViewerMode::image);
    // The picture loads in the background and the target is taken from the loaded file; a request
    // made earlier would find none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.viewers().imageViewerState()->loadedURL().has_value(); },
                                test::eventWaitMs()));
    state.fileActions().requestMoveToTrash(CullingSource::imageViewer);
    ASSERT_TRUE(state.fileActions().pendingTrashRequest());
    wait(state.fileActions().confirmMoveToTrash());
    EXPECT_TRUE(inTrash("p.png"));
    EXPECT_EQ(state.browserPresentation().viewerMode(), ViewerMode::browser);
    // p.png was last: the new last one.
    EXPECT_EQ(focus(), "link.mov");
}

TEST_F(AppStateTrashTest, SteppingThroughSearchResultsOpensTheResultNowInPlace) {
    AppState& state = *m_state;
    const auto entry = [&](const char* name) {
        // Paths are resolved here as well as in the comparison below, so a link somewhere in the
        // temporary folder's path makes no difference.
        return SearchNavigationEntry{resolvedPath(m_dir / name), 1, 2.0, std::nullopt, std::nullopt, {}};
    };
    state.browserViewing().openBrowserItem(listed("b.mov"));
    // The current entry is b.mov at index 1. Once it is gone, a.mov and f.mov are left and index 1
    // means f.mov.
    state.search().setSearchNavigation(SearchNavigationContext{{entry("a.mov"), entry("b.mov"), entry("f.mov")}, 1});
    state.fileActions().requestMoveToTrash(CullingSource::videoViewer);
    wait(state.fileActions().confirmMoveToTrash());
    QCoreApplication::processEvents();
    EXPECT_EQ(state.search().searchNavigation()->entries.size(), 2u);
    EXPECT_EQ(state.search().selectedSearchMatchID(), entry("f.mov").occurrenceKey());
    // The result now in place opens in the viewer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& shown = state.viewers().detachedViewerItem();
            return shown && resolvedPath(shown->url) == resolvedPath(m_dir / "f.mov");
        }, test::eventWaitMs()));

    // The last result's file leaves: no navigation, the viewer moves on as in the folder.
    state.viewers().setDetachedViewerItem(std::nullopt);
    state.browserViewing().openBrowserItem(listed("f.mov"));
    state.search().setSearchNavigation(SearchNavigationContext{{entry("f.mov")}, 0});
    state.fileActions().requestMoveToTrash(CullingSource::videoViewer);
    wait(state.fileActions().confirmMoveToTrash());
    // With its last entry gone the navigation ends altogether instead of staying as an empty list.
    EXPECT_FALSE(state.search().searchNavigation());
    EXPECT_EQ(state.browserPresentation().viewerMode(), ViewerMode::video);
    // The videos were a.mov, c.mov, f.mov and link.mov, so link.mov comes into the place of f.mov.
    EXPECT_EQ(focus(), "link.mov");
}

// In a Moment Watch the viewer does not go on to a neighbour from the folder: it closes, and the
// folder's snapshot is not edited.
TEST_F(AppStateTrashTest, AViewerOfAMomentWatchClosesAndTheListingStays) {
    AppState& state = *m_state;
    state.viewers().openDirectViewer(m_dir / "a.mov", std::nullopt, false, false);
    ASSERT_TRUE(state.viewers().detachedViewerItem());
    // The size and date are read after the viewer opens; a request made
    // before they arrive is refused as a changed file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.viewers().detachedViewerItem()->fileSize.has_value(); },
                                test::eventWaitMs()));
    // Set after the viewer has opened, so that the confirmation below finds a watch, not a folder,
    // as the destination.
    state.locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    const auto listing = state.browserListing().folderSnapshot();
    state.fileActions().requestMoveToTrash(CullingSource::videoViewer);
    ASSERT_TRUE(state.fileActions().pendingTrashRequest());
    wait(state.fileActions().confirmMoveToTrash());
    EXPECT_TRUE(inTrash("a.mov")) << state.desktop().lastErrorMessage().value_or("");
    EXPECT_EQ(state.browserPresentation().viewerMode(), ViewerMode::browser);
    EXPECT_FALSE(state.viewers().detachedViewerItem());
    // The whole snapshot is compared, so a.mov is still in it although the file is in the Trash.
    EXPECT_EQ(state.browserListing().folderSnapshot(), listing);
}

// The media file moves before its sidecar, so a failure of the sidecar cannot hold the file back.
// The message has to say that the first part succeeded.
TEST_F(AppStateTrashTest, ASidecarThatCannotFollowIsShownAndTheFileStillLeavesTheListing) {
    AppState& state = *m_state;
    // A folder with the sidecar's name makes the second step fail without any fault set in the
    // file service.
    fs::create_directory(m_dir / "e.md.transcript.json");  // not a file: the clean-up refuses it
    load();
    select({"e.md"});
    state.fileActions().requestMoveToTrash(CullingSource::browser);
    wait(state.fileActions().confirmMoveToTrash());
    EXPECT_TRUE(inTrash("e.md"));
    // The entry must leave the listing despite the message, because the file is no longer there.
    EXPECT_EQ(m_state->browserViewing().snapshotItemMatching(m_dir / "e.md"), std::nullopt);
    ASSERT_TRUE(state.desktop().lastErrorMessage());
    // Beginning and end are checked separately, which leaves the text between them open.
    EXPECT_TRUE(state.desktop().lastErrorMessage()->starts_with(
        "The media was moved to Trash, but its transcript sidecar could not be moved."));
    EXPECT_TRUE(state.desktop().lastErrorMessage()->ends_with("Code: TVR-FIL-0005"));
}

}  // namespace
}  // namespace tovrin::trash_test
