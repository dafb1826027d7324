// The panel's sections around its rows, offscreen: the partial-transcript
// banner, the selection summary bar with Clear and the spans sent to the
// host, and the Moment range editor saving through a scripted tag
// controller, open on every refusal; what appears above the rows moves
// neither the rows nor the bar under them, and the bar's title wraps
// before it is cut.
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/transcriptviews/transcript_selection_actions.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/searchresults/selection_action_bar.h"
#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptviews/transcript_partial_banner_view.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/automation.h"

#include "tests/support/event_wait.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QCursor>
#include <QListView>
#include <QScrollBar>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

constexpr char kMedia[] = "/media/Walk.mov";
const std::string kTagID = "7d1a8b52-0c4e-4f0b-9a57-2f4c1f0e9b10";

// Fields run id, start, length. Rows 0 and 1 touch (0 to 2, then 2 to 3) and row 2 stands apart
// (10 to 12), so selecting all three gives two spans, 0 to 3 and 10 to 12, of five seconds
// together. The bar's figures below rest on these times.
const std::vector<TranscriptSegment> kRows = {
    {0, 0, 2, std::nullopt, "Alpha"},
    {1, 2, 1, std::nullopt, "Beta"},
    {2, 10, 2, std::nullopt, "Gamma"},
};

// Answers each save as told, at once or on a later turn.
class ScriptedEdits final : public MomentEditTagController {
public:
    std::optional<std::string> answer;  // the message a refusal sets; none: stored
    bool later = false;
    std::vector<std::pair<MomentInterval, MomentInterval>> asked;  // old, new

    std::optional<std::string> errorMessage() const override { return m_message; }
    // Records the request before answering, so a test can count requests even while an answer is
    // pending. The closure holds a copy of done because a queued answer runs after this call has
    // returned.
    void replaceMomentRange(const std::filesystem::path&, std::set<Uuid> tagIDs, const MomentInterval& range,
                            const MomentInterval& newRange, const std::string& actionName,
                            UserTagController::EditDone done) override {
        EXPECT_EQ(actionName, "Edit Moment");
        EXPECT_EQ(tagIDs.size(), 1u);
        asked.emplace_back(range, newRange);
        const auto finish = [this, done] {
            // The message is set before done runs, so a caller that reads errorMessage() from
            // inside done gets this answer and not the one before. The answer field is read here
            // and not when the save was asked: a test must leave it alone until a queued answer
            // has come.
            m_message = answer;
            done(!answer.has_value());
        };
        // With qApp as its context the queued call waits for a later turn of the event loop, so
        // the caller first sees its save still pending.
        if (later) QMetaObject::invokeMethod(qApp, finish, Qt::QueuedConnection);
        else finish();
    }

private:
    std::optional<std::string> m_message;
};

// A sidebar wired to real collaborators, with a parameter set p that tests change and hand over
// again. Members are destroyed in reverse order, so the sidebar goes before the interaction, the
// coordinator and the export service its parameters point at; keep it declared after them.
class TranscriptStackView : public ::testing::Test {
protected:
    void SetUp() override {
        p.interaction = &interaction;
        p.mediaURL = kMedia;
        p.transcription = &coordinator;
        // The duration is also the end of the last row, 10 + 2.
        p.mediaDuration = 12;
        p.onSeek = [](double) {};
        p.onSelectionSpans = [this](const std::vector<ClipSelectionSpan>& s) { spans.push_back(s); };
        sidebar.setParameters(p);
        sidebar.setSegments(kRows);
        sidebar.resize(320, 420);
    }
    // Tests edit single fields of p and call this, so every other field keeps the value it had.
    void reparameter() { sidebar.setParameters(p); }
    // Asks for visibility relative to the sidebar, so it also works in tests that never show the
    // sidebar itself. An absent widget counts as not shown: a false result does not tell hidden
    // from missing, nor from a mistyped identifier.
    bool shows(const char* id) {
        QWidget* found = findByIdentifier(&sidebar, id);
        return found && found->isVisibleTo(&sidebar);
    }

