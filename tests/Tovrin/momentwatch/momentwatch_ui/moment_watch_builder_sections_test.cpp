// The builder sheet's Look in, Moment Boundaries and Live Preview sections
// on the offscreen platform over fake services: the folder filter and its
// threshold, folding, the no-transcription list, lost saved folders, the
// follows-tags switch, the seconds fields under two pinned locales, tag
// mode, the preview states and the settings request over a real state.
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sections.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_sheet.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_query_editor.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_seconds_field.h"

#include "tests/Tovrin/momentwatch/builder/builder_fixtures.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/design/design.h"
#include "Tovrin/momentwatch/builder/moment_watch_preview_texts.h"
#include "Tovrin/uikit/switch_toggle.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using PathSet = MomentWatchBuilderServices::PathSet;
namespace ID = InteractionID::MomentWatch;

// The application's side: folders as told, previews held until answered.
struct FakeFolders {
    // These fields are read each time a service is called, so a test can change them while the
    // sheet is open. The default lists two folders, with the first one browsed.
    PathSet enabled{"/media/a", "/media/b"};
    std::filesystem::path current = "/media/a";
    // Must be set before open(), because services() copies it into the reachability service.
    PathSet unreachable;
    // Stands for the application's record of which builder is showing; open() fills it and the
    // clearPresentation service empties it.
    std::optional<MomentWatchBuilderPresentation> shown;
    // Callbacks of previews that were asked for but not yet answered; while one waits here, the
    // sheet stays in its loading state.
    std::vector<MomentWatchBuilderModel::PreviewDone> previews;
    std::vector<MomentWatchDefinition> updated;
    int settingsRequests = 0;
    // Shared by the model's timer and the test, so that advancing it here ends the model's wait
    // without real time passing.
    std::shared_ptr<test::FakeDelayTimer::Clock> clock = std::make_shared<test::FakeDelayTimer::Clock>();

    // The services hold a pointer to this object, so it must stay in place and outlive each sheet
    // that was given them.
    MomentWatchBuilderServices services() {
        MomentWatchBuilderServices s;
        s.enabledDirectories = [this] { return enabled; };
        s.currentFolder = [this] { return current; };
        // Keeps the callback instead of calling it, so the test decides when the answer comes and
        // whether it is a result or an error. The task returned does no work.
        s.preview = [this](const MomentWatchDefinition&, MomentWatchBuilderModel::PreviewDone done) {
            previews.push_back(std::move(done));
            return std::make_shared<MomentWatchTask>();
        };
        // A null error pointer means the save succeeded, and it is reported before the call
        // returns.
        s.create = [](const MomentWatchDefinition&, MomentWatchBuilderModel::SaveDone done) { done(nullptr); };
        s.update = [this](const MomentWatchDefinition& d, MomentWatchBuilderModel::SaveDone done) {
            updated.push_back(d);
            done(nullptr);
        };
        // Works on a copy taken when services() ran, unlike enabled and current: a later change to
        // unreachable does not reach a sheet that is already open.
        s.reachability = [this, missing = unreachable](const std::string& path) { return !missing.contains(path); };
        s.shownPresentation = [this] { return shown; };
        s.clearPresentation = [this](const Uuid&) { shown.reset(); };
        s.deleteWatch = [](const Uuid&, std::function<void(bool)> done) { done(true); };
        s.openIntelligenceSettings = [this] { ++settingsRequests; };
        // Runs on the model of a new sheet: the real timer is replaced by the fake one, and
        // reported failures are dropped, so the tests judge failures by what the sheet shows.
        s.prepareModel = [this](MomentWatchBuilderModel& model) {
            model.setDelayTimer(std::make_unique<test::FakeDelayTimer>(clock));
            model.setFailureReporter([](const TovrinFailure&) {});
        };
        return s;
    }
};

// Opens the real sheet over FakeFolders and drives it by clicks and typed keys. The helpers that
// act on the sheet settle afterwards, so a test can check widgets straight after calling them.
class BuilderSectionsTest : public ::testing::Test {
protected:
    // Texts and widths are compared exactly, so the machine's own font and locale must not show
    // through.
    void SetUp() override { test::useFixedFontAndLocale(); }

    // Can be called more than once in a test. The new sheet takes the place of the old one, so
    // pointers to widgets of the earlier sheet are no longer valid afterwards.
    MomentWatchBuilderSheet& open(MomentWatchBuilderMode mode = MomentWatchBuilderMode::create()) {
        // Set before the sheet is built, so the application already names this presentation as the
        // one shown when the sheet starts asking.
        app.shown = MomentWatchBuilderPresentation{Uuid::random(), std::move(mode), std::nullopt};
        sheet = std::make_unique<MomentWatchBuilderSheet>(*app.shown, app.services());
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        // Waits for the folder check to finish; until then the Offline badges would not be final.
        EXPECT_TRUE(test::runEventsUntil([&] { return !sheet->model()->hasReachabilityTask(); }));
        settle();
        return *sheet;
    }
    // Lets the coalesced refreshes of the sheet run.
    void settle() {
        // The condition holds at its fourth check, which lets a few turns of the event loop pass.
        // That covers refreshes which themselves queue another one.
        int turns = 0;
        ASSERT_TRUE(test::runEventsUntil([&] { return ++turns > 3; }));
    }
    void click(QAbstractButton* button) {
        // Leaves just this helper when the button is missing; the calling test carries on with its
        // next line.
        ASSERT_NE(button, nullptr);
        button->click();
        settle();
    }

