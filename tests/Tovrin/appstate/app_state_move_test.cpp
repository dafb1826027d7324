// Media moved with their transcript sidecars from the state: the refusals
// (the item's own folder, a folder under transcript deletion), single and
// batch moves on disk, the collision path with its two ways on, failures by
// error kind for one item and for a batch, the selection and the viewer
// afterwards, the context menu's choice of items, and the barrier given back.
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "tests/Tovrin/appstate/app_state_file_mutation_fixture.h"

namespace tovrin {
namespace {

using test::FileMutationTest;
namespace fs = std::filesystem;

using test::kSidecar;

// Each case must be turned down before any file work starts. The loop checks the message, the
// execution count and the barrier total per case, while the disk and the listing are checked once
// at the end because no case may change them.
TEST_F(FileMutationTest, MovesRefuseTheCurrentFolderAndAFolderUnderDeletionWithoutMovingAnything) {
    touch("Other/b.mov");
    load({"a.mov", "c.mov"});
    // b.mov lies inside Other, so it is not in the listing of m_media and has to be built by hand
    // as a placeholder with its full path.
    const FileItem inOther = FileItem::placeholder(m_other / "b.mov", "b.mov", false, MediaKind::video, false, {});
    struct Case {
        const char* label;
        // Held as a callable so that the move starts inside the loop, after the deletion barriers
        // of its case are in place.
        std::function<QFuture<bool>()> move;
        std::set<std::string> deleting;
        const char* text;
    };
    // The cases keep c_str() pointers into these two strings, so both must stay alive and
    // unchanged until the loop has ended.
    const std::string current = "The destination is the current folder.";
    const std::string settling = "Transcript cleanup is still settling in this folder. Try again when it finishes.";
    const Case cases[] = {
        {"own folder",
         [&] { return state().fileActions().moveMediaItem(item("a.mov"), m_media); },
         {},
         current.c_str()},
        {"own folder, other spelling",
         [&] { return state().fileActions().moveMediaItem(item("a.mov"), m_media / "Other" / ".."); },
         {},
         current.c_str()},
        {"a batch member already there",
         [&] {
             // Only b.mov is already in Other and a.mov could go there, yet one such member
             // refuses the whole batch.
             return state().fileActions().moveMediaItems({item("a.mov"), inOther}, m_other);
         },
         {},
         current.c_str()},
        {"destination under deletion",
         [&] { return state().fileActions().moveMediaItem(item("a.mov"), m_other); },
         {m_other.string()},
         settling.c_str()},
        {"batch source under deletion",
         [&] {
             // Here the barrier lies on the folder the items come from, where the case before has
             // it on the destination: either end is enough to refuse.
             return state().fileActions().moveMediaItems({item("a.mov"), item("c.mov")}, m_other);
         },
         {m_media.string()},
         settling.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Neighbouring cases expect the same text, so a message left by the previous case would
        // pass for a new one if it were not cleared here.
        state().fileActions().setMoveErrorMessage(std::nullopt);
        m_services.transcription->setDeletionBarriers(c.deleting);
        EXPECT_FALSE(await(c.move()));
        EXPECT_EQ(state().fileActions().moveErrorMessage(), c.text);
        EXPECT_EQ(m_companions->executions, 0);
        EXPECT_EQ(barrierTotal(), 0);
    }
    EXPECT_TRUE(exists("a.mov"));
    EXPECT_TRUE(exists("c.mov"));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Other", "a.mov", "c.mov"}));
}

TEST_F(FileMutationTest, ASingleMoveTakesTheSidecarAndPassesTheFocusOn) {
    // Only b.mov gets a sidecar, named by appending kSidecar to the full media name. It never
    // shows up among the listed names.
    touch("b.mov" + kSidecar, "{}");
    load({"a.mov", "b.mov", "c.mov"});
    // Listed in name order: Other, a.mov, b.mov, c.mov (folders first).
    select({"b.mov"}, "b.mov");
    EXPECT_TRUE(await(state().fileActions().moveMediaItem(item("b.mov"), m_other)));
    EXPECT_TRUE(exists(m_other / "b.mov"));
    EXPECT_TRUE(exists(m_other / ("b.mov" + kSidecar)));
    EXPECT_FALSE(exists("b.mov" + kSidecar));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Other", "a.mov", "c.mov"}));
    // b.mov stood third in Other, a.mov, b.mov, c.mov. With it gone c.mov is third, so the focus
    // and the selection pass to the item that follows.
    EXPECT_EQ(focusName(), "c.mov");
    EXPECT_EQ(selectionNames(), (std::set<std::string>{"c.mov"}));
    EXPECT_EQ(m_controllers->tagDependentRefreshes, 1);

    // The last one moved: the new last one. The viewer returns to the browser.
    select({"c.mov"}, "c.mov");
    state().browserPresentation().setViewerMode(ViewerMode::video);
    EXPECT_TRUE(await(state().fileActions().moveMediaItem(item("c.mov"), m_other)));
    // c.mov had nothing after it, so the focus falls back to the item before it, a.mov, rather
    // than being dropped.
    EXPECT_EQ(focusName(), "a.mov");
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::browser);
    EXPECT_EQ(barrierTotal(), 0);
}

TEST_F(FileMutationTest, MovingTheFocusOfASelectionFocusesTheFirstRemainingSelectedItem) {
    load({"a.mov", "b.mov", "c.mov", "d.mov"});
    select({"b.mov", "d.mov", "c.mov"}, "b.mov");
    EXPECT_TRUE(await(state().fileActions().moveMediaItem(item("b.mov"), m_other)));
    // The selection was given as b, d, c, but c.mov gets the focus: the first remaining one is
    // taken in listing order. The others stay selected, unlike a move of a sole selected item,
    // which selects its neighbour.
    EXPECT_EQ(focusName(), "c.mov");
    EXPECT_EQ(selectionNames(), (std::set<std::string>{"c.mov", "d.mov"}));

    // A batch: the moved ones leave the selection; no neighbour is chosen.
    select({"a.mov", "c.mov", "d.mov"}, "c.mov");
    // The focused c.mov is among the moved items, so the focus goes to d.mov, the only selected
    // item left.
    EXPECT_TRUE(await(state().fileActions().moveMediaItems({item("c.mov"), item("a.mov")}, m_other)));
    EXPECT_EQ(focusName(), "d.mov");
    EXPECT_EQ(selectionNames(), (std::set<std::string>{"d.mov"}));
    select({"d.mov"}, "d.mov");
    // A batch of one still follows the batch rule. Nothing selected remains, so the focus ends up
    // empty although Other is still listed.
    EXPECT_TRUE(await(state().fileActions().moveMediaItems({item("d.mov")}, m_other)));
    EXPECT_FALSE(state().browserSelection().selectedItemID().has_value());
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Other"}));
    for (const char* name : {"a.mov", "b.mov", "c.mov", "d.mov"}) EXPECT_TRUE(exists(m_other / name)) << name;
}

TEST_F(FileMutationTest, ABatchWithATakenNameMovesNothingAndOffersNoName) {
    touch("a.mov" + kSidecar, "{}");
    touch("Other/b.mov");
    load({"a.mov", "b.mov"});
    // Other has room for a.mov but already holds a b.mov. The batch is all or nothing, so a.mov
    // and its sidecar must stay where they are too.
    EXPECT_FALSE(await(state().fileActions().moveMediaItems({item("a.mov"), item("b.mov")}, m_other)));
    EXPECT_EQ(state().fileActions().moveErrorMessage(),
              "The selected media and transcripts could not be moved safely.\n\nCode: TVR-FIL-0004");
    // A suggested name is offered for the move of a single item only; a batch reports the taken
    // name as an error.
    EXPECT_FALSE(state().fileActions().pendingMediaMoveCollision().has_value());
    EXPECT_TRUE(exists("a.mov"));
    EXPECT_TRUE(exists("a.mov" + kSidecar));
    EXPECT_FALSE(exists(m_other / "a.mov"));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Other", "a.mov", "b.mov"}));
    EXPECT_EQ(m_controllers->tagDependentRefreshes, 0);
    EXPECT_EQ(barrierTotal(), 0);
}

TEST_F(FileMutationTest, ATakenNameOffersTheNextFreeOneOrAnotherFolder) {
    touch("Other/a.mov");
    touch("Other/a 2.mov" + kSidecar, "{}");  // its sidecar alone takes the name
    touch("a.mov" + kSidecar, "{}");
    load({"a.mov"});
    EXPECT_FALSE(await(state().fileActions().moveMediaItem(item("a.mov"), m_other)));
    // The search passes over two names: a.mov is taken by a media file and "a 2.mov" by a sidecar
    // without media, which leaves "a 3.mov".
    EXPECT_EQ(state().fileActions().pendingMediaMoveCollision(),
              (PendingMediaMoveCollision{item("a.mov"), m_other.string(), "a 3.mov"}));
    // A collision with a free name to offer is held as a pending question, not reported as an
    // error.
    EXPECT_FALSE(state().fileActions().moveErrorMessage().has_value());
    EXPECT_EQ(barrierTotal(), 0);

    // Another folder: the chooser again for the item alone, once the alert has gone.
    m_chooser->answer = std::nullopt;
    // The pending collision is cleared at once, but the chooser is not asked until the clock has
    // advanced by 100 ms, which is why the checks stand on both sides of the advance.
    QFuture<void> choosing = state().fileActions().chooseAnotherFolderAfterCollision();
    EXPECT_FALSE(state().fileActions().pendingMediaMoveCollision().has_value());
    EXPECT_TRUE(m_chooser->asked.empty());
    m_clock.advance(std::chrono::milliseconds(100));
    await(choosing);
    EXPECT_EQ(m_chooser->asked, (std::vector<std::vector<fs::path>>{{m_media / "a.mov"}}));

    // The suggestion: the whole move again under the free name.
    EXPECT_FALSE(await(state().fileActions().moveMediaItem(item("a.mov"), m_other)));
    // This uses the pending collision, and choosing another folder has cleared the first one, so
    // the colliding move is run again just before.
    await(state().fileActions().moveUsingSuggestedName());
    EXPECT_TRUE(exists(m_other / "a 3.mov"));
    EXPECT_TRUE(exists(m_other / ("a 3.mov" + kSidecar)));
    EXPECT_FALSE(exists("a.mov"));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Other"}));
}

TEST_F(FileMutationTest, FailuresOfOneItemAndOfABatchAreReportedByTheirError) {
    using Kind = MediaCompanionError::Kind;
    struct Case {
        std::exception_ptr error;
        // True when no free name can be found. A taken name then ends in an error message instead
        // of a pending collision.
        bool noSuggestion;
        const char* single;
        const char* batch;
    };
    // The error decides both parts of the message: a failed rollback has code 0006 and the others
    // 0004, while an exception that is not a MediaCompanionError gets the more general wording
    // without transcripts.
    const Case cases[] = {
        {std::make_exception_ptr(MediaCompanionError(Kind::mediaDestinationExists, "a.mov")), true,
         "A conflict-free destination name could not be prepared.\n\nCode: TVR-FIL-0004",
         "The selected media and transcripts could not be moved safely.\n\nCode: TVR-FIL-0004"},
        {std::make_exception_ptr(MediaCompanionError(Kind::sourceMissing)), false,
         "The media and its transcript could not be moved safely.\n\nCode: TVR-FIL-0004",
         "The selected media and transcripts could not be moved safely.\n\nCode: TVR-FIL-0004"},
        {std::make_exception_ptr(MediaCompanionError(Kind::rollbackFailed, "EIO")), false,
         "The media and its transcript could not be moved safely.\n\nCode: TVR-FIL-0006",
         "The selected media and transcripts could not be moved safely.\n\nCode: TVR-FIL-0006"},
        {std::make_exception_ptr(std::runtime_error("journal unavailable")), false,
         "The selected item could not be moved.\n\nCode: TVR-FIL-0004",
         "The selected items could not be moved.\n\nCode: TVR-FIL-0004"},
    };
    load({"a.mov", "b.mov"});
    select({"a.mov"}, "a.mov");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.single);
        m_companions->failure = c.error;
        m_companions->noSuggestion = c.noSuggestion;
        // Taken before both moves, so the comparison below shows that neither failure changed the
        // listing.
        const auto snapshot = state().browserListing().folderSnapshot();
        state().fileActions().setMoveErrorMessage(std::nullopt);
        EXPECT_FALSE(await(state().fileActions().moveMediaItem(item("a.mov"), m_other)));
        EXPECT_EQ(state().fileActions().moveErrorMessage(), c.single);
        state().fileActions().setMoveErrorMessage(std::nullopt);
        EXPECT_FALSE(await(state().fileActions().moveMediaItems({item("a.mov"), item("b.mov")}, m_other)));
        EXPECT_EQ(state().fileActions().moveErrorMessage(), c.batch);
        EXPECT_FALSE(state().fileActions().pendingMediaMoveCollision().has_value());
        EXPECT_EQ(state().browserListing().folderSnapshot(), snapshot);
        EXPECT_EQ(focusName(), "a.mov");
        EXPECT_EQ(barrierTotal(), 0);
        EXPECT_EQ(FileActionsState::moveFailure(c.error, true).presentation.title, "Couldn\u2019t Move These Items");
        // moveFailure sees only the error, not noSuggestion. The flag serves here because it is
        // true for exactly the case with the taken destination name.
        EXPECT_EQ(FileActionsState::moveFailure(c.error, false).recoverySuggestion(),
                  c.noSuggestion ? "Choose another folder and try again." : "Review the source and destination, then retry.");
    }
    EXPECT_TRUE(exists("a.mov"));
    EXPECT_EQ(m_controllers->tagDependentRefreshes, 0);
}