    TranscriptPanelInteraction interaction;
    TranscriptionCoordinator coordinator{nullptr, nullptr, nullptr, nullptr, {}, {}, nullptr, {}};
    TaskLauncher launcher{1};
    // The rule store factory yields a null store. outputs and launcher come before exports because
    // its constructor is given both.
    OutputDestinationService outputs{launcher, [] { return std::shared_ptr<OutputRuleStoring>(); }};
    ClipExportService exports{outputs, ClipExportWorker{}, ClipExportBoundaryHooks{}, {}, launcher};
    TranscriptSidebarParameters p;
    TranscriptSidebarView sidebar;
    // One entry for each call of onSelectionSpans: the size counts the notifications and back() is
    // the latest selection sent.
    std::vector<std::vector<ClipSelectionSpan>> spans;
};

TEST_F(TranscriptStackView, TheBannerAppearsOnlyForAPartialStatusOfTheLoadedPath) {
    TranscriptSummary partial;
    partial.completionState = TranscriptCompletion::State::partial;
    // These two come out in the banner as minutes and seconds: 300 is 05:00, and 70 is 01:10.
    partial.durationSeconds = 300;
    partial.finalizedThroughSeconds = 70;
    const std::string path = canonicalMediaPathOf(kMedia);
    // Statuses are keyed by canonical path, so both keys go through canonicalMediaPathOf; a raw
    // path could miss the entry for the loaded file.
    coordinator.setStatusByPath({{canonicalMediaPathOf("/media/Other.mov"), TranscriptStatus::partial(partial)}});
    EXPECT_FALSE(shows(kTranscriptPanelPartialID)) << "another file's status";

    coordinator.setStatusByPath({{path, TranscriptStatus::partial(partial)}});
    ASSERT_TRUE(shows(kTranscriptPanelPartialID));
    // The pointer is used again after new parameters and new statuses, so the panel has to update
    // this one banner in place and not build another.
    TranscriptPartialBannerView* banner = sidebar.partialBanner();
    EXPECT_EQ(banner->progressLabel()->text(),
              "Tovrin transcribed through 01:10 of 05:00. The remaining audio could not be completed.");
    // No failureCode is set yet, so this is the code the banner falls back on; further down a code
    // of the summary's own takes its place.
    EXPECT_EQ(banner->codeLabel()->text(), "Error code: TVR-TRN-0003");
    EXPECT_FALSE(shows(kTranscriptPanelPartialRetryID)) << "the host offers no retry";

    int retried = 0;
    p.onRetryRemaining = [&] { ++retried; };
    // The retry button follows from the callback alone: the status is unchanged, and handing over
    // p with onRetryRemaining set is enough to bring it up.
    reparameter();
    ASSERT_TRUE(shows(kTranscriptPanelPartialRetryID));
    banner->retryButton()->click();
    EXPECT_EQ(retried, 1);

    partial.failureCode = "TVR-TRN-0042";
    coordinator.setStatusByPath({{path, TranscriptStatus::partial(partial)}});
    EXPECT_EQ(banner->codeLabel()->text(), "Error code: TVR-TRN-0042");
    // The summary still says partial inside, but the status is now transcribed. The banner has to
    // go by the status.
    coordinator.setStatusByPath({{path, TranscriptStatus::transcribed(partial)}});
    EXPECT_FALSE(shows(kTranscriptPanelPartialID));

    // The banner follows the loaded file, not the statuses alone.
    coordinator.setStatusByPath({{path, TranscriptStatus::partial(partial)}});
    p.mediaURL = "/media/Other.mov";
    reparameter();
    EXPECT_FALSE(shows(kTranscriptPanelPartialID));
}

