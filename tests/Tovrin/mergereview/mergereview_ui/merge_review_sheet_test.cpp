// The merge review sheet on the offscreen platform over a state's pending
// review of real clips: presented by the window's dialogs at the size of the
// window, its texts found by identifier, Merge enabled once both checks are
// in and handing the edited plan to the export, Escape cancelling and a
// window-manager close doing nothing, and the Edit menu's Undo going to a
// field being edited before the review's own history. The detail panels
// over the sheet: the range editor reading the clip's real length and
// applying one step, the image duration's refusal by the composition, the
// preview playing a join through the real player; Return applies and Escape
// closes the panel only.
#include "Tovrin/mergereview/mergereview_ui/merge_review_sheet.h"
#include "Tovrin/mergereview/mergereview_ui/merge_review_editing_views.h"
#include "Tovrin/compositionpreview/compositionpreview_ui/composition_preview_surface.h"
#include "Tovrin/uikit/automation.h"

#include "tests/Tovrin/files/media_fixtures.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/merge/merge_export_calls.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/mainwindow/main_window_dialogs.h"
#include "Tovrin/menucommands/menucommands_ui/library_menu_bar.h"
#include "Tovrin/uikit/focused_values.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Input = MediaComposition::Input;

// The export service is not asked: the confirmed plans are kept.
struct RecordedMerges final : MergeExportCalls {
    // Takes a copy of the plan, so a test can still read it after the pending review has been
    // cleared. The answer is true whatever the plan holds, so a merge started from the sheet meets
    // no refusal from the export in these tests.
    bool runComposition(ClipExportService&, const MediaComposition& composition) override {
        merged.push_back(composition);
        return true;
    }
    std::vector<MediaComposition> merged;
};

// The clips are made once for a suite, while the state, the window, its menus and its dialogs are
// new for each test. A test sets a pending review on the state; the dialogs then build and show
// the sheet registered for that kind, and the test drives the sheet through its widgets or its
// model. The sheet appears on a later turn of the event loop, which is why the presenting helpers
// run events before they return it.
class MergeReviewSheetTest : public ::testing::Test {
protected:
    // The editing suite further down derives from this fixture and inherits this function, so the
    // test framework runs it again for that suite. The files are then made afresh in a new folder.
    static void SetUpTestSuite() {
        s_media = new test::TempFolder;
        using ::tovrin::testing::ffmpeg;
        // Two seconds of picture with sound. The tests below rely on both the length and the
        // sound: the range panel reads about 2.0 s from this file, and a review that puts images
        // over it keeps its sound alone.
        ffmpeg("-f lavfi -i testsrc=size=64x36:rate=10:duration=2 -f lavfi -i sine=duration=2 -shortest -c:v libx264 "
               "-c:a aac",
               *s_media / "walk.mp4");
        // Three seconds of picture and no audio stream, which is what makes its row read "Picture;
        // no audio".
        ffmpeg("-f lavfi -i testsrc=size=64x36:rate=10:duration=3 -c:v libx264", *s_media / "pier.mp4");
        ffmpeg("-f lavfi -i testsrc=size=60x40 -frames:v 1", *s_media / "cover.png");
        // Sound without picture. At three seconds it can carry the 0 to 3 range that the image
        // reviews take from it.
        ffmpeg("-f lavfi -i sine=duration=3 -c:a aac", *s_media / "tone.m4a");
    }
    static void TearDownTestSuite() {
        // The pointer is shared by both suites, so it is cleared here and set again when the next
        // one starts.
        delete s_media;
        s_media = nullptr;
    }

    // The font and locale are fixed before a widget exists, since the tests compare exact texts
    // and measured widths. The recorder goes into the state before a review can be merged, and the
    // sheet's factory is registered before a review is pended. A fatal failure at the last wait
    // keeps the test body from running.
    void SetUp() override {
        test::useFixedFontAndLocale();
        state().merge().setMergeExportCalls(m_merges);
        m_window = std::make_unique<QMainWindow>();
        m_window->setCentralWidget(new QWidget);
        // The menu bar and the sheet get the same focused values object. Through it the Edit
        // menu's Undo can reach the review of a sheet that the menu bar is not told about
        // directly.
        m_menus = new LibraryMenuBar(state(), *m_window->menuBar(), m_focused, {}, m_window.get());
        m_dialogs = new MainWindowDialogs(state(), m_window.get(), QLocale::c());
        // Called when the dialogs need a sheet for a pending review, not here. It captures the
        // fixture for the focused values, and hands the sheet the parts of the state that it works
        // with one by one.
        m_dialogs->registerSheet(DialogKind::mergeReview, [this](AppStateAreas& s, QWidget* w) -> QDialog* {
            return MergeReviewSheet::forPendingReview(
                    {s.merge(), s.listing(), s.browserItems(), s.services().outputDestinations()},
                    {&s.services().matchThumbnails(), &s.services().thumbnailService()}, &m_focused, w);
        });
        // The sheet's size follows from this one: the first test expects 860 by 570 over it, which
        // is 40 narrower and 30 shorter. Changing these numbers changes the sizes expected
        // throughout the file.
        m_window->resize(900, 600);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // The window goes here, while the state and the focused values that its menus and dialogs were
    // given by reference are still alive.
    void TearDown() override { m_window.reset(); }

    AppStateAreas& state() { return *m_state.state; }
    static std::string media(const char* name) { return (*s_media / name).string(); }

    // Pends a review of two Moments and waits for its sheet.
    MergeReviewSheet* present() {
        // Both ranges are 1.5 s long, 0 to 1.5 and 0.5 to 2, so the merged length is 3 s. Neither
        // covers its whole file, which leaves room for the range panel to move their ends.
        state().merge().setPendingMergeReview(PendingMergeReview(
            {Input::timed({media("walk.mp4"), {0, 1.5}}), Input::timed({media("pier.mp4"), {0.5, 2}})},
            ClipExportOptions{}, std::nullopt, false, SupercutIntent::selectedMoments));
        // An expectation and not an assertion, because the fatal macros need a function that
        // returns void. On a timeout the helper goes on to its return, and the caller has to check
        // the result.
        EXPECT_TRUE(test::runEventsUntil([&] { return m_dialogs->currentDialog() && m_dialogs->currentDialog()->isVisible(); }));
        // Gives null when no dialog is up or when it is of another type, so the tests assert on
        // the pointer before they use it.
        return qobject_cast<MergeReviewSheet*>(m_dialogs->currentDialog());
    }
    // Pends a review of a sound with count images over it.
    MergeReviewSheet* presentImages(int count) {
        std::vector<Input> inputs{Input::timed({media("tone.m4a"), {0, 3}}, true)};
        // The same picture file is used for each still. The entries differ by their identifiers
        // and not by their paths.
        for (int i = 0; i < count; ++i) inputs.push_back(Input::still(media("cover.png")));
        state().merge().setPendingMergeReview(
            PendingMergeReview(inputs, ClipExportOptions{}, std::nullopt, false, classifySupercutIntent(inputs)));
        // Waits for the sheet to be visible but not for its checks; a test that needs Merge or a
        // settled model waits for ready() as well.
        EXPECT_TRUE(test::runEventsUntil([&] { return m_dialogs->currentDialog() && m_dialogs->currentDialog()->isVisible(); }));
        return qobject_cast<MergeReviewSheet*>(m_dialogs->currentDialog());
    }
    static QString text(QWidget* root, const char* id) { return test::find<QLabel>(root, id)->text(); }
    // The probe reads "ready" once the checks are in and no detail panel is open. With a panel up
    // it reads "range", "duration" or "preview" instead, so waiting for this also waits for a
    // panel to be gone.
    static bool ready(MergeReviewSheet* sheet) { return sheet->probe()->text() == QStringLiteral("ready"); }

    test::TemporaryAppState m_state;
    // Shared with the state, which calls it, so that the test can look at the plans from its own
    // side.
    std::shared_ptr<RecordedMerges> m_merges = std::make_shared<RecordedMerges>();
    // Handed to the sheet by address and to the menu bar by reference. It is declared before the
    // window, so it outlives both even without the reset in TearDown.
    FocusedValues m_focused;
    std::unique_ptr<QMainWindow> m_window;
    LibraryMenuBar* m_menus = nullptr;
    MainWindowDialogs* m_dialogs = nullptr;
    static test::TempFolder* s_media;
};
test::TempFolder* MergeReviewSheetTest::s_media = nullptr;

// Follows one review from its opening to the recorded merge. The button found near the start is
// kept through the resize and the second round of checks, so the test also needs the sheet to keep
// its widgets and not rebuild them.
TEST_F(MergeReviewSheetTest, APendingReviewOpensSizedToTheWindowAndMergesOnceChecked) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(860, 570));
    EXPECT_EQ(text(sheet, MergeReviewIDs::title), "Merge 2 Moments");
    EXPECT_EQ(text(sheet, MergeReviewIDs::summary), QString::fromUtf8("2 entries \u00B7 2 source files"));
    auto* merge = test::find<QPushButton>(sheet, MergeReviewIDs::merge);
    // On a timeout the probe's own text is printed, which tells what state the sheet was stuck in.
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); })) << sheet->probe()->text().toStdString();
    EXPECT_EQ(text(sheet, MergeReviewIDs::totalDuration), "Total 00:03");
    EXPECT_EQ(text(sheet, MergeReviewIDs::outputMode), "Web Playback");
    EXPECT_FALSE(test::find(sheet, MergeReviewIDs::sourceStatus)->isVisible());
    // The review was pended with no destination, so the sheet offers the folder that the clips are
    // in, which is the suite's temporary folder.
    EXPECT_EQ(text(sheet, MergeReviewIDs::destination), QString::fromStdString(s_media->path().string()));
    EXPECT_EQ(test::find<QPushButton>(sheet, MergeReviewIDs::changeDestination)->text(), QString::fromUtf8("Change\u2026"));
    EXPECT_EQ(test::find<QListView>(sheet, MergeReviewIDs::entries)->model()->rowCount(), 2);
    EXPECT_TRUE(merge->isEnabled());

    // The window narrows: so does the sheet.
    m_window->resize(500, 300);
    // Taking 40 and 30 off 500 by 300 would give 460 by 270. The expected 640 by 340 is therefore
    // the sheet's least size, larger than the window itself.
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->size() == QSize(640, 340); }));

    // "Change…" asks after Merge; the plan is checked again before Merge is back.
    test::click(sheet, MergeReviewIDs::changeDestination);
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return text(sheet, MergeReviewIDs::destination) == QString::fromUtf8(MergeReviewModel::kAskAfterMerge); }));
    EXPECT_EQ(test::find<QPushButton>(sheet, MergeReviewIDs::changeDestination)->text(), "Use Default");
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet) && merge->isEnabled(); }));
    test::click(merge);
    // Waits for the review to leave the state before looking at the recorder, since the click is
    // not expected to have finished the merge by the time it returns.
    ASSERT_TRUE(test::runEventsUntil([&] { return !state().merge().pendingMergeReview(); }));
    ASSERT_EQ(m_merges->merged.size(), 1u);
    EXPECT_TRUE(m_merges->merged[0].forceAsk) << "the plan as edited";
    // Asking after the merge does not empty the destination: the plan carries both the folder and
    // the wish to be asked.
    EXPECT_TRUE(m_merges->merged[0].destination.has_value());
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_dialogs->shownKind(); }));
}