    MomentWatchScopeSection& scopes() { return *sheet->scopeSection(); }
    MomentWatchBoundariesSection& boundaries() { return *sheet->boundariesSection(); }
    MomentWatchPreviewSection& preview() { return *sheet->previewSection(); }
    // The row is used without a null check, so the title must be one of the labels the section
    // has.
    MomentWatchSecondsField* field(const char* title) { return boundaries().row(title)->field; }
    // Asks whether the widget would be visible with the sheet shown, so a row scrolled out of view
    // still counts as shown. Being within view is a separate question, checked by visibleRegion in
    // the Tab test.
    bool shown(QWidget* widget) { return widget->isVisibleTo(sheet.get()); }
    QPushButton* button(const char* title) {
        for (auto* b : sheet->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(title)) return b;
        // Records the failure and returns null, which click() then also reports instead of
        // crashing.
        ADD_FAILURE() << "no button " << title;
        return nullptr;
    }

    // Selects the old rule first, so the typed one replaces it and each call gives the whole rule.
    void typeRule(const QString& rule) {
        sheet->editor()->selectAll();
        test::type(sheet->editor(), rule);
        settle();
    }
    // Nothing is selected here, unlike in typeRule, so this is no general way to replace a name
    // that is already there.
    void typeName(const QString& name) {
        test::type(test::find(sheet.get(), ID::builderName), name);
        settle();
    }
    // Replaces the field's text by typing, as a user would after selecting it.
    void typeInto(QLineEdit* line, const QString& typed) {
        line->selectAll();
        // Typing an empty text sends no key at all, so the selected text is removed with Backspace
        // instead.
        if (typed.isEmpty())
            QTest::keyClick(line, Qt::Key_Backspace);
        else
            test::type(line, typed);
        settle();
    }
    // The preview the model asks for once its wait is over, answered.
    void answerPreview(std::optional<MomentWatchPreview> answer, std::exception_ptr error = nullptr) {
        // Moves the fake clock on by 250 ms, which must be enough to end the model's wait and make
        // it ask for the preview.
        test::FakeDelayTimer::advance(*app.clock, 250ms);
        // Calling back() on an empty vector is undefined, so the test has to stop here when no
        // preview was asked for, for example because the rule did not change.
        ASSERT_FALSE(app.previews.empty());
        // Answers the latest request; older ones still waiting are dropped unanswered by the next
        // line.
        app.previews.back()(std::move(answer), error);
        app.previews.clear();
        settle();
    }

    // Declared before the sheet so that it is destroyed after it: the sheet's services point into
    // this object.
    FakeFolders app;
    std::unique_ptr<MomentWatchBuilderSheet> sheet;
};

// Names run from "/media/folder 0" to "/media/folder N-1"; the tests rely on numbers 0 and 1 being
// there.
PathSet folders(int count) {
    PathSet out;
    for (int i = 0; i < count; ++i) out.insert("/media/folder " + std::to_string(i));
    return out;
}