// The destination arrives after the bar is drawn: its line gets room in the
// bar rather than being placed below the summary's old height.
TEST_F(TranscriptStackView, TheDestinationLineGetsRoomWhenItsLabelArrives) {
    p.clipExports = &exports;
    // The future is already finished, yet the test still waits below, since the label need not be
    // there in the turn in which the selection is made.
    p.clipDestinationName = [](bool) {
        return QtFuture::makeReadyFuture(std::optional<std::string>("Outputs"));
    };
    reparameter();
    sidebar.resize(300, 420);
    sidebar.show();
    interaction.select(0, SelectionClickModifier::plain);
    // The range click extends from the anchor the plain click set, so rows 0 and 1 are selected.
    interaction.select(1, SelectionClickModifier::range);
    ASSERT_TRUE(shows(kTranscriptPanelSelectionID));
    // Looks the label up by its text on each call, because it may not exist or may not have its
    // text until the name has arrived.
    const auto destination = [&]() -> ElidingLabel* {
        for (ElidingLabel* label : sidebar.selectionBar()->findChildren<ElidingLabel*>())
            if (label->text().startsWith("Destination: ")) return label;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return destination() != nullptr; }, test::eventWaitMs()));
    ElidingLabel* line = destination();
    EXPECT_EQ(line->text(), "Destination: Outputs");
    // QRect::bottom() is y + height - 1, hence the strict comparison: a line at y 20 and 16 high
    // has its bottom at 35 and just fits a row 36 high.
    const auto fits = [&] {
        const QWidget* row = line->parentWidget();
        return line->isVisible() && line->height() > 0 && line->geometry().bottom() < row->height();
    };
    EXPECT_TRUE(QTest::qWaitFor(fits, test::eventWaitMs())) << "line at " << line->geometry().y() << "+" << line->height()
                                             << " in a row " << line->parentWidget()->height() << " high";
    // The result line below the bar takes room of its own.
    sidebar.selectionActions()->exportSelection(false);
    // How the export ends does not matter here, only that its result line shows. That line needs
    // height too, so the destination line is measured again afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.selectionActions()->resultLine()->isVisible(); }, test::eventWaitMs()));
    EXPECT_TRUE(QTest::qWaitFor(fits, test::eventWaitMs())) << "line at " << line->geometry().y() << "+" << line->height()
                                             << " in a row " << line->parentWidget()->height() << " high";
}

TEST_F(TranscriptStackView, TheSelectionBarSumsUpTheRowsAndClearEmptiesTheSelection) {
    sidebar.show();
    // Guards the back() that follows, which is undefined on an empty vector.
    ASSERT_FALSE(spans.empty());
    EXPECT_TRUE(spans.back().empty()) << "appearing sends no spans";
    spans.clear();

    // Without clip export: no bar, and empty spans on every change.
    interaction.select(0, SelectionClickModifier::plain);
    interaction.select(1, SelectionClickModifier::range);
    EXPECT_FALSE(shows(kTranscriptPanelSelectionID));
    // Two clicks, two notifications, both empty: the comparison pins the number of calls as well
    // as their content.
    EXPECT_EQ(spans, (std::vector<std::vector<ClipSelectionSpan>>{{}, {}}));

    p.clipExports = &exports;
    reparameter();
    // Drops whatever the new parameters sent, so that what follows comes from the toggle and the
    // padding change.
    spans.clear();
    // Toggle adds row 2 to rows 0 and 1, which are still selected from before the bar existed;
    // hence three segments in the title.
    interaction.select(2, SelectionClickModifier::toggle);
    ASSERT_TRUE(shows(kTranscriptPanelSelectionID));
    SelectionActionBar* bar = sidebar.selectionBar();
    EXPECT_EQ(bar->title(), "3 transcript segments selected");
    // Kept for the last lines of the test, because setting the options also changes the stored
    // preference.
    const double padding = sidebar.exportOptions().paddingSeconds;
    ClipExportOptions unpadded = sidebar.exportOptions();
    unpadded.paddingSeconds = 0;
    sidebar.setExportOptions(unpadded);
    // Without padding the numbers are those of the rows: 0 to 3 and 10 to 12 make two Moments, and
    // 3 + 2 seconds read 00:05.
    EXPECT_EQ(bar->detail(), QStringLiteral("2 Moments \u00b7 00:05"));
    ASSERT_FALSE(spans.empty());
    // Touching rows merge into one span and their texts are joined by a space; the gap from 3 to
    // 10 starts a new span.
    EXPECT_EQ(spans.back(), (std::vector<ClipSelectionSpan>{{{0, 3}, "Alpha Beta"}, {{10, 12}, "Gamma"}}))
        << "a padding change sends the spans again";
    EXPECT_TRUE(shows(kTranscriptPanelSelectionActionsID));

    bar->clearButton()->click();
    EXPECT_TRUE(interaction.selectedSegmentIDs().empty());
    // The anchor goes too, otherwise a later range click would extend from a row that is no longer
    // selected.
    EXPECT_EQ(interaction.selectionAnchorID(), std::nullopt);
    EXPECT_FALSE(shows(kTranscriptPanelSelectionID));
    EXPECT_TRUE(spans.back().empty());
    unpadded.paddingSeconds = padding;
    sidebar.setExportOptions(unpadded);  // leave the stored preference as it was
}

