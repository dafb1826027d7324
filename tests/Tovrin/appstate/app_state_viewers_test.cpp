// The viewers in the application state over a real folder: the return
// stack through opening, links, sources, back and close; stepping per mode
// and kind; the playback, speed, copy and zoom commands in every mode; the
// document requests and link outcomes; chapters overtaken by a selection.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/documentviewer/document_find_session.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/recording_viewer_states.h"
#include "tests/support/temp_folder.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Entry = ViewersState::ViewerReturnEntry;

// One folder of every kind, listed by the state; the viewer states' calls
// recorded, the clipboard and the web browser too.
class ViewerStateTest : public ::testing::Test {
protected:
    // Each file holds its own name as content. The page opener goes into the inputs before
    // makeState(), because the state is built from them; the recorder and the clipboard are handed
    // to the viewers once they exist. The first load comes last, so a test body starts with a
    // finished listing of the folder.
    void SetUp() override {
        for (const char* name : {"a.jpg", "b.jpg", "clip.mov", "doc.md", "note.txt", "one.mp3", "other.md",
                                 "third.md", "two.mp3", "archive.zip"})
            std::ofstream(m_folder / name) << name;
        fs::create_directories(m_folder / "sub");
        std::ofstream(m_folder / "sub" / "inner.jpg") << "x";
        m_services.inputs.webPageOpener = [this](const QUrl& url) {
            m_opened.push_back(url.toString().toStdString());
            return true;
        };
        m_state = m_services.makeState();
        m_state->viewers().setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(m_calls));
        m_state->viewers().setTextClipboard([this](const std::string& text) { m_clipboard = text; });
        load(m_folder.path());
    }

    AppState& state() { return *m_state; }
    fs::path file(const std::string& name) const { return m_folder / name; }

    // Starts a load and turns the event loop until its future finishes, so that steps queued on
    // this thread can run meanwhile. The ASSERT macros return from the function they stand in,
    // which is why this helper and the others that use them return void.
    void load(const fs::path& folder) {
        QFuture<FolderLoadOutcome> loading = m_state->browserListing().loadFolder(folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loading.isFinished(); }, test::eventWaitMs()));
        ASSERT_EQ(loading.result(), FolderLoadOutcome::loaded);
    }
    // Every queued step has run and no return, link or load is on its way.
    void settle() {
        // Lets steps that are only queued start first. A return or link that had not begun yet
        // would leave both conditions below false, and the wait would end before the work did.
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !m_state->viewers().preservesViewerReturns() && !m_state->browserListing().isLoadingFolder();
            },
            test::eventWaitMs()));
        // The end of a load or return may queue further steps, so the queue is run once more after
        // the wait.
        QCoreApplication::processEvents();
    }
    // Looks the name up in the state's listing, not on disk. A file written after the last load is
    // found only after another load(), and an unknown name gives an empty optional.
    std::optional<FileItem> listed(const std::string& name) {
        return m_state->browserViewing().snapshotItemMatching(file(name));
    }
    // Goes the way of a click in the browser: the listed item is handed to browserViewing(). No
    // playback position exists after this; a test that needs one calls showInViewer() next.
    void open(const std::string& name) {
        const auto item = listed(name);
        ASSERT_TRUE(item) << name;
        m_state->browserViewing().openBrowserItem(item);
    }
    // The viewer in front loads the focused item, as its view does.
    void showInViewer(std::optional<double> seconds = std::nullopt) {
        // Call this in video or audio mode only, since everything but video goes to the audio
        // viewer. The seek follows the load, and the position it sets is what copying the time and
        // the return entries read: after showInViewer(7.25) on clip.mov, an opened source pushes
        // 7.25.
        const auto item = m_state->browserSelection().selectedItem();
        ASSERT_TRUE(item);
        if (m_state->browserPresentation().viewerMode() == ViewerMode::video) {
            m_state->viewers().videoViewerState()->load(item);
            if (seconds) m_state->viewers().videoViewerState()->seek(*seconds);
        } else {
            m_state->viewers().audioViewerState()->load(
                QUrl::fromLocalFile(QString::fromStdString(item->url.native())));
            if (seconds) m_state->viewers().audioViewerState()->seek(*seconds);
        }
    }
    // Gives an empty string when nothing is focused. selectedItem() also answers with a file
    // opened directly from outside the listing, while selectedItemID() stays empty for such a
    // file, so the two are not interchangeable in the checks below.
    std::string focused() const {
        const auto item = m_state->browserSelection().selectedItem();
        return item ? item->url.filename().string() : std::string();
    }
    // The calls' names since the last take, in order.
    std::vector<std::string> takeCalls() {
        std::vector<std::string> names;
        for (const Json& call : m_calls) names.push_back(call.at("call").get<std::string>());
        // Emptying the log makes the next take start from here. Tests also call this and ignore
        // the result, just to drop the calls of their preparation.
        m_calls.clear();
        return names;
    }

    test::TempFolder m_folder;
    // Members are initialised in the order of declaration, so this has to stand before m_services,
    // which forms its support and config paths from it. It is apart from m_folder so that the
    // state's own files never appear in the listing under test.
    test::TempFolder m_stateFolder;
    test::AppStateServices m_services{m_stateFolder / "support", m_stateFolder / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state;
    std::vector<Json> m_calls;
    std::optional<std::string> m_clipboard;
    std::vector<std::string> m_opened;
};

// ---- The return stack

