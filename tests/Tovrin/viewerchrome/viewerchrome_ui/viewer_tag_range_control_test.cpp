// The viewer's Moment strip as a real widget over a real tag database: its
// lanes and height, the menu's actions through the QMenu, the trim that the
// playhead disables and refuses, and the range editor's save, refused once the file
// changed and applied otherwise.
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_tag_range_control.h"

#include "Tovrin/tags/tags_ui/moment_range_editor_popover.h"
#include "Tovrin/tags/tags_ui/tag_range_lane.h"
#include "Tovrin/tags/tags_ui/tagged_moment_menu.h"

#include "tests/Tovrin/viewerchrome/viewerchrome_ui/viewer_chrome_fixture.h"

#include "tests/support/event_wait.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>

namespace tovrin {
namespace {

using test::find;

// Opens the range's menu the way a right click does and chooses the entry.
void choose(ViewerTagRangeControl& control, std::size_t range, const char* kind) {
    control.lane()->openMenu(range, control.mapToGlobal(QPoint(4, 4)));
    QMenu* menu = control.lane()->findChild<QMenu*>(QString::fromLatin1(kTaggedMomentMenuID));
    ASSERT_NE(menu, nullptr);
    QAction* action = menu->findChild<QAction*>(QString::fromLatin1(kTaggedMomentMenuID) + "." + kind);
    ASSERT_NE(action, nullptr) << kind << " is not offered";
    // As a chosen entry does: the menu closes, then its action runs.
    // The window system hears of the closed popup before the action runs
    // (kept until then: a closed menu deletes itself).
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    menu->close();
    ASSERT_TRUE(test::runEventsUntil([&] { return QApplication::activePopupWidget() != menu; }));
    QCoreApplication::processEvents();
    action->trigger();
    delete menu;
}

// The button's own click: synthetic mouse events on a popup's child read as
// a press outside it on the offscreen platform.
void pressSave(QWidget* editor) {
    auto* save = find<QPushButton>(editor, InteractionID::Tags::retimeSave);
    ASSERT_NE(save, nullptr);
    save->click();
}

// Shown and active, the window system's activation events delivered: the
// application turning inactive afterwards would close every popup.
void showSettled(QWidget& widget) {
    widget.resize(400, widget.height());
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, test::eventWaitMs()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget, test::eventWaitMs()));
}

class ViewerTagRangeControlTest : public test::ViewerChromeTest {
protected:
    // The strip on a.mov, shown with its ranges, and the first Moment's
    // editor opened from its menu; none when that failed.
    MomentRangeEditorPopover* openEditor(ViewerTagRangeControl& control) {
        control.setMediaURL(m_media);
        control.setDuration(10);
        loadRanges();
        showSettled(control);
        choose(control, 0, "edit");
        return control.editor();
    }
};