// The user selected rows and reaches for Tags… in the bar; meanwhile a
// tagged range's line, then a second, then many appear above the rows.
// Neither the button nor the rows under the pointer move: the rows scroll
// instead, and past three lines the tagged ranges scroll too.
TEST_F(TranscriptStackView, LinesAppearingAboveTheRowsMoveNeitherTheRowsNorTheSelectionBar) {
    std::vector<TranscriptSegment> rows;
    // Starts run from 0 to 55 in steps of five, each row four seconds long. Row 5, the one watched
    // below, is 25 to 29.
    for (int i = 0; i < 12; ++i)
        rows.push_back({i, 5.0 * i, 4, std::nullopt, "Row number " + std::to_string(i) + " of the walk"});
    p.clipExports = &exports;
    p.onTagRanges = [](const std::vector<MomentInterval>&) {};
    reparameter();
    sidebar.setSegments(rows);
    // As short as a viewer's panel in a window at its least height.
    sidebar.resize(320, 330);
    sidebar.show();
    QCoreApplication::processEvents();
    interaction.select(4, SelectionClickModifier::plain);
    interaction.select(5, SelectionClickModifier::range);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shows(kTranscriptPanelSelectionID));
    QToolButton* tags = sidebar.selectionActions()->tagsButton();
    ASSERT_NE(tags, nullptr);
    ASSERT_TRUE(tags->isVisible());
    // Positions are taken in the sidebar's coordinates, so a widget keeps its value only if it
    // stays put in the panel, whichever parent moved.
    const auto at = [&](QWidget* widget) { return widget->mapTo(&sidebar, QPoint()); };
    QListView* list = sidebar.list();
    list->scrollTo(list->model()->index(5, 0));
    QCoreApplication::processEvents();
    // visualRect is relative to the viewport and shifts as the list scrolls. Mapped to the
    // sidebar, a list pushed down by 20 and scrolled by 20 gives the same top as before.
    const auto rowTop = [&] { return list->viewport()->mapTo(&sidebar, list->visualRect(list->model()->index(5, 0)).topLeft()).y(); };
    // Both baselines are read once, before any line appears. Every round compares with them, so
    // small shifts cannot add up unnoticed.
    const QPoint button = at(tags);
    const int row = rowTop();

    // One and two lines stay below the three the panel makes room for; six go past it, which the
    // check after the loop needs.
    for (const int lines : {1, 2, 6}) {
        SCOPED_TRACE(lines);
        std::vector<ViewerTagRange> ranges;
        for (int i = 0; i < lines; ++i)
            // Later in the file than the rows in view: their rows take the tags' chips.
            ranges.push_back({MomentInterval(50 + 5 * i, 54 + 5 * i), {"Tag " + std::to_string(i)}, {kTagID}});
        p.tagRanges = ranges;
        reparameter();
        QCoreApplication::processEvents();
        ASSERT_TRUE(shows(kTranscriptSidebarRangesID));
        EXPECT_EQ(at(tags), button) << "Tags… stayed under the pointer";
        EXPECT_TRUE(sidebar.rect().contains(QRect(at(tags), tags->size()))) << "and in the panel";
        EXPECT_EQ(rowTop(), row) << "the selected row stayed where it was";
    }
    QWidget* ranges = findByIdentifier(&sidebar, kTranscriptSidebarRangesID);
    QWidget* frame = ranges->parentWidget()->parentWidget();  // the scroll area's viewport, then the area
    EXPECT_LT(frame->height(), ranges->height()) << "six lines scroll in the room of three";
}