// Two ways of closing that Qt would by default treat much alike in a dialog. The sheet has to tell
// them apart, because losing the pending review to a stray close would lose the edits too.
TEST_F(MergeReviewSheetTest, EscapeCancelsAndAWindowManagerCloseDoesNot) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    sheet->close();
    // Lets posted events run, so that a hide put off to a later turn would be seen by the checks
    // below.
    test::awaitEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(state().merge().pendingMergeReview().has_value());
    QTest::keyClick(sheet, Qt::Key_Escape);
    // No events are run between the key and this check: the review leaves the state during the key
    // press itself. The dialog follows later, hence the wait on the next step.
    EXPECT_FALSE(state().merge().pendingMergeReview().has_value());
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_dialogs->shownKind(); }));
    EXPECT_TRUE(m_merges->merged.empty());
}

TEST_F(MergeReviewSheetTest, EditMenuUndoGoesToAFieldBeingEditedThenToTheReview) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); }));
    // Puts one step on the review's history, canvas automatic to square. Without it there would be
    // nothing for a misdirected Undo to take back, and the first half of the test would prove
    // nothing.
    sheet->model().perform({MediaComposition::Command::SetCanvas{MediaComposition::Canvas::square}});
    // A field of the sheet, as the detail panels' duration fields are.
    auto* field = new QLineEdit;
    sheet->outputSettingsPlace()->addWidget(field);
    // Keyboard focus belongs to the active window, so the sheet has to be active before the focus
    // widget can be relied on.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    test::type(field, "12");
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == field; }));
    // The menu is brought up to date after the keyboard has moved and before Undo is triggered, so
    // that the action is judged by the widget focused now. The same is done again once the list
    // has the focus.
    m_menus->refresh();
    QAction* undo = m_menus->action(QStringLiteral("edit.undo"));
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    // The two typed characters go in one undo of the field. The review's stack still holds its
    // single step afterwards.
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(sheet->model().editor().undoStack.size(), 1u) << "the review's history is left alone";
    EXPECT_EQ(sheet->model().editor().composition.canvas, MediaComposition::Canvas::square);

    // The list has the keyboard: Undo, then the sheet's own Ctrl+Shift+Z.
    auto* list = test::find<QListView>(sheet, MergeReviewIDs::entries);
    list->setFocus();
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == list; }));
    m_menus->refresh();
    undo->trigger();
    // The same action object now acts on the review, since a list has no text history of its own
    // to undo. The steps after it go back and forth over the one canvas change: redo gives square,
    // undo gives automatic.
    EXPECT_EQ(sheet->model().editor().composition.canvas, MediaComposition::Canvas::automatic);
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(sheet->model().editor().composition.canvas, MediaComposition::Canvas::square);
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sheet->model().editor().composition.canvas, MediaComposition::Canvas::automatic);
}

TEST_F(MergeReviewSheetTest, ADetailPanelDisablesTheContentAndClosingItFocusesTheList) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); }));
    auto* merge = test::find<QPushButton>(sheet, MergeReviewIDs::merge);
    auto* list = test::find<QListView>(sheet, MergeReviewIDs::entries);
    ASSERT_TRUE(merge->isEnabled());
    sheet->model().setDetail(MergeReviewModel::Detail::range(sheet->model().entries()[0]));
    // The model has the detail at once, but the sheet's views follow on a later turn, so the test
    // waits and does not check straight away.
    ASSERT_TRUE(test::runEventsUntil([&] { return !sheet->content()->isEnabled(); }));
    EXPECT_FALSE(merge->isEnabled()) << "nothing under the panel responds";
    EXPECT_FALSE(list->isEnabled());
    // Merge had been enabled a moment before, so this click would merge if the panel left it
    // working. Both the pending review and the recorder are checked to show that nothing went
    // through.
    test::click(merge);
    EXPECT_TRUE(state().merge().pendingMergeReview().has_value());
    EXPECT_TRUE(m_merges->merged.empty());

    sheet->model().setDetail(std::nullopt);
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->content()->isEnabled(); }));
    EXPECT_TRUE(merge->isEnabled());
    EXPECT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == list; }))
        << "closing the panel gives the keyboard back to the list";
}

// The content under a panel shows assistive technologies nothing.
int accessibleChildren(QWidget* widget) {
    // Minus one stands for a widget with no accessible interface. It keeps that case apart from 0,
    // which is what the tests expect of content hidden behind a panel.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->childCount() : -1;
}

