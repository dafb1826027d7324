// An undo or redo of the tags refused because another writer changed the
// stored tags: said where the user acted, with its support code: the
// window's alert while the tag sheet is closed, the open sheet's line else.
#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/dialog_presenter.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

constexpr char kRefusalText[] =
    "Tags changed since this action. Close and reopen Tags to see the latest changes.\n\nCode: TVR-APP-0001";

class TagHistoryRefusalTest : public ::testing::Test {
protected:
    AppStateAreas& state() { return *m_app.state; }
    UserTagController& tags() { return state().services().userTags(); }

    // One change through the controller's history, named "Add Tag".
    void addTag(const char* name) {
        QSignalSpy finished(&tags(), &UserTagController::changeFinished);
        tags().performChange([name = std::string(name)](UserTagStore& store) {
            UserTagArchive archive = store.archive();
            archive.tags.push_back(UserTag{Uuid::random(), UserTagName::make(name), 1, 1});
            UserTagChange change = store.restore(archive);
            change.actionName = "Add Tag";
            return change;
        });
        ASSERT_TRUE(finished.wait(test::eventWaitMs()));
    }
    // Another window, process or relink writing the same tag database.
    void writeElsewhere(const char* name) {
        const auto other = UserTagStore::open(m_app.services.supportFolder / UserTagStore::kFileName);
        UserTagArchive archive = other->archive();
        archive.tags.push_back(UserTag{Uuid::random(), UserTagName::make(name), 1, 1});
        (void)other->restore(archive);
    }
    void step(bool redo) {
        QSignalSpy finished(&tags(), &UserTagController::changeFinished);
        redo ? tags().redo() : tags().undo();
        ASSERT_TRUE(finished.wait(test::eventWaitMs()));
    }

    test::TemporaryAppState m_app;
};

TEST_F(TagHistoryRefusalTest, ARefusedUndoOrRedoIsTheWindowsAlertWithItsCode) {
    DialogPresenter presenter(state(), QLocale::c());
    addTag("Harbour");
    addTag("Pier");
    step(false);  // Pier undone: Pier to redo, Harbour to undo
    ASSERT_FALSE(state().tags().tagHistoryFailure());
    writeElsewhere("Beacon");

    const struct {
        bool redo;
        const char* title;
    } cases[] = {{false, "Couldn\u2019t undo this tag change"}, {true, "Couldn\u2019t redo this tag change"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        step(c.redo);
        const auto& failure = state().tags().tagHistoryFailure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->redo, c.redo);
        EXPECT_EQ(failure->message, kRefusalText);
        const auto shown = presenter.current();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->kind, DialogKind::tagHistoryFailure);
        EXPECT_EQ(shown->title, c.title);
        EXPECT_EQ(shown->message, kRefusalText);
        // Nothing moved between the lists.
        EXPECT_EQ(tags().undoActionName(), "Add Tag");
        EXPECT_EQ(tags().redoActionName(), "Add Tag");
        ASSERT_TRUE(presenter.press(DialogKind::tagHistoryFailure, "OK"));
        EXPECT_FALSE(state().tags().tagHistoryFailure());
        EXPECT_FALSE(presenter.current());
    }

    // A step the store takes raises nothing: the history starts over with a new change.
    addTag("Quay");
    step(false);
    EXPECT_FALSE(state().tags().tagHistoryFailure());
    EXPECT_FALSE(tags().errorMessage());
}

TEST_F(TagHistoryRefusalTest, WhileTheTagSheetIsOpenItsLineSaysItAndNoAlertComes) {
    addTag("Harbour");
    writeElsewhere("Beacon");
    const std::filesystem::path clip = m_app.folder / "clip.mov";
    tags().presentSheet({{clip, UserTagExtent::wholeFile()}}, std::nullopt);
    ASSERT_TRUE(tags().isPresented());
    ASSERT_TRUE(test::runEventsUntil([&] { return !tags().sheet().isLoading(); }));
    step(false);
    EXPECT_EQ(tags().sheet().errorMessage(), kRefusalText);
    EXPECT_FALSE(state().tags().tagHistoryFailure());
    EXPECT_EQ(tags().undoActionName(), "Add Tag");
}

}  // namespace
}  // namespace tovrin
