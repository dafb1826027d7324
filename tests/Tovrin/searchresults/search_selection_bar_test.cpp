// The selection action bar and the search selection bar offscreen: the
// summary's two arrangements and hidden lines, the floating card's width,
// the icon-only clear button's name, the padding stepper's bounds and the
// four stored keys, the progress row and Cancel Export over a recording
// export service, the outcome link's life, and Copy Text's clipboard.
#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/searchresults/search_selection_bar.h"
#include "Tovrin/searchresults/selection_action_bar.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/recording_search_selection_exports.h"
#include "tests/support/widget_harness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace search_selection_bar_test {

// Drives the real widgets through resizes, clicks and menu actions, then reads back geometry,
// texts, stored settings and recorded export calls. The first three tests place a
// SelectionActionBar directly in a holder widget; the others use a fixture that puts a search
// selection bar into a results view with a recording export service. In the fixture tests a
// snapshot sets the selection, a click reaches the service, and a status set on the service flows
// back into the bar. Layout and status changes may arrive through the event loop, so most results
// are awaited with a time limit before they are compared.
TEST(SelectionActionBarTest, SummarySwitchesArrangementWithTheWidthAndKeepsNoRoomForHiddenLines) {
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout gives the bar to the holder as its parent, so the holder on the stack deletes
    // both the bar and the layout.
    auto* bar = new SelectionActionBar(QStringLiteral("12 matches selected"),
                                       QStringLiteral("4 files \u00B7 12 Moments \u00B7 03:10"),
                                       QStringLiteral("/home/user/Videos/Exports"), SelectionActionBarStyle::inline_,
                                       [] {}, false, nullptr);
    column->addWidget(bar);
    // The stretch takes the spare height of the 200 pixel holder. Without it the bar could be
    // stretched, and the height comparisons below would say nothing about its content.
    column->addStretch(1);
    holder.resize(900, 200);
    ASSERT_TRUE(test::showActive(&holder));
    // An ASSERT inside a lambda returns only from the lambda, so a width that is not reached is
    // reported here while the test itself goes on.
    const auto settle = [&](int width) {
        holder.resize(width, 200);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->width() == width; }, test::eventWaitMs()))
            << bar->width();
    };
    settle(900);
    // Reaching the width is not enough: the arrangement can switch in a later layout pass, so it
    // is awaited separately before the reference height is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isWideSummary(); }, test::eventWaitMs()));
    const int wideHeight = bar->height();
    // Wide: the detail is under the title, the destination beside the clear button.
    EXPECT_GT(bar->detailLabel()->y(), bar->titleLabel()->y());
    EXPECT_GT(bar->destinationLabel()->x(), bar->detailLabel()->x());

    settle(300);
    // The height is part of the condition because the flag may change before the stacked lines
    // have been laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isWideSummary() && bar->height() > wideHeight; }, test::eventWaitMs()));
    // Compact: title and clear button on the first row, the lines stacked at the left.
    EXPECT_EQ(bar->destinationLabel()->x(), bar->detailLabel()->x());
    EXPECT_GT(bar->destinationLabel()->y(), bar->detailLabel()->y());
    // QRect::bottom() is the last row inside the rectangle, one less than y plus height, so the
    // button ends above the detail even when the two values are close.
    EXPECT_LE(bar->clearButton()->geometry().bottom(), bar->detailLabel()->y());
    EXPECT_FALSE(bar->titleLabel()->text().contains('\n'));

    settle(900);
    // Going back to 900 has to give exactly the first height, which shows that the compact
    // arrangement leaves no spacing behind.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isWideSummary() && bar->height() == wideHeight; }, test::eventWaitMs()));

    // Without detail and destination neither arrangement keeps room for them.
    const int withLines = bar->height();
    bar->setDetail(QString());
    bar->setDestination(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->height() < withLines; }, test::eventWaitMs()));
    EXPECT_TRUE(bar->detailLabel()->isHidden());
    EXPECT_TRUE(bar->destinationLabel()->isHidden());
    // At 160 the compact arrangement applies as well, now with both optional lines hidden.
    settle(160);
    const int firstRow = std::max(bar->titleLabel()->sizeHint().height(), bar->clearButton()->sizeHint().height());
    // The exact height is the taller of title and clear button plus 9 pixels above and 9 below.
    // Any row spacing kept for a hidden line would show up as a surplus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->height() == firstRow + 9 + 9; }, test::eventWaitMs()))
        << (bar->height());
    // An empty string is a different input from the missing value set earlier, and both have to
    // hide the line.
    bar->setDestination(QString());
    EXPECT_TRUE(bar->destinationLabel()->isHidden()) << "an empty destination is no line";
}