// Rows nobody is at (the list at its top, the pointer elsewhere) keep their
// first row in view when a line appears above them.
TEST_F(TranscriptStackView, ARowListAtItsTopKeepsItsFirstRowWhenALineAppearsAbove) {
    std::vector<TranscriptSegment> rows;
    // Many rows, because a list that fits its panel has no scroll range and its value would be 0
    // whatever happened.
    for (int i = 0; i < 30; ++i) rows.push_back({i, 2.0 * i, 2, std::nullopt, "Row " + std::to_string(i)});
    sidebar.setSegments(rows);
    sidebar.resize(320, 420);
    sidebar.show();
    // Puts the pointer left of and above the sidebar: a pointer over the rows would make this the
    // case of the test before, where the list scrolls to hold a row still.
    QCursor::setPos(sidebar.mapToGlobal(QPoint(-50, -50)));
    QCoreApplication::processEvents();
    QListView* list = sidebar.list();
    ASSERT_EQ(list->verticalScrollBar()->value(), 0);
    p.tagRanges = {{MomentInterval(10, 11), {"Quay"}, {kTagID}}};
    reparameter();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shows(kTranscriptSidebarRangesID));
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // A point just inside the viewport's top left corner. It checks the row really on top, which
    // the scroll value alone does not name.
    EXPECT_EQ(list->indexAt(QPoint(4, 2)).row(), 0) << "the first row is the top one";
}

// In a panel as narrow as the audio viewer's, the fixed wording of the bar's
// title wraps rather than being cut.
TEST_F(TranscriptStackView, TheSelectionTitleWrapsInANarrowPanelRatherThanBeingCut) {
    p.clipExports = &exports;
    reparameter();
    sidebar.resize(200, 420);
    sidebar.show();
    interaction.select(0, SelectionClickModifier::plain);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shows(kTranscriptPanelSelectionID));
    ElidingLabel* title = nullptr;
    // The bar holds several eliding labels, so the title is picked by its full text. text() is the
    // whole wording, shownText() what is drawn of it.
    for (ElidingLabel* label : sidebar.selectionBar()->findChildren<ElidingLabel*>())
        if (label->text() == sidebar.selectionBar()->title()) title = label;
    ASSERT_NE(title, nullptr);
    // A wrapped label's new height can post a further layout request, so posted events are sent
    // several times to let the sizes settle.
    for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents();
    EXPECT_EQ(title->text(), "1 transcript segments selected");
    EXPECT_EQ(title->shownText(), title->text()) << "the whole title shows";
    EXPECT_TRUE(title->shownToolTip().isEmpty()) << "uncut: no tooltip needed";
    // Narrower than its lines hold: cut, and the tooltip has it whole.
    sidebar.selectionBar()->resize(90, sidebar.selectionBar()->height());
    // The bar is resized first and the title after it, since the bar's own layout could place the
    // title again and undo the narrow width.
    title->resize(40, title->height());
    EXPECT_NE(title->shownText(), title->text());
    EXPECT_EQ(title->shownToolTip(), title->text());
}

TEST_F(TranscriptStackView, LeavingTheScreenClearsTheMatchMarksAndTakesTheKeyboardFromTheRows) {
    std::vector<std::vector<TranscriptMatchMark>> marks;
    p.onSearchMatches = [&](const std::vector<TranscriptMatchMark>& m) { marks.push_back(m); };
    reparameter();
    sidebar.show();
    // Set before the counter is connected, so the one write counted below is the one hide() makes.
    interaction.setKeyboardFocused(true);
    int focusWrites = 0;
    QObject::connect(&interaction, &ObservableObject::changed, &sidebar, [&](PropertyId id) {
        if (id == TranscriptPanelInteraction::keyboardFocusKey) ++focusWrites;
    });
    // Forgets the marks sent by the new parameters and by showing, so the last entry afterwards
    // must come from hiding.
    marks.clear();
    sidebar.hide();
    ASSERT_FALSE(marks.empty());
    EXPECT_TRUE(marks.back().empty());
    EXPECT_FALSE(interaction.isKeyboardFocused());
    EXPECT_EQ(focusWrites, 1);

    sidebar.show();
    sidebar.hide();
    EXPECT_EQ(focusWrites, 1) << "a flag already off is not written";
}

// The Moment from 2 to 3 is exactly row 1 of kRows. Its range is what the controller later
// receives as the old one.
MomentEditRequest walkMoment() {
    MomentEditRequest request;
    request.url = kMedia;
    request.tagIDs = {kTagID};
    request.tagNames = {"Bridge"};
    request.range = MomentInterval(2, 3);
    request.duration = 12;
    return request;
}