TEST_F(ViewerStateTest, TheReturnStackFollowsOpeningLinksSourcesBackAndClose) {
    // One walk through the viewers and what is left after it. The stack is given oldest entry
    // first, each entry being a path and, for media, the seconds to return to; a document has no
    // seconds.
    struct Case {
        const char* what;
        std::function<void()> steps;
        std::vector<Entry> stack;
        ViewerMode mode;
        std::string focus;
    };
    // Follows a link standing in `from` to `target`. Opening is asynchronous, so it settles before
    // the next step; otherwise a second link or a back would meet the first one half done.
    const auto link = [&](const std::string& target, const std::string& from, std::optional<std::string> fragment = {}) {
        state().viewers().openLinkedFile(file(target), file(from), std::move(fragment));
        settle();
    };
    const auto back = [&] {
        state().viewers().goBackFromViewer();
        settle();
    };
    // The seconds are the position in the target, not in the file that is left. The time to return
    // to is taken from the viewer, if `from` is what it is playing.
    const auto source = [&](const std::string& target, double seconds, const std::string& from) {
        state().viewers().openSourceWithViewerReturn(file(target).string(), seconds, file(from).string());
        settle();
    };
    // Take the two links and one back: leaving doc.md pushes it, leaving other.md pushes that, and
    // the stack is doc.md, other.md. Back takes the top entry and shows other.md, so only doc.md
    // remains.
    const std::vector<Case> cases = {
        {"back with an empty stack closes the viewer",
         [&] {
             open("a.jpg");
             back();
         },
         {},
         ViewerMode::browser,
         "a.jpg"},
        {"a link pushes the document it leaves",
         [&] {
             open("doc.md");
             link("other.md", "doc.md");
         },
         {{file("doc.md").string(), std::nullopt}},
         ViewerMode::document,
         "other.md"},
        {"back from a link returns to the document",
         [&] {
             open("doc.md");
             link("other.md", "doc.md");
             back();
         },
         {},
         ViewerMode::document,
         "doc.md"},
        {"two links and one back keep the first entry",
         [&] {
             open("doc.md");
             link("other.md", "doc.md");
             link("third.md", "other.md");
             back();
         },
         {{file("doc.md").string(), std::nullopt}},
         ViewerMode::document,
         "other.md"},
        {"a link to a missing file leaves the stack as it was",
         [&] {
             open("doc.md");
             link("other.md", "doc.md");
             // Nothing is pushed for a target that cannot be opened. Had other.md been pushed
             // before the file was looked for, the stack would hold two entries and back would
             // lead to the document already on screen.
             link("gone.md", "other.md");
         },
         {{file("doc.md").string(), std::nullopt}},
         ViewerMode::document,
         "other.md"},
        {"back to a deleted file empties the whole stack",
         [&] {
             open("doc.md");
             link("other.md", "doc.md");
             link("third.md", "other.md");
             // The top entry's file is now gone. Back does not go on to doc.md below it: both
             // entries are dropped and third.md stays on screen.
             fs::remove(file("other.md"));
             back();
         },
         {},
         ViewerMode::document,
         "third.md"},
        {"a source opened while its clip is not playing pushes nothing, so back closes",
         [&] {
             open("doc.md");
             // doc.md is in front and clip.mov was never loaded, so there is no playing time to
             // come back to and no entry. The following back finds an empty stack and closes.
             source("one.mp3", 40, "clip.mov");
             back();
         },
         {},
         ViewerMode::browser,
         "doc.md"},
        {"a source opened from the playing clip keeps its time",
         [&] {
             open("clip.mov");
             // Two times are in play here: 7.25 is where the clip stands and goes into the entry,
             // 40 is where one.mp3 is to start.
             showInViewer(7.25);
             source("one.mp3", 40, "clip.mov");
         },
         {{file("clip.mov").string(), 7.25}},
         ViewerMode::audio,
         "one.mp3"},
        {"opening a browser item empties the stack",
         [&] {
             open("doc.md");
             link("other.md", "doc.md");
             open("b.jpg");
         },
         {},
         ViewerMode::image,
         "b.jpg"},
        {"closing empties the stack",
         [&] {
             open("doc.md");
             link("other.md", "doc.md");
             // Closing drops the entries but leaves the focus on the file last shown, so the
             // browser comes back on other.md and not on doc.md, from which the walk began.
             state().browserViewing().closeViewer();
             settle();
         },
         {},
         ViewerMode::browser,
         "other.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One case deletes other.md. It is written again before the load, so that the listing
        // contains it for whichever case comes next.
        for (const char* name : {"other.md"}) std::ofstream(file(name)) << name;
        load(m_folder.path());
        // Takes the previous case's viewer and return entries away; without this a case could
        // start in a viewer with a stack that is not its own.
        state().browserViewing().closeViewer();
        settle();
        c.steps();
        EXPECT_EQ(state().viewers().viewerReturnStack(), c.stack);
        EXPECT_EQ(state().browserPresentation().viewerMode(), c.mode);
        EXPECT_EQ(focused(), c.focus);
        EXPECT_FALSE(state().viewers().preservesViewerReturns());
    }
}

TEST_F(ViewerStateTest, BackToAnEntryWithSecondsReopensPausedAndAFailedReturnClearsTheSeeks) {
    open("clip.mov");
    showInViewer(7.25);
    state().viewers().openSourceWithViewerReturn(file("one.mp3").string(), 40, file("clip.mov").string());
    settle();
    // The viewer is handed the seek, then loads the file, which takes it up.
    const Json handed = {{"service", "viewer"}, {"call", "audio.setPendingSeek"}, {"url", file("one.mp3").string()},
                         {"seconds", 40}, {"autoplay", true}};
    // The whole object is compared, so the path, the seconds and the autoplay flag must fit as
    // well as the name. Searching for audio.load from this position on, rather than from the
    // beginning, proves the order: seek first, load after.
    const auto seekAt = std::find(m_calls.begin(), m_calls.end(), handed);
    ASSERT_NE(seekAt, m_calls.end());
    EXPECT_NE(std::find_if(seekAt, m_calls.end(), [](const Json& call) { return call.at("call") == "audio.load"; }),
              m_calls.end());
    // Clears the log so that the front() checked below is the first call made by the return
    // itself.
    takeCalls();

    state().viewers().goBackFromViewer();
    settle();
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::video);
    EXPECT_EQ(focused(), "clip.mov");
    ASSERT_FALSE(m_calls.empty());
    // The seek must come before anything else the return does to the viewer. Its autoplay is
    // false, whereas the opened source was handed true: a source starts playing, a clip returned
    // to waits at 7.25 seconds.
    EXPECT_EQ(m_calls.front(), (Json{{"service", "viewer"}, {"call", "video.setPendingSeek"},
                                     {"url", file("clip.mov").string()}, {"seconds", 7.25}, {"autoplay", false}}));
    const std::vector<std::string> reopened = takeCalls();
    EXPECT_NE(std::find(reopened.begin(), reopened.end(), "video.load"), reopened.end());

    // The same way back to a file that is gone by then.
    state().viewers().openSourceWithViewerReturn(file("one.mp3").string(), 40, file("clip.mov").string());
    settle();
    // Makes sure there is an entry whose return can fail. With an empty stack the checks after the
    // deletion would hold without testing anything.
    ASSERT_EQ(state().viewers().viewerReturnStack().size(), 1u);
    fs::remove(file("clip.mov"));
    state().viewers().goBackFromViewer();
    settle();
    EXPECT_TRUE(state().viewers().viewerReturnStack().empty());
    // Both viewers are looked at, because the way led through the audio viewer and the failed
    // return was aimed at the video viewer. Neither may keep a seek for a file that did not open.
    EXPECT_EQ(state().viewers().videoViewerState()->pendingSeek(), std::nullopt);
    EXPECT_EQ(state().viewers().audioViewerState()->pendingSeek(), std::nullopt);
}

