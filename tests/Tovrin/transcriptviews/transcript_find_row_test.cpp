/*
 * Drives a shown transcript sidebar through real key presses and button clicks, then checks what
 * its find row displays and what the model and selection hold. The fixture loads four rows and
 * keeps the sidebar, the shared interaction object and the find row together for each test. Typed
 * text reaches the model only after a pause, so tests either wait for pending work to finish or
 * press Return to apply it at once. Focus needs an exposed, activated window, which is why setup
 * shows the sidebar before any test runs.
 */
#include "Tovrin/searchresults/native_query_text_field.h"
#include "Tovrin/transcriptviews/transcript_find_row.h"
#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/automation.h"

#include "tests/support/event_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// A shown panel with four rows, two of them holding "budget".
class TranscriptFindRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TranscriptSidebarParameters p;
        p.interaction = &interaction;
        p.mediaURL = "/media/Meeting.mov";
        sidebar.setParameters(p);
        sidebar.setSegments({{0, 0, 2, std::nullopt, "hello budget"},
                             {1, 3, 2, std::nullopt, "the plan"},
                             {2, 6, 2, std::nullopt, "budget again"},
                             {3, 9, 2, std::nullopt, "thanks"}});
        sidebar.resize(320, 480);
        sidebar.show();
        sidebar.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar, test::eventWaitMs()));
        find = sidebar.findRow();
        ASSERT_NE(find, nullptr);
    }
    NativeQueryTextField& field() const { return *find->field(); }
    TranscriptSidebarModel& model() const { return *sidebar.model(); }
    // A missing probe returns an empty string, which would compare equal to an expected "".
    // ADD_FAILURE still fails the test in that case without stopping it.
    QString probe(const char* id) const {
        for (Probe* probe : sidebar.findChildren<Probe*>())
            if (probe->identifier() == QString::fromUtf8(id)) return probe->text();
        ADD_FAILURE() << "no probe " << id;
        return {};
    }
    // Waits for both the query and the row rebuild, because row counts read after the query alone
    // could still be the old ones. A timeout here ends only this helper; the calling test runs on,
    // already marked failed.
    void typeAndSettle(const char* text) {
        field().setFocus();
        QTest::keyClicks(&field(), QString::fromUtf8(text));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().isQueryPending() && !model().isRebuildPending(); }, test::eventWaitMs()));
    }

    // Declared before the sidebar, which holds a pointer to it, so that it is destroyed after the
    // sidebar.
    TranscriptPanelInteraction interaction;
    TranscriptSidebarView sidebar;
    TranscriptFindRow* find = nullptr;
};

TEST_F(TranscriptFindRowTest, TheFieldHasItsPromptIdentifierAndTheButtonsTheirShortcutHelps) {
    EXPECT_EQ(field().prompt(), "Find in transcript");
    EXPECT_EQ(automationIdentifier(&field()), "transcript.panel.find");
    EXPECT_EQ(field().capabilities().supportedFields, CanonicalSearchCapabilities::transcriptText().supportedFields);
    EXPECT_EQ(find->previousButton()->toolTip(), "Previous Match (Ctrl+Shift+G)");
    EXPECT_EQ(find->nextButton()->toolTip(), "Next Match (Ctrl+G)");
    EXPECT_EQ(find->clearButton()->accessibleName(), "Clear Search");
    // Nothing typed: no status, no buttons, no action row; the footer counts the rows.
    EXPECT_TRUE(find->isVisible());
    EXPECT_FALSE(find->status()->isVisible());
    EXPECT_FALSE(find->previousButton()->isVisible());
    EXPECT_FALSE(find->actionRow()->isVisible());
    EXPECT_EQ(find->rowCount()->text(), "4 rows");
}

