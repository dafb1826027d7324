// The builder model over recording operations on a fake clock: the
// debounced preview and what drops a stale answer, saving with its guards
// and failures, the change tests behind Save, and the folder test.
#include "Tovrin/momentwatch/builder/moment_watch_builder_model.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_scopes.h"

#include "tests/Tovrin/momentwatch/builder/builder_fixtures.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <fstream>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using State = MomentWatchBuilderPreviewState;
using Paths = std::set<std::string>;

// What the failed state shows: the sentence for the user, a blank line and the error code, without
// the text of the underlying error.
const std::string kFailedText = "The Moment Watch preview could not be refreshed.\n\nCode: TVR-WAT-0003";

// Counts the model's change notifications of one property.
struct ChangeCount {
    int count = 0;
    // The lambda holds this counter by address, so it must not be copied or moved while the model
    // still notifies. Adding the comparison counts 1 for the watched property and 0 for others.
    ChangeCount(MomentWatchBuilderModel& model, PropertyId id) {
        QObject::connect(&model, &ObservableObject::changed, [this, id](PropertyId changed) { count += changed == id; });
    }
};

class MomentWatchBuilderModelTest : public ::testing::Test {
protected:
    test::BuilderOperations ops;

    // A new watch whose draft forms a definition: a rule and both folders.
    std::unique_ptr<MomentWatchBuilderModel> readyModel(const std::string& query = "budget") {
        // The draft has no name. That is enough for a preview but not for a save, so tests that
        // save set one first.
        auto model = ops.model(MomentWatchBuilderMode::create(), {"/media/a", "/media/b"}, query);
        return model;
    }
    // Editing the draft does not schedule anything by itself in the model; in the sheet the flow's
    // hook does that, and here the second call stands in for it.
    void typeQuery(MomentWatchBuilderModel& model, const std::string& query) {
        test::editDraft(model, [&](MomentWatchBuilderDraft& d) { d.query = query; });
        model.schedulePreview();
    }
};

// The schedule for "b" at 0 ms would be due at 250 ms, but each edit, at 50, 100, 150, 200 and 250
// ms, restarts the wait. The last one is due at 500 ms: at 499 ms nothing has been asked, at 500
// ms one preview is.
TEST_F(MomentWatchBuilderModelTest, FiveEditsWithinTheDelayAskForOnePreviewOfTheLast) {
    auto model = readyModel("b");
    model->schedulePreview();
    EXPECT_EQ(model->previewState(), State::loading());
    for (const char* query : {"bu", "bud", "budg", "budge", "budget"}) {
        ops.advance(50ms);
        typeQuery(*model, query);
    }
    // One generation for the first schedule and one for each of the five edits, including those
    // whose wait was cut short.
    EXPECT_EQ(model->previewGeneration(), 6);
    ops.advance(249ms);
    EXPECT_TRUE(ops.previews.empty());
    ops.advance(1ms);
    ASSERT_EQ(ops.previews.size(), 1u);
    for (const auto delay : ops.clock->requested) EXPECT_EQ(delay, 250ms);
    const auto call = ops.takePreview();
    EXPECT_EQ(call.definition.rule().query(), "budget");
    // The draft has no name, and a definition cannot be made without one, so the preview's
    // definition carries this one instead.
    EXPECT_EQ(call.definition.name(), "Preview");
    // Asking changes nothing for the user; the state stays at loading until the answer arrives.
    EXPECT_EQ(model->previewState(), State::loading());
    call.done(test::previewOf(4), nullptr);
    EXPECT_EQ(model->previewState(), State::value(test::previewOf(4)));
    EXPECT_FALSE(model->hasPreviewTask());
}

