// The builder sheet's actions without the sheet: Cancel, Save and Delete
// with their confirmations and guards, what each mode offers, the hooks
// that drive the model, and a late save or delete after the request was
// replaced.
#include "Tovrin/momentwatch/builder/moment_watch_builder_flow.h"

#include "tests/Tovrin/momentwatch/builder/builder_fixtures.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Action = MomentWatchBuilderFlow::ActionState;
using Paths = std::set<std::string>;

// The application's side: the builder request shown, the folders eligible
// now and the deletes asked for, each held until the test answers it.
struct Application {
    // Empty means no sheet is open. The flow closes the sheet by having this cleared, so isOpen()
    // reads nothing else.
    std::optional<MomentWatchBuilderPresentation> shown;
    Paths eligible{"/media/a", "/media/b"};
    // Each entry pairs the watch's id with the callback; calling it with true or false plays the
    // application's answer.
    std::vector<std::pair<Uuid, std::function<void(bool)>>> deletes;

    // The lambdas point back to this object and read its fields when called, so a test can change
    // the eligible folders or the request after the flow was made. The Application must therefore
    // outlive the flow and stay where it is.
    MomentWatchBuilderFlow::Calls calls() {
        MomentWatchBuilderFlow::Calls c;
        c.eligiblePaths = [this] { return eligible; };
        c.shownPresentation = [this] { return shown; };
        c.clearPresentation = [this] { shown.reset(); };
        c.deleteWatch = [this](const Uuid& id, std::function<void(bool)> done) { deletes.emplace_back(id, std::move(done)); };
        return c;
    }
    // Another request replaces the one shown (the settings window's New… or Edit).
    void replace() { shown = MomentWatchBuilderPresentation{Uuid::random(), MomentWatchBuilderMode::create(), std::nullopt}; }
};

// Members are destroyed in reverse order, so the flow goes before the model and the application it
// was built on; keep them declared in this order.
class MomentWatchBuilderFlowTest : public ::testing::Test {
protected:
    test::BuilderOperations ops;
    Application app;
    std::unique_ptr<MomentWatchBuilderModel> model;
    std::unique_ptr<MomentWatchBuilderFlow> flow;

    // Each call shows a request with a new random id and hands the flow the same id. That id is
    // how the flow later tells its own request from one that replaced it.
    void open(const MomentWatchBuilderMode& mode, std::optional<std::string> initialQuery = std::nullopt) {
        app.shown = MomentWatchBuilderPresentation{Uuid::random(), mode, initialQuery};
        model = ops.model(mode, app.eligible, initialQuery);
        flow = std::make_unique<MomentWatchBuilderFlow>(*model, mode, app.shown->id, app.calls());
    }
    void rename(const std::string& name) {
        test::editDraft(*model, [&](MomentWatchBuilderDraft& d) { d.name = name; });
    }
    bool isOpen() const { return app.shown.has_value(); }
};

// Deleting, the notice about missing changes and the need for a change belong to editing a saved
// watch; a new watch and a duplicate get none of them.
TEST_F(MomentWatchBuilderFlowTest, WhatEachModeOffers) {
    EXPECT_EQ(momentWatchBuilderModeActions(MomentWatchBuilderMode::Kind::edit),
              (MomentWatchBuilderModeActions{true, true, true}));
    for (const auto kind : {MomentWatchBuilderMode::Kind::create, MomentWatchBuilderMode::Kind::duplicate})
        EXPECT_EQ(momentWatchBuilderModeActions(kind), MomentWatchBuilderModeActions{}) << momentWatchBuilderModeName(kind);

    open(MomentWatchBuilderMode::create(), "budget");
    rename("Budgets");
    EXPECT_TRUE(flow->isSaveEnabled());
    EXPECT_FALSE(flow->showsNoChangesNotice());
    EXPECT_FALSE(flow->showsDeleteButton());
    // The request is ignored in a mode without Delete, so no confirmation opens even if the action
    // is triggered some other way than by the button.
    flow->requestDelete();
    EXPECT_FALSE(flow->confirmsDelete());
    // Opened with a rule, it already differs from what it opened with.
    EXPECT_TRUE(flow->refusesInteractiveDismissal());

    open(MomentWatchBuilderMode::edit(test::savedDefinition()));
    EXPECT_FALSE(flow->isSaveEnabled());
    EXPECT_TRUE(flow->showsNoChangesNotice());
    EXPECT_TRUE(flow->showsDeleteButton());
    EXPECT_FALSE(flow->refusesInteractiveDismissal());
    rename("Clients");
    EXPECT_TRUE(flow->isSaveEnabled());
    EXPECT_FALSE(flow->showsNoChangesNotice());
    EXPECT_TRUE(flow->refusesInteractiveDismissal());
}