TEST_F(BuilderSectionsTest, TheFilterShowsFromSevenListedFoldersAndHidesRowsOnlyNeverTheCount) {
    // Six listed: no filter.
    app.enabled = folders(6);
    // The browsed folder is one of the six, so it adds no seventh row.
    app.current = "/media/folder 0";
    open();
    EXPECT_EQ(scopes().shownPaths().size(), 6u);
    EXPECT_FALSE(shown(scopes().filterField()));
    EXPECT_EQ(scopes().countLine()->text(), QStringLiteral("6 folders selected"));

    // Seven, one of them an unavailable saved scope: the filter shows.
    app.enabled = folders(6);
    TranscriptMomentRule rule(2, 1, "budget");
    // Of its two saved folders, "/media/folder 1" is among the six enabled ones and "/media/lost"
    // is not, so 6 + 1 = 7 rows are listed and the filter appears.
    const MomentWatchDefinition saved(*Uuid::parse("AAAAAAAA-0000-4000-8000-000000000009"), "Talks",
                                      {MomentWatchScope("/media/folder 1"), MomentWatchScope("/media/lost")}, rule,
                                      MomentResultPolicy(1, 1, 0), test::at(1'700'000'000), test::at(1'700'000'100));
    open(MomentWatchBuilderMode::edit(saved));
    ASSERT_TRUE(shown(scopes().filterField()));
    EXPECT_EQ(scopes().filterField()->placeholderText(), QStringLiteral("Filter folders"));
    EXPECT_EQ(scopes().filterField()->accessibleName(), QStringLiteral("Filter Moment Watch folders"));
    // The count is of ticked folders, the two saved ones, and not of the seven listed.
    EXPECT_EQ(scopes().countLine()->text(), QStringLiteral("2 folders selected"));

    // Nothing matches: both lists are empty, the count and the selection stay, the field stays.
    typeInto(scopes().filterField(), QStringLiteral("zzz"));
    EXPECT_TRUE(scopes().shownPaths().empty());
    EXPECT_EQ(scopes().countLine()->text(), QStringLiteral("2 folders selected"));
    // Filtering must not touch the draft, or saving while a filter is typed would drop folders
    // from the watch.
    EXPECT_EQ(sheet->model()->draft().selectedScopePaths, (PathSet{"/media/folder 1", "/media/lost"}));
    EXPECT_TRUE(shown(scopes().filterField()));
    EXPECT_TRUE(shown(scopes().unavailableGroup())) << "the group's texts stay; only its rows hide";

    // Part of a path matches in either list.
    typeInto(scopes().filterField(), QStringLiteral("LOST"));
    // Typed in capitals, and found in the unavailable list, so both lists go through the same
    // match.
    EXPECT_EQ(scopes().shownPaths(), std::vector<std::string>{"/media/lost"});
}