TEST_F(MomentWatchBuilderModelTest, EqualInputsAreSkippedAndOnlyInputsCount) {
    auto model = readyModel();
    ChangeCount states(*model, MomentWatchBuilderModelProperty::previewState);
    model->schedulePreview();
    // The inputs equal those already scheduled, so neither a new generation nor a second wait
    // begins, and the running wait is not pushed back.
    model->schedulePreview();
    EXPECT_EQ(model->previewGeneration(), 1);
    EXPECT_EQ(ops.clock->requested.size(), 1u);
    // Name and follows-tags are not inputs.
    test::editDraft(*model, [](MomentWatchBuilderDraft& d) {
        // Neither value alters which moments the rule finds, so changing them must not cost
        // another preview.
        d.name = "Renamed";
        d.followsTags = true;
    });
    model->schedulePreview();
    EXPECT_EQ(model->previewGeneration(), 1);
    ops.advance(250ms);
    ops.takePreview().done(test::previewOf(1), nullptr);
    EXPECT_EQ(states.count, 2);  // loading, then the value

    // Off and on again within the delay: the same inputs as the last
    // preview, still asked again, once.
    model->setScope("/media/a", false);
    // setScope schedules on its own, giving generations 2 and 3. The comparison is with the inputs
    // scheduled last, here the selection without /media/a, and not with those last answered, so
    // switching the folder on again counts as a change.
    model->setScope("/media/a", true);
    EXPECT_EQ(model->previewGeneration(), 3);
    ops.advance(250ms);
    ASSERT_EQ(ops.previews.size(), 1u);
    EXPECT_EQ(ops.previews.front().definition.scopes().size(), 2u);
    // The enabled folders are an input too.
    ops.takePreview().done(test::previewOf(1), nullptr);
    // The draft is the same as before and still selects two folders; the additional enabled folder
    // alone takes the generation from 3 to 4.
    model->setEnabledDirectoryPaths({"/media/a", "/media/b", "/media/c"});
    model->schedulePreview();
    EXPECT_EQ(model->previewGeneration(), 4);
}

// Such a draft is found out when the preview is scheduled, not after the delay: the state goes to
// waiting at once and the clock is not asked for a wait.
TEST_F(MomentWatchBuilderModelTest, ADraftThatFormsNoDefinitionWaitsWithoutAsking) {
    struct Case {
        const char* name;
        std::function<void(MomentWatchBuilderDraft&)> change;
    };
    const std::vector<Case> cases = {
        {"no folder", [](auto& d) { d.selectedScopePaths.clear(); }},
        {"a blank rule", [](auto& d) { d.query = "  "; }},
        {"an incomplete rule", [](auto& d) { d.query = "budget AND"; }},
        {"a boundary above 30 s", [](auto& d) { d.mergeGapSeconds = 30.5; }},
        {"a folder no longer eligible", [](auto& d) { d.selectedScopePaths.insert("/elsewhere"); }},
    };
    for (const Case& c : cases) {
        // Fresh operations for each case, so that the recorded waits and previews belong to that
        // case alone.
        test::BuilderOperations local;
        auto model = local.model(MomentWatchBuilderMode::create(), {"/media/a"}, "budget");
        test::editDraft(*model, c.change);
        model->schedulePreview();
        EXPECT_EQ(model->previewState(), State::waiting()) << c.name;
        EXPECT_TRUE(local.clock->requested.empty()) << c.name;
        // Four times the delay, so a wait started by mistake would have run out and asked.
        local.advance(1s);
        EXPECT_TRUE(local.previews.empty()) << c.name;
    }
    // A draft without a name is previewed, but cannot be saved.
    auto unnamed = readyModel();
    EXPECT_EQ(unnamed->draft().name, "");
    unnamed->schedulePreview();
    ops.advance(250ms);
    ASSERT_EQ(ops.previews.size(), 1u);
    EXPECT_EQ(ops.previews.front().definition.name(), "Preview");
    EXPECT_FALSE(unnamed->canSave());
}