TEST_F(MergeReviewSheetTest, TheRangePanelReadsTheClipAndAppliesOneStepOnReturn) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); }));
    // Taken before the panel opens, as the count that has to be back once it has closed. Being
    // above 0, it also shows that the later 0 is a change.
    const int shownChildren = accessibleChildren(sheet->content());
    ASSERT_GT(shownChildren, 0);
    // Steps are compared with this depth and not with a fixed number, so the test does not depend
    // on what the review did before.
    const auto depth = sheet->model().editor().undoStack.size();
    sheet->model().setDetail(MergeReviewModel::Detail::range(sheet->model().entries()[0]));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->detailPanel() && sheet->detailPanel()->isVisible(); }));
    EXPECT_EQ(sheet->probe()->text(), "range");
    EXPECT_EQ(accessibleChildren(sheet->content()), 0);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(sheet->content())->state().invisible);

    auto* start = test::find<QLineEdit>(sheet, MergeDetailIDs::rangeStart);
    auto* end = test::find<QLineEdit>(sheet, MergeDetailIDs::rangeEnd);
    auto* apply = test::find<QPushButton>(sheet, MergeDetailIDs::rangeApply);
    // The panel's views follow its state on the next turn.
    EXPECT_TRUE(test::runEventsUntil([&] { return start->text() == "0.0" && end->text() == "1.5"; }));
    // The real length of the two-second clip.
    auto* panel = qobject_cast<MergeRangeEditor*>(sheet->detailPanel());
    ASSERT_NE(panel, nullptr);
    // Apply stays off until the length of the clip has been read, so waiting for the button waits
    // for the reader too. If that fails, the status line tells why.
    ASSERT_TRUE(test::runEventsUntil([&] { return apply->isEnabled(); })) << panel->statusLine()->text().toStdString();
    ASSERT_TRUE(panel->state().duration());
    // The length comes from a real encoded file, whose picture and sound need not end at exactly 2
    // s, hence the tolerance.
    EXPECT_NEAR(*panel->state().duration(), 2.0, 0.1);
    // The escape takes exactly four hex digits, so the text is 0, an en dash and then 00:02.
    EXPECT_TRUE(panel->statusLine()->text().startsWith(QString::fromUtf8("Source: 0\u201300:02")))
        << panel->statusLine()->text().toStdString();

    // Past the clip: the validation line and Apply off; Return does nothing.
    end->selectAll();
    test::type(end, "0:03");
    EXPECT_TRUE(test::runEventsUntil([&] { return test::find(sheet, MergeDetailIDs::rangeValidation)->isVisible(); }));
    EXPECT_FALSE(apply->isEnabled());
    // Return is pressed while the range is invalid, 0 to 3 s in a clip of about 2 s. The panel has
    // to stay open with the history unchanged; a Return that fell through to the sheet would have
    // merged.
    QTest::keyClick(end, Qt::Key_Return);
    EXPECT_TRUE(sheet->model().detail());
    EXPECT_EQ(sheet->model().editor().undoStack.size(), depth);

    start->selectAll();
    test::type(start, "0.5");
    end->selectAll();
    // The two fields are edited one after the other, so the range passes through 0.5 to 3, which
    // is still refused. The wait for Apply therefore comes after both and not between them.
    test::type(end, "1.25");
    ASSERT_TRUE(test::runEventsUntil([&] { return apply->isEnabled(); }));
    EXPECT_FALSE(test::find(sheet, MergeDetailIDs::rangeValidation)->isVisible());
    QTest::keyClick(end, Qt::Key_Return);
    // The detail is gone from the model as soon as the key press returns, while the panel's widget
    // is taken away on a later turn.
    EXPECT_FALSE(sheet->model().detail()) << "the sheet closes the panel";
    // Both ends changed, yet one step was added, so a single Undo brings back the old range.
    EXPECT_EQ(sheet->model().editor().undoStack.size(), depth + 1);
    // An exact comparison is sound here: 0.5 and 1.25 have exact binary forms, and the text is
    // read into just those values.
    EXPECT_EQ(sheet->model().entries()[0].window.range, (ClipRange{0.5, 1.25}));
    EXPECT_TRUE(state().merge().pendingMergeReview().has_value()) << "Return went to the panel, not to Merge";
    ASSERT_TRUE(test::runEventsUntil([&] { return !sheet->detailPanel() && ready(sheet); }));
    EXPECT_EQ(accessibleChildren(sheet->content()), shownChildren);
    EXPECT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == sheet->entriesList(); }));
    // While the panel is open Return belongs to its Apply. If the default were not handed back,
    // Return in the sheet would do nothing after a panel had been used.
    EXPECT_TRUE(test::find<QPushButton>(sheet, MergeReviewIDs::merge)->isDefault()) << "Return is Merge's again";
}

TEST_F(MergeReviewSheetTest, EscapeClosesTheRangePanelOnly) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); }));
    sheet->model().setDetail(MergeReviewModel::Detail::range(sheet->model().entries()[1]));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->detailPanel() && sheet->detailPanel()->isVisible(); }));
    auto* start = test::find<QLineEdit>(sheet, MergeDetailIDs::rangeStart);
    // The panel puts the keyboard in its start field when it opens. The test waits for that, so
    // the Escape goes where a user's would.
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == start; }));
    QTest::keyClick(start, Qt::Key_Escape);
    EXPECT_FALSE(sheet->model().detail());
    EXPECT_TRUE(state().merge().pendingMergeReview().has_value()) << "the review stays open";
    // Waits for the first panel to be gone for good before a second is opened, so that the
    // visibility check below cannot be met by the old one.
    ASSERT_TRUE(test::runEventsUntil([&] { return !sheet->detailPanel() && ready(sheet); }));
    EXPECT_TRUE(sheet->model().editor().undoStack.empty());

    // An Escape that reaches the sheet itself (nothing in the panel focused)
    // closes the panel too, and leaves the review open.
    sheet->model().setDetail(MergeReviewModel::Detail::range(sheet->model().entries()[0]));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->detailPanel() && sheet->detailPanel()->isVisible(); }));
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() != nullptr; }));
    // Takes the keyboard out of the panel, so that the key goes to the sheet's own handling. There
    // Escape means cancel when no panel is open, and the sheet has to look at the detail first.
    QApplication::focusWidget()->clearFocus();
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->model().detail());
    EXPECT_TRUE(state().merge().pendingMergeReview().has_value());
}

// A limit that no single image breaks but that the whole set does. The field accepts the typed
// time and enables Apply; the composition refuses it when it is applied to the whole set, and the
// panel has to show that without closing.
TEST_F(MergeReviewSheetTest, TheImageDurationRefusalShowsUntilTheNextEdit) {
    // Enough images that the longest typed time each no longer fits the
    // timeline's 48 kHz sample count together.
    MergeReviewSheet* sheet = presentImages(200);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); })) << sheet->probe()->text().toStdString();
    std::set<Uuid> ids;
    for (const auto& image : sheet->model().imageEntries()) ids.insert(image.id);
    // Two hundred stills of one file have to give two hundred identifiers. Fewer would make the
    // total smaller and the refusal below might not come.
    ASSERT_EQ(ids.size(), 200u);
    sheet->model().setDetail(MergeReviewModel::Detail::imageDuration(ids));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->detailPanel() && sheet->detailPanel()->isVisible(); }));
    EXPECT_EQ(sheet->probe()->text(), "duration");
    auto* field = test::find<QLineEdit>(sheet, MergeDetailIDs::imageDurationSeconds);
    auto* apply = test::find<QPushButton>(sheet, MergeDetailIDs::imageDurationApply);
    auto* refusal = test::find(sheet, MergeDetailIDs::imageDurationValidation);
    const auto common = sheet->model().commonImageDuration(ids);
    // With no duration common to the images the field is expected to start empty.
    const QString initial = common ? QString::fromStdString(editableSecondsText(*common)) : QString();
    EXPECT_TRUE(test::runEventsUntil([&] { return field->text() == initial; })) << field->text().toStdString();
    const auto depth = sheet->model().editor().undoStack.size();

    field->selectAll();
    // Just under 1e12 s each: 200 images make 2e14 s, and at 48000 samples a second that is
    // 9.6e18, above the 9.22e18 that a signed 64-bit count can hold. One image alone makes 4.8e16
    // and 192 would still fit, so the count of 200 matters as much as the time.
    test::type(field, "999999999999");
    ASSERT_TRUE(test::runEventsUntil([&] { return apply->isEnabled(); }));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(sheet->model().detail()) << "refused: the panel stays";
    EXPECT_TRUE(test::runEventsUntil([&] { return refusal->isVisible(); }));
    // A refused edit leaves no step behind; otherwise the user would have an Undo that changes
    // nothing.
    EXPECT_EQ(sheet->model().editor().undoStack.size(), depth);
    // Added to the twelve nines it makes thirteen. The refusal goes because the text changed, and
    // Apply goes off for another reason: now the field itself turns the value down.
    test::type(field, "9");
    EXPECT_TRUE(test::runEventsUntil([&] { return !refusal->isVisible(); })) << "the next edit clears the refusal";
    EXPECT_FALSE(apply->isEnabled()) << "past the longest typed time";

    field->selectAll();
    test::type(field, "0:02");
    ASSERT_TRUE(test::runEventsUntil([&] { return apply->isEnabled(); }));
    // Applied with the button this time, where the refused attempt used Return, so both ways of
    // applying are covered.
    test::click(apply);
    EXPECT_FALSE(sheet->model().detail());
    EXPECT_EQ(sheet->model().editor().undoStack.size(), depth + 1);
    // The minutes and seconds form 0:02 is read as 2 s. One step changed all 200 images, since the
    // depth rose by 1 and they have this duration in common.
    EXPECT_EQ(sheet->model().commonImageDuration(ids), 2.0);
    ASSERT_TRUE(test::runEventsUntil([&] { return !sheet->detailPanel(); }));
}