TEST(SelectionActionBarTest, FloatingCardIsAtMost740WideAndCentred) {
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto* floating = new SelectionActionBar(QStringLiteral("3 items selected"), QString(), std::nullopt,
                                            SelectionActionBarStyle::floating, [] {}, false, nullptr);
    auto* strip = new SelectionActionBar(QStringLiteral("3 items selected"), QString(), std::nullopt,
                                         SelectionActionBarStyle::inline_, [] {}, false, nullptr);
    column->addWidget(floating);
    column->addWidget(strip);
    holder.resize(1000, 300);
    ASSERT_TRUE(test::showActive(&holder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return floating->surface()->width() == 740; }, test::eventWaitMs()))
        << (floating->surface()->width());
    // The widget itself still fills the row; only its inner surface is limited to 740. That leaves
    // 1000 - 740 = 260 pixels, so the surface starts at 130.
    EXPECT_EQ(floating->width(), 1000);
    EXPECT_EQ(floating->surface()->x(), 130);
    EXPECT_EQ(strip->surface()->width(), 1000) << "the inline strip spans the full width";
    // Below the limit the card gives up its side margins and takes the whole 500 pixels, which
    // puts it at x 0.
    holder.resize(500, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return floating->surface()->width() == 500; }, test::eventWaitMs()))
        << (floating->surface()->width());
    EXPECT_EQ(floating->surface()->x(), 0);
}

TEST(SelectionActionBarTest, ClearButtonReadsClearSelectionInBothForms) {
    // Declared outside the loop because both bars' callbacks hold a reference to it, and it has to
    // outlive them.
    int cleared = 0;
    struct Case {
        bool titled;
        Qt::ToolButtonStyle style;
        QString text;
    };
    // The icon-only form keeps the full wording as its text although the button style does not
    // draw it. The titled form shows the short "Clear", while the accessible name and the tooltip
    // stay the same in both.
    for (const Case& c : {Case{false, Qt::ToolButtonIconOnly, QStringLiteral("Clear Selection")},
                          Case{true, Qt::ToolButtonTextBesideIcon, QStringLiteral("Clear")}}) {
        QWidget holder;
        auto* column = new QVBoxLayout(&holder);
        auto* bar = new SelectionActionBar(QStringLiteral("2 matches selected"), QString(), std::nullopt,
                                           SelectionActionBarStyle::inline_, [&] { ++cleared; }, c.titled, nullptr);
        column->addWidget(bar);
        ASSERT_TRUE(test::showActive(&holder));
        auto* clear = test::find<QToolButton>(&holder, QStringLiteral("selection.clear"));
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->accessibleName(), QStringLiteral("Clear Selection")) << c.titled;
        EXPECT_EQ(clear->toolTip(), QStringLiteral("Clear Selection")) << c.titled;
        EXPECT_EQ(clear->toolButtonStyle(), c.style) << c.titled;
        EXPECT_EQ(clear->text(), c.text) << c.titled;
        EXPECT_FALSE(clear->icon().isNull());
        // The counter runs on across both forms, so each click is measured against the value just
        // before it.
        const int before = cleared;
        test::click(clear);
        EXPECT_EQ(cleared, before + 1);
    }
}

// Makes a timed hit whose id() the tests use as the selection key. The segment number tells apart
// two hits in the same file.
SearchMatch video(const std::string& path, std::int64_t segment, double start, double end, const char* snippet) {
    SearchMatch m;
    m.file.filePath = path;
    m.file.displayName = std::filesystem::path(path).filename().string();
    m.file.directoryPath = std::filesystem::path(path).parent_path().string();
    m.file.durationSeconds = 600;
    SearchResultSegment hit;
    hit.segmentIndex = segment;
    hit.startSeconds = start;
    hit.endSeconds = end;
    hit.snippet = snippet;
    m.hit = hit;
    return m;
}

// Leaves the hit empty, so the match contributes no range to play or export and no snippet to
// copy.
SearchMatch image(const std::string& path) {
    SearchMatch m;
    m.file.filePath = path;
    m.file.displayName = std::filesystem::path(path).filename().string();
    return m;
}