// Failed inputs are remembered just like answered ones, so scheduling again with the same inputs
// does nothing. Otherwise each redraw or hook could repeat a query that has just failed.
TEST_F(MomentWatchBuilderModelTest, AFailureOrUnavailabilityIsNotRetriedUntilTheInputsChange) {
    auto model = readyModel();
    model->schedulePreview();
    ops.advance(250ms);
    // An answer is either a value or an error; with an error the value is left empty.
    ops.takePreview().done(std::nullopt, std::make_exception_ptr(std::system_error(EIO, std::generic_category())));
    EXPECT_EQ(model->previewState(), State::failed(kFailedText));
    // ASSERT because the next line reads the first entry.
    ASSERT_EQ(ops.reported.size(), 1u);
    const TovrinFailure& failure = ops.reported.front();
    EXPECT_EQ(failure.code, TovrinErrorCode::watchQueryFailed);
    EXPECT_EQ(failure.operation, TovrinOperationID::watchQuery);
    EXPECT_EQ(failure.presentation, (TovrinFailurePresentation{"Moment Watch Preview Failed",
                                                               "The Moment Watch preview could not be refreshed.",
                                                               "Review the rule and try again."}));
    // Severity is taken from the catalogue entry for the code, so the model must not choose one of
    // its own.
    EXPECT_EQ(failure.severity, catalogEntry(TovrinErrorCode::watchQueryFailed).severity);
    EXPECT_EQ(failure.diagnosticContext.stage(), TovrinDiagnosticStage::query);
    // An error in the generic category is recorded under the domain POSIX with its errno value as
    // the code; this keeps the cause for diagnosis although the user's text leaves it out.
    EXPECT_EQ(failure.diagnosticContext.nativeErrorDomain(), "POSIX");
    EXPECT_EQ(failure.diagnosticContext.nativeErrorCode(), EIO);

    model->schedulePreview();
    ops.advance(1s);
    EXPECT_TRUE(ops.previews.empty());

    typeQuery(*model, "budget NOT draft");
    ops.advance(250ms);
    // This type of error leads to the unavailable state instead of the failed one and is not
    // reported.
    ops.takePreview().done(std::nullopt, std::make_exception_ptr(MomentWatchQueryError()));
    EXPECT_EQ(model->previewState(), State::unavailable());
    EXPECT_EQ(ops.reported.size(), 1u);  // unavailable is no failure
    model->schedulePreview();
    ops.advance(1s);
    EXPECT_TRUE(ops.previews.empty());

    // Closing and opening the sheet forgets the inputs: asked again.
    model->cancelBackgroundWork();
    // Cancelling forgets the inputs but leaves the state as it is, so the sheet does not flicker
    // back to an earlier one.
    EXPECT_EQ(model->previewState(), State::unavailable());
    model->schedulePreview();
    ops.advance(250ms);
    EXPECT_EQ(ops.previews.size(), 1u);
}