TEST_F(MergeReviewSheetTest, ThePreviewPlaysAJoinThroughTheRealPlayerAndDoneClosesIt) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); }));
    // Sound to a null output, so no device is needed.
    auto services = MergeReviewSheet::PanelServices{MergeRangeEditorState::reader(state().merge()), {}, [] {
        // The real player runs with just its sound output replaced. Pictures are still decoded
        // from the files and time still passes.
        CompositionPreviewPlayer::Environment environment;
        environment.makeSoundOutput = [](bool) { return PreviewSoundOutput::makeNull(false); };
        return std::make_unique<CompositionPreviewPlayer>(environment);
    }};
    // Set before the preview opens, because the panel gets its player from these services.
    sheet->setPanelServices(services);
    const auto& composition = sheet->model().editor().composition;
    auto built = CompositionPreview::build(composition, sheet->model().entries()[0].id, true, 1);
    // Building gives either a preview or something else in the same variant. The test stops here
    // if it is not a preview, since std::get would throw.
    ASSERT_TRUE(std::holds_alternative<CompositionPreview>(built));
    const auto preview = std::get<CompositionPreview>(built);
    sheet->model().setDetail(MergeReviewModel::Detail::preview(preview));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->detailPanel() && sheet->detailPanel()->isVisible(); }));
    EXPECT_EQ(sheet->probe()->text(), "preview");
    auto* panel = qobject_cast<MergePreviewSheet*>(sheet->detailPanel());
    ASSERT_NE(panel, nullptr);
    // The box of the 860 × 570 sheet: the largest.
    EXPECT_EQ(test::find(sheet, MergeDetailIDs::previewPlayer)->size(), QSize(560, 315));
    // Waits for a player or an error, whichever comes first, so a clip that fails to open is
    // reported with its own message and not as a timeout.
    ASSERT_TRUE(test::runEventsUntil([&] { return panel->player().player() != nullptr || panel->player().error(); }));
    ASSERT_FALSE(panel->player().error()) << *panel->player().error();
    EXPECT_EQ(panel->time()->text(), QString::fromStdString(mergePreviewTimeText(0, preview.duration)));
    EXPECT_EQ(panel->pictureLabel()->text(), "Video");
    EXPECT_FALSE(panel->picture()->isVisible()) << "video on screen: no overlay";
    // The readout advances as the player plays.
    const QString atStart = QString::fromStdString(mergePreviewTimeText(0, preview.duration));
    ASSERT_TRUE(test::runEventsUntil([&] { return panel->time()->text() != atStart; }));
    // The readout changed from its starting text, and the player has to agree that at least a
    // second has passed. A text that changed for another reason would not satisfy this.
    EXPECT_GE(panel->player().seconds(), 1);

    // Turns null when the panel is destroyed, so the test can tell that it was deleted and not
    // just hidden.
    QPointer<QWidget> shown(panel);
    bool stopped = false;
    // Watches for the moment when the player object reports a change and has no player left. That
    // has to happen while the object can still send signals, which shows that playback was ended
    // and not simply dropped with the panel.
    QObject::connect(&panel->player(), &ObservableObject::changed, sheet, [&, player = &panel->player()](PropertyId id) {
        if (id == CompositionPreviewPlayer::playerKey && !player->player()) stopped = true;
    });
    // Focus depends on which window is active, so a failure prints the focused widget, the active
    // window and the focused window by class name.
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == panel->doneButton(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " active "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none") << " "
        << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->metaObject()->className() : "none");
    QTest::keyClick(panel->doneButton(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->model().detail());
    EXPECT_TRUE(state().merge().pendingMergeReview().has_value());
    ASSERT_TRUE(test::runEventsUntil([&] { return shown.isNull(); })) << "the panel and its player go";
    EXPECT_TRUE(stopped) << "the player stopped as the panel went";
}

// The mean brightness (0…255) of a rectangle of a picture.
double meanBrightness(const QImage& picture, QRect area) {
    // Reading a pixel outside an image is invalid, so the area is first cut to the picture.
    area &= picture.rect();
    // An empty area would divide by zero below. The 0 given instead counts as black, so a picture
    // with no area fails a brightness check.
    if (area.isEmpty()) return 0;
    double sum = 0;
    // The bottom and right of a QRect are the last row and column inside it, so both loops include
    // their end.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) sum += qGray(picture.pixel(x, y));
    // The first factor is made a double before multiplying, which keeps the pixel count of a large
    // area from overflowing an int.
    return sum / (double(area.width()) * area.height());
}