TEST(MomentWatchScopeFilter, MatchesAnywhereIgnoringCaseAccentsAndWidth) {
    struct Case {
        const char* path;
        const char* filter;
        bool matches;
    };
    // An empty filter matches each path. The filter must occur in the path as a whole:
    // "/media/talks/" does not match "/media/talks" because of its last slash.
    const std::vector<Case> cases = {
        {"/media/Réunions d'Équipe", "reunions d'equipe", true},
        {"/media/Réunions", "RÉUN", true},
        {"/media/Ｔａｌｋｓ", "talks", true},           // full-width letters fold to plain ones
        {"/media/Straße", "STRASSE", true},             // full case folding: ß is ss
        {"/media/talks", "", true},
        {"/media/talks", "/media/talks/", false},
        {"/media/caf\xC3\xA9", "cafe", true},
        {"/media/cafe\xCC\x81", "caf\xC3\xA9", true},   // a combining accent and a composed one
        {"/media/talks", "calls", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(momentWatchScopeMatchesFilter(c.path, c.filter), c.matches) << c.path << " / " << c.filter;
}

TEST_F(BuilderSectionsTest, FilteringARowIgnoresCaseAndAccents) {
    // Six enabled folders and the browsed one, which is not among them, make the seven that the
    // filter needs.
    app.enabled = {"/media/Réunions d'Équipe", "/media/calls", "/media/b", "/media/c", "/media/d", "/media/e"};
    app.current = "/media/talks";
    open();
    ASSERT_TRUE(shown(scopes().filterField()));
    typeInto(scopes().filterField(), QStringLiteral("equipe"));
    EXPECT_EQ(scopes().shownPaths(), std::vector<std::string>{"/media/Réunions d'Équipe"});
}

// With no folder enabled, the browsed one is still offered, already ticked, so a watch can be set
// up before transcription is turned on.
TEST_F(BuilderSectionsTest, WithoutTranscriptionOnlyTheBrowsedFolderIsListedWithTheSettingsButton) {
    app.enabled = {};
    app.current = "/media/talks";
    open();
    EXPECT_EQ(scopes().shownPaths(), std::vector<std::string>{"/media/talks"});
    const auto* row = scopes().row("/media/talks", false);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->box->isChecked());
    EXPECT_EQ(row->name->text(), QStringLiteral("talks"));
    // The tool tip holds the whole path, whatever part of it the row has room for.
    EXPECT_EQ(row->path->toolTip(), QStringLiteral("/media/talks"));
    EXPECT_FALSE(shown(row->badge));
    ASSERT_TRUE(shown(scopes().noTranscription()));
    EXPECT_EQ(scopes().openSettingsButton()->text(), QStringLiteral("Open Intelligence Settings"));
    click(scopes().openSettingsButton());
    EXPECT_EQ(app.settingsRequests, 1);
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open";

    // The browsed folder gains transcription: the eligible set is the same, the text goes.
    app.enabled = {"/media/talks"};
    // The fake sends no signal when its folders change, so the sheet has to be told. The listed
    // paths are the same before and after, and the text must go all the same.
    sheet->eligiblePathsChanged();
    settle();
    EXPECT_FALSE(shown(scopes().noTranscription()));
}

TEST_F(BuilderSectionsTest, ALostSavedFolderStaysTickedUnderUnavailableAndSaves) {
    // Saved with /media/b and /media/a; /media/b has lost transcription and is not browsed.
    app.enabled = {"/media/a"};
    app.current = "/media/a";
    open(MomentWatchBuilderMode::edit(test::savedDefinition()));
    // The available folders come first, then the unavailable ones, each in its own part of the
    // list.
    EXPECT_EQ(scopes().shownPaths(), (std::vector<std::string>{"/media/a", "/media/b"}));
    // The second argument picks the list: true for unavailable folders, false for the ordinary
    // ones. The path must be in exactly one of them.
    ASSERT_NE(scopes().row("/media/b", true), nullptr);
    EXPECT_EQ(scopes().row("/media/b", false), nullptr);
    const auto* lost = scopes().row("/media/b", true);
    EXPECT_TRUE(lost->box->isChecked());
    ASSERT_TRUE(shown(lost->badge));
    EXPECT_EQ(static_cast<TovrinStatusLabel*>(lost->badge)->titleLabel()->text(), QStringLiteral("Unavailable"));
    EXPECT_TRUE(shown(scopes().unavailableGroup()));
    // A lost folder that is still ticked counts as a selection, so the "select at least one" error
    // must not show.
    EXPECT_FALSE(shown(scopes().scopeError()));

    // Cleared, the row stays listed and can be ticked again.
    click(lost->box);
    EXPECT_EQ(sheet->model()->draft().selectedScopePaths, PathSet{"/media/a"});
    // If clearing the tick removed the row, the user could not take the step back, because the
    // folder is not offered anywhere else.
    ASSERT_NE(scopes().row("/media/b", true), nullptr);
    // The row is looked up again and not reused from above, so the test does not depend on its
    // widgets surviving the change.
    click(scopes().row("/media/b", true)->box);
    EXPECT_EQ(sheet->model()->draft().selectedScopePaths, (PathSet{"/media/a", "/media/b"}));

    // An edit with the lost folder still ticked saves.
    typeName(QStringLiteral(" renamed"));
    // The name was changed first so that the draft differs from the saved watch.
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    click(sheet->saveButton());
    ASSERT_EQ(app.updated.size(), 1u);
    std::vector<std::string> paths;
    for (const auto& scope : app.updated.front().scopes()) paths.push_back(scope.canonicalDirectoryPath());
    // Searched for rather than compared by position, since the order of the saved scopes is not
    // the point here.
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/media/b"), paths.end());
}

TEST_F(BuilderSectionsTest, OfflineFollowsTheFolderTestAndNothingSelectedShowsTheError) {
    // Set before open(), since the reachability service takes its copy there.
    app.unreachable = {"/media/b"};
    open();
    EXPECT_TRUE(shown(scopes().row("/media/b", false)->badge));
    EXPECT_FALSE(shown(scopes().row("/media/a", false)->badge));
    // Both folders of a new watch start ticked, so one click on each leaves none selected.
    click(scopes().row("/media/a", false)->box);
    click(scopes().row("/media/b", false)->box);
    EXPECT_EQ(scopes().countLine()->text(), QStringLiteral("0 folders selected"));
    ASSERT_TRUE(shown(scopes().scopeError()));
    EXPECT_EQ(scopes().scopeError()->findChild<QLabel*>(QStringLiteral("text"))->text(),
              QStringLiteral("Select at least one folder."));
}

TEST_F(BuilderSectionsTest, TheFollowsTagsSwitchComesAndGoesWithTheRule) {
    open();
    // One pointer serves the whole test: the switch is hidden and shown again, not rebuilt.
    SwitchToggle* follows = scopes().followsTagsSwitch();
    EXPECT_EQ(automationIdentifier(follows), QStringLiteral("momentWatch.builder.followsTags"));
    EXPECT_FALSE(shown(follows));
    typeRule(QStringLiteral("tag:client"));
    ASSERT_TRUE(shown(follows));
    EXPECT_EQ(follows->text(), QStringLiteral("Include every folder where these tags are used"));
    click(follows);
    EXPECT_TRUE(sheet->model()->draft().followsTags);
    // A plain word beside the tag hides the switch, while the path: term further down brings it
    // back.
    typeRule(QStringLiteral("tag:client budget"));
    EXPECT_FALSE(shown(follows));
    EXPECT_TRUE(sheet->model()->draft().followsTags) << "the draft keeps its last value";
    typeRule(QStringLiteral("tag:client path:talks"));
    EXPECT_TRUE(shown(follows));
    // The tick made before the switch was hidden is still there, because it is taken from the
    // draft.
    EXPECT_TRUE(follows->isChecked());
}

TEST_F(BuilderSectionsTest, InvalidBoundaryTextDisablesSaveAndReplacesThePreviewUntilCorrected) {
    open();
    typeName(QStringLiteral("Budget"));
    typeRule(QStringLiteral("budget"));
    // A finished preview must be on screen first, otherwise its count line could not be seen to
    // give way to the error text.
    answerPreview(test::previewOf(2));
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    ASSERT_TRUE(shown(preview().countLine()));

    typeInto(field(kMomentWatchContextAfterLabel), QStringLiteral("two"));
    EXPECT_FALSE(field(kMomentWatchContextAfterLabel)->isEntryValid());
    EXPECT_EQ(field(kMomentWatchContextAfterLabel)->text(), QStringLiteral("two")) << "invalid text stays as typed";
    // The draft still holds 0.5, the default, so the draft alone does not show that the entry is
    // wrong; Save is held back by the list of invalid fields.
    EXPECT_EQ(sheet->model()->draft().contextAfterSeconds, 0.5) << "the bound value keeps its last valid number";
    EXPECT_TRUE(shown(boundaries().invalidFieldsLine()));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    ASSERT_TRUE(shown(preview().message()));
    EXPECT_EQ(preview().message()->text(), QStringLiteral("Correct the Moment Boundaries to preview this Watch."));
    EXPECT_FALSE(shown(preview().countLine()));

    // A blank entry is no valid value either.
    typeInto(field(kMomentWatchContextAfterLabel), QString());
    // An empty field is not read as 0; it blocks saving just as "two" does.
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    typeInto(field(kMomentWatchContextAfterLabel), QStringLiteral("2"));
    EXPECT_EQ(sheet->model()->draft().contextAfterSeconds, 2);
    EXPECT_FALSE(shown(boundaries().invalidFieldsLine()));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    // Some message may rightly show at this point; just the boundary text must be gone.
    EXPECT_FALSE(shown(preview().message()) &&
                 preview().message()->text() == QStringLiteral("Correct the Moment Boundaries to preview this Watch."));
}

TEST_F(BuilderSectionsTest, SecondsFieldsSettleOnTheTwoDigitFormInEitherSeparator) {
    struct Case {
        QLocale locale;
        QString typed;
        double value;
        QString shown;
    };
    // The value is cut to two digits, 1.234 to 1.23, and the text follows. A text whose value
    // needs no change stays as typed: "7." keeps its point, and ",5" is not turned into "0,5"
    // because the value was 0.5 already.
    const std::vector<Case> cases = {
        {test::kEnglish, QStringLiteral("1.234"), 1.23, QStringLiteral("1.23")},
        {test::kGerman, QStringLiteral("1,234"), 1.23, QStringLiteral("1,23")},
        {test::kEnglish, QStringLiteral("7."), 7, QStringLiteral("7.")},     // a trailing separator stays
        {test::kGerman, QStringLiteral("7,"), 7, QStringLiteral("7,")},
        {test::kEnglish, QStringLiteral("30"), 30, QStringLiteral("30")},
        {test::kGerman, QStringLiteral(",5"), 0.5, QStringLiteral(",5")},    // the value it already has: left as typed
    };
    for (const Case& c : cases) {
        // A new sheet for each case puts the value back to 0.5, on which the check after the
        // locale change and the last case both depend.
        open();
        sheet->setLocale(c.locale);
        settle();
        MomentWatchSecondsField* before = field(kMomentWatchContextBeforeLabel);
        EXPECT_EQ(before->text(), c.locale.decimalPoint() == QStringLiteral(",") ? QStringLiteral("0,5") : QStringLiteral("0.5"))
            << "a locale change re-formats";
        typeInto(before, c.typed);
        // Waits for the value first, because typing does not guarantee that the draft has changed
        // by the time typeInto returns.
        ASSERT_TRUE(test::runEventsUntil([&] { return sheet->model()->draft().contextBeforeSeconds == c.value; }))
            << c.typed.toStdString();
        // The field may rewrite its text after the draft has changed, so that event must run
        // before the text is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(before->text(), c.shown) << c.typed.toStdString();
        EXPECT_TRUE(before->isEntryValid());
        EXPECT_TRUE(sheet->flow()->invalidPolicyFields().empty());
    }
}

TEST_F(BuilderSectionsTest, AnOutsideResetReplacesInvalidTextAndReportsValid) {
    open();
    // The field refuses the exponent form, although 1e1 would be 10 and within range to a general
    // number parser.
    typeInto(field(kMomentWatchMergeGapLabel), QStringLiteral("1e1"));
    ASSERT_EQ(sheet->flow()->invalidPolicyFields(), std::set<std::string>{kMomentWatchMergeGapLabel});
    MomentWatchBuilderDraft draft = sheet->model()->draft();
    // Differs from the 0 the draft held, so the model sees a real change and has something to pass
    // on to the field.
    draft.mergeGapSeconds = 4;
    sheet->model()->setDraft(draft);
    settle();
    ASSERT_TRUE(test::runEventsUntil([&] { return field(kMomentWatchMergeGapLabel)->text() == QStringLiteral("4"); }));
    // The new text must also clear the field's entry in the invalid list, or Save would stay
    // blocked with nothing wrong on screen.
    EXPECT_TRUE(sheet->flow()->invalidPolicyFields().empty());
    EXPECT_FALSE(shown(boundaries().invalidFieldsLine()));
}

TEST_F(BuilderSectionsTest, TheStepperMovesByHalfSecondsBetweenZeroAndThirty) {
    open();
    const auto* gap = boundaries().row(kMomentWatchMergeGapLabel);
    EXPECT_EQ(gap->stepper->accessibleName(), QStringLiteral("Adjust Merge gap"));
    EXPECT_EQ(gap->field->accessibleName(), QStringLiteral("Merge gap, seconds"));
    EXPECT_EQ(gap->field->width(), 64);
    // At the lower end the down button is off, just as the up button is at 30 below.
    EXPECT_FALSE(gap->down->isEnabled()) << "a new watch's gap is 0";
    click(gap->up);
    click(gap->up);
    // Two steps of 0.5 from 0 give 1, and the field then shows "1", not "1.0".
    EXPECT_EQ(sheet->model()->draft().mergeGapSeconds, 1);
    ASSERT_TRUE(test::runEventsUntil([&] { return gap->field->text() == QStringLiteral("1"); }));
    typeInto(gap->field, QStringLiteral("29.75"));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->model()->draft().mergeGapSeconds == 29.75; }));
    click(gap->up);
    // 29.75 + 0.5 would be 30.25; the step stops at the limit instead of being refused or leaving
    // an invalid value.
    EXPECT_EQ(sheet->model()->draft().mergeGapSeconds, 30);
    EXPECT_FALSE(gap->up->isEnabled());
}

