#include "Tovrin/observation/binder.h"
#include "Tovrin/observation/property.h"
#include "tests/support/event_wait.h"

#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tovrin {
namespace {

class PanelState final : public ObservableObject {
public:
    enum Key : PropertyId { title = 1, subtitle, count, flag, other };
    Property<std::string> m_title{*this, title};
    Property<std::string> m_subtitle{*this, subtitle};
    Property<int> m_count{*this, count};
    Property<bool> m_flag{*this, flag};
    Property<int> m_other{*this, other};
};

std::unique_ptr<QObject> namedView(const char* name) {
    auto view = std::make_unique<QObject>();
    view->setObjectName(QString::fromLatin1(name));
    return view;
}

// One event-loop turn: the binder's flush is a posted call.
void nextTurn() { QCoreApplication::processEvents(); }

TEST(Binder, ThreeWritesToThreePropertiesAViewReadsGiveOneRefresh) {
    PanelState state;
    Binder binder;
    binder.setRecording(true);
    auto header = namedView("header");
    auto footer = namedView("footer");
    std::vector<std::string> seen;
    binder.bind(header.get(), state, {PanelState::title, PanelState::subtitle, PanelState::count},
                [&] { seen.push_back(state.m_title.get() + "/" + state.m_subtitle.get()); });
    binder.bind(footer.get(), state, {PanelState::other}, [] {});
    QSignalSpy flushed(&binder, &Binder::flushed);

    state.m_title.set("Clips");
    state.m_subtitle.set("3 items");
    state.m_count.set(3);
    EXPECT_TRUE(binder.isDirty(header.get()));
    EXPECT_TRUE(seen.empty());  // nothing before the next turn
    ASSERT_TRUE(flushed.wait(test::eventWaitMs()));
    EXPECT_EQ(flushed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(binder.recordedRefreshes(), std::vector<QString>{QStringLiteral("header")});
    EXPECT_EQ(seen, std::vector<std::string>{"Clips/3 items"});  // the refresh saw all three writes

    // Equal assignments and properties it does not read do not refresh it.
    state.m_title.set("Clips");
    state.m_flag.set(true);
    nextTurn();
    EXPECT_EQ(binder.refreshCount(header.get()), 1);
    EXPECT_EQ(binder.refreshCount(footer.get()), 0);
}

TEST(Binder, OneBindingOverTwoSourcesRefreshesOncePerTurnAndForgetsAGoneSource) {
    PanelState places;
    auto window = std::make_unique<PanelState>();
    Binder binder;
    auto sidebar = namedView("sidebar");
    int refreshes = 0;
    binder.bind(sidebar.get(), {{places, {PanelState::title}}, {*window, {PanelState::flag, PanelState::count}}},
                [&] { ++refreshes; });
    QSignalSpy flushed(&binder, &Binder::flushed);

    places.m_title.set("Clips");
    window->m_flag.set(true);
    window->m_count.set(2);
    ASSERT_TRUE(test::runEventsUntil([&] { return flushed.count() == 1; }));
    EXPECT_EQ(refreshes, 1);  // one refresh for changes in both sources

    // What neither source's list names does not refresh it; each listed one does.
    places.m_flag.set(true);
    window->m_title.set("unread");
    nextTurn();
    EXPECT_EQ(refreshes, 1);
    window->m_count.set(3);
    ASSERT_TRUE(test::runEventsUntil([&] { return refreshes == 2; }));

    // A source destroyed first takes its part of the binding with it.
    window.reset();
    places.m_title.set("Exports");
    ASSERT_TRUE(test::runEventsUntil([&] { return refreshes == 3; }));
}

TEST(Binder, ADestroyedViewIsNeverRefreshed) {
    PanelState state;
    Binder binder;
    binder.setRecording(true);
    int refreshes = 0;
    auto view = namedView("gone");
    auto kept = namedView("kept");
    binder.bind(view.get(), state, {PanelState::title}, [&] { ++refreshes; });
    binder.bind(kept.get(), state, {PanelState::title}, [] {});
    state.m_title.set("x");  // dirty, refresh pending
    const QObject* address = view.get();
    view.reset();
    EXPECT_FALSE(binder.isBound(address));
    QSignalSpy flushed(&binder, &Binder::flushed);
    ASSERT_TRUE(flushed.wait(test::eventWaitMs()));
    state.m_title.set("y");
    ASSERT_TRUE(flushed.wait(test::eventWaitMs()));
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(binder.recordedRefreshes(), (std::vector<QString>{QStringLiteral("kept"), QStringLiteral("kept")}));
}

TEST(Binder, TrackingFollowsWhatTheLastRefreshRead) {
    PanelState state;
    Binder binder;
    auto view = namedView("detail");
    std::vector<std::string> shown;
    // Reads the title or the subtitle depending on the flag.
    binder.track(view.get(), [&] {
        shown.push_back(state.m_flag.get() ? state.m_subtitle.get() : state.m_title.get());
    });
    EXPECT_EQ(shown.size(), 1U);  // a tracked view refreshes at once

    state.m_subtitle.set("unread");
    nextTurn();
    EXPECT_EQ(binder.refreshCount(view.get()), 1);

    state.m_flag.set(true);
    nextTurn();
    EXPECT_EQ(shown.back(), "unread");
    state.m_title.set("no longer read");
    nextTurn();
    EXPECT_EQ(binder.refreshCount(view.get()), 2);
    state.m_subtitle.set("read now");
    nextTurn();
    EXPECT_EQ(shown.back(), "read now");
    EXPECT_EQ(binder.refreshCount(view.get()), 3);
}

TEST(Binder, ARefreshThatWritesWhatItReadsRefreshesOnTheNextTurnNotInALoop) {
    PanelState state;
    Binder binder;
    auto view = namedView("counter");
    binder.bind(view.get(), state, {PanelState::count}, [&] {
        if (state.m_count.get() < 3) state.m_count.increment();
    });
    state.m_count.set(1);
    nextTurn();
    EXPECT_EQ(state.m_count.get(), 2);
    EXPECT_EQ(binder.refreshCount(view.get()), 1);
    nextTurn();
    nextTurn();
    EXPECT_EQ(state.m_count.get(), 3);
    EXPECT_EQ(binder.refreshCount(view.get()), 3);  // the third saw 3 and stopped
    nextTurn();
    EXPECT_EQ(binder.refreshCount(view.get()), 3);
}

TEST(Binder, ADestroyedSourceDropsItsBindings) {
    auto state = std::make_unique<PanelState>();
    Binder binder;
    auto view = namedView("orphan");
    binder.bind(view.get(), *state, {PanelState::title}, [] {});
    state.reset();
    auto other = std::make_unique<PanelState>();  // may reuse the address
    other->m_title.set("x");
    nextTurn();
    EXPECT_EQ(binder.refreshCount(view.get()), 0);
}

// A view that replaces what it shows (a viewer host) may destroy, during its
// refresh, a source it read: the binder follows the sources that remain.
TEST(Binder, ATrackedRefreshNeverSubscribesToASourceItDestroyed) {
    PanelState kept;
    auto doomed = std::make_unique<PanelState>();
    Binder binder;
    auto view = namedView("host");
    binder.track(view.get(), [&] {
        (void)kept.m_count.get();
        if (!doomed) return;
        (void)doomed->m_title.get();
        doomed.reset();
    });
    ASSERT_FALSE(doomed);
    kept.m_count.set(1);
    nextTurn();
    EXPECT_EQ(binder.refreshCount(view.get()), 2);
    // A new source where the destroyed one was is followed once read.
    doomed = std::make_unique<PanelState>();
    binder.track(view.get(), [&] { (void)doomed->m_title.get(); });
    doomed->m_title.set("read");
    nextTurn();
    EXPECT_EQ(binder.refreshCount(view.get()), 2);
}

}  // namespace
}  // namespace tovrin