TEST_F(MomentWatchBuilderFlowTest, CancelClosesAtOnceUnlessTheDraftsFieldsChanged) {
    open(MomentWatchBuilderMode::edit(test::savedDefinition()));
    // A boundary changed and changed back is no change.
    test::editDraft(*model, [](MomentWatchBuilderDraft& d) { d.mergeGapSeconds = 5; });
    // 1 is the saved value. The comparison is between the draft's fields and those it opened with,
    // not a flag set by the first edit, so cancelling closes without a question.
    test::editDraft(*model, [](MomentWatchBuilderDraft& d) { d.mergeGapSeconds = 1; });
    flow->cancel();
    EXPECT_FALSE(isOpen());

    open(MomentWatchBuilderMode::edit(test::savedDefinition()));
    rename("Clients");
    flow->cancel();
    EXPECT_TRUE(flow->confirmsDiscard());
    EXPECT_EQ(flow->actionState(), Action::confirmingDiscard);
    EXPECT_TRUE(isOpen());
    // Going back to editing must leave both the request and the typed name untouched; only
    // discardChanges gives them up.
    flow->keepEditing();
    EXPECT_EQ(flow->actionState(), Action::editing);
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(model->draft().name, "Clients");
    flow->cancel();
    flow->discardChanges();
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(flow->confirmsDiscard());
    EXPECT_TRUE(ops.saves.empty());
}