TEST_F(BuilderSectionsTest, TagModeShowsTwoRowsAndItsTextAndDropsAHiddenRowsInvalidText) {
    open();
    EXPECT_EQ(field(kMomentWatchContextBeforeLabel)->text(), QStringLiteral("0.5"));
    EXPECT_EQ(field(kMomentWatchContextAfterLabel)->text(), QStringLiteral("0.5"));
    EXPECT_EQ(field(kMomentWatchMergeGapLabel)->text(), QStringLiteral("0"));
    EXPECT_EQ(boundaries().explanation()->text(),
              QStringLiteral("Merge gap joins nearby hits after before/after context is applied."));
    // Makes the merge gap invalid just before its row is taken away by tag mode.
    typeInto(field(kMomentWatchMergeGapLabel), QStringLiteral("x"));
    ASSERT_FALSE(sheet->flow()->invalidPolicyFields().empty());

    typeRule(QStringLiteral("tag:client"));
    EXPECT_FALSE(shown(boundaries().row(kMomentWatchMergeGapLabel)->widget));
    EXPECT_TRUE(shown(boundaries().row(kMomentWatchContextAfterLabel)->widget));
    // Compares the first 37 characters, up to "bound", so the rest of the sentence can change
    // freely.
    EXPECT_EQ(boundaries().explanation()->text().left(37), QStringLiteral("Tagged Moments keep their exact bound"));
    EXPECT_FALSE(shown(boundaries().invalidFieldsLine()));
    // If the hidden row kept its mark, Save would be blocked by a field the user can no longer see
    // or correct.
    EXPECT_TRUE(sheet->flow()->invalidPolicyFields().empty()) << "a row taken away holds nothing up";
    EXPECT_FALSE(shown(preview().message()) &&
                 preview().message()->text() == QStringLiteral("Correct the Moment Boundaries to preview this Watch."));

    typeRule(QStringLiteral("budget"));
    ASSERT_TRUE(shown(boundaries().row(kMomentWatchMergeGapLabel)->widget));
    // The "x" typed earlier is gone for good: the row comes back with the draft's 0.
    EXPECT_EQ(field(kMomentWatchMergeGapLabel)->text(), QStringLiteral("0")) << "back with the draft's value";
}