TEST_F(TranscriptStackView, TheMomentEditorSavesThroughTheControllerAndStaysOpenOnEveryRefusal) {
    ScriptedEdits edits;
    p.momentEdits = &edits;
    reparameter();
    sidebar.show();
    // The later flag covers both orders: an answer that arrives inside the save call, and one that
    // arrives after it has returned.
    const struct {
        const char* what;
        std::optional<std::string> answer;
        bool later;
    } refusals[] = {
        {"verification error", UserTagController::kStorageUnreadableChangeMessage, true},
        {"no source", UserTagController::kStaleChangeMessage, false},
        {"busy", UserTagController::kBusyChangeMessage, true},
    };
    sidebar.setEditingMoment(walkMoment());
    // The pointer is compared after each refusal, so an editor that closed and opened anew would
    // fail as well.
    MomentRangeEditorPopover* editor = sidebar.momentEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible(); }, test::eventWaitMs()));
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        edits.answer = r.answer;
        edits.later = r.later;
        // 00:02.5 reads as 2.5 seconds and 00:04 as 4, the new range expected below.
        editor->setStartText("00:02.5");
        editor->setEndText("00:04");
        const std::size_t before = edits.asked.size();
        editor->save();
        // A queued answer is delivered during this wait. Only then may the next round change
        // edits.answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isSaving(); }, test::eventWaitMs()));
        ASSERT_EQ(edits.asked.size(), before + 1);
        EXPECT_EQ(edits.asked.back().second, MomentInterval(2.5, 4));
        EXPECT_EQ(sidebar.momentEditor(), editor);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(sidebar.editingMoment());
        EXPECT_EQ(editor->messageText().toStdString(), *r.answer);
    }

    // Without a controller nothing is asked and the editor stays open too.
    p.momentEdits = nullptr;
    reparameter();
    // Taken after the controller is gone; the save has to finish without adding a request.
    const std::size_t asked = edits.asked.size();
    editor->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isSaving(); }, test::eventWaitMs()));
    EXPECT_EQ(edits.asked.size(), asked);
    EXPECT_EQ(sidebar.momentEditor(), editor);

    p.momentEdits = &edits;
    reparameter();
    // An empty answer means stored. The texts are not entered again: the range 2.5 to 4 expected
    // at the end survived the refusals.
    edits.answer.reset();
    edits.later = true;
    editor->save();
    // Asks the sidebar and not the editor pointer, which may be dangling once the editor has
    // closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.momentEditor() == nullptr; }, test::eventWaitMs())) << "a stored save closes it";
    EXPECT_FALSE(sidebar.editingMoment());
    EXPECT_EQ(edits.asked.back(), std::pair(MomentInterval(2, 3), MomentInterval(2.5, 4)));
}

TEST_F(TranscriptStackView, TheRowMenusEditRangeOpensTheEditorAndEscapeCancelsIt) {
    ScriptedEdits edits;
    // The menu offers a file's tagged ranges with a tag controller; the save goes to the scripted one.
    UserTagController tags(launcher);
    p.userTags = &tags;
    p.momentEdits = &edits;
    p.tagRanges = {{MomentInterval(2, 3), {"Bridge"}, {kTagID}}};
    reparameter();
    sidebar.show();
    // The caller owns the menu. Row 1 lies at 2 to 3, the tagged range set above, so its menu
    // offers that range.
    std::unique_ptr<QMenu> menu(sidebar.rowContextMenu(1));
    ASSERT_NE(menu, nullptr);
    QAction* edit = nullptr;
    // The action sits in a submenu, so each submenu is searched by the visible text. trigger()
    // then runs it without the menu ever being opened.
    for (QMenu* submenu : menu->findChildren<QMenu*>())
        for (QAction* action : submenu->actions())
            if (action->text() == QStringLiteral("Edit\u2026")) edit = action;
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.momentEditor() && sidebar.momentEditor()->isVisible(); }, test::eventWaitMs()));
    EXPECT_EQ(sidebar.editingMoment()->range, MomentInterval(2, 3));
    EXPECT_EQ(sidebar.editingMoment()->title(), "Edit \u201cBridge\u201d Moment");

    QTest::keyClick(sidebar.momentEditor(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.momentEditor() == nullptr; }, test::eventWaitMs()));
    EXPECT_FALSE(sidebar.editingMoment());
    EXPECT_TRUE(edits.asked.empty()) << "cancelling saves nothing";
}

}  // namespace
}  // namespace tovrin