// Owns everything the view works with. Members are destroyed in reverse order, so the view,
// declared last, goes before the export service, the settings and the app state it was given.
class SearchSelectionBarTest : public ::testing::Test {
protected:
    // The settings live in an ini file inside the temporary folder, so a test starts without
    // stored options and leaves the user's own untouched. m_temporary has to be declared before
    // m_settings because its folder is used here.
    SearchSelectionBarTest()
        : m_settings(QString::fromStdString((m_temporary.folder / "defaults.ini").string()), QSettings::IniFormat) {}

    // The first call builds and shows the view; later calls only present a new snapshot to the
    // same one. That lets a test change the selection while the bar keeps its state, such as
    // having asked for an export. bar() and find() need one call to this first.
    void show(std::vector<SearchMatch> displayed, std::set<std::string> selected) {
        if (!m_view) {
            m_view = std::make_unique<TranscriptSearchResultsView>(*m_temporary.state);
            // Puts in a bar that talks to the recording service and the temporary settings, before
            // the window is shown and any test can click.
            m_view->replaceSelectionBar(m_exports, &m_settings);
            m_view->resize(720, 420);
            ASSERT_TRUE(test::showActive(m_view.get()));
        }
        SearchResultsSnapshot s;
        s.searchText = "budget";
        s.navigationApplies = true;
        s.displayed = std::move(displayed);
        s.selectedIDs = std::move(selected);
        m_view->presentFixture(s);
    }
    SearchSelectionBar& bar() { return *m_view->selectionBar(); }
    QWidget* find(const char* identifier) { return test::find(m_view.get(), QString::fromUtf8(identifier)); }
    // Asks whether the widget would be visible within the view, so the answer depends on hidden
    // parents up to the view and not on the window itself. The identifier has to exist, since the
    // result of find() is dereferenced.
    bool shown(const char* identifier) { return find(identifier)->isVisibleTo(m_view.get()); }

    test::TemporaryAppState m_temporary;
    QSettings m_settings;
    std::shared_ptr<test::RecordingSearchSelectionExports> m_exports =
        std::make_shared<test::RecordingSearchSelectionExports>();
    std::unique_ptr<TranscriptSearchResultsView> m_view;
};

TEST_F(SearchSelectionBarTest, PaddingStepperStopsAtItsBoundsAndEveryEditWritesTheFourKeys) {
    const SearchMatch a = video("/Media/a.mov", 0, 10, 12, "one");
    show({a}, {a.id()});
    bar().showExportOptions();
    ExportOptionsPopover* popover = bar().exportOptionsPopover();
    ASSERT_NE(popover, nullptr);
    QDoubleSpinBox* stepper = popover->paddingStepper();
    EXPECT_EQ(stepper->value(), 0.5) << "the default padding";
    EXPECT_EQ(stepper->text(), QStringLiteral("0.5s"));
    stepper->stepDown();
    EXPECT_EQ(stepper->text(), QStringLiteral("0.0s"));
    // The first step down has already reached 0.0, so this one presses against the lower bound.
    stepper->stepDown();
    EXPECT_EQ(stepper->value(), 0.0) << "never below 0";
    EXPECT_EQ(bar().exportOptions().paddingSeconds, 0.0);
    EXPECT_EQ(m_settings.value(kClipExportPaddingSecondsKey).toDouble(), 0.0);
    // At half a second a step, ten steps lead from 0 to 5.0. The remaining four must leave the
    // value there.
    for (int i = 0; i < 14; ++i) stepper->stepUp();
    EXPECT_EQ(stepper->value(), 5.0) << "never above 5";
    EXPECT_EQ(m_settings.value(kClipExportPaddingSecondsKey).toDouble(), 5.0);
    popover->stripToggle()->setChecked(false);
    // The mode buttons are registered under the enum's numeric value, so the group can be asked
    // for a mode directly.
    popover->modeGroup()->button(int(ClipExportMode::original))->setChecked(true);
    popover->sidecarToggle()->setChecked(false);
    // All four keys, as the next load reads them.
    ClipExportOptions expected;
    expected.mode = ClipExportMode::original;
    expected.paddingSeconds = 5;
    expected.writesSidecar = false;
    expected.stripsIdentifyingMetadata = false;
    EXPECT_EQ(ClipExportOptions::load(m_settings), expected);
    // Checks the presence of each key by itself, because a missing one could go unnoticed in the
    // comparison above if its default happened to match.
    for (const char* key : {kClipExportModeKey, kClipExportPaddingSecondsKey, kClipExportWritesSidecarKey,
                            kClipExportStripsIdentifyingMetadataKey})
        EXPECT_TRUE(m_settings.contains(key)) << key;
    EXPECT_NE(popover->modeDescription()->text().indexOf(QStringLiteral("keyframe")), -1);
    // The padding reaches the destination identity and the plan.
    EXPECT_EQ(bar().destinationKey(), "1-5");
}