TEST_F(BuilderSectionsTest, TabReachesTheFolderRowsInTheirPlaceAndTheBoundaryFieldsBeforeTheFooter) {
    open();
    // Puts the focus on the start widget, presses one key and returns where the focus went, so
    // each call is independent of the ones before it.
    const auto tabFrom = [&](QWidget* start, bool forward) {
        start->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(start, forward ? Qt::Key_Tab : Qt::Key_Backtab);
        return sheet->focusWidget();
    };
    QCheckBox* first = scopes().row("/media/a", false)->box;
    QCheckBox* second = scopes().row("/media/b", false)->box;
    EXPECT_EQ(tabFrom(first, true), second);
    // The last folder row leads straight to the first boundary field. New rows join the end of the
    // Tab order by default, so rebuilt ones need to be put back in place.
    EXPECT_EQ(tabFrom(second, true), field(kMomentWatchContextBeforeLabel));
    // Rebuilt rows (a new eligible set) keep their place too.
    app.enabled = {"/media/a", "/media/b", "/media/c"};
    sheet->eligiblePathsChanged();
    settle();
    EXPECT_EQ(tabFrom(scopes().row("/media/c", false)->box, true), field(kMomentWatchContextBeforeLabel));
    QWidget* gap = field(kMomentWatchMergeGapLabel);
    // Finds the scroll area that contains the field and moves it to the top, so the field is
    // surely out of view before the focus moves to it.
    for (auto* area : sheet->findChildren<QScrollArea*>())
        if (area->widget() && area->widget()->isAncestorOf(gap)) area->verticalScrollBar()->setValue(0);
    settle();
    // Without this the later check would prove nothing, as the field might have been in view all
    // along.
    ASSERT_TRUE(gap->visibleRegion().isEmpty()) << "below the fold of the column at its top";
    EXPECT_EQ(tabFrom(button("Cancel"), false), gap) << "the steppers take no Tab";
    settle();
    EXPECT_FALSE(gap->visibleRegion().isEmpty()) << "focus from the footer brings the field into view";
    // Backwards from the name of a complete draft: Save, Cancel, then the merge gap.
    typeName(QStringLiteral("Budget"));
    typeRule(QStringLiteral("budget"));
    // A disabled button takes no focus, so the name and rule must be complete for Save to be part
    // of the Tab order.
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QWidget* name = test::find(sheet.get(), ID::builderName);
    // The name is the first stop, so going back from it wraps around to the last one in the
    // footer.
    EXPECT_EQ(tabFrom(name, false), sheet->saveButton());
    EXPECT_EQ(tabFrom(sheet->saveButton(), false), button("Cancel"));
}