// The preview's own controls and pictures: no layer of the box is a window of
// its own (a native surface stacks over its siblings whatever the layout
// says), the picture keeps clear of the controls, and the play button and
// the position slider drive the player.
TEST_F(MergeReviewSheetTest, ThePreviewsControlsPlayPauseAndSeekBesideAPictureThatIsDrawn) {
    MergeReviewSheet* sheet = present();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); }));
    sheet->setPanelServices({MergeRangeEditorState::reader(state().merge()), {}, [] {
        CompositionPreviewPlayer::Environment environment;
        environment.makeSoundOutput = [](bool) { return PreviewSoundOutput::makeNull(false); };
        return std::make_unique<CompositionPreviewPlayer>(environment);
    }});
    // The join: 1.5 s of walk.mp4, then 1.5 s of pier.mp4.
    auto built = CompositionPreview::build(sheet->model().editor().composition, sheet->model().entries()[0].id, true, 2);
    ASSERT_TRUE(std::holds_alternative<CompositionPreview>(built));
    const auto preview = std::get<CompositionPreview>(built);
    // Checked exactly because the later steps depend on it: three quarters of the slider is 2.25 s
    // only if the whole is 3 s.
    ASSERT_DOUBLE_EQ(preview.duration, 3);
    sheet->model().setDetail(MergeReviewModel::Detail::preview(preview));
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->detailPanel() && sheet->detailPanel()->isVisible(); }));
    auto* panel = qobject_cast<MergePreviewSheet*>(sheet->detailPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel->player().player() != nullptr || panel->player().error(); }));
    ASSERT_FALSE(panel->player().error()) << *panel->player().error();

    // A child widget has a window handle only if it was made native, so null for each layer shows
    // that they are painted together in the order the layout gives.
    for (QWidget* layer : panel->playerBox()->findChildren<QWidget*>())
        EXPECT_EQ(layer->windowHandle(), nullptr) << layer->metaObject()->className() << " is a window of its own";
    const QRect box = panel->playerBox()->rect();
    const QRect surface = panel->surface()->geometry();
    EXPECT_TRUE(box.contains(surface));
    EXPECT_FALSE(surface.intersects(panel->controls()->geometry())) << "the picture leaves the controls their 40 points";
    // The controls are a strip 40 high along the bottom. In a box of 560 by 315 that is a strip
    // from y 275, which leaves the picture the 275 above it.
    EXPECT_EQ(panel->controls()->geometry(), QRect(0, box.height() - 40, box.width(), 40));
    // testsrc's colour bars, not black.
    ASSERT_TRUE(test::runEventsUntil([&] { return panel->surface()->hasPicture(); }));
    const QImage drawn = panel->playerBox()->grab().toImage();
    // The grab is in the coordinates of the box while the picture's rectangle is in those of the
    // surface, so it is moved by the surface's corner. Black would average 0; colour bars come out
    // far above 40.
    EXPECT_GT(meanBrightness(drawn, panel->surface()->pictureRect().translated(surface.topLeft())), 40);

    // Playback starts by itself when the panel opens; nothing has been clicked yet. The first
    // click on the button therefore pauses.
    ASSERT_TRUE(test::runEventsUntil([&] { return panel->stateProbe()->text() == "playing"; }))
        << panel->stateProbe()->text().toStdString();
    QTest::mouseClick(panel->playButton(), Qt::LeftButton);
    EXPECT_EQ(panel->stateProbe()->text(), "paused");
    ASSERT_FALSE(panel->player().player()->isPlaying());
    // A click three quarters along the slider goes there, paused.
    QSlider* position = panel->positionSlider();
    // A plain slider moves by a page when its groove is clicked, so arriving near 2.25 s shows
    // that this one jumps to the point clicked. The tolerance of 0.3 s leaves room for the
    // handle's width and for seeking.
    QTest::mouseClick(position, Qt::LeftButton, {}, QPoint(position->width() * 3 / 4, position->height() / 2));
    ASSERT_TRUE(test::runEventsUntil([&] { return std::abs(panel->player().seconds() - 2.25) < 0.3; }))
        << panel->player().seconds();
    EXPECT_FALSE(panel->player().player()->isPlaying());
    // A key steps it on by its single step.
    const double before = panel->player().player()->currentSeconds();
    position->setFocus();
    QTest::keyClick(position, Qt::Key_Right);
    // The player is paused, so the key alone can have moved the time: from about 2.25 s to 2.5 s.
    // The starting time is read from the player because the click need not have landed on exactly
    // 2.25.
    EXPECT_NEAR(panel->player().player()->currentSeconds(), before + 0.25, 0.05);
    QTest::mouseClick(panel->playButton(), Qt::LeftButton);
    EXPECT_EQ(panel->stateProbe()->text(), "playing");
}

// Lets every pass of the layout run: a line that comes or goes asks its
// parents' layouts again, a turn of the event loop each.
void settle() {
    // Waits a fixed time, some 50 ms in all, where other tests wait for a condition. Several
    // checks here expect that nothing moved, and for that there is no change to wait for.
    for (int turn = 0; turn < 5; ++turn) QTest::qWait(10);
}

// The shown controls of the sheet outside its entries list, with where
// each stands on the sheet and how much of it its ancestors let show.
struct ShownControl {
    // Points into the sheet without owning anything. An entry describes the layout at the moment
    // it was gathered, so the list has to be made again after a resize.
    QWidget* widget;
    QRect rect;     // on the sheet
    QRect visible;  // the part inside every ancestor
};
std::vector<ShownControl> shownControls(QWidget* sheet, QWidget* list) {
    std::vector<ShownControl> shown;
    // Gathers the nested controls as well, and gives their places in the sheet's coordinates so
    // that controls from different containers can be compared.
    for (QWidget* w : sheet->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QScrollBar*>(w);
        // Controls inside the entries list are left out, since its rows scroll and may rightly be
        // cut. Hidden controls and those without a size have no place on screen to check.
        if (!control || !w->isVisibleTo(sheet) || w->size().isEmpty() || list->isAncestorOf(w)) continue;
        // An empty label shows nothing, so overlapping it would not be a fault anyone could see.
        if (qobject_cast<QLabel*>(w) && static_cast<QLabel*>(w)->text().isEmpty()) continue;
        const QRect rect(w->mapTo(sheet, QPoint(0, 0)), w->size());
        QRect visible = rect;
        // Cuts the rectangle by each ancestor in turn up to the sheet, whose own bounds are
        // applied at the end. A label 20 high of which 5 reach into a scrolled view ends up with a
        // visible part 5 high; one scrolled right out ends up empty.
        for (QWidget* up = w->parentWidget(); up && up != sheet; up = up->parentWidget())
            visible &= QRect(up->mapTo(sheet, QPoint(0, 0)), up->size());
        shown.push_back({w, rect, visible & sheet->rect()});
    }
    return shown;
}
// A name for failure messages: the automation identifier if there is one, otherwise the text on a
// label or button, otherwise the class.
std::string named(const QWidget* w) {
    const QString id = automationIdentifier(w);
    if (!id.isEmpty()) return id.toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(w)) return "\"" + label->text().toStdString() + "\"";
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return "\"" + button->text().toStdString() + "\"";
    return w->metaObject()->className();
}