TEST_F(SearchSelectionBarTest, ProgressReplacesTheActionsAndCancelTurnsIntoADisabledCancelling) {
    const SearchMatch a = video("/Media/a.mov", 0, 10, 12, "one");
    const SearchMatch b = video("/Media/a.mov", 1, 100, 104, "two");
    show({a, b}, {a.id(), b.id()});
    EXPECT_EQ(bar().bar()->title(), QStringLiteral("2 matches selected"));
    // With the default padding of 0.5 the hits become 9.5 to 12.5 and 99.5 to 104.5, which is 3 s
    // plus 5 s, hence 00:08 instead of the 6 s of the bare hits.
    EXPECT_EQ(bar().bar()->detail(), QStringLiteral("1 file \u00B7 2 Moments \u00B7 00:08"));
    auto* exportButton = qobject_cast<QPushButton*>(find(SearchSelectionBar::kExportIdentifier));
    ASSERT_NE(exportButton, nullptr);
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export 2 Moments"));
    EXPECT_TRUE(shown("transcript-search.play-selected"));
    EXPECT_FALSE(shown(SearchSelectionBar::kCancelExportIdentifier));

    test::click(exportButton);
    ASSERT_EQ(m_exports->exports.size(), 1u);
    // Both ranges travel under a single entry for the file, in order and already padded, and they
    // stay separate because they do not overlap.
    EXPECT_EQ(m_exports->exports[0].selections,
              (std::vector<SourceClipRanges>{{"/Media/a.mov", {{9.5, 12.5}, {99.5, 104.5}}}}));
    EXPECT_FALSE(m_exports->exports[0].forceAsk) << "a plain click leaves the choice to the destination rule";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(SearchSelectionBar::kCancelExportIdentifier); }, test::eventWaitMs()));
    EXPECT_FALSE(shown("transcript-search.play-selected")) << "the actions are hidden while exporting";
    auto* progress = qobject_cast<QLabel*>(find(SearchSelectionBar::kProgressIdentifier));
    // No progress text has been set on the service, so the row falls back to its general wording.
    EXPECT_EQ(progress->text(), QStringLiteral("Exporting\u2026"));
    auto* cancel = qobject_cast<QPushButton*>(find(SearchSelectionBar::kCancelExportIdentifier));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel Export"));
    EXPECT_TRUE(cancel->isEnabled());
    test::click(cancel);
    EXPECT_EQ(m_exports->cancels, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->text() == QStringLiteral("Cancelling\u2026"); }, test::eventWaitMs()))
        << cancel->text().toStdString();
    EXPECT_FALSE(cancel->isEnabled());

    // The service settles: the actions return.
    m_exports->setStatus({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("transcript-search.play-selected"); }, test::eventWaitMs()));
    EXPECT_FALSE(shown(SearchSelectionBar::kCancelExportIdentifier));
}