TEST_F(ViewerTagRangeControlTest, LanesAndHeightFollowTheRangesAndPendingStart) {
    ViewerTagRangeControl control(m_state->tags(), m_state->services().userTags());
    control.setMediaURL(m_media);
    control.show();
    const auto range = [](double start, double end) { return ViewerTagRange{MomentInterval(start, end), {"A"}, {}}; };
    struct Case {
        const char* name;
        double duration;
        std::vector<ViewerTagRange> ranges;
        std::optional<double> pendingAt;
        bool shown;
        int height;
        std::vector<int> lanes;
    };
    const Case cases[] = {
        {"no duration yet", 0, {range(0, 10), range(5, 15)}, std::nullopt, false, 0, {}},
        {"nothing to draw", 60, {}, std::nullopt, false, 0, {}},
        {"a pending start alone", 60, {}, 3.0, true, 14, {}},
        {"two lanes", 60, {range(0, 10), range(5, 15), range(10, 20)}, std::nullopt, true, 20, {0, 1, 0}},
        {"four deep", 60, {range(0, 9), range(1, 9), range(2, 9), range(3, 9)}, 5.0, true, 28, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        m_state->tags().setPendingTagRangeStart(std::nullopt);
        if (c.pendingAt) { ASSERT_FALSE(m_state->tags().markTagRangeBoundary(m_media, std::nullopt, *c.pendingAt)); }
        control.setExplicitRanges(c.ranges);
        control.setDuration(c.duration);
        EXPECT_EQ(control.lane()->isVisible(), c.shown) << c.name;
        EXPECT_EQ(control.height(), c.height) << c.name;
        EXPECT_EQ(control.shownPendingStart(), c.shown ? c.pendingAt : std::nullopt) << c.name;
        EXPECT_EQ(control.lane()->lanes(), c.lanes) << c.name;
    }

    // Without explicit ranges, the state's ranges of the file.
    const UserTag alpha = addTag("Alpha");
    addMoment(alpha, MomentInterval(2, 4));
    m_state->tags().setPendingTagRangeStart(std::nullopt);
    control.setExplicitRanges(std::nullopt);
    control.setDuration(10);
    loadRanges();
    ASSERT_EQ(control.shownRanges().size(), 1u);
    EXPECT_EQ(control.shownRanges()[0].tags, std::vector<std::string>{"Alpha"});
    EXPECT_EQ(control.height(), 14);
}

TEST_F(ViewerTagRangeControlTest, TrimEndBeforeTheStartIsDisabledAndRefusedAndChangesNothing) {
    const UserTag alpha = addTag("Alpha");
    addMoment(alpha, MomentInterval(2, 4));
    ViewerTagRangeControl control(m_state->tags(), m_state->services().userTags());
    control.setMediaURL(m_media);
    control.setDuration(10);
    control.setCurrentTime(1);
    control.show();
    loadRanges();
    ASSERT_EQ(control.shownRanges().size(), 1u);

    // Before the start the menu shows the entry disabled, and choosing it does nothing.
    control.lane()->openMenu(0, control.mapToGlobal(QPoint(4, 4)));
    std::unique_ptr<QMenu> menu(control.lane()->findChild<QMenu*>(QString::fromLatin1(kTaggedMomentMenuID)));
    ASSERT_NE(menu, nullptr);
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    QAction* trimEnd = menu->findChild<QAction*>(QString::fromLatin1(kTaggedMomentMenuID) + ".trimEnd");
    ASSERT_NE(trimEnd, nullptr);
    EXPECT_EQ(trimEnd->text(), "Set Moment End to Playhead");
    EXPECT_FALSE(trimEnd->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction*>(QString::fromLatin1(kTaggedMomentMenuID) + ".trimStart")->isEnabled());
    menu->close();
    trimEnd->trigger();
    QTest::qWait(50);  // a short period: the disabled entry does nothing
    EXPECT_EQ(m_state->userTags().errorMessage(), std::nullopt);
    menu.reset();

    // The strip's action itself still refuses that playhead with the controller's message.
    control.menuContent(0).onTrimEnd();
    ASSERT_TRUE(settle([&] { return m_state->userTags().errorMessage().has_value(); }));
    EXPECT_EQ(*m_state->userTags().errorMessage(), UserTagController::kEndBeforeStartMessage);
    EXPECT_EQ(*m_state->userTags().errorMessage(),
              "Move the playhead past the Moment\u2019s start before setting its end.");
    EXPECT_EQ(moments(alpha), std::vector<MomentInterval>{MomentInterval(2, 4)});

    // Past the start the same entry trims, as one undoable change.
    m_state->userTags().setErrorMessage(std::nullopt);
    control.setCurrentTime(3.5);
    choose(control, 0, "trimEnd");
    // The stored range can show before the change path has recorded its undo.
    ASSERT_TRUE(settle([&] {
        return moments(alpha) == std::vector<MomentInterval>{MomentInterval(2, 3.5)} &&
               m_state->userTags().undoActionName().has_value();
    }));
    EXPECT_EQ(m_state->userTags().undoActionName(), std::optional<std::string>("Trim Moment"));
}

TEST_F(ViewerTagRangeControlTest, WithoutAFileOnlyPlayAndRemoveAreOfferedAndRemoveDoesNothing) {
    const UserTag alpha = addTag("Alpha");
    addMoment(alpha, MomentInterval(2, 4));
    ViewerTagRangeControl control(m_state->tags(), m_state->services().userTags());
    std::vector<double> seeks;
    control.setOnSeek([&](double s) { seeks.push_back(s); });
    control.setExplicitRanges(std::vector<ViewerTagRange>{{MomentInterval(2, 4), {"Alpha"}, {alpha.id.string()}}});
    control.setDuration(10);
    control.show();
    const TaggedMomentMenuContent content = control.menuContent(0);
    EXPECT_TRUE(content.onPlay && content.onRemove);
    EXPECT_FALSE(content.onExport || content.onMerge || content.onShowMoments || content.onEdit || content.onTrimStart ||
                 content.onTrimEnd || content.onSplit);
    choose(control, 0, "play");
    choose(control, 0, "remove");
    QTest::qWait(50);  // a short period: the remove does nothing
    EXPECT_EQ(seeks, std::vector<double>{2});
    EXPECT_FALSE(m_state->userTags().isBusy());
    EXPECT_FALSE(m_state->userTags().canUndo());
    EXPECT_EQ(moments(alpha), std::vector<MomentInterval>{MomentInterval(2, 4)});
}

TEST_F(ViewerTagRangeControlTest, ASaveWhoseSourceNoLongerVerifiesAnswersFalseWithItsMessage) {
    const UserTag alpha = addTag("Alpha");
    addMoment(alpha, MomentInterval(2, 4));
    ViewerTagRangeControl control(m_state->tags(), m_state->services().userTags());
    MomentRangeEditorPopover* editor = openEditor(control);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(control.editingMoment());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->startText(), "00:02");
    EXPECT_EQ(editor->endText(), "00:04");

    // Another file takes its place under the open editor: the stored source is
    // no longer it (an append would keep the file's identity).
    const std::filesystem::path replacement = m_media.string() + ".new";
    std::filesystem::copy_file(m_media, replacement);
    std::ofstream(replacement, std::ios::app) << " and then some more bytes";
    std::filesystem::rename(replacement, m_media);
    auto* end = find<QLineEdit>(editor, InteractionID::Tags::retimeEnd);
    end->setText("00:05.5");
    bool answered = false, saved = true;
    editor->onSave = [&, inner = editor->onSave](const MomentInterval& range, MomentRangeEditorPopover::Answer answer) {
        inner(range, [&, answer](bool ok) {
            answered = true;
            saved = ok;
            answer(ok);
        });
    };
    pressSave(editor);
    ASSERT_TRUE(settle([&] { return answered; }));
    EXPECT_FALSE(saved);
    EXPECT_EQ(m_state->userTags().errorMessage(), std::optional<std::string>(UserTagController::kStaleChangeMessage));
    ASSERT_EQ(control.editor(), editor);  // still open, showing why
    EXPECT_EQ(editor->messageText().toStdString(), UserTagController::kStaleChangeMessage);
    EXPECT_EQ(moments(alpha), std::vector<MomentInterval>{MomentInterval(2, 4)});
}