// An answer can come too late in several ways: after a cancel, after a newer schedule, or after
// the model itself is gone. In each of them neither the state nor the reports may change, whether
// the answer is a value or an error.
TEST_F(MomentWatchBuilderModelTest, AStaleAnswerNeverReachesTheState) {
    auto model = readyModel();
    // Cancelled during the wait: never asked.
    model->schedulePreview();
    model->cancelBackgroundWork();
    ops.advance(1s);
    EXPECT_TRUE(ops.previews.empty());
    EXPECT_EQ(model->previewState(), State::loading());  // stays where it was

    // Cancelled while running: the answer, late, is dropped.
    model->schedulePreview();
    ops.advance(250ms);
    auto running = ops.takePreview();
    model->cancelBackgroundWork();
    EXPECT_TRUE(running.task->isCancelled());
    // Cancelling is a request that the running work may notice late or not at all, so the model
    // has to refuse the answer itself instead of relying on the task to stay silent.
    running.done(test::previewOf(9), nullptr);
    running.done(std::nullopt, std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_EQ(model->previewState(), State::loading());
    EXPECT_TRUE(ops.reported.empty());

    // Overtaken by a newer schedule: the older answer is dropped, the newer applied.
    model->schedulePreview();
    ops.advance(250ms);
    auto older = ops.takePreview();
    // The edit comes while the older preview is still running, so two are under way at once.
    typeQuery(*model, "budget NOT draft");
    ops.advance(250ms);
    auto newer = ops.takePreview();
    // Answered in reverse order: without a check against the current generation the older value,
    // 7, would overwrite the newer one, 2.
    newer.done(test::previewOf(2), nullptr);
    older.done(test::previewOf(7), nullptr);
    older.done(std::nullopt, std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_EQ(model->previewState(), State::value(test::previewOf(2)));
    EXPECT_TRUE(ops.reported.empty());

    // A cancellation error is no failure.
    typeQuery(*model, "budget");
    ops.advance(250ms);
    // Here the current preview itself ends as cancelled. It is neither shown nor reported, and the
    // state stays at loading.
    ops.takePreview().done(std::nullopt, std::make_exception_ptr(CancellationError()));
    EXPECT_EQ(model->previewState(), State::loading());
    EXPECT_TRUE(ops.reported.empty());

    // An answer after the sheet's model is gone changes and reports nothing.
    typeQuery(*model, "budget NOT x");
    ops.advance(250ms);
    auto orphan = ops.takePreview();
    // The callback outlives the model, so it must find out that the model is gone before touching
    // it.
    model.reset();
    orphan.done(std::nullopt, std::make_exception_ptr(std::runtime_error("late")));
    orphan.done(test::previewOf(1), nullptr);
    EXPECT_TRUE(ops.reported.empty());
}

// First the guard against a second save, then a table of failures. In each failing case the
// callback gets false, the draft is kept, one failure is reported and the model is free to save
// again.
TEST_F(MomentWatchBuilderModelTest, SavingWritesOnceAndReportsEachKindOfFailure) {
    auto model = readyModel();
    test::editDraft(*model, [](MomentWatchBuilderDraft& d) { d.name = "Budgets"; });
    ChangeCount saving(*model, MomentWatchBuilderModelProperty::isSaving);
    std::vector<bool> answers;
    const auto answer = [&](bool saved) { answers.push_back(saved); };

    model->save({"/media/a", "/media/b"}, answer);
    EXPECT_TRUE(model->isSaving());
    EXPECT_FALSE(model->canSave());
    // Refused on the spot: the callback gets false while the first save is still open, which is
    // why the answers later read false, then true.
    model->save({"/media/a", "/media/b"}, answer);  // while the first writes
    EXPECT_EQ(answers, std::vector<bool>{false});
    ASSERT_EQ(ops.saves.size(), 1u);
    const auto first = ops.takeSave();
    EXPECT_EQ(first.definition.name(), "Budgets");
    EXPECT_EQ(first.definition.id(), model->draft().id);
    first.done(nullptr);
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_FALSE(model->isSaving());
    // On and off for the first save. The refused one must not notify, or the sheet would show a
    // save that never began.
    EXPECT_EQ(saving.count, 2);
    EXPECT_TRUE(ops.reported.empty());

    struct Case {
        const char* name;
        std::function<void(MomentWatchBuilderDraft&)> change;
        // Null for the first three cases, whose drafts are refused before the store is asked.
        std::exception_ptr storeError;  // answered by the store when the draft is valid
        std::string message;
        TovrinErrorCode code;
        TovrinOperationID operation;
        std::string title;
    };
    const auto noChange = [](MomentWatchBuilderDraft&) {};
    // The type of the error decides the kind of failure, not where it came from: scopeNotEligible
    // counts as validation with its own text even though the store answers with it, while an
    // unknown error gets the general store message.
    const std::vector<Case> cases = {
        {"no name", [](auto& d) { d.name = " "; }, nullptr,
         "Enter a name for this Moment Watch.\n\nCode: TVR-WAT-0001", TovrinErrorCode::watchValidationFailed,
         TovrinOperationID::watchValidation, "Review This Moment Watch"},
        {"a rule that cannot be kept", [](auto& d) { d.query = "NOT x"; }, nullptr,
         "A Moment Watch rule needs at least one positive search term.\n\nCode: TVR-WAT-0001",
         TovrinErrorCode::watchValidationFailed, TovrinOperationID::watchValidation, "Review This Moment Watch"},
        {"a boundary out of range", [](auto& d) { d.contextBeforeSeconds = 40; }, nullptr,
         "Moment context and merge-gap values must be finite and between 0 and 30 seconds.\n\nCode: TVR-WAT-0001",
         TovrinErrorCode::watchValidationFailed, TovrinOperationID::watchValidation, "Review This Moment Watch"},
        {"the save's last eligibility check", noChange,
         std::make_exception_ptr(MomentWatchBuilderError::scopeNotEligible("/media/b")),
         "This folder is no longer eligible for this Moment Watch: /media/b\n\nCode: TVR-WAT-0001",
         TovrinErrorCode::watchValidationFailed, TovrinOperationID::watchValidation, "Review This Moment Watch"},
        {"the store refuses", noChange, std::make_exception_ptr(std::runtime_error("disk full")),
         "The Moment Watch could not be saved.\n\nCode: TVR-WAT-0002", TovrinErrorCode::watchStoreFailed,
         TovrinOperationID::watchStore, "Moment Watch Not Saved"},
    };
    for (const Case& c : cases) {
        test::BuilderOperations local;
        auto m = local.model(MomentWatchBuilderMode::create(), {"/media/a", "/media/b"}, "budget");
        test::editDraft(*m, [](MomentWatchBuilderDraft& d) { d.name = "Budgets"; });
        test::editDraft(*m, c.change);
        // Copied after the invalid change, so the comparison shows that a failed save neither
        // repairs nor resets what the user typed.
        const MomentWatchBuilderDraft before = m->draft();
        // Stays empty if the callback is never called, which a plain bool could not tell from an
        // answer of false.
        std::optional<bool> saved;
        m->save({"/media/a", "/media/b"}, [&](bool s) { saved = s; });
        // Drafts that fail validation leave no recorded save, so there is nothing to answer for
        // them.
        if (!local.saves.empty()) local.takeSave().done(c.storeError);
        EXPECT_EQ(saved, false) << c.name;
        EXPECT_FALSE(m->isSaving()) << c.name;
        EXPECT_EQ(m->saveErrorMessage(), c.message) << c.name;
        EXPECT_EQ(m->draft(), before) << c.name;
        ASSERT_EQ(local.reported.size(), 1u) << c.name;
        const TovrinFailure& failure = local.reported.front();
        EXPECT_EQ(failure.code, c.code) << c.name;
        EXPECT_EQ(failure.operation, c.operation) << c.name;
        EXPECT_EQ(failure.presentation.title, c.title) << c.name;
        EXPECT_EQ(failure.presentation.recoverySuggestion, "Review the definition and try again.") << c.name;
        // The stage names the action under way, saving, and is therefore the same for validation
        // failures that never reached the store.
        EXPECT_EQ(failure.diagnosticContext.stage(), TovrinDiagnosticStage::persist) << c.name;
        EXPECT_EQ(failure.severity, catalogEntry(c.code).severity) << c.name;
        EXPECT_EQ(failure.recovery, catalogEntry(c.code).recovery) << c.name;
    }
}

// Saving an edit without changes counts as success, so the sheet can close, but it neither writes
// nor touches the message left by an earlier attempt. The message goes when a write really starts.
TEST_F(MomentWatchBuilderModelTest, AnUnchangedEditSavesNothingAndAStartedSaveClearsTheLastError) {
    auto model = ops.model(MomentWatchBuilderMode::edit(test::savedDefinition()));
    // A failed attempt first leaves its message.
    test::editDraft(*model, [](MomentWatchBuilderDraft& d) { d.name = ""; });
    // An empty callback is allowed; the result is then seen in the model's state alone.
    model->save({"/media/a", "/media/b"}, {});
    const auto message = model->saveErrorMessage();
    ASSERT_TRUE(message);
    // The saved name again, so the draft makes the same definition as the one it was opened from.
    test::editDraft(*model, [](MomentWatchBuilderDraft& d) { d.name = "Talks"; });
    std::optional<bool> saved;
    model->save({"/media/a", "/media/b"}, [&](bool s) { saved = s; });
    EXPECT_EQ(saved, true);
    EXPECT_TRUE(ops.saves.empty());
    EXPECT_EQ(model->saveErrorMessage(), message);  // nothing was written, nothing cleared

    test::editDraft(*model, [](MomentWatchBuilderDraft& d) { d.name = "Talks 2"; });
    model->save({"/media/a", "/media/b"}, {});
    EXPECT_EQ(model->saveErrorMessage(), std::nullopt);
    ASSERT_EQ(ops.saves.size(), 1u);
    // The edited watch is saved under its original id, not as a new one.
    EXPECT_EQ(ops.saves.front().definition.id(), test::savedDefinition().id());
    // A model that is gone hears nothing of its save.
    auto pending = ops.takeSave();
    model.reset();
    // The model is gone, so the failure is neither applied nor reported; the one report counted
    // below dates from the empty name.
    pending.done(std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_EQ(ops.reported.size(), 1u);  // only the first attempt's
}

// Two comparisons are told apart. hasChanges looks at what would be stored, so padding or another
// spelling of the same rule is no change. draftFieldsDiffer looks at the fields as typed, so both
// of these count, but it leaves out the follows-tags switch.
TEST_F(MomentWatchBuilderModelTest, SaveNeedsAChangeOnlyForAnEdit) {
    // A pure tag rule with the flag on: with any other rule the flag would not be stored, and
    // turning the switch off would not change the definition.
    const MomentWatchDefinition tagRule = test::savedDefinition("tag:client", true);
    struct Case {
        const char* name;
        std::function<void(MomentWatchBuilderDraft&)> change;
        // canSave needs a change and a valid draft together, so a broken rule or an empty name has
        // changes but cannot be saved.
        bool canSave, hasChanges, fieldsDiffer;
    };
    const std::vector<Case> cases = {
        {"nothing", [](auto&) {}, false, false, false},
        {"a boundary changed and changed back",
         [](auto& d) {
             d.contextBeforeSeconds = 9;
             d.contextBeforeSeconds = 2;
         },
         false, false, false},
        {"the name", [](auto& d) { d.name = "Clients"; }, true, true, true},
        {"the name padded only", [](auto& d) { d.name = " Talks "; }, false, false, true},
        {"the rule typed otherwise, the same canonical rule", [](auto& d) { d.query = " tag:client "; }, false, false,
         true},
        {"the follows-tags switch", [](auto& d) { d.followsTags = false; }, true, true, false},
        {"one folder more", [](auto& d) { d.selectedScopePaths.insert("/media/c"); }, true, true, true},
        {"a boundary", [](auto& d) { d.mergeGapSeconds = 4; }, true, true, true},
        {"a rule that does not compile", [](auto& d) { d.query = "tag:client AND"; }, false, true, true},
        {"no name", [](auto& d) { d.name = ""; }, false, true, true},
    };
    for (const Case& c : cases) {
        test::BuilderOperations local;
        // /media/c is enabled although the watch was not saved with it, so that adding it is a
        // valid change and not an ineligible folder.
        auto model = local.model(MomentWatchBuilderMode::edit(tagRule), {"/media/a", "/media/b", "/media/c"});
        test::editDraft(*model, c.change);
        EXPECT_EQ(model->canSave(), c.canSave) << c.name;
        EXPECT_EQ(model->hasChanges(), c.hasChanges) << c.name;
        EXPECT_EQ(model->draftFieldsDiffer(), c.fieldsDiffer) << c.name;
    }
    // A new or duplicated watch saves without a change test.
    for (const auto& mode : {MomentWatchBuilderMode::duplicate(tagRule), MomentWatchBuilderMode::create()}) {
        test::BuilderOperations local;
        auto model = local.model(mode, {"/media/a", "/media/b"}, "tag:client");
        test::editDraft(*model, [](MomentWatchBuilderDraft& d) { d.name = "Talks"; });
        EXPECT_TRUE(model->canSave()) << momentWatchBuilderModeName(mode.kind());
    }
}

TEST_F(MomentWatchBuilderModelTest, TheInitialQueryAndTheUnavailableSavedScopes) {
    auto created = ops.model(MomentWatchBuilderMode::create(), {"/m"}, "interview");
    EXPECT_EQ(created->draft().query, "interview");
    // The initial draft is recorded without the rule the sheet was opened with. A new watch
    // started from a query therefore counts as changed from the outset, and cancelling it asks
    // first.
    EXPECT_EQ(created->initialDraft().query, "");
    EXPECT_TRUE(created->draftFieldsDiffer());
    EXPECT_FALSE(created->editsExisting());

    // The initial query is for new watches; an edit keeps its saved rule.
    auto edited = ops.model(MomentWatchBuilderMode::edit(test::savedDefinition()), {"/media/a"}, "ignored");
    EXPECT_EQ(edited->draft().query, "budget tag:client");
    EXPECT_TRUE(edited->editsExisting());
    // /media/b was saved with the watch but is no longer enabled. It is listed so the sheet can
    // show it, and the folder check still accepts it because it was saved before.
    EXPECT_EQ(edited->unavailableSavedScopePaths(), std::vector<std::string>{"/media/b"});
    EXPECT_EQ(edited->draft().scopeError(edited->enabledDirectoryPaths()), std::nullopt);

    UnsupportedMomentWatchDefinition record;
    // The model builds its draft in the constructor, so the draft's error passes through and no
    // model comes into being.
    EXPECT_THROW(ops.model(MomentWatchBuilderMode::unsupported(record)), MomentWatchBuilderError);
}

TEST_F(MomentWatchBuilderModelTest, TheFolderTestRunsOffTheMainThreadAndOnlyTheCurrentOneApplies) {
    test::TempFolder dir;
    const std::string there = (dir / "there").string();
    const std::string replaced = (dir / "replaced").string();
    std::filesystem::create_directory(there);
    std::filesystem::create_directory(replaced);
    // One worker: the tests run, and their answers arrive, in the order asked.
    TaskLauncher launcher(1);
    auto operations = ops.operations();
    // Atomic, as are the flags near it, because the folder test below runs on the worker while
    // this thread reads them.
    std::atomic<int> tests{0};
    std::atomic<bool> scripted{false};  // then `replaced` is reachable at its first test only
    std::atomic<int> scriptedTests{0};
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    // Starts true and is only ever cleared, so a single test on the main thread is enough to make
    // the later check fail.
    std::atomic<bool> offMain{true};
    operations.reachability = [&](const std::string& path) {
        if (QThread::currentThreadId() == mainThread) offMain = false;
        // In the scripted part the first test of this folder says reachable and later ones do not,
        // which makes the cancelled round and the one after it give different answers.
        const bool answer = scripted && path == replaced ? scriptedTests++ == 0 : momentWatchFolderReachable(path);
        ++tests;
        return answer;
    };
    MomentWatchBuilderModel model(MomentWatchBuilderMode::create(), std::nullopt, {there, replaced}, operations);
    model.setTaskLauncher(launcher);
    ChangeCount changes(model, MomentWatchBuilderModelProperty::unreachableEnabledPaths);
    model.refreshReachability();
    // The answer is delivered through the event loop, so events have to run for it to arrive;
    // simply blocking this thread would wait in vain.
    ASSERT_TRUE(test::runEventsUntil([&] { return !model.hasReachabilityTask(); }));
    EXPECT_TRUE(model.unreachableEnabledPaths().empty());
    EXPECT_EQ(changes.count, 0);  // an equal answer is stored quietly

    // A folder replaced by a regular file is offline, from the next test on.
    std::filesystem::remove(replaced);
    // The path exists again but is no directory, so a test for mere existence would wrongly call
    // the folder reachable.
    std::ofstream(replaced) << "not a folder";
    // The stored answer does not follow the disk; it changes when a new folder test is asked for.
    EXPECT_TRUE(model.unreachableEnabledPaths().empty());
    model.refreshReachability();
    ASSERT_TRUE(test::runEventsUntil([&] { return !model.hasReachabilityTask(); }));
    EXPECT_EQ(model.unreachableEnabledPaths(), Paths{replaced});
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(offMain);

    // A cancelled test runs to its end, but its answer ("everything
    // reachable", which would be a change) is dropped; the next one applies.
    scripted = true;
    model.refreshReachability();
    model.cancelBackgroundWork();
    // The model lets go of the task at once, although the worker is still busy with it or has yet
    // to start.
    EXPECT_FALSE(model.hasReachabilityTask());
    model.refreshReachability();
    ASSERT_TRUE(test::runEventsUntil([&] { return !model.hasReachabilityTask(); }));
    // Four rounds of two folders each. The count includes the cancelled round and so proves that
    // it ran to its end and did produce an answer that had to be dropped.
    EXPECT_EQ(tests, 8);
    EXPECT_EQ(model.unreachableEnabledPaths(), Paths{replaced});
    // Had the cancelled round been applied, the set would have become empty and then filled again,
    // giving 3 changes instead of 1.
    EXPECT_EQ(changes.count, 1);
}

}  // namespace
}  // namespace tovrin