// The header with a tail line and the video note, at the default sheet over
// the window, the sheet of a smaller window and the smallest sheet: no
// control overlaps another or is cut at its sides (the header scrolls
// only when it must, its bar beside the texts, whose lines it may scroll
// out of view), a menu button leaves room
// for its indicator, and what appears or goes in the header (the note, the
// tail) moves nothing below it.
TEST_F(MergeReviewSheetTest, NothingInTheSheetIsCutOrOverlapsAndTheHeaderMovesNothingBelowIt) {
    std::vector<Input> inputs{Input::timed({media("walk.mp4"), {0, 2}}, true), Input::still(media("cover.png"))};
    state().merge().setPendingMergeReview(
        PendingMergeReview(inputs, ClipExportOptions{}, std::nullopt, false, classifySupercutIntent(inputs)));
    ASSERT_TRUE(test::runEventsUntil([&] { return m_dialogs->currentDialog() && m_dialogs->currentDialog()->isVisible(); }));
    auto* sheet = qobject_cast<MergeReviewSheet*>(m_dialogs->currentDialog());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return ready(sheet); }));
    MergeReviewModel& review = sheet->model();
    // Makes sure that the image lies over the video's sound, the arrangement in which the note
    // about the video and the black tail can appear.
    review.perform({MediaComposition::Command::SetBehavior{MediaComposition::Behavior::imagesOverSound}});
    std::set<Uuid> images;
    for (const auto& o : review.editor().composition.stillOccurrences()) images.insert(o.id);
    // Half a second of image over two seconds of sound leaves 1.5 s with no picture, which brings
    // up the tail line. The header is then at its fullest for the measurements below.
    review.perform({MediaComposition::Command::SetImageDuration{images, 0.5}});
    settle();
    ASSERT_TRUE(test::find(sheet, "merge.review.blackTail")->isVisible());
    ASSERT_TRUE(test::find(sheet, "merge.review.videoAudioOnly")->isVisible());
    auto* list = test::find(sheet, MergeReviewIDs::entries);
    auto* sort = test::find<QAbstractButton>(sheet, "merge.review.sort");
    // The entries list scrolls too, but as a QListView it is not a QScrollArea, so this search
    // does not return it.
    auto* area = sheet->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);

    struct Size {
        const char* name;
        QSize window;
        QSize sheet;
        bool headerWhole;
    };
    // First as the tail appeared, at the sheet's size then.
    for (const Size& size : {Size{"over a window of 900 x 600", {900, 600}, {860, 570}, true},
                             Size{"over the default window", {1280, 800}, {980, 770}, true},
                             Size{"the smallest", {500, 300}, {640, 340}, false}}) {
        // The expected sizes agree with a sheet 40 narrower and 30 shorter than the window, held
        // within limits: 1280 wide gives 980 and not 1240, and 500 by 300 gives 640 by 340 and not
        // 460 by 270.
        m_window->resize(size.window);
        ASSERT_TRUE(test::runEventsUntil([&] { return sheet->size() == size.sheet; })) << size.name;
        settle();
        if (size.headerWhole) EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << size.name << ": the header fits";
        // Gathered anew at each size, after the layout has settled, because the rectangles are
        // copies that do not follow the widgets.
        const auto shown = shownControls(sheet, list);
        // A scrolling header's bar stands clear of its texts.
        if (QScrollBar* bar = area->verticalScrollBar(); bar->isVisible()) {
            const int barLeft = bar->mapTo(sheet, QPoint(0, 0)).x();
            for (const ShownControl& c : shown)
                if (area->isAncestorOf(c.widget) && c.widget != bar && !bar->isAncestorOf(c.widget) && !c.visible.isEmpty())
                    EXPECT_LE(c.visible.right() + 4, barLeft) << size.name << ": " << named(c.widget) << " against the bar";
        }
        // Takes each pair once, by starting the inner loop after the outer one's control.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const ShownControl& a = shown[i];
            // Scrolled out of the header's view: not on screen to be cut.
            if (a.visible.isEmpty()) continue;
            // Only the left and right edges are compared with the full rectangle. The header may
            // scroll, so a cut at the top or bottom is allowed.
            EXPECT_EQ(a.visible.left(), a.rect.left()) << size.name << ": " << named(a.widget) << " cut at its left";
            EXPECT_EQ(a.visible.right(), a.rect.right()) << size.name << ": " << named(a.widget) << " cut at its right";
            // A one-line label wide enough for its own text.
            if (const auto* label = qobject_cast<const QLabel*>(a.widget); label && !label->wordWrap())
                EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                    << size.name << ": " << named(a.widget) << " narrower than its text";
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                const ShownControl& b = shown[j];
                // A control that lies inside another necessarily covers part of it, which is not
                // an overlap in the sense meant here.
                if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)) continue;
                // The visible parts are compared, so a control scrolled out of view, whose part is
                // empty, overlaps nothing.
                EXPECT_FALSE(a.visible.intersects(b.visible))
                    << size.name << ": " << named(a.widget) << " overlaps " << named(b.widget);
            }
        }
        for (const char* menu : {"merge.review.sort", "merge.review.preview"}) {
            auto* button = test::find<QAbstractButton>(sheet, menu);
            // What is left of the button's width beside its text. It has to hold the style's menu
            // indicator and 8 more pixels, or the arrow would be drawn over the text.
            const int room = button->width() - button->fontMetrics().horizontalAdvance(button->text());
            EXPECT_GE(room, button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator) + 8)
                << size.name << ": " << menu << "'s indicator has no room beside \"" << button->text().toStdString()
                << "\"";
        }
    }

    // What comes and goes in the header leaves the arrangement where it is.
    m_window->resize(900, 600);
    ASSERT_TRUE(test::runEventsUntil([&] { return sheet->size() == QSize(860, 570); }));
    settle();
    // The sort button stands in the arrangement under the header, so its place on the sheet tells
    // whether a change in the header pushed the rest.
    const QPoint at = sort->mapTo(sheet, QPoint(0, 0));
    // With the entries played in order the image no longer lies over the sound, so the note and
    // the tail line go together.
    review.perform({MediaComposition::Command::SetBehavior{MediaComposition::Behavior::inOrder}});
    settle();
    EXPECT_FALSE(test::find(sheet, "merge.review.videoAudioOnly")->isVisible());
    EXPECT_FALSE(test::find(sheet, "merge.review.blackTail")->isVisible());
    EXPECT_EQ(sort->mapTo(sheet, QPoint(0, 0)), at) << "the note and the tail went";
    review.perform({MediaComposition::Command::SetBehavior{MediaComposition::Behavior::imagesOverSound}});
    // Two seconds of image over two seconds of sound leave no tail, while the arrangement that
    // brings up the video note is back. This checks the tail going by itself.
    review.perform({MediaComposition::Command::SetImageDuration{images, 2}});
    settle();
    EXPECT_FALSE(test::find(sheet, "merge.review.blackTail")->isVisible()) << "the ends meet";
    EXPECT_EQ(sort->mapTo(sheet, QPoint(0, 0)), at) << "the tail went";
}

// ---- Editing on the sheet

class MergeReviewEditingTest : public MergeReviewSheetTest {
protected:
    // Unlike the base fixture's helpers this one also waits for the checks, so the editing tests
    // can start on the model at once. When no sheet came up it returns null without waiting again.
    MergeReviewSheet* presentInputs(const std::vector<Input>& inputs) {
        state().merge().setPendingMergeReview(
            PendingMergeReview(inputs, ClipExportOptions{}, std::nullopt, false, classifySupercutIntent(inputs)));
        EXPECT_TRUE(test::runEventsUntil([&] { return m_dialogs->currentDialog() && m_dialogs->currentDialog()->isVisible(); }));
        auto* sheet = qobject_cast<MergeReviewSheet*>(m_dialogs->currentDialog());
        if (sheet) { EXPECT_TRUE(test::runEventsUntil([&] { return ready(sheet); })); }
        return sheet;
    }
    // Two sounds and three images over them.
    MergeReviewSheet* presentSections() {
        return presentInputs({Input::timed({media("tone.m4a"), {0, 3}}, true), Input::timed({media("tone.m4a"), {0.5, 1}}),
                              Input::still(media("cover.png")), Input::still(media("cover.png")),
                              Input::still(media("cover.png"))});
    }
    // Keeps the order of the occurrences, so comparing two results compares arrangements and not
    // just contents.
    static std::vector<Uuid> ids(const std::vector<MediaComposition::Occurrence>& list) {
        std::vector<Uuid> made;
        for (const auto& o : list) made.push_back(o.id);
        return made;
    }
    // A drop of these view rows before the view row `before` (the row count for the end).
    static bool drop(MergeEntriesList* list, const std::vector<int>& rows, int before) {
        QMimeData data;
        // The payload is made by the list itself, as a real drag would make it, so the list can
        // recognise it as its own when it is dropped.
        data.setData(QString::fromLatin1(MergeEntriesList::kRowsMimeType), list->rowsPayload(rows));
        const int count = list->model()->rowCount();
        // There is no row at the end position, so a drop at the end aims at the last one. With 7
        // rows, 7 gives row 6 close to its bottom edge, meaning after it, while 1 gives row 1
        // close to its top edge, meaning before it.
        const QRect target = list->visualRect(list->model()->index(std::min(before, count - 1), 0));
        const QPoint at = before < count ? QPoint(target.center().x(), target.top() + 2)
                                         : QPoint(target.center().x(), target.bottom() - 2);
        return dropData(list, &data, at);
    }
    // A drag entering the list and dropped there, as the drag machinery sends them.
    static bool dropData(MergeEntriesList* list, const QMimeData* data, QPoint at) {
        // Sent to the viewport, where an item view receives its drag events. The drop is sent only
        // if the list accepts the entry, as in a real drag, so false can mean a refusal at either
        // stage.
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent event(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &event);
        test::awaitEvents();  // the list follows the model on the next turn
        return event.isAccepted();
    }
    // Looks among the menu's direct actions and not inside submenus. The result is null when no
    // title matches, so the title has to be exact, ellipsis included.
    static QAction* menuAction(QMenu* menu, const char* title) {
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(title)) return action;
        return nullptr;
    }
};