TEST_F(ViewerTagRangeControlTest, ASaveThatRunsChangesTheRangeAndClosesTheEditor) {
    const UserTag alpha = addTag("Alpha");
    addMoment(alpha, MomentInterval(2, 4));
    ViewerTagRangeControl control(m_state->tags(), m_state->services().userTags());
    MomentRangeEditorPopover* editor = openEditor(control);
    ASSERT_NE(editor, nullptr);

    // A check the fields fail never reaches the store: Save is not offered,
    // and forced it says why.
    find<QLineEdit>(editor, InteractionID::Tags::retimeEnd)->setText("00:11");
    EXPECT_FALSE(find<QPushButton>(editor, InteractionID::Tags::retimeSave)->isEnabled());
    editor->save();
    EXPECT_EQ(editor->validationError(), std::optional<std::string>("Choose a start at or before the end, up to 00:10."));
    EXPECT_FALSE(editor->isSaving());

    find<QLineEdit>(editor, InteractionID::Tags::retimeEnd)->setText("00:06.25");
    pressSave(editor);
    ASSERT_TRUE(settle([&] { return !control.editingMoment(); }));
    EXPECT_EQ(control.editor(), nullptr);
    EXPECT_EQ(moments(alpha), std::vector<MomentInterval>{MomentInterval(2, 6.25)});
    EXPECT_EQ(m_state->userTags().undoActionName(), std::optional<std::string>("Edit Moment"));
}

}  // namespace
}  // namespace tovrin