TEST_F(ViewerStateTest, ClosingReturnsToTheSearchFolderFirstElseToTheOpenFolderAndItsItem) {
    const fs::path sub = m_folder / "sub";
    const auto inner = sub / "inner.jpg";

    // A file opened by navigation from another folder returns there.
    QFuture<void> navigated =
        state().locationsNavigation().navigateToLocation(QUrl::fromLocalFile(QString::fromStdString(inner)));
    // Navigating to a file loads its folder and opens the file in a viewer. The folder left
    // behind, m_folder, is remembered as the return folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigated.isFinished(); }, test::eventWaitMs()));
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::image);
    EXPECT_EQ(state().locationsDestination().openReturnFolder(), m_folder.path());
    state().browserViewing().closeViewer();
    EXPECT_EQ(state().locationsDestination().currentFolder(), sub);  // the browser shows the current folder first
    // The close itself only starts the return, as the check above shows with sub still current.
    // The original folder is back once its load has finished.
    settle();
    EXPECT_EQ(state().locationsDestination().currentFolder(), m_folder.path());
    // The return folder is used up by the return, so a later close does not go there again.
    EXPECT_EQ(state().locationsDestination().openReturnFolder(), std::nullopt);

    // The external open's item is selected again after the return.
    open("a.jpg");
    // Sets the return target by hand, this time with an item. The item lies in the target folder,
    // not in the one open now, so it can be selected only after sub has been loaded.
    state().locationsDestination().setOpenReturnFolder(sub, inner);
    state().browserViewing().closeViewer();
    settle();
    EXPECT_EQ(state().locationsDestination().currentFolder(), sub);
    EXPECT_EQ(state().browserSelection().selectedItemID(), inner);

    // With a search context too, the search's folder wins and the other is dropped.
    state().browserViewing().openBrowserItem(state().browserViewing().snapshotItemMatching(inner));
    ASSERT_EQ(state().browserPresentation().viewerMode(), ViewerMode::image);
    state().search().setSearchNavigation(SearchNavigationContext{{}, 0});
    state().search().setSearchReturnFolder(m_folder.path());
    // The root folder is there only to be told apart from m_folder: if this target won over the
    // search's, the current folder checked at the end would be the root.
    state().locationsDestination().setOpenReturnFolder(fs::path("/"));
    state().browserViewing().closeViewer();
    // Both targets are gone as soon as closeViewer() returns, before the load has run. The search
    // folder was taken up for the return and the other dropped unused.
    EXPECT_EQ(state().search().searchNavigation(), std::nullopt);
    EXPECT_EQ(state().locationsDestination().openReturnFolder(), std::nullopt);
    settle();
    EXPECT_EQ(state().locationsDestination().currentFolder(), m_folder.path());
}

