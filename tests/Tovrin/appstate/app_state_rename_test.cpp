// Media renamed with their transcript sidecars from the state: the names the
// rename accepts and completes, collisions through the media or the sidecar
// alone and the way back to the sheet, the in-place patch against the reload
// on a kind change, the viewer kept on the file, the failures by error, and
// the companion-mutation barrier held for the folder and always given back.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "tests/Tovrin/appstate/app_state_file_mutation_fixture.h"

#include "Tovrin/observation/binder.h"

namespace tovrin {
namespace {

using test::FileMutationTest;
namespace fs = std::filesystem;

using test::kSidecar;

// All eight cases run in one loaded folder, so a file renamed by an early case stays renamed for
// the later ones. A quiet refusal returns false and leaves neither an error message nor a pending
// collision behind.
TEST_F(FileMutationTest, RenameCompletesTheExtensionAndRefusesUnusableNamesQuietly) {
    struct Case {
        const char* file;
        const char* typed;
        const char* renamedTo;  // none: refused, nothing changes
    };
    // The first name loses its surrounding blanks and newline and takes the source's extension,
    // giving Holiday.mov. "Trip.mp4" brings its own extension and is kept. "c3" would complete to
    // c3.mov, the name the file already has, so it is refused just like "c4.mov".
    const Case cases[] = {
        {"c1.mov", "  Holiday\n", "Holiday.mov"},
        {"c2.mov", "Trip.mp4", "Trip.mp4"},
        {"c3.mov", "c3", nullptr},
        {"c4.mov", "c4.mov", nullptr},
        {"c5.mov", "   ", nullptr},
        {"c6.mov", "a/b", nullptr},
        {"c7.mov", ".", nullptr},
        {"c8.mov", "..", nullptr},
    };
    std::vector<const char*> files;
    for (const Case& c : cases) files.push_back(c.file);
    // A sidecar is named after the whole media file name, extension included, so a changed
    // extension must move it too: the one of c2.mov has to end up beside Trip.mp4.
    for (const Case& c : cases) touch(std::string(c.file) + kSidecar, "{}");
    load({"c1.mov", "c2.mov", "c3.mov", "c4.mov", "c5.mov", "c6.mov", "c7.mov", "c8.mov"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Kept by value, so the size from before the rename can still be compared once the listing
        // holds the new entry.
        const FileItem before = item(c.file);
        const std::int64_t generation = state().browserListing().loadGeneration();
        const bool renamed = await(state().fileActions().renameMediaItem(before, c.typed));
        EXPECT_EQ(renamed, c.renamedTo != nullptr);
        EXPECT_FALSE(state().fileActions().renameErrorMessage().has_value());
        EXPECT_FALSE(state().fileActions().pendingMediaRenameCollision().has_value());
        // The refused cases leave the loop here, because renamedTo is null and must not reach the
        // path and string expressions below.
        if (!c.renamedTo) {
            EXPECT_TRUE(exists(c.file));
            EXPECT_TRUE(exists(std::string(c.file) + kSidecar));
            continue;
        }
        EXPECT_FALSE(exists(c.file));
        EXPECT_TRUE(exists(c.renamedTo));
        EXPECT_TRUE(exists(std::string(c.renamedTo) + kSidecar));
        // The same kind: the entry patched where it was, no reload, focused.
        EXPECT_EQ(state().browserListing().loadGeneration(), generation);
        const FileItem after = item(c.renamedTo);
        // An item's id is its full path, so it has to change with the name; code that keeps the
        // old id no longer finds the entry.
        EXPECT_EQ(after.id, m_media / c.renamedTo);
        EXPECT_EQ(after.mediaKind, MediaKind::video);
        EXPECT_EQ(after.fileSize, before.fileSize);
        // Availability and type facts stand at unknown and empty after the patch, while kind and
        // size are filled in.
        EXPECT_EQ(after.availability, FileAvailabilityState::unknown());
        EXPECT_EQ(after.typeFacts, std::nullopt);
        EXPECT_EQ(focusName(), c.renamedTo);
    }
    // Checked once after the loop, so it covers the refused names as well as the completed ones.
    EXPECT_EQ(barrierTotal(), 0);
}

// Runs the sheet twice on the same file: once confirmed with the draft untouched, once with a new
// name. Both must close the sheet, but just the second may reach the companion service.
TEST_F(FileMutationTest, TheSheetRenamesTheDraftAndAConfirmWithoutChangesRenamesNothing) {
    load({"clip.mov"});
    state().fileActions().beginMediaRename(item("Other"));  // folders are never renamed here
    EXPECT_FALSE(state().fileActions().isMediaRenamePresented());
    state().browserSelection().setSelectedItemID(m_media / "clip.mov");
    // Asserted rather than expected, since renameSelectedItem takes its file from the selection
    // and the rest of the test builds on the sheet it opens.
    ASSERT_TRUE(state().fileActions().canRenameSelectedItem());
    state().fileActions().renameSelectedItem();
    EXPECT_TRUE(state().fileActions().isMediaRenamePresented());
    EXPECT_EQ(state().fileActions().mediaRenameDraft(), "clip.mov");

    // The draft still equals the current name, so confirming closes the sheet and clears item and
    // draft. The execution count of 0 shows that no rename was attempted and then undone.
    await(state().fileActions().confirmMediaRename());
    EXPECT_FALSE(state().fileActions().isMediaRenamePresented());
    EXPECT_FALSE(state().fileActions().renamingMediaItem().has_value());
    EXPECT_EQ(state().fileActions().mediaRenameDraft(), "");
    EXPECT_EQ(m_companions->executions, 0);
    EXPECT_TRUE(exists("clip.mov"));

    state().fileActions().beginMediaRename(item("clip.mov"));
    // The sheet goes by the same completion as a direct rename: "Interview" becomes Interview.mov.
    state().fileActions().setMediaRenameDraft("Interview");
    await(state().fileActions().confirmMediaRename());
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Interview.mov", "Other"}));
}

TEST_F(FileMutationTest, ATakenNameThroughTheMediaOrTheSidecarAloneOffersTheNextFreeOne) {
    touch("clip 3.mov" + kSidecar, "{}");  // a sidecar alone takes its name too
    touch("taken.mov" + kSidecar, "{}");
    // Gives b.mov a sidecar of its own, so that accepting the suggestion further down has a pair
    // to move and not just a media file.
    touch("b.mov" + kSidecar, "{}");
    load({"a.mov", "b.mov", "clip.mov", "clip 2.mov"});

    // "clip" completes to clip.mov, which exists. clip 2.mov is taken by a media file and clip
    // 3.mov by its sidecar, so clip 4.mov is the first free name. The collision keeps the typed
    // text apart from the completed name, because the sheet has to show the former again.
    EXPECT_FALSE(await(state().fileActions().renameMediaItem(item("a.mov"), "clip")));
    EXPECT_EQ(state().fileActions().pendingMediaRenameCollision(),
              (PendingMediaRenameCollision{item("a.mov"), "clip", "clip.mov", "clip 4.mov"}));
    EXPECT_FALSE(state().fileActions().renameErrorMessage().has_value());

    // Back to the sheet with exactly what was typed, once the alert has gone.
    state().fileActions().editRenameAfterCollision();
    EXPECT_FALSE(state().fileActions().pendingMediaRenameCollision().has_value());
    EXPECT_EQ(state().fileActions().mediaRenameDraft(), "clip");
    EXPECT_EQ(state().fileActions().renamingMediaItem()->id, m_media / "a.mov");
    // The item and the draft are restored at once, but the sheet itself waits.
    EXPECT_FALSE(state().fileActions().isMediaRenamePresented());
    // The delay is measured on the test's clock: at 99 ms the sheet is still closed, and the next
    // millisecond, the 100th, opens it. Checking both sides pins the exact delay.
    m_clock.advance(std::chrono::milliseconds(99));
    EXPECT_FALSE(state().fileActions().isMediaRenamePresented());
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(state().fileActions().isMediaRenamePresented());

    // The sidecar alone collides like a media file; the suggestion renames both.
    EXPECT_FALSE(await(state().fileActions().renameMediaItem(item("b.mov"), "taken.mov")));
    ASSERT_TRUE(state().fileActions().pendingMediaRenameCollision().has_value());
    // There is no media file called taken.mov, just its sidecar, and numbering starts at 2.
    EXPECT_EQ(state().fileActions().pendingMediaRenameCollision()->suggestedName, "taken 2.mov");
    await(state().fileActions().renameUsingSuggestedName());
    EXPECT_FALSE(state().fileActions().pendingMediaRenameCollision().has_value());
    EXPECT_TRUE(exists("taken 2.mov"));
    EXPECT_TRUE(exists("taken 2.mov" + kSidecar));
    EXPECT_FALSE(exists("b.mov"));

    // No free name: reported, nothing offered.
    m_companions->noSuggestion = true;
    // a.mov can serve again because its first attempt ended in a collision and moved nothing.
    // Without a suggestion the same clash becomes an error message instead of a pending collision.
    EXPECT_FALSE(await(state().fileActions().renameMediaItem(item("a.mov"), "clip")));
    EXPECT_FALSE(state().fileActions().pendingMediaRenameCollision().has_value());
    EXPECT_EQ(state().fileActions().renameErrorMessage(),
              "A conflict-free name could not be prepared.\n\nCode: TVR-FIL-0003");
    EXPECT_TRUE(exists("a.mov"));
    EXPECT_EQ(barrierTotal(), 0);
}

// Going from .txt to .png turns the entry into an image, which the in-place patch is not used for.
// The folder is loaded again, and the focus has to survive that reload under the new name.
TEST_F(FileMutationTest, ANewNameOfAnotherKindReloadsTheFolderAndFocusesIt) {
    load({"notes.txt", "zeta.mov"});
    state().browserSelection().setSelectedItemID(m_media / "notes.txt");
    const std::int64_t generation = state().browserListing().loadGeneration();
    EXPECT_TRUE(await(state().fileActions().renameMediaItem(item("notes.txt"), "notes.png")));
    // Asks only that the generation grew, so the test does not depend on how many loads the change
    // takes.
    EXPECT_GT(state().browserListing().loadGeneration(), generation);
    EXPECT_EQ(item("notes.png").mediaKind, MediaKind::image);
    EXPECT_EQ(focusName(), "notes.png");
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Other", "notes.png", "zeta.mov"}));
}

TEST_F(FileMutationTest, TheViewerStaysOnTheRenamedFileAndIgnoresOtherRenames) {
    load({"clip.mov", "other.mov"});
    state().browserSelection().setSelectedItemID(m_media / "clip.mov");
    state().browserPresentation().setViewerMode(ViewerMode::video);
    // Drops the calls recorded while the selection and the viewer were set up, so the counts below
    // cover the renames alone.
    m_viewerCalls.clear();

    // Counts the recorded video.load calls for one path. The defaults make a call that lacks
    // either key a mismatch.
    const auto loadsOf = [&](const fs::path& url) {
        return std::count_if(m_viewerCalls.begin(), m_viewerCalls.end(), [&](const Json& call) {
            return call.value("call", "") == "video.load" && call.value("url", Json()) == Json(url.string());
        });
    };
    EXPECT_TRUE(await(state().fileActions().renameMediaItem(item("clip.mov"), "Holiday")));
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::video);
    EXPECT_EQ(focusName(), "Holiday.mov");
    EXPECT_EQ(state().browserSelection().selectedItem()->url, m_media / "Holiday.mov");
    // Exactly one load: none would leave the viewer on a path that no longer exists, and a second
    // would start the file over.
    EXPECT_EQ(loadsOf(m_media / "Holiday.mov"), 1);

    // Another file renamed: the viewer is not moved to it.
    EXPECT_TRUE(await(state().fileActions().renameMediaItem(item("other.mov"), "second")));
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::video);
    // The viewer mode alone would not show a switch to the other video, as both are videos; the
    // load count does.
    EXPECT_EQ(loadsOf(m_media / "second.mov"), 0);
}

// Follows a single rename through the notifications: which object announces a change, in which
// order, and how often a view bound to two areas is refreshed for it.
TEST_F(FileMutationTest, TheRenameSheetIsTheFileActionsAreasAndABindingWithTheSelectionRefreshesOnce) {
    load({"clip.mov"});
    FileActionsState& area = state().fileActions();
    const std::vector<const ObservableObject*> parts = state().observableParts();
    EXPECT_NE(std::find(parts.begin(), parts.end(), &area), parts.end());

    std::vector<PropertyId> areaChanges;
    QObject context;
    // The connection ends with context, which is declared after areaChanges and so is destroyed
    // before it. The state belongs to the fixture and outlives both.
    QObject::connect(&area, &ObservableObject::changed, &context, [&](PropertyId id) { areaChanges.push_back(id); });
    int stateChangesOfTheArea = 0;
    QObject::connect(&state(), &ObservableObject::changed, &context, [&](PropertyId id) {
        // Counts ids from isDeletingItem up to 7999 that the state object itself emits. The final
        // 0 shows that the area's changes are announced by the area alone, so an observer has to
        // connect to it directly.
        stateChangesOfTheArea += id >= FileActionsProperty::isDeletingItem && id < 8000;
    });
    Binder binder;
    QObject view;
    binder.bind(&view,
                {{area, {FileActionsProperty::isMediaRenamePresented, FileActionsProperty::mediaRenameDraft}},
                 {state().browser(), {BrowserProperty::selectedItemID}}},
                [] {});

    // The focus (the browser's) and the sheet it opens (this area's) change together: one refresh.
    state().browserSelection().setSelectedItemID(m_media / "clip.mov");
    area.renameSelectedItem();
    // Refreshes are gathered until the flush: the new selection, the draft and the opened sheet
    // are three bound changes but give one refresh.
    binder.flush();
    EXPECT_EQ(binder.refreshCount(&view), 1);
    // The order counts as well as the set: the item and its draft are announced before the sheet,
    // so a listener that reacts to the sheet has already heard of both.
    EXPECT_EQ(areaChanges, (std::vector<PropertyId>{FileActionsProperty::renamingMediaItem,
                                                    FileActionsProperty::mediaRenameDraft,
                                                    FileActionsProperty::isMediaRenamePresented}));
    // What the area keeps is what the state hands on.
    EXPECT_TRUE(state().fileActions().isMediaRenamePresented());
    EXPECT_EQ(state().fileActions().mediaRenameDraft(), "clip.mov");

    // The area's rename patches the browser's listing and focus.
    area.setMediaRenameDraft("Holiday");
    binder.flush();
    // The draft changed by itself this time, which makes one further refresh and brings the total
    // to 2.
    EXPECT_EQ(binder.refreshCount(&view), 2);
    await(area.confirmMediaRename());
    EXPECT_FALSE(area.isMediaRenamePresented());
    EXPECT_TRUE(exists("Holiday.mov"));
    EXPECT_EQ(focusName(), "Holiday.mov");
    EXPECT_EQ(stateChangesOfTheArea, 0);
}

// Injects one error per pass into the companion service and checks the message, the untouched
// listing and focus, and the returned barrier, then lets a real failure happen on disk.
TEST_F(FileMutationTest, FailuresAreReportedByTheirErrorAndLeaveEverythingAsItWas) {
    using Kind = MediaCompanionError::Kind;
    struct Case {
        // An exception pointer lets one table hold both the companion service's own error type and
        // a plain runtime_error.
        std::exception_ptr error;
        const char* text;
    };
    // The kind of companion error decides the code: conflicting paths give 0003, a failed rollback
    // gives 0006. An error of another type gets the more general sentence, and in no case does the
    // text of the exception itself reach the user.
    const Case cases[] = {
        {std::make_exception_ptr(MediaCompanionError(Kind::conflictingBatchPaths, "a.mov")),
         "The media and its transcript could not be renamed safely.\n\nCode: TVR-FIL-0003"},
        {std::make_exception_ptr(MediaCompanionError(Kind::rollbackFailed, "EIO")),
         "The media and its transcript could not be renamed safely.\n\nCode: TVR-FIL-0006"},
        {std::make_exception_ptr(std::runtime_error("journal unavailable")),
         "The item could not be renamed.\n\nCode: TVR-FIL-0003"},
    };
    load({"a.mov", "b.mov"});
    select({"a.mov"}, "a.mov");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared in each pass, so the message compared below can only come from this failure.
        state().fileActions().setRenameErrorMessage(std::nullopt);
        m_companions->failure = c.error;
        // Comparing the whole snapshot also catches an entry that was patched before the failure
        // and not put back.
        const auto snapshot = state().browserListing().folderSnapshot();
        EXPECT_FALSE(await(state().fileActions().renameMediaItem(item("a.mov"), "Holiday")));
        EXPECT_EQ(state().fileActions().renameErrorMessage(), c.text);
        EXPECT_EQ(state().browserListing().folderSnapshot(), snapshot);
        EXPECT_EQ(focusName(), "a.mov");
        EXPECT_EQ(barrierTotal(), 0);
        // The mapping is also called directly, since title, recovery text and operation are not
        // part of the message the state keeps. They are the same for all three errors.
        const TovrinFailure failure = FileActionsState::renameFailure(c.error);
        EXPECT_EQ(failure.presentation.title, "Couldn\u2019t Rename This Item");
        EXPECT_EQ(failure.recoverySuggestion(), "Confirm the item is available and try again.");
        EXPECT_EQ(failure.operation, TovrinOperationID::fileRename);
    }