TEST_F(MomentWatchBuilderFlowTest, SaveClosesOnlyOnceSavedAndNothingCancelsWhileItRuns) {
    open(MomentWatchBuilderMode::create(), "budget");
    rename("Budgets");
    app.eligible = {"/media/a", "/media/b", "/media/c"};
    // The store's answer is held back until the test gives it, so the checks that follow all see a
    // save in progress.
    flow->save();
    ASSERT_EQ(ops.saves.size(), 1u);
    EXPECT_EQ(flow->actionState(), Action::saving);
    EXPECT_EQ(flow->progressLabel(), "Saving Moment Watch");
    EXPECT_TRUE(flow->isBusy());
    EXPECT_TRUE(flow->refusesInteractiveDismissal());
    EXPECT_FALSE(flow->isSaveEnabled());
    // The draft has changes, so outside a save this would ask about discarding them; while saving
    // it is ignored.
    flow->cancel();
    EXPECT_FALSE(flow->confirmsDiscard());
    flow->save();  // Command-Return while saving
    EXPECT_EQ(ops.saves.size(), 1u);
    EXPECT_TRUE(isOpen());

    // A refusal keeps the sheet and the draft; the next attempt closes it.
    ops.takeSave().done(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(flow->actionState(), Action::editing);
    EXPECT_EQ(flow->progressLabel(), std::nullopt);
    // The user sees a general sentence and a code, not the store's own "disk full".
    EXPECT_EQ(model->saveErrorMessage(), "The Moment Watch could not be saved.\n\nCode: TVR-WAT-0002");
    EXPECT_EQ(model->draft().name, "Budgets");
    flow->save();
    // A null exception pointer stands for a save that succeeded.
    ops.takeSave().done(nullptr);
    EXPECT_FALSE(isOpen());
}

TEST_F(MomentWatchBuilderFlowTest, AnInvalidBoundaryFieldDisablesSave) {
    open(MomentWatchBuilderMode::create(), "budget");
    rename("Budgets");
    flow->setPolicyFieldValidity("Context after", false);
    flow->setPolicyFieldValidity("Merge gap", false);
    // The model's draft still holds usable numbers and knows nothing of the text in the fields.
    // Only the flow keeps the set of invalid ones, so Save has to ask both.
    EXPECT_TRUE(model->canSave());
    EXPECT_FALSE(flow->isSaveEnabled());
    // save() checks for itself, so a shortcut cannot get past the disabled button.
    flow->save();
    EXPECT_TRUE(ops.saves.empty());
    flow->setPolicyFieldValidity("Context after", true);
    // Fields are tracked by name: correcting one does not clear the other, and Save returns when
    // the set is empty.
    EXPECT_EQ(flow->invalidPolicyFields(), std::set<std::string>{"Merge gap"});
    EXPECT_FALSE(flow->isSaveEnabled());
    flow->setPolicyFieldValidity("Merge gap", true);
    EXPECT_TRUE(flow->isSaveEnabled());
    flow->save();
    EXPECT_EQ(ops.saves.size(), 1u);
}

TEST_F(MomentWatchBuilderFlowTest, DeleteAsksFirstAndAFailureKeepsEveryEdit) {
    open(MomentWatchBuilderMode::edit(test::savedDefinition()));
    rename("Clients");
    flow->requestDelete();
    EXPECT_EQ(flow->actionState(), Action::confirmingDelete);
    flow->cancelDelete();
    EXPECT_EQ(flow->actionState(), Action::editing);
    EXPECT_TRUE(app.deletes.empty());

    flow->requestDelete();
    flow->confirmDelete();
    EXPECT_FALSE(flow->confirmsDelete());
    ASSERT_EQ(app.deletes.size(), 1u);
    EXPECT_EQ(app.deletes.front().first, test::savedDefinition().id());
    EXPECT_EQ(flow->actionState(), Action::deleting);
    EXPECT_EQ(flow->progressLabel(), "Deleting Moment Watch");
    EXPECT_TRUE(flow->isBusy());
    flow->cancel();
    flow->save();
    // Confirming again while the delete is running must not send a second request to the
    // application.
    flow->confirmDelete();
    EXPECT_FALSE(flow->confirmsDiscard());
    EXPECT_TRUE(ops.saves.empty());
    EXPECT_EQ(app.deletes.size(), 1u);
    // A save started anyway names itself first.
    model->save(app.eligible, {});
    // Now a save and a delete run together, and the label has room for one; the save takes
    // precedence.
    EXPECT_EQ(flow->progressLabel(), "Saving Moment Watch");
    ops.takeSave().done(std::make_exception_ptr(std::runtime_error("no")));

    // The exchange empties the list before the answer is delivered, so the next confirmed delete
    // is again the first entry. The temporary list keeps the callback alive until the call
    // returns.
    std::exchange(app.deletes, {}).front().second(false);
    EXPECT_TRUE(flow->deleteFailed());
    EXPECT_FALSE(flow->isDeleting());
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(model->draft().name, "Clients");
    EXPECT_EQ(flow->actionState(), Action::editing);

    flow->requestDelete();
    // A failed delete leaves the flow ready for another attempt with the same confirmation.
    flow->confirmDelete();
    std::exchange(app.deletes, {}).front().second(true);
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(flow->deleteFailed());  // once shown, for the sheet's life
    EXPECT_FALSE(flow->isDeleting());
}

TEST_F(MomentWatchBuilderFlowTest, ALateSaveOrDeleteLeavesTheRequestThatReplacedItOpen) {
    open(MomentWatchBuilderMode::edit(test::savedDefinition()));
    rename("Clients");
    flow->save();
    ASSERT_EQ(ops.saves.size(), 1u);
    app.replace();
    // A copy of the whole request, so that the check after the late answer notices both a cleared
    // and an exchanged one.
    const auto newer = app.shown;
    ops.takeSave().done(nullptr);
    EXPECT_EQ(app.shown, newer);
    // The save still finishes in the model although its sheet is no longer the one shown; only the
    // closing is skipped.
    EXPECT_FALSE(model->isSaving());

    open(MomentWatchBuilderMode::edit(test::savedDefinition()));
    flow->requestDelete();
    flow->confirmDelete();
    app.replace();
    const auto newest = app.shown;
    std::exchange(app.deletes, {}).front().second(true);
    EXPECT_EQ(app.shown, newest);

    // Cleared meanwhile: nothing to clear.
    open(MomentWatchBuilderMode::create(), "budget");
    rename("Budgets");
    flow->save();
    app.shown.reset();
    ops.takeSave().done(nullptr);
    EXPECT_FALSE(isOpen());
}

TEST_F(MomentWatchBuilderFlowTest, TheHooksKeepTheModelInStepWithTheSheet) {
    open(MomentWatchBuilderMode::create(), "budget");
    rename("Before shown");  // no preview before the sheet is shown
    EXPECT_EQ(model->previewGeneration(), 0);
    // Showing the sheet starts the folder test and the first preview, which is why the generation
    // goes from 0 to 1 here and not when the model is made.
    flow->shown();
    EXPECT_TRUE(model->hasReachabilityTask());
    EXPECT_EQ(model->previewGeneration(), 1);
    test::editDraft(*model, [](MomentWatchBuilderDraft& d) { d.query = "budget NOT draft"; });
    EXPECT_EQ(model->previewGeneration(), 2);
    model->setScope("/media/b", false);  // the model schedules; the hook finds the inputs unchanged
    EXPECT_EQ(model->previewGeneration(), 3);

    // The hook passes the new folders on to the model and asks for a preview, since the eligible
    // folders are among its inputs.
    flow->eligiblePathsChanged({"/media/a", "/media/c"});
    EXPECT_EQ(model->enabledDirectoryPaths(), (Paths{"/media/a", "/media/c"}));
    EXPECT_EQ(model->previewGeneration(), 4);
    // Four schedules fell within one delay and each replaced the one before, so a single preview
    // is asked for.
    ops.advance(250ms);
    ASSERT_EQ(ops.previews.size(), 1u);
    const auto running = ops.takePreview();

    flow->disappeared();
    EXPECT_TRUE(running.task->isCancelled());
    EXPECT_FALSE(model->hasReachabilityTask());
    // Read after the sheet has gone and not written as a number, because the check is only that
    // later edits do not raise it.
    const std::int64_t generation = model->previewGeneration();
    test::editDraft(*model, [](MomentWatchBuilderDraft& d) { d.query = "other"; });
    EXPECT_EQ(model->previewGeneration(), generation);  // gone: edits schedule nothing
    // The answer arrives for a cancelled preview and is dropped, so the state stays at loading,
    // where it was when the sheet went away.
    running.done(test::previewOf(3), nullptr);
    EXPECT_EQ(model->previewState(), MomentWatchBuilderPreviewState::loading());
}

}  // namespace
}  // namespace tovrin