TEST_F(ViewerStateTest, ClosingInTheCurrentFolderOrAMomentWatchStartsNoReturn) {
    // A search's return folder that is the current one: no task, every return target gone.
    open("a.jpg");
    state().search().setSearchNavigation(SearchNavigationContext{{}, 0});
    state().search().setSearchReturnFolder(m_folder.path());
    state().locationsDestination().setOpenReturnFolder(m_folder / "sub");
    // The generation is compared before and after the close. An equal number shows that no folder
    // load was started, which the unchanged current folder alone would not, as a reload of the
    // same folder looks alike.
    const std::int64_t generation = state().browserListing().loadGeneration();
    state().browserViewing().closeViewer();
    // Gives a return that had been queued by mistake the chance to start, so that the equal
    // generation below means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(state().browserListing().loadGeneration(), generation);
    EXPECT_EQ(state().search().searchReturnFolder(), std::nullopt);
    EXPECT_EQ(state().locationsDestination().openReturnFolder(), std::nullopt);
    EXPECT_EQ(state().search().searchNavigation(), std::nullopt);
    // The first close of this test brings the token to 1 and the next one, into the watch, to 2.
    // It moves even if no folder is loaded.
    EXPECT_EQ(state().browserPresentation().browserReturnToken(), 1);

    // A Moment Watch remembers its selected Moment, keeps the search
    // context and restores nothing of a folder.
    const Uuid watch = Uuid::random();
    MomentMatchID moment;
    moment.interval = MomentInterval(3, 4);
    // The destination decides how the close behaves, so it is set before the viewer opens. From
    // here on closing leads back to the watch and not to a folder.
    state().locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(watch));
    state().search().setSearchNavigation(SearchNavigationContext{{}, 0});
    state().viewers().openDirectViewer(file("one.mp3"), 3, true, false);
    state().watches().setSelectedMomentID(moment);
    // Taken right before the close and compared afterwards, since the earlier close in the folder
    // may have left a restore pending. The rule is that this close changes nothing about it, not
    // that there is none.
    const auto pendingRestore = state().browserPresentation().pendingBrowserRestore();
    state().browserViewing().closeViewer();
    // The Moment is kept under its watch's id, so coming back to this watch can find it without
    // touching another watch's choice.
    EXPECT_EQ(state().watches().selectedMomentByWatch().at(watch), moment);
    EXPECT_TRUE(state().search().searchNavigation().has_value());
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::browser);
    EXPECT_EQ(state().viewers().detachedViewerItem(), std::nullopt);
    EXPECT_EQ(state().browserPresentation().browserReturnToken(), 2);
    // Closing into the watch prepares no restore of the folder's viewport.
    EXPECT_EQ(state().browserPresentation().pendingBrowserRestore(), pendingRestore);
    // Without a selected Moment the watch's entry goes.
    state().viewers().openDirectViewer(file("one.mp3"), 3, true, false);
    state().watches().setSelectedMomentID(std::nullopt);
    state().browserViewing().closeViewer();
    // Closing with no Moment selected erases the entry stored by the close before. Leaving it
    // would bring back a Moment that is no longer selected.
    EXPECT_FALSE(state().watches().selectedMomentByWatch().contains(watch));
}

// ---- Stepping

TEST_F(ViewerStateTest, SteppingStaysWithinTheKindOnScreenExceptInPlayMode) {
    // A step from `start` and its outcome. `immersive` turns play mode on first, and `calls` lists
    // in order what the step alone sends to the viewers; an empty list means that nothing was
    // sent.
    struct Case {
        const char* start;
        bool immersive;
        int offset;
        std::string target;
        ViewerMode mode;
        std::vector<std::string> calls;
    };
    // By name, archive.zip lies between a.jpg and b.jpg, yet the step from one image reaches the
    // other. Likewise one.mp3 reaches two.mp3 past other.md and third.md, and doc.md reaches
    // note.txt, so Markdown and plain text count as one kind. At either end the step selects the
    // same file again.
    const std::vector<Case> cases = {
        // Each step shows its file: the viewer of the mode loads it.
        {"b.jpg", false, 1, "b.jpg", ViewerMode::image, {"image.load"}},   // the last image re-selects itself
        {"a.jpg", false, -1, "a.jpg", ViewerMode::image, {"image.load"}},  // and the first
        {"a.jpg", false, 1, "b.jpg", ViewerMode::image, {"image.load"}},
        {"b.jpg", true, 1, "clip.mov", ViewerMode::video,  // play mode walks into videos
         {"video.beginAutoplayOpen", "image.setImmersive", "video.beginAutoplayOpen", "video.load", "video.setImmersive"}},
        {"clip.mov", false, 1, "clip.mov", ViewerMode::video,
         {"video.beginAutoplayOpen", "video.beginAutoplayOpen", "video.load"}},
        // past images, videos and documents; the video that played before is quieted
        {"one.mp3", false, 1, "two.mp3", ViewerMode::audio, {"video.recordProgress", "video.pause", "audio.load"}},
        {"two.mp3", false, -1, "one.mp3", ViewerMode::audio, {"video.recordProgress", "video.pause", "audio.load"}},
        {"doc.md", false, 1, "note.txt", ViewerMode::document, {}},
        {"archive.zip", false, 1, "archive.zip", ViewerMode::filePreview, {}},  // the file preview does not step
        {"sub", false, 1, "sub", ViewerMode::browser, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.immersive ? " immersive " : " ") + std::to_string(c.offset));
        open(c.start);
        if (c.immersive) state().viewers().toggleImageImmersive();
        // Drops the calls made by opening and by turning play mode on, so that only those of the
        // step are compared.
        takeCalls();
        state().browserViewing().stepViewerItem(c.offset);
        EXPECT_EQ(focused(), c.target);
        EXPECT_EQ(state().browserPresentation().viewerMode(), c.mode);
        std::vector<std::string> calls = takeCalls();
        if (c.immersive) {
            // Play mode must survive the change from the image viewer to the video viewer, as the
            // memory is shared by the two.
            EXPECT_TRUE(state().viewers().visualViewerPresentationMemory().isImmersive());
        }
        EXPECT_EQ(calls, c.calls);
        // Each case starts from the browser. Play mode has to be off again by then too: the
        // clip.mov case that follows the immersive one expects no setImmersive call.
        state().browserViewing().closeViewer();
    }

    // A file from outside the folder has nowhere to step to.
    state().viewers().openDirectViewer(m_stateFolder / "elsewhere.jpg", std::nullopt, true, false);
    // elsewhere.jpg is never written to disk; a direct open shows it by its path alone. As it is
    // not among the listed items there is no neighbour, and the step leaves it in place.
    state().browserViewing().stepViewerItem(1);
    EXPECT_EQ(focused(), "elsewhere.jpg");
}

// ---- Playback, speed, copying and zoom in every mode