TEST_F(FileMutationTest, TheContextMenuMovesTheSelectionItBelongsToOrTheClickedItemAlone) {
    load({"a.mov", "b.mov", "c.mov"});
    select({"a.mov", "b.mov"}, "a.mov");
    m_chooser->answer = std::nullopt;  // the prompt cancelled: nothing moves
    await(state().fileActions().moveClickedItem(item("c.mov")));
    await(state().fileActions().moveClickedItem(item("b.mov")));
    await(state().fileActions().moveClickedItem(item("Other")));
    // Three clicks lead to two prompts: c.mov is outside the selection and goes alone, b.mov
    // belongs to it and brings a.mov along, and the folder Other is not offered for moving.
    EXPECT_EQ(m_chooser->asked, (std::vector<std::vector<fs::path>>{
                                    {m_media / "c.mov"}, {m_media / "a.mov", m_media / "b.mov"}}));
    EXPECT_EQ(m_companions->executions, 0);

    // In a viewer the context menu moves nothing.
    state().browserPresentation().setViewerMode(ViewerMode::video);
    await(state().fileActions().moveClickedItem(item("c.mov")));
    EXPECT_EQ(m_chooser->asked.size(), 2u);
    state().browserPresentation().setViewerMode(ViewerMode::browser);

    m_chooser->answer = m_other;
    // The selection a.mov, b.mov has survived the earlier clicks, so clicking a.mov moves both.
    await(state().fileActions().moveClickedItem(item("a.mov")));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Other", "c.mov"}));
    EXPECT_TRUE(exists(m_other / "a.mov"));
    EXPECT_TRUE(exists(m_other / "b.mov"));
}