TEST_F(SearchSelectionBarTest, OutcomeLinkFollowsAnExportFromTheBarUntilTheSelectionChanges) {
    const SearchMatch a = video("/Media/a.mov", 0, 10, 12, "one");
    const SearchMatch b = video("/Media/b.mov", 0, 20, 22, "two");
    show({a, b}, {a.id(), b.id()});
    // An outcome the bar did not ask for stays hidden.
    m_exports->setStatus({.outputs = {"/o/old.mp4"}});
    EXPECT_FALSE(shown(SearchSelectionBar::kSavedFilesIdentifier));

    test::click(find(SearchSelectionBar::kExportIdentifier));
    ASSERT_EQ(m_exports->exports.size(), 1u);
    EXPECT_FALSE(shown(SearchSelectionBar::kSavedFilesIdentifier)) << "not while exporting";
    // The status is no longer exporting and carries outputs as well as a note, so the link and the
    // note have to appear together.
    m_exports->setStatus({.outputs = {"/o/a.mp4", "/o/b.mp4"}, .note = "1 Moment failed to export."});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(SearchSelectionBar::kSavedFilesIdentifier); }, test::eventWaitMs()));
    auto* link = qobject_cast<QPushButton*>(find(SearchSelectionBar::kSavedFilesIdentifier));
    EXPECT_EQ(link->text(), QStringLiteral("Show 2 saved files in File Manager"));
    EXPECT_TRUE(shown(SearchSelectionBar::kNoteIdentifier));
    test::click(link);
    EXPECT_EQ(m_exports->reveals, 1);

    // The displayed rows stay the same and only the selection shrinks. The service still holds its
    // finished status, so the link disappears because the bar lets go of the outcome and not
    // because the outputs are gone.
    show({a, b}, {a.id()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(SearchSelectionBar::kSavedFilesIdentifier); }, test::eventWaitMs()));
    EXPECT_FALSE(shown(SearchSelectionBar::kNoteIdentifier));
    EXPECT_FALSE(m_view->interaction().showsExportResult());
}

TEST_F(SearchSelectionBarTest, CopyTextLeavesTheClipboardAloneForImagesOnly) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const SearchMatch x = image("/Media/x.jpg");
    const SearchMatch y = image("/Media/y.png");
    show({x, y}, {x.id(), y.id()});
    clipboard->setText(QStringLiteral("kept"));
    // value(0) returns a null pointer for an empty list instead of failing, so the check below can
    // report a missing action.
    QAction* copyText = bar().moreActionsMenu()->actions().value(0);
    ASSERT_NE(copyText, nullptr);
    ASSERT_EQ(copyText->text(), QStringLiteral("Copy Text"));
    copyText->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    // Images only: nothing to play or export, but they merge.
    EXPECT_FALSE(find("transcript-search.play-selected")->isEnabled());
    EXPECT_FALSE(find(SearchSelectionBar::kExportIdentifier)->isEnabled());
    EXPECT_TRUE(find("transcript-search.merge-supercut")->isEnabled());

    const SearchMatch a = video("/Media/a.mov", 0, 10, 12, "the \x01" "budget\x02");
    // The action fetched earlier is used again after the selection changes, so it has to survive
    // the new snapshot and read the current selection when triggered. The image adds neither text
    // nor an empty line.
    show({x, a}, {x.id(), a.id()});
    copyText->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("the budget"));
    bool tagsNamed = false;
    for (QAction* action : bar().moreActionsMenu()->actions())
        tagsNamed = tagsNamed || action->objectName() == QStringLiteral("transcript-search.tags");
    EXPECT_TRUE(tagsNamed);
}

TEST_F(SearchSelectionBarTest, ExportWithAnEmptyPlanDoesNothingAndContextMenusReplaceAnUnselectedRow) {
    const SearchMatch x = image("/Media/x.jpg");
    const SearchMatch a = video("/Media/a.mov", 0, 10, 12, "one");
    show({x, a}, {x.id()});
    // Called directly because the export button is disabled for an image. The plan has no range,
    // so the call returns false and the service is not reached.
    EXPECT_FALSE(bar().actions().exportSelected(bar().exportOptions(), false));
    EXPECT_TRUE(m_exports->exports.empty());

    // The menu is made without a parent, so the test owns it and deletes it through the
    // unique_ptr.
    std::unique_ptr<QMenu> menu(m_view->matchContextMenu(a, nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Play"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Export Moment"));
    // The image is still selected at this point. The action first makes the clicked row the whole
    // selection and then exports it, so only the video's range of 10 - 0.5 to 12 + 0.5 is
    // recorded.
    menu->actions()[1]->trigger();
    EXPECT_EQ(m_temporary.state->search().selectedSearchMatchIDs(), std::set<std::string>{a.id()});
    ASSERT_EQ(m_exports->exports.size(), 1u);
    EXPECT_FALSE(m_exports->exports[0].forceAsk) << "the context menu never asks";
    EXPECT_EQ(m_exports->exports[0].selections, (std::vector<SourceClipRanges>{{"/Media/a.mov", {{9.5, 12.5}}}}));
}

}  // namespace search_selection_bar_test
}  // namespace tovrin