TEST_F(ViewerStateTest, PlaybackCommandsServeTheirModesAndDoNothingElsewhere) {
    // One command in one mode. Empty calls together with an empty clipboard say that the command
    // does nothing there.
    struct Case {
        const char* item;  // none: the browser
        std::function<void()> command;
        std::vector<std::string> calls;
        std::optional<std::string> clipboard;
    };
    // Turns a pointer to a ViewersState method without arguments into a command. The pointer is
    // captured by value, because the parameter is gone by the time the table is run.
    // setPlaybackRate takes an argument and is therefore written as its own lambda.
    const auto run = [&](auto member) { return [this, member] { (state().viewers().*member)(); }; };
    // The two kinds of media are driven differently: a video gets a single toggle call, while for
    // audio the range preview is cleared before play is called.
    const std::vector<Case> cases = {
        {"clip.mov", run(&ViewersState::togglePlayback), {"video.togglePlayback"}, {}},
        {"one.mp3", run(&ViewersState::togglePlayback), {"audio.clearRangePreview", "audio.play"}, {}},
        {"clip.mov", run(&ViewersState::skipForward), {"video.seek"}, {}},
        {"one.mp3", run(&ViewersState::skipBackward), {"audio.seek"}, {}},
        {"clip.mov", run(&ViewersState::copyCurrentPlaybackTime), {}, "01:02:05"},
        {"one.mp3", run(&ViewersState::copyCurrentPlaybackTime), {}, "01:02:05"},
        {"clip.mov", run(&ViewersState::zoomIn), {"video.zoom"}, {}},
        {"a.jpg", run(&ViewersState::zoomToFit), {"image.zoom"}, {}},
        {"one.mp3", run(&ViewersState::zoomToFit), {}, {}},
        {"one.mp3", run(&ViewersState::zoomToActualSize), {}, {}},
        {nullptr, run(&ViewersState::togglePlayback), {}, {}},
        {nullptr, run(&ViewersState::copyCurrentPlaybackTime), {}, {}},
        {"a.jpg", run(&ViewersState::skipForward), {}, {}},
        {"doc.md", run(&ViewersState::togglePlayback), {}, {}},
        {"doc.md", [this] { state().viewers().setPlaybackRate(2); }, {}, {}},
        {"archive.zip", run(&ViewersState::zoomIn), {}, {}},
        {"a.jpg", run(&ViewersState::toggleVideoImmersive), {}, {}},
        {"clip.mov", run(&ViewersState::toggleImageImmersive), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item ? c.item : "browser");
        // A time copied by an earlier case must not satisfy this one, nor spoil a case that
        // expects nothing copied.
        m_clipboard.reset();
        if (c.item) {
            open(c.item);
            // Only the media viewers are given a file and a position. The position is 3725
            // seconds, that is 3600 + 2 * 60 + 5, which the copy command writes as 01:02:05.
            if (state().browserPresentation().viewerMode() == ViewerMode::video ||
                state().browserPresentation().viewerMode() == ViewerMode::audio)
                showInViewer(3725);
        }
        // Removes the load and the seek made above; a skip also records a seek, and the two could
        // not be told apart by name.
        takeCalls();
        c.command();
        EXPECT_EQ(takeCalls(), c.calls);
        EXPECT_EQ(m_clipboard, c.clipboard);
        state().browserViewing().closeViewer();
    }
}

TEST_F(ViewerStateTest, SkipsAreFiveSecondsForVideoAndTenForAudioAndTheViewersClamp) {
    open("clip.mov");
    showInViewer(3);
    state().viewers().skipBackward();
    // The state subtracts five seconds and passes on 3 - 5 = -2 as it is. Bringing this up to 0 is
    // the viewer's part, which the next check reads back.
    EXPECT_EQ(m_calls.back()["seconds"], -2.0);
    EXPECT_DOUBLE_EQ(state().viewers().videoViewerState()->currentTime(), 0);
    state().browserViewing().closeViewer();
    open("one.mp3");
    showInViewer(30);
    // Ten seconds for audio: 30 becomes 20 here, and the two skips forward below bring it to 40.
    state().viewers().skipBackward();
    EXPECT_DOUBLE_EQ(state().viewers().audioViewerState()->currentTime(), 20);
    state().viewers().skipForward();
    state().viewers().skipForward();
    EXPECT_DOUBLE_EQ(state().viewers().audioViewerState()->currentTime(), 40);
}

TEST_F(ViewerStateTest, RatesStayWithinAQuarterAndFourAndNonFiniteRatesPlayAtNormalSpeed) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Finite rates are held between 0.25 and 4, and those inside, such as 0.3, come back
    // unchanged. Infinities do not go to the nearer limit but to 1, like NaN, so the test for a
    // finite value has to come before the limits are applied.
    const std::vector<std::pair<float, float>> clamps = {
        {0.1f, 0.25f}, {0.25f, 0.25f}, {0.3f, 0.3f}, {-2, 0.25f}, {4, 4}, {4.25f, 4}, {nan, 1}, {inf, 1}, {-inf, 1}};
    for (const auto& [rate, clamped] : clamps) EXPECT_EQ(ViewersState::clampedPlaybackRate(rate), clamped) << rate;

    open("clip.mov");
    state().viewers().setPlaybackRate(4);
    // 4 + 0.25 would be 4.25, so the sum is limited again and stays at 4.
    state().viewers().adjustPlaybackRate(0.25f);
    EXPECT_EQ(state().viewers().videoViewerState()->playbackRate(), 4.0f);
    state().viewers().setPlaybackRate(nan);
    EXPECT_EQ(state().viewers().videoViewerState()->playbackRate(), 1.0f);
    state().browserViewing().closeViewer();
    open("one.mp3");
    state().viewers().setPlaybackRate(0.25f);
    // 0.25 - 0.25 would be 0, a rate at which nothing moves; the lower limit keeps it at 0.25.
    state().viewers().adjustPlaybackRate(-0.25f);
    EXPECT_EQ(state().viewers().audioViewerState()->playbackRate(), 0.25f);
}

