#include "Tovrin/transcriptviews/transcript_panel_interaction.h"
#include "Tovrin/transcriptviews/transcript_sidebar_view.h"
#include "Tovrin/uikit/automation.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(TranscriptKeyCommand, ArrowsPagesAndActivationWithoutCtrlAltOrMeta) {
    using C = TranscriptKeyCommand;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<C> command;
    };
    const Case cases[] = {
        {Qt::Key_Up, Qt::NoModifier, C::moveUp},
        {Qt::Key_Down, Qt::NoModifier, C::moveDown},
        {Qt::Key_Up, Qt::ShiftModifier, C::extendUp},
        {Qt::Key_Down, Qt::ShiftModifier, C::extendDown},
        {Qt::Key_Down, Qt::KeypadModifier, C::moveDown},
        {Qt::Key_Home, Qt::NoModifier, C::home},
        {Qt::Key_End, Qt::NoModifier, C::end},
        {Qt::Key_PageUp, Qt::NoModifier, C::pageUp},
        {Qt::Key_PageDown, Qt::NoModifier, C::pageDown},
        {Qt::Key_Return, Qt::NoModifier, C::activate},
        {Qt::Key_Enter, Qt::KeypadModifier, C::activate},
        {Qt::Key_Space, Qt::NoModifier, C::activate},
        {Qt::Key_Down, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Up, Qt::AltModifier, std::nullopt},
        {Qt::Key_Space, Qt::MetaModifier, std::nullopt},
        {Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
        {Qt::Key_Escape, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(transcriptKeyCommand(QKeyEvent(QEvent::KeyPress, c.key, c.modifiers)), c.command);
    }
    EXPECT_EQ(transcriptKeyCommand(QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier)), std::nullopt);
}

TEST(TranscriptPanelInteraction, CommandsMoveTheSelectionAndAnswerTheStartToPlay) {
    using C = TranscriptKeyCommand;
    TranscriptPanelInteraction interaction;
    EXPECT_EQ(interaction.perform(C::moveDown), std::nullopt);  // no rows
    std::vector<double> starts;
    for (int i = 0; i < 25; ++i) starts.push_back(i * 2.0);
    interaction.setRowStarts(starts);
    interaction.setPageSize(10);
    EXPECT_EQ(interaction.perform(C::activate), std::nullopt);  // nothing selected
    struct Step {
        C command;
        std::optional<double> start;
        int focus;
        int anchor;
    };
    const Step steps[] = {
        {C::moveDown, 0.0, 0, 0},     // from no selection: the first row
        {C::moveDown, 2.0, 1, 1},
        {C::extendDown, 4.0, 2, 1},
        {C::extendDown, 6.0, 3, 1},
        {C::moveUp, 4.0, 2, 2},
        {C::moveUp, 2.0, 1, 1},
        {C::moveUp, 0.0, 0, 0},
        {C::moveUp, std::nullopt, 0, 0},  // at the top: nothing moved
        {C::pageDown, 20.0, 10, 10},
        {C::pageDown, 40.0, 20, 20},
        {C::pageDown, 48.0, 24, 24},      // clamped to the last row
        {C::pageDown, std::nullopt, 24, 24},
        {C::activate, 48.0, 24, 24},
        {C::home, 0.0, 0, 0},
        {C::end, 48.0, 24, 24},
        {C::pageUp, 28.0, 14, 14},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.command));
        EXPECT_EQ(interaction.perform(step.command), step.start);
        EXPECT_EQ(interaction.selectedRow(), step.focus);
        EXPECT_EQ(interaction.anchorRow(), step.anchor);
    }
    // Fewer rows: a selection past the end is dropped.
    interaction.setRowStarts({0, 1});
    EXPECT_EQ(interaction.selectedRow(), std::nullopt);
}

TEST(TranscriptSidebarView, RowsFollowTheTimeAClickSeeksAndCloseAsksTheHost) {
    TranscriptPanelInteraction interaction;
    std::vector<double> seeks;
    int closes = 0;
    TranscriptSidebarView sidebar;
    TranscriptSidebarParameters p;
    p.interaction = &interaction;
    p.mediaURL = "/media/Interview.mov";
    p.onSeek = [&](double s) { seeks.push_back(s); };
    p.onClose = [&] { ++closes; };
    p.mediaDuration = 90;
    sidebar.setParameters(p);
    sidebar.setSegments({{0, 0.5, 2, std::nullopt, "Hello there"},
                         {1, 3, 2, std::nullopt, "The budget"},
                         {2, 6, 2, std::nullopt, "Thank you"}});
    sidebar.resize(280, 400);
    sidebar.show();
    EXPECT_EQ(sidebar.parameters().mediaDuration, 90);
    EXPECT_EQ(interaction.rowStarts(), (std::vector<double>{0.5, 3, 6}));

    struct Case {
        double time;
        std::optional<int> row;
    };
    for (const Case c : {Case{0, std::nullopt}, Case{0.5, 0}, Case{3.9, 1}, Case{100, 2}}) {
        sidebar.setCurrentTime(c.time);
        EXPECT_EQ(sidebar.currentRow(), c.row) << c.time;
    }
    QListWidget* list = sidebar.list();
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_EQ(seeks, std::vector<double>{3});
    EXPECT_EQ(interaction.selectedRow(), 1);

    sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar, 5000));
    list->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(interaction.isKeyboardFocused());
    list->clearFocus();
    EXPECT_FALSE(interaction.isKeyboardFocused());

    {
        auto* close = qobject_cast<QToolButton*>(findByIdentifier(&sidebar, kTranscriptSidebarCloseID));
        ASSERT_NE(close, nullptr);
        close->click();
        EXPECT_EQ(closes, 1);
    }
}

}  // namespace
}  // namespace tovrin