// Fills just what the sample rows need: the path for the file name, the start, and one piece of
// evidence for the excerpt. The range is 5 s long.
MomentMatch momentAt(const std::string& path, double start, std::string summary) {
    MomentMatch match;
    match.mediaPath = path;
    match.interval = MomentInterval(start, start + 5);
    MomentEvidence evidence;
    evidence.mediaPath = path;
    evidence.summary = std::move(summary);
    match.evidence.push_back(evidence);
    return match;
}

// One sheet is taken through each state in turn. The rule switches between "budget" and "budget
// review" because the model must see a new rule to ask for another preview, and answerPreview
// needs one waiting.
TEST_F(BuilderSectionsTest, ThePreviewShowsEachStateItsWay) {
    open();
    ASSERT_TRUE(shown(preview().message()));
    EXPECT_EQ(preview().message()->text(), QStringLiteral("Complete the fields above to preview this Watch."));

    typeRule(QStringLiteral("budget"));
    ASSERT_TRUE(shown(preview().loading()));
    EXPECT_FALSE(shown(preview().message()));
    EXPECT_TRUE(preview().loading()->findChild<QLabel*>() != nullptr);
    EXPECT_TRUE(preview().loading()->findChildren<QLabel*>().back()->text() == QString::fromUtf8("Calculating exact matches\u2026"));

    // This error has a known cause the user can act on, so it appears as a plain message, while
    // the runtime_error below appears as a failure with a code.
    answerPreview(std::nullopt, std::make_exception_ptr(MomentWatchQueryError()));
    ASSERT_TRUE(shown(preview().message()));
    // The 40 characters include the space after the full stop, which shows that a second sentence
    // follows.
    EXPECT_EQ(preview().message()->text().left(40), QStringLiteral("No selected scope is currently enabled. "));

    typeRule(QStringLiteral("budget review"));
    answerPreview(std::nullopt, std::make_exception_ptr(std::runtime_error("closed")));
    ASSERT_TRUE(shown(preview().failure()));
    EXPECT_TRUE(preview().failure()->findChild<QLabel*>(QStringLiteral("text"))->text().endsWith(
        QStringLiteral("Code: TVR-WAT-0003")));

    // No Moment: the sentence above the count line.
    typeRule(QStringLiteral("budget"));
    answerPreview(test::previewOf(0));
    // The count line stays beside the sentence, with zeros, and no sample rows are left over.
    ASSERT_TRUE(shown(preview().noMatchLine()));
    EXPECT_EQ(preview().countLine()->text(), QStringLiteral("0 Moments from 0 matches in 0 files"));
    EXPECT_EQ(preview().shownSampleCount(), 0);

    // Four Moments over three chosen folders of which one took part, in a locale that groups.
    sheet->setLocale(test::kEnglish);
    settle();
    std::vector<MomentMatch> sample = {momentAt("/media/a/One.mov", 75, "first"), momentAt("/media/a/Two.mov", 1.25, "second"),
                                       momentAt("/media/a/Three.mov", 2, "third"), momentAt("/media/a/Four.mov", 3, "fourth")};
    typeRule(QStringLiteral("budget review"));
    // 1234 is above a thousand so that the grouping shows: 1,234 Moments and twice as many
    // matches, 2,468.
    answerPreview(test::previewOf(1234, MomentWatchCoverage::partial(1, 3), sample));
    EXPECT_FALSE(shown(preview().noMatchLine()));
    EXPECT_EQ(preview().countLine()->text(), QStringLiteral("1,234 Moments from 2,468 matches in 1,234 files"));
    ASSERT_TRUE(shown(preview().coverageLine()));
    EXPECT_EQ(preview().coverageLine()->text(),
              QStringLiteral("Preview covers 1 of 3 saved scopes; unavailable scopes are excluded."));
    // Four samples were sent and three are shown, so the row limit is applied by the section
    // itself.
    ASSERT_EQ(preview().shownSampleCount(), 3);
    // The start is written in seconds with one decimal and not as minutes: 75 becomes "75.0s".
    EXPECT_EQ(preview().samples()[0].title->text(), QString::fromUtf8("One.mov \u00b7 75.0s"));
    EXPECT_EQ(preview().samples()[0].evidence->text(), QStringLiteral("first"));
    EXPECT_TRUE(preview().samples()[0].evidence->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Plain text keeps markup-like characters in a transcript from being interpreted as
    // formatting.
    EXPECT_EQ(preview().samples()[0].evidence->textFormat(), Qt::PlainText);
    EXPECT_EQ(preview().samples()[0].evidence->lineLimit(), 3);

    // The start follows the locale's separator.
    sheet->setLocale(test::kGerman);
    settle();
    typeRule(QStringLiteral("budget"));
    answerPreview(test::previewOf(1, MomentWatchCoverage::available(), {momentAt("/media/a/Two.mov", 1.5, "x")}));
    EXPECT_EQ(preview().samples()[0].title->text(), QString::fromUtf8("Two.mov \u00b7 1,5s"));
    // This preview covers all chosen folders, so the coverage line of the partial one before it
    // must go.
    EXPECT_FALSE(shown(preview().coverageLine()));
}

TEST_F(BuilderSectionsTest, AnExcerptOf301CharactersIsCutAtAWholeEmoji) {
    open();
    typeRule(QStringLiteral("budget"));
    // 299 letters, an emoji (two UTF-16 units) as the 300th character, one more letter.
    const std::string summary = std::string(299, 'a') + "\xF0\x9F\x98\x80" + "b";
    // The text has 299 + 1 + 1 = 301 characters but 302 UTF-16 units, so counting in units would
    // put the cut in the wrong place.
    answerPreview(test::previewOf(1, MomentWatchCoverage::available(), {momentAt("/media/a/One.mov", 0, summary)}));
    ASSERT_EQ(preview().shownSampleCount(), 1);
    const QString shownText = preview().samples()[0].evidence->text();
    // The first 300 characters remain, which are 301 units: the emoji stays whole and the "b" is
    // dropped.
    EXPECT_EQ(shownText, QString(299, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"));
    // A cut after 300 units would end in the first half of the emoji's surrogate pair, which is
    // not valid text.
    EXPECT_FALSE(shownText.back().isHighSurrogate());
}

// Over a real application state: the panel first, the request on the next turn.
class BuilderSettingsRequestTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFixedFontAndLocale(); }
    test::TemporaryAppState m_state;
};

TEST_F(BuilderSettingsRequestTest, ThePanelIsChosenAtOnceAndTheRequestFollowsOnTheNextTurn) {
    AppStateAreas& state = *m_state.state;
    // Starts on a different panel, so that choosing transcription is a real change and is
    // signalled.
    state.window().setSelectedSettingsPanel(SettingsPanel::output);
    const std::int64_t before = state.window().settingsPresentationRequest();
    std::vector<std::string> order;
    // Ties the connection to the state object, so it ends with that object. The list is captured
    // by reference and must live as long as signals can arrive.
    QObject::connect(&state.window(), &ObservableObject::changed, state.stateObject(), [&](PropertyId id) {
        if (id == WindowProperty::selectedSettingsPanel) order.push_back("panel");
        if (id == WindowProperty::settingsPresentationRequest) order.push_back("request");
    });
    // Takes the services from the real areas of the state, so the link to the window is tested and
    // not a fake of it.
    MomentWatchBuilderServices services = MomentWatchBuilderServices::of(
            {state.watches(), state.destination(), state.window(), state.services().transcription(),
             state.services().momentWatches()});
    // Calling an empty std::function throws, so the test stops here when the service was not set.
    ASSERT_TRUE(services.openIntelligenceSettings);
    services.openIntelligenceSettings();
    EXPECT_EQ(state.window().selectedSettingsPanel(), SettingsPanel::transcription);
    // The panel is already chosen at this point but the request has not been made, so whoever
    // answers it finds the right panel in place.
    EXPECT_EQ(state.window().settingsPresentationRequest(), before) << "not in the same turn";
    ASSERT_TRUE(test::runEventsUntil([&] { return state.window().settingsPresentationRequest() == before + 1; }));
    // The end values alone could not show which change came first; the recorded signals do, and
    // also that each came once.
    EXPECT_EQ(order, (std::vector<std::string>{"panel", "request"}));
}

}  // namespace
}  // namespace tovrin