TEST_F(TranscriptFindRowTest, ReturnBeforeTheTextSettlesSearchesAtOnceAndThenSteps) {
    field().setFocus();
    QTest::keyClicks(&field(), QStringLiteral("budget"));
    EXPECT_TRUE(model().isQueryPending());
    // The first Return applies the pending text instead of stepping, so the status starts at "1 of
    // 2". The next Return moves to 2 and Shift+Return goes back to 1.
    QTest::keyClick(&field(), Qt::Key_Return);
    // Applied without waiting out the pause.
    EXPECT_FALSE(model().isQueryPending());
    EXPECT_EQ(model().settledSearchText(), "budget");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find->status()->text() == "1 of 2"; }, test::eventWaitMs()));
    EXPECT_TRUE(find->previousButton()->isEnabled());
    EXPECT_EQ(probe("transcript.panel.find-status"), "1 of 2");
    QTest::keyClick(&field(), Qt::Key_Return);
    EXPECT_EQ(find->status()->text(), "2 of 2");
    QTest::keyClick(&field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(find->status()->text(), "1 of 2");
    EXPECT_EQ(find->matchSummary()->text(), "2 matches");
}

TEST_F(TranscriptFindRowTest, EscapeEmptiesTheFieldThenMovesTheKeyboardToTheRows) {
    typeAndSettle("plan");
    ASSERT_TRUE(field().hasFocus());
    EXPECT_EQ(probe(kTranscriptPanelFindFocusProbeID), "focused");
    // With text present, Escape clears it and leaves focus in the field. The second press finds
    // the field empty and hands focus to the list, which also empties the focus probe.
    QTest::keyClick(&field(), Qt::Key_Escape);
    EXPECT_EQ(field().text(), "");
    EXPECT_EQ(model().searchText(), "");
    EXPECT_TRUE(field().hasFocus());
    QTest::keyClick(&field(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.list()->hasFocus(); }, test::eventWaitMs()));
    EXPECT_TRUE(interaction.isKeyboardFocused());
    EXPECT_EQ(probe(kTranscriptPanelFindFocusProbeID), "");
}

TEST_F(TranscriptFindRowTest, MatchesOnlyShowsTheMatchesAndClearingShowsEveryRowAgain) {
    typeAndSettle("budget");
    ASSERT_TRUE(find->matchesOnlyBox()->isVisible());
    find->matchesOnlyBox()->click();
    EXPECT_EQ(sidebar.rowModel()->rowCount(), 2);
    EXPECT_EQ(probe("transcript.panel.rows"), "2");
    EXPECT_EQ(find->rowCount()->text(), "2 of 4 rows");
    // Select All takes both matches; with two rows selected Matches only cannot change.
    find->selectAllButton()->click();
    // These are segment IDs, not row positions: the filtered list has rows 0 and 1, which carry
    // segments 0 and 2.
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<std::int64_t>{0, 2}));
    EXPECT_FALSE(find->matchesOnlyBox()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.list()->hasFocus(); }, test::eventWaitMs()));
    find->clearButton()->click();
    // The full list returns through a later rebuild, so the row count is awaited before the labels
    // are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.rowModel()->rowCount() == 4; }, test::eventWaitMs()));
    EXPECT_EQ(find->rowCount()->text(), "4 rows");
    EXPECT_FALSE(find->status()->isVisible());
    EXPECT_FALSE(find->matchesOnlyBox()->isVisible());
    EXPECT_TRUE(model().showsMatchesOnly());  // clearing leaves it on for the next search
}

TEST_F(TranscriptFindRowTest, AFocusRequestPutsTheKeyboardInTheFieldOneQueuedCallLater) {
    sidebar.list()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.list()->hasFocus(); }, test::eventWaitMs()));
    model().requestFindFocus();
    // No events have run since the request, so the field must not have focus yet. The wait below
    // runs the event loop and lets the queued call through.
    EXPECT_FALSE(field().hasFocus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return field().hasFocus(); }, test::eventWaitMs()));
    EXPECT_EQ(probe(kTranscriptPanelFindFocusProbeID), "focused");
}

}  // namespace
}  // namespace tovrin