TEST_F(MergeReviewEditingTest, DragsMoveOnlyTheirSectionsRoleAndADropAcrossIsRefused) {
    MergeReviewSheet* sheet = presentSections();
    ASSERT_NE(sheet, nullptr);
    auto* list = sheet->entriesList();
    // Sound heading, two sounds, Images heading, three images.
    ASSERT_EQ(list->model()->rowCount(), 7);
    // A function and not a stored copy, so each call reads the composition as it stands after the
    // drops so far.
    const auto& c = [&]() -> const MediaComposition& { return sheet->model().editor().composition; };
    const auto sounds = ids(c().sequenceOccurrences());
    const auto images = ids(c().stillOccurrences());
    // Rows count the headings: 0 is the Sound heading, 1 and 2 the sounds, 3 the Images heading, 4
    // to 6 the images. Moving row 4 to the end turns images 0, 1, 2 into 1, 2, 0.
    EXPECT_TRUE(drop(list, {4}, 7)) << "the first image to the end";
    EXPECT_EQ(ids(c().stillOccurrences()), (std::vector<Uuid>{images[1], images[2], images[0]}));
    EXPECT_EQ(ids(c().sequenceOccurrences()), sounds);
    // Row 2 is the second sound and row 1 the place of the first, so the two change places. The
    // images keep the order from the drop before.
    EXPECT_TRUE(drop(list, {2}, 1)) << "the second sound first";
    EXPECT_EQ(ids(c().sequenceOccurrences()), (std::vector<Uuid>{sounds[1], sounds[0]}));
    const std::size_t steps = sheet->model().editor().undoStack.size();
    // Row 5 lies inside the Images section. A sound accepted there would have to change its role,
    // which a drag may not do. The next drop tries the opposite direction.
    EXPECT_FALSE(drop(list, {1}, 5)) << "a sound among the images";
    EXPECT_FALSE(drop(list, {5}, 2)) << "an image among the sounds";
    EXPECT_EQ(sheet->model().editor().undoStack.size(), steps);
    EXPECT_EQ(list->model()->rowCount(), 7) << "nothing moved locally";
    // Another list's payload is not ours.
    MergeEntriesList other;
    QMimeData foreign;
    foreign.setData(QString::fromLatin1(MergeEntriesList::kRowsMimeType), other.rowsPayload({4}));
    // Row 4 is an image here and row 6 is in the same section, so the rule about sections would
    // let this drop through. What has to refuse it is that the payload came from another list.
    EXPECT_FALSE(dropData(list, &foreign, list->visualRect(list->model()->index(6, 0)).center()));
    EXPECT_EQ(sheet->model().editor().undoStack.size(), steps);
}