TEST_F(ViewerStateTest, DocumentZoomChangesTheTextSizeWithinItsLimits) {
    open("doc.md");
    // 42 is the largest size: zooming in leaves it there, and zooming out goes down by one step to
    // 41. Zoom to fit returns to the system's font size, whatever the size was.
    state().viewers().setDocumentTextSize(42);
    state().viewers().zoomIn();
    EXPECT_EQ(state().viewers().documentTextSize(), 42);
    state().viewers().zoomOut();
    EXPECT_EQ(state().viewers().documentTextSize(), 41);
    state().viewers().zoomToFit();
    EXPECT_EQ(state().viewers().documentTextSize(), state().systemFontSize());
    // No calls were taken since the state was made, so this covers opening the document as well as
    // zooming it: neither reaches the image, video or audio viewer.
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(ViewerStateTest, ClosingThePrimaryWindowWhileAVideoPlaysRecordsItsPositionAndCloses) {
    open("clip.mov");
    showInViewer(12);
    state().viewers().togglePlayback();
    ASSERT_TRUE(state().viewers().videoViewerState()->isPlaying());
    takeCalls();
    state().viewers().stopPlaybackForClosedWindow();
    const std::vector<std::string> calls = takeCalls();
    // Guards the begin() + 4 below, which would run past the end of a shorter list. Closing may
    // add further calls, so only the first four are fixed.
    ASSERT_GE(calls.size(), 4u);
    // The position is recorded before the pause. Audio is paused too, although the video is what
    // plays, so the stop does not depend on which viewer is in front.
    EXPECT_EQ((std::vector<std::string>(calls.begin(), calls.begin() + 4)),
              (std::vector<std::string>{"video.recordProgress", "video.pause", "video.cancelPendingOpen", "audio.pause"}));
    EXPECT_FALSE(state().viewers().videoViewerState()->isPlaying());
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::browser);
}

// ---- Opening directly

TEST_F(ViewerStateTest, ADirectOpenShowsAtOnceAndTakesItsFileFactsOnlyWhileItIsCurrent) {
    // Stands for a disk that does not answer: reads wait on this promise until the test finishes
    // it. They must run on another thread, since the finish comes later in this same body and a
    // read made here would never return.
    QPromise<void> slowMount;
    slowMount.start();
    QFuture<void> released = slowMount.future();
    // The size reported is the length of the path. The two files' names differ in length, so the
    // number later tells whose facts were applied.
    state().viewers().setFileFactsRead([released](const fs::path& url) mutable {
        released.waitForFinished();
        return std::pair<std::optional<std::int64_t>, std::optional<FileItem::Time>>{url.string().size(), std::nullopt};
    });
    state().viewers().openDirectViewer(file("one.mp3"), 12, true, true);
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::audio);
    ASSERT_TRUE(state().viewers().detachedViewerItem());
    EXPECT_TRUE(state().viewers().detachedViewerItem()->hasTranscript);
    // The viewer is already showing while the size is still unknown. It must not wait for the file
    // system.
    EXPECT_EQ(state().viewers().detachedViewerItem()->fileSize, std::nullopt);
    EXPECT_EQ(state().browserSelection().selectedItemID(), std::nullopt);  // the selection stays

    // A second open before the first read answers: only the second's facts apply.
    state().viewers().openDirectViewer(file("b.jpg"), 5, true, false);
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::image);
    // Releases both reads at once. The answer for one.mp3 now meets a different current item and
    // has to be dropped, in whichever order the two arrive.
    slowMount.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().viewers().detachedViewerItem()->fileSize.has_value(); },
                                test::eventWaitMs()));
    EXPECT_EQ(state().viewers().detachedViewerItem()->fileSize, std::int64_t(file("b.jpg").string().size()));
    EXPECT_EQ(state().viewers().detachedViewerItem()->url, file("b.jpg"));

    // Seconds go to the video's and audio's pending seeks only; a folder shows the file preview.
    EXPECT_EQ(state().viewers().audioViewerState()->pendingSeek()->seconds, 12);
    // The 5 seconds given with b.jpg went nowhere: the audio viewer still holds the 12 from the
    // first open, and the video viewer has none, as no video was opened.
    EXPECT_EQ(state().viewers().videoViewerState()->pendingSeek(), std::nullopt);
    state().viewers().openDirectViewer(m_folder / "sub", 3, true, false);
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::filePreview);
}

// ---- Document requests

