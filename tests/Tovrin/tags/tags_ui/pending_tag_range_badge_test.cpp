// The pending Moment card over a real state offscreen: shown only for the
// open file with the shortcut's text, and its Clear dropping the start.
#include "Tovrin/tags/tags_ui/pending_tag_range_badge.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/uikit/automation.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The key names must come from the shortcut passed in and not from fixed text. 12.8 seconds reads
// 00:12, so fractions are cut and not rounded, and a shortcut with two key sequences lists both,
// as in "Alt+Left or Esc".
TEST(PendingTagRangeBadgeTest, TextFollowsTheShortcutTable) {
    using namespace CommandShortcutPolicy;
    struct Case {
        const Shortcut* shortcut;
        std::string text;
    };
    const Case cases[] = {
        {&tagMoment, "Moment starts at 00:12 \u00b7 press O to tag it"},
        {&merge, "Moment starts at 00:12 \u00b7 press Ctrl+Shift+E to tag it"},
        {&back, "Moment starts at 00:12 \u00b7 press Alt+Left or Esc to tag it"},
    };
    for (const Case& c : cases) EXPECT_EQ(pendingTagRangeBadgeText(12.8, *c.shortcut), c.text) << c.shortcut->action;
}

TEST(PendingTagRangeBadgeTest, ShownForThisFileAndClearedByItsButton) {
    // Folder, services and state are declared in the order they depend on each other, so they are
    // destroyed in reverse and the state goes before the services and the folder it was made from.
    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> state = services.makeState();
    const std::filesystem::path clip = folder / "clip.mov";
    // Above a viewer's content, as the viewers place it.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* badge = new PendingTagRangeBadge(state->tags(), &window);
    auto* content = new QWidget(&window);
    // The card has no stretch and the content has all of it, so the content's top edge shows
    // whether the card takes up a row.
    column->addWidget(badge);
    column->addWidget(content, 1);
    window.resize(400, 300);
    badge->setURL(clip);
    window.show();
    EXPECT_FALSE(badge->isVisible()) << "no start";

    // The binding coalesces: the card follows after the change's turn.
    state->tags().setPendingTagRangeStart(PendingTagRangeStart{folder / "other.mov", 3});
    QCoreApplication::processEvents();
    // The events were processed first, so the card stays hidden because the paths differ and not
    // because the update had yet to run.
    EXPECT_FALSE(badge->isVisible()) << "a start of another file";

    state->tags().setPendingTagRangeStart(PendingTagRangeStart{clip, 12});
    ASSERT_TRUE(test::runEventsUntil([&] { return badge->isVisible(); }));
    QWidget* card = findByIdentifier(&window, "tags.pendingRange");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(badge->text(), "Moment starts at 00:12 \u00b7 press O to tag it");

    auto* clear = qobject_cast<QPushButton*>(findByIdentifier(&window, "tags.pendingRange.clear"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Clear");
    // The card turns visible before the column has been laid out again, so the content's move is
    // awaited separately.
    EXPECT_TRUE(test::runEventsUntil([&] { return content->geometry().top() > 30; })) << "the card takes its row";
    clear->click();
    // The click drops the start in the state at once; only the card's reaction comes later and has
    // to be awaited.
    EXPECT_FALSE(state->tags().pendingTagRangeStart());
    EXPECT_TRUE(test::runEventsUntil([&] { return !badge->isVisible(); }));
    EXPECT_TRUE(test::runEventsUntil([&] { return content->geometry().top() == 0; })) << "and gives it back when hidden";

    // Switching the open file away hides it; back shows it again.
    state->tags().setPendingTagRangeStart(PendingTagRangeStart{clip, 4});
    ASSERT_TRUE(test::runEventsUntil([&] { return badge->isVisible(); }));
    // Unlike a change of the state, a new URL is applied within the call, so both directions are
    // checked without waiting. The start itself stays in the state throughout, which is why
    // returning to the clip brings back 00:04.
    badge->setURL(folder / "other.mov");
    EXPECT_FALSE(badge->isVisible());
    badge->setURL(clip);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), "Moment starts at 00:04 \u00b7 press O to tag it");
}

}  // namespace
}  // namespace tovrin