// These keys land on the entry that is already current, so the current row does not change and
// nothing would be selected by a change. The list has to select the entry itself, or the key would
// seem to do nothing.
TEST_F(MergeReviewEditingTest, AMovementKeyThatStaysOnTheCurrentEntrySelectsIt) {
    MergeReviewSheet* sheet = presentSections();
    ASSERT_NE(sheet, nullptr);
    MergeReviewModel& review = sheet->model();
    auto* list = sheet->entriesList();
    // Sound heading, two sounds, Images heading, three images.
    ASSERT_EQ(list->model()->rowCount(), 7);
    const auto sounds = ids(review.editor().composition.sequenceOccurrences());
    const auto images = ids(review.editor().composition.stillOccurrences());
    struct Case {
        const char* name;
        int currentRow;
        int key;
        Uuid selected;
    };
    // The first sound is at row 1 and not 0, as the heading above it cannot be an entry. For Home
    // and Up it is the top, just as row 6 is the bottom for End and Down.
    for (const Case& c : {Case{"Home on the first sound", 1, Qt::Key_Home, sounds[0]},
                          Case{"Up on the first sound", 1, Qt::Key_Up, sounds[0]},
                          Case{"End on the last image", 6, Qt::Key_End, images[2]},
                          Case{"Down on the last image", 6, Qt::Key_Down, images[2]}}) {
        review.setSelection({});
        // The list takes over the cleared selection on the next turn. Without this the old
        // selection could still be showing when the current row is set.
        test::awaitEvents();
        // Current and unselected, as Qt leaves the first entry when the list
        // takes the keyboard with its rows already there.
        list->selectionModel()->setCurrentIndex(list->model()->index(c.currentRow, 0), QItemSelectionModel::NoUpdate);
        // Checks the starting point: a row that was already selected would let the case pass
        // without the key doing anything.
        ASSERT_TRUE(list->selectionModel()->selectedRows().isEmpty()) << c.name;
        QTest::keyClick(list, static_cast<Qt::Key>(c.key));
        test::awaitEvents();
        EXPECT_EQ(review.editor().selection, (std::set<Uuid>{c.selected})) << c.name;
        EXPECT_EQ(list->currentIndex().row(), c.currentRow) << c.name;
    }
    // With a modifier the key only moves, as from any other row.
    review.setSelection({});
    test::awaitEvents();
    list->selectionModel()->setCurrentIndex(list->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
    test::awaitEvents();
    // Control with a movement key moves the current row and leaves the selection alone, so the
    // empty selection has to stay empty.
    EXPECT_TRUE(review.editor().selection.empty());
}

TEST_F(MergeReviewEditingTest, RowMenusDeleteKeyShortcutsAndUndoRestoringRowsAndSelection) {
    MergeReviewSheet* sheet = presentInputs({Input::timed({media("walk.mp4"), {0, 1.5}}), Input::timed({media("pier.mp4"), {0.5, 2}}),
                                             Input::timed({media("walk.mp4"), {1.5, 2}})});
    ASSERT_NE(sheet, nullptr);
    MergeReviewModel& review = sheet->model();
    auto* list = sheet->entriesList();
    // Reads the identifiers in their present order. Two of the three entries come from the same
    // file, so paths could not tell them apart.
    const auto order = [&] { return ids(review.editor().composition.occurrences); };
    const auto start = order();
    const Uuid a = start[0], b = start[1], c = start[2];
    // The rows are found by identifier, 0-based, with their 1-based numbers.
    auto* firstRow = test::find<MergeEntryRowView>(sheet, "merge.review.entry.0");
    EXPECT_EQ(firstRow->presentation().id, a);
    EXPECT_EQ(test::find<QLabel>(sheet, "merge.review.treatment.1")->text(), "Picture; no audio");
    EXPECT_EQ(test::find<QLabel>(sheet, "merge.review.duration.0")->text(), "00:01.5");

    review.setSelection({a, b});
    // An unselected row's menu acts on that row only.
    std::unique_ptr<QMenu> menu(list->entryMenu(c));
    menuAction(menu.get(), "Move Up")->trigger();
    test::awaitEvents();
    // The first and second entries are selected, but the menu was asked for on the third. Moving
    // that one up turns a, b, c into a, c, b and leaves the selected two in their order.
    EXPECT_EQ(order(), (std::vector<Uuid>{a, c, b}));
    EXPECT_EQ(test::find(sheet, "merge.review.sort")->property("text").toString(), "Custom Order");
    // A selected row's menu acts on the selection.
    menu.reset(list->entryMenu(a));
    menuAction(menu.get(), "Duplicate Selection")->trigger();
    test::awaitEvents();
    // Two selected entries are copied, so 3 become 5. The selection moves on to the copies, which
    // the checks below see in the model and then in the list.
    ASSERT_EQ(order().size(), 5u);
    EXPECT_EQ(list->model()->rowCount(), 5);
    const auto copies = review.editor().selection;
    EXPECT_FALSE(copies.contains(a));
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2) << "the list shows the copies selected";
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    test::awaitEvents();
    EXPECT_EQ(order(), (std::vector<Uuid>{a, c, b}));
    // The history holds the selection along with the arrangement. Without that, Undo would leave
    // the identifiers of removed copies selected.
    EXPECT_EQ(review.editor().selection, (std::set<Uuid>{a, b})) << "undo brings the selection back";
    EXPECT_EQ(list->model()->rowCount(), 3);

    // The move shortcuts move the whole selection while the sheet shows.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    list->setFocus();
    ASSERT_EQ(sheet->moveShortcuts().size(), 2u);
    EXPECT_EQ(sheet->moveShortcuts()[1]->key(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down));
    review.setSelection({a});
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    test::awaitEvents();
    // Moves a down by one, from a, c, b to c, a, b. The probe then shows file names in that order,
    // where the first two are the same file with different ranges.
    EXPECT_EQ(order(), (std::vector<Uuid>{c, a, b}));
    EXPECT_EQ(sheet->orderProbe()->text(), "walk.mp4/walk.mp4/pier.mp4");
    // Sent to the arrangement bar and not the list, so the shortcut has to belong to the sheet. It
    // undoes the move by hand, and the Undo that follows takes back this second move.
    QTest::keyClick(sheet->arrangement(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(order(), (std::vector<Uuid>{a, c, b})) << "from anywhere in the sheet";
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(order(), (std::vector<Uuid>{c, a, b}));
    EXPECT_EQ(review.editor().selection, (std::set<Uuid>{a}));

    // Delete removes the selection; undo puts the row and its selection back.
    review.setSelection({a, b});
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(order(), (std::vector<Uuid>{c}));
    // The removed entries leave the selection too, so no command can act on an entry that is no
    // longer there.
    EXPECT_TRUE(review.editor().selection.empty());
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    test::awaitEvents();
    EXPECT_EQ(order(), (std::vector<Uuid>{c, a, b}));
    EXPECT_EQ(review.editor().selection, (std::set<Uuid>{a, b}));
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
    // The row's own remove button.
    test::click(sheet, "merge.review.remove.0");
    // Row 0 holds c, which is not selected. Its own button removes that entry alone and leaves the
    // two selected ones in place and still selected.
    EXPECT_EQ(order(), (std::vector<Uuid>{a, b}));
    EXPECT_EQ(review.editor().selection, (std::set<Uuid>{a, b}));
}

// Images over sound need at least one image, so the last one cannot be removed. The rule has to
// hold on each way in: the row's button, its menu, the command for the selection and both deleting
// keys.
TEST_F(MergeReviewEditingTest, TheLastImageOverAVideoStaysByButtonMenuAndKey) {
    MergeReviewSheet* sheet = presentInputs({Input::timed({media("walk.mp4"), {0, 2}}, true), Input::still(media("cover.png"))});
    ASSERT_NE(sheet, nullptr);
    MergeReviewModel& review = sheet->model();
    const Uuid image = review.editor().composition.stillOccurrences().at(0).id;
    auto* remove = test::find<QPushButton>(sheet, "merge.review.removeImage.0");
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(test::find<QLabel>(sheet, "merge.review.imageTreatment.0")->text(), "Image over soundtrack");
    EXPECT_TRUE(test::find(sheet, "merge.review.videoAudioOnly")->isVisible());
    review.setSelection({image});
    test::awaitEvents();
    std::unique_ptr<QMenu> menu(sheet->entriesList()->entryMenu(image));
    EXPECT_FALSE(menuAction(menu.get(), "Remove")->isEnabled());
    EXPECT_FALSE(test::find<QPushButton>(sheet, "merge.review.removeSelection")->isEnabled());
    QTest::keyClick(sheet->entriesList(), Qt::Key_Delete);
    QTest::keyClick(sheet->entriesList(), Qt::Key_Backspace);
    EXPECT_EQ(review.editor().composition.stillOccurrences().size(), 1u);
    // The key presses left no step either; an entry that was removed and put back would show up
    // here.
    EXPECT_TRUE(review.editor().undoStack.empty());
    EXPECT_EQ(test::find<QPushButton>(sheet, "merge.review.editImageDuration")->text(), QString::fromUtf8("Edit Duration\u2026"));
}

TEST_F(MergeReviewEditingTest, PickersArrangementMenuAndSelectionCommands) {
    MergeReviewSheet* sheet = presentImages(2);
    ASSERT_NE(sheet, nullptr);
    MergeReviewModel& review = sheet->model();
    auto* behavior = test::find<QComboBox>(sheet, "merge.review.behavior");
    EXPECT_EQ(behavior->currentText(), "Show images over sound");
    auto* output = test::find<QComboBox>(sheet, "merge.review.outputMedia");
    // Choosing the value shown sends nothing.
    output->activated(0);
    // The signal is sent directly, as when a user picks an item; setting the index from code does
    // not send it. Picking the value already shown must not add a step to the history.
    EXPECT_TRUE(review.editor().undoStack.empty());
    output->activated(2);
    test::awaitEvents();
    EXPECT_EQ(review.editor().composition.outputMedia, MediaComposition::OutputMedia::audio);
    // A merge to sound alone has no picture to size, so the canvas picker is absent and not merely
    // disabled.
    EXPECT_EQ(sheet->outputSettings()->picker(MergeReviewModel::PickerKind::canvas), nullptr) << "audio: no Canvas";
    QTest::keyClick(sheet->entriesList(), Qt::Key_Z, Qt::ControlModifier);
    test::awaitEvents();
    // The picker follows the model back after Undo, so it does not go on showing a choice that has
    // been taken back.
    EXPECT_EQ(output->currentIndex(), 0);

    auto* arrangement = sheet->arrangement();
    // The menu's entries depend on the present arrangement, so it is rebuilt before they are read.
    arrangement->rebuildMenu();
    QStringList titles;
    for (QAction* action : arrangement->arrangementMenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Reset to Original Order", "Evenly Distribute", "-", "File Name", "File Type", "Duration"}));
    auto* distribute = arrangement->arrangementMenu()->findChild<QAction*>("merge.review.evenlyDistributeImages");
    ASSERT_NE(distribute, nullptr);
    EXPECT_TRUE(distribute->isEnabled());
    auto* byName = arrangement->arrangementMenu()->findChild<QMenu*>("merge.review.sort.name");
    ASSERT_NE(byName, nullptr);
    ASSERT_EQ(byName->actions().size(), 2);
    EXPECT_EQ(byName->actions()[1]->text(), QString::fromUtf8("Z \u2192 A"));
    // The second of the two directions sorts by name from Z to A. The sort button then takes the
    // name of the ordering in use, as it read "Custom Order" after a move by hand.
    byName->actions()[1]->trigger();
    test::awaitEvents();
    EXPECT_EQ(test::find<QPushButton>(sheet, "merge.review.sort")->text(), "File Name");

    // Nothing selected: "Edit Timing…" and every command disabled.
    auto* edit = test::find<QPushButton>(sheet, "merge.review.editRange");
    EXPECT_EQ(edit->text(), QString::fromUtf8("Edit Timing\u2026"));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(test::find(sheet, "merge.review.duplicate")->isEnabled());
    EXPECT_FALSE(test::find(sheet, "merge.review.preview")->isEnabled());
    EXPECT_FALSE(test::find(sheet, "merge.review.selectionCount")->isVisible());
    // The probe is found by its identifier among the sheet's probes. If there is none the text
    // says so, which keeps a missing probe apart from one with the wrong text.
    const auto selectionProbe = [&] {
        for (Probe* probe : sheet->findChildren<Probe*>())
            if (probe->identifier() == MergeArrangementView::kSelectionProbe) return probe->text();
        return QStringLiteral("no probe");
    };
    EXPECT_EQ(selectionProbe(), "none");
    // One sound selected: Edit Range… opens the range panel.
    review.setSelection({review.entries().at(0).id});
    test::awaitEvents();
    EXPECT_EQ(test::find<QLabel>(sheet, "merge.review.selectionCount")->text(), "1 selected");
    EXPECT_EQ(selectionProbe(), "1 selected");
    // The button names what it will edit: with one timed entry selected it offers the range, with
    // one image the duration, and with nothing the general wording, disabled.
    EXPECT_EQ(edit->text(), QString::fromUtf8("Edit Range\u2026"));
    ASSERT_TRUE(edit->isEnabled());
    EXPECT_TRUE(test::find(sheet, "merge.review.preview")->isEnabled());
    test::click(edit);
    // The probe changes when the panel is up, so this covers the whole way from the button through
    // the model's detail to the panel on the sheet.
    EXPECT_TRUE(test::runEventsUntil([&] { return sheet->probe()->text() == "range"; }));
}

}  // namespace
}  // namespace tovrin