TEST_F(ViewerStateTest, AnchorRequestsAndWebJumpsCarryGrowingSequences) {
    open("doc.md");
    // All three spellings come out as part-two: percent escapes are decoded, letters lowered, and
    // a run of spaces becomes one hyphen. The sequence reaches 3 although the fragment is the
    // same, which lets a repeated jump to one anchor be told from no jump.
    for (const char* anchor : {"part-two", "Part%20Two", "PART  two"})
        state().viewers().requestDocumentAnchor(anchor, file("doc.md"));
    ASSERT_TRUE(state().viewers().documentAnchorRequest());
    EXPECT_EQ(*state().viewers().documentAnchorRequest(), (DocumentAnchorRequest{3, file("doc.md"), "part-two"}));

    // Jumps through the outline use the same counter as direct anchor requests, so two of them
    // raise it from 3 to 5.
    state().viewers().jumpToDocumentLocation(DocumentOutline::Anchor{"Part Two"});
    state().viewers().jumpToDocumentLocation(DocumentOutline::Anchor{"Part Two"});
    EXPECT_EQ(state().viewers().documentAnchorRequest()->sequence, 5);
    EXPECT_EQ(state().viewers().documentAnchorRequest()->fragment, "part-two");

    // Pages count from 0 in the outline and from 1 in the fragment, so Page 0 becomes page=1. Web
    // jumps have a sequence of their own, which starts at 1 here despite the five anchor requests.
    state().viewers().jumpToDocumentLocation(DocumentOutline::Page{0});
    EXPECT_EQ(*state().viewers().documentWebJump(), (DocumentWebJump{1, file("doc.md"), "page=1"}));
    // Unlike a heading anchor, an HTML fragment is passed on as written: Intro_1 keeps its capital
    // and its underscore.
    state().viewers().jumpToDocumentLocation(DocumentOutline::HtmlFragment{"Intro_1"});
    EXPECT_EQ(*state().viewers().documentWebJump(), (DocumentWebJump{2, file("doc.md"), "Intro_1"}));

    // A media time opens the selected media there, playing.
    state().browserViewing().closeViewer();
    open("one.mp3");
    state().viewers().jumpToDocumentLocation(DocumentOutline::MediaTime{95});
    EXPECT_EQ(state().viewers().audioViewerState()->pendingSeek()->seconds, 95);
    EXPECT_TRUE(state().viewers().audioViewerState()->pendingSeek()->autoplay);

    // Without a selection nothing happens.
    state().browserViewing().closeViewer();
    // Closing the viewer keeps one.mp3 selected, so the selection has to be cleared separately.
    state().browserSelection().selectSingleItem(std::nullopt);
    state().viewers().jumpToDocumentLocation(DocumentOutline::Page{3});
    // Still the 2 of the HTML fragment above; a jump that had been carried out would have made it
    // 3.
    EXPECT_EQ(state().viewers().documentWebJump()->sequence, 2);
}

TEST_F(ViewerStateTest, AnOutlineEntryOnRawMarkdownShowsItRenderedFirst) {
    std::vector<QString> written;
    QObject receiver;  // the state outlives this body; its signals must not reach the locals
    QObject::connect(&state(), &AppState::preferenceWritten, &receiver,
                     [&](const QString& key) { written.push_back(key); });
    // Raw display is remembered per renderer, by name. Markdown and JSON are both set, so that the
    // jump below can be seen to clear one and leave the other.
    state().viewers().setShowsRawDocument(true, DocumentRenderer::nativeMarkdown);
    state().viewers().setShowsRawDocument(true, DocumentRenderer::nativeJSON);
    state().viewers().setShowsRawDocument(false, DocumentRenderer::nativeText);  // one form only: nothing
    EXPECT_EQ(state().viewers().rawDocumentRenderers(), (std::set<std::string>{"nativeJSON", "nativeMarkdown"}));
    // These renderers have just one form and report it as raw, although none of them is in the
    // stored set. Turning raw off for nativeText above had no effect for the same reason.
    for (DocumentRenderer renderer : {DocumentRenderer::nativeText, DocumentRenderer::nativeRTF, DocumentRenderer::isolatedWeb})
        EXPECT_TRUE(state().viewers().showsRawDocument(renderer));

    open("doc.md");
    // Opening and the settings above may have written preferences; only the writes of the jump are
    // to be counted.
    written.clear();
    state().viewers().jumpToOutlineEntry(DocumentOutline::Anchor{"intro"});
    // The raw text is on screen, so the target is kept aside and no anchor is requested yet. The
    // switch to the rendered form is made and stored right away, in a single write that keeps
    // JSON's entry.
    EXPECT_EQ(state().viewers().pendingOutlineTarget(), DocumentOutline::Target(DocumentOutline::Anchor{"intro"}));
    EXPECT_EQ(state().viewers().documentAnchorRequest(), std::nullopt);
    EXPECT_EQ(state().viewers().rawDocumentRenderers(), (std::set<std::string>{"nativeJSON"}));
    EXPECT_EQ(written, (std::vector<QString>{"preferences.documentRawRenderers"}));
    EXPECT_EQ(state().defaults().value("preferences.documentRawRenderers").toStringList(), QStringList{"nativeJSON"});

    // Rendered now: the entry jumps at once.
    state().viewers().jumpToOutlineEntry(DocumentOutline::Anchor{"intro"});
    EXPECT_EQ(state().viewers().documentAnchorRequest()->fragment, "intro");
}