TEST_F(FileMutationTest, TheMoveBarrierCoversBothFoldersUntilTheListingHasFollowed) {
    load({"a.mov"});
    // Keeps the move from finishing, so that the barriers on source and destination can be seen
    // while it is under way.
    m_companions->holds = true;
    QFuture<bool> moving = state().fileActions().moveMediaItem(item("a.mov"), m_other);
    EXPECT_EQ(barrierCount(m_media), 1);
    EXPECT_EQ(barrierCount(m_other), 1);
    m_companions->release();
    EXPECT_TRUE(await(moving));
    EXPECT_EQ(barrierTotal(), 0);

    // Created after the listing was loaded, so the item is again built by hand.
    touch("b.mov");
    QFuture<bool> dropped = state().fileActions().moveMediaItem(FileItem::placeholder(m_media / "b.mov", "b.mov", false,
                                                                        MediaKind::video, false, {}),
                                                  m_other);
    EXPECT_EQ(barrierCount(m_other), 1);
    // The state is destroyed while the move is still open. Its barrier must be given back then,
    // without waiting for the file work to end.
    m_state.reset();
    // Runs pending deleteLater() deletions now, since no event loop is running here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(barrierTotal(), 0);
    // The held work ends only after the state has gone, so its completion must not depend on the
    // state; the future is deliberately not awaited.
    m_companions->release();
}

}  // namespace
}  // namespace tovrin