    // The real service on a file that has gone meanwhile.
    m_companions->failure = nullptr;
    // Taken from the listing before the file is deleted, so the rename starts from an entry that
    // is out of date.
    const FileItem gone = item("b.mov");
    fs::remove(m_media / "b.mov");
    EXPECT_FALSE(await(state().fileActions().renameMediaItem(gone, "Holiday")));
    EXPECT_EQ(state().fileActions().renameErrorMessage(),
              "The media and its transcript could not be renamed safely.\n\nCode: TVR-FIL-0003");
}

// Covers both directions of the exclusion: a deletion barrier on the folder stops a rename before
// it starts, and a running rename holds a barrier of its own until it ends or its state is
// destroyed.
TEST_F(FileMutationTest, RenameHoldsTheFolderBarrierWhileItRunsAndRefusesAFolderUnderDeletion) {
    load({"a.mov"});
    m_services.transcription->setDeletionBarriers({m_media.string()});
    EXPECT_FALSE(await(state().fileActions().renameMediaItem(item("a.mov"), "Holiday")));
    EXPECT_EQ(state().fileActions().renameErrorMessage(),
              "Transcript cleanup is still settling in this folder. Try again when it finishes.");
    // Zero executions show that the refusal comes before the companion service is asked, not as a
    // failure of it.
    EXPECT_EQ(m_companions->executions, 0);
    EXPECT_TRUE(exists("a.mov"));
    m_services.transcription->setDeletionBarriers({});

    // Keeps the rename unfinished until release is called, so the barrier can be looked at in the
    // middle of the run.
    m_companions->holds = true;
    QFuture<bool> renaming = state().fileActions().renameMediaItem(item("a.mov"), "Holiday");
    EXPECT_EQ(barrierCount(m_media), 1);  // a deletion pass of the folder waits meanwhile
    m_companions->release();
    EXPECT_TRUE(await(renaming));
    EXPECT_EQ(barrierCount(m_media), 0);

    // A state that goes while the files move still gives the barrier back.
    QFuture<bool> dropped = state().fileActions().renameMediaItem(item("Holiday.mov"), "Later");
    // The barrier is already held when the call returns, before the future is waited for, so there
    // is no gap in which a deletion could slip in.
    EXPECT_EQ(barrierCount(m_media), 1);
    m_state.reset();
    // Runs the deletions queued through deleteLater now. The test has not returned to an event
    // loop that would do it, and the count below must see them done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(barrierCount(m_media), 0);
    // Lets the held rename finish after its state has gone; its completion must neither touch the
    // state nor give the barrier back a second time.
    m_companions->release();
}

}  // namespace
}  // namespace tovrin