TEST_F(ViewerStateTest, LinksFollowThePolicyAndWebLinksOpenOnlyInProduction) {
    // A link in doc.md and its outcome. Anchor, return stack, opened pages and error are checked
    // for each link, so that one outcome cannot hide another.
    struct Case {
        const char* link;
        std::string anchor;        // the fragment requested ("": none)
        std::string focus;         // the file shown after
        std::size_t stack;         // return entries after
        std::vector<std::string> opened;
        std::optional<std::string> error;
    };
    // An anchor in the same document requests a jump but pushes nothing, as no file is left. With
    // a file in front of it, the same anchor opens other.md, pushes doc.md and then requests the
    // jump there. A missing file and a mailto link leave the document in place and differ only in
    // their message.
    const std::vector<Case> cases = {
        {"#Part%20Two", "part-two", "doc.md", 0, {}, {}},
        {"other.md#Part%20Two", "part-two", "other.md", 1, {}, {}},
        {"gone.md", "", "doc.md", 0, {}, "The requested item could not be found.\n\nCode: TVR-APP-0003"},
        {"mailto:me@example.org", "", "doc.md", 0, {}, "Tovrin does not open mailto links from a document."},
        {"https://example.org/a", "", "doc.md", 0, {"https://example.org/a"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        open("doc.md");
        // Clears what an earlier case may have left in the state, since a leftover anchor or
        // message would be taken for the outcome of this link.
        state().viewers().setDocumentAnchorRequest(std::nullopt);
        state().desktop().setLastErrorMessage(std::nullopt);
        m_opened.clear();
        state().viewers().performDocumentLinkAction(QUrl(c.link), file("doc.md"));
        settle();
        EXPECT_EQ(state().viewers().documentAnchorRequest() ? state().viewers().documentAnchorRequest()->fragment : "",
                  c.anchor);
        EXPECT_EQ(focused(), c.focus);
        EXPECT_EQ(state().viewers().viewerReturnStack().size(), c.stack);
        EXPECT_EQ(m_opened, c.opened);
        EXPECT_EQ(state().desktop().lastErrorMessage(), c.error);
        state().browserViewing().closeViewer();
    }
}

TEST(AppStateViewerLinks, AWebLinkOpensNothingInTheTestAndDemoModes) {
    // The fixture builds its state in SetUp(), before a body could choose the mode. Here the mode
    // is put into the inputs first, and a new state is made for each one.
    for (AppRuntimeMode mode : {AppRuntimeMode::uiTesting, AppRuntimeMode::demoStudio}) {
        test::TempFolder folder;
        test::AppStateServices services(folder / "support", folder / "config",
                                        {.withLibrary = false, .withVisualSearch = false, .takesLease = false});
        std::vector<std::string> opened;
        services.inputs.runtimeMode = mode;
        services.inputs.webPageOpener = [&](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        };
        auto state = services.makeState();
        state->viewers().performDocumentLinkAction(QUrl("https://example.org/"), folder / "doc.md");
        // The link is dropped without a word: no page is opened, and the check below finds no
        // error message either.
        EXPECT_TRUE(opened.empty()) << rawValue(mode);
        EXPECT_EQ(state->desktop().lastErrorMessage(), std::nullopt);
    }
}

// ---- Chapters

TEST_F(ViewerStateTest, ChaptersOfAFileTheSelectionLeftAreDropped) {
    // Holds each load open until the test releases it, so the order of the answers is chosen here
    // and not by timing. The shared pointers keep the promises alive after the loader returns; a
    // QPromise destroyed before it finishes cancels its future.
    std::map<fs::path, std::shared_ptr<QPromise<std::optional<DocumentOutline>>>> loads;
    state().viewers().setMediaChapterLoad([&](const fs::path& media) {
        auto promise = std::make_shared<QPromise<std::optional<DocumentOutline>>>();
        promise->start();
        loads[media] = promise;
        return promise->future();
    });
    const auto release = [&](const std::string& name, double seconds) {
        auto& promise = *loads.at(file(name));
        // The result goes in before finish(), because a finished promise takes no more results.
        // The title is the file's name, which later shows whose chapters were kept.
        promise.addResult(DocumentOutline({{.title = name, .level = 1, .target = DocumentOutline::MediaTime{seconds}}},
                                          std::nullopt));
        promise.finish();
    };
    state().browserSelection().selectSingleItem(listed("one.mp3"));
    QFuture<void> first = state().viewers().loadMediaChapters(file("one.mp3"));
    // The selection moves on while the chapters of one.mp3 are still loading. Their answer comes
    // after this point and is judged by the selection at that time, not by the one it was
    // requested under.
    state().browserSelection().selectSingleItem(listed("two.mp3"));
    QFuture<void> second = state().viewers().loadMediaChapters(file("two.mp3"));

    release("one.mp3", 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isFinished(); }, test::eventWaitMs()));
    // The first load has finished, yet nothing is stored: its file is no longer selected, and the
    // chapters of two.mp3 are still on their way.
    EXPECT_EQ(state().viewers().mediaChapters(), std::nullopt);
    release("two.mp3", 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, test::eventWaitMs()));
    ASSERT_TRUE(state().viewers().mediaChapters());
    EXPECT_EQ(state().viewers().mediaChapters()->entries.at(0).title, "two.mp3");
}

// ---- The viewer mode's follow-up

TEST_F(ViewerStateTest, AssigningTheSameViewerModeRunsItsFollowUpWithoutAChange) {
    std::vector<PropertyId> changes;
    std::vector<PropertyId> followUps;
    // A late enrichment announces follow-ups of its own, in this body or while the state goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().browserListing().isEnrichingMetadata(); }, test::eventWaitMs()));
    QObject receiver;
    // The mode is the viewers' now; the browser announces nothing of it either.
    for (const ObservableObject* area : {static_cast<const ObservableObject*>(&state().browser()),
                                         static_cast<const ObservableObject*>(&state().viewers())}) {
        // The two signals are recorded separately, as the test rests on their difference: a
        // changed value announces both, an equal one only the follow-up.
        QObject::connect(area, &ObservableObject::changed, &receiver, [&](PropertyId id) { changes.push_back(id); });
        QObject::connect(area, &ObservableObject::followUpRan, &receiver,
                         [&](PropertyId id) { followUps.push_back(id); });
    }
    // Gives find a document to let go of; without it the check after the assignment would hold
    // even if no follow-up ran.
    state().documentFind().setDocument(file("doc.md"), DocumentRenderer::nativeMarkdown);
    // The mode is already browser, as nothing was opened in this test, so this assigns an equal
    // value.
    state().browserPresentation().setViewerMode(ViewerMode::browser);
    EXPECT_TRUE(changes.empty());
    // Exactly one follow-up over both objects, so a second announcement from the browser's side
    // would fail here as well.
    EXPECT_EQ(followUps, std::vector<PropertyId>{ViewersProperty::viewerMode});
    // Outside the document and file viewers find lets go of its document.
    EXPECT_EQ(state().documentFind().documentURL(), std::nullopt);
    state().documentFind().setDocument(file("doc.md"), DocumentRenderer::nativeMarkdown);
    // The opposite case: document mode runs the follow-up too, but find keeps its document.
    state().browserPresentation().setViewerMode(ViewerMode::document);
    EXPECT_EQ(state().documentFind().documentURL(), file("doc.md"));
}

}  // namespace
}  // namespace tovrin
