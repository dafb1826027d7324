#include "Tovrin/jobs/jobs.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

// The injected wait: remembers every wait it was asked for, so a test can
// end one late, after a newer pass replaced it.
class ManualTimer final : public ProcessingIndicatorDebouncer::Timer {
public:
    struct Wait {
        double delaySeconds;
        std::function<void()> fired;
    };
    std::vector<Wait>* waits;
    bool* running;
    explicit ManualTimer(std::vector<Wait>* w, bool* r) : waits(w), running(r) {}
    void start(std::chrono::nanoseconds delay, std::function<void()> fired) override {
        waits->push_back({std::chrono::duration<double>(delay).count(), std::move(fired)});
        *running = true;
    }
    void cancel() override { *running = false; }
};

class DebouncerTest : public ::testing::Test {
protected:
    ProcessingIndicatorDebouncer& make() {
        m_debouncer = std::make_unique<ProcessingIndicatorDebouncer>(
            [this] { return m_active; }, [this] { return m_now; }, std::make_unique<ManualTimer>(&m_waits, &m_running));
        return *m_debouncer;
    }
    // Ends the latest wait at its deadline (the clock reached it).
    void endLatestWait() {
        ASSERT_TRUE(m_running);
        m_running = false;
        m_now = m_started + m_waits.back().delaySeconds;
        m_waits.back().fired();
    }
    void setActive(bool active, double at) {
        m_now = at;
        m_started = at;
        m_active = active;
        m_debouncer->activityMayHaveChanged();
    }

    bool m_active = false;
    double m_now = 100;
    double m_started = 100;
    bool m_running = false;
    std::vector<ManualTimer::Wait> m_waits;
    std::unique_ptr<ProcessingIndicatorDebouncer> m_debouncer;
};

TEST(CompactJobsPresentationState, PassesFollowTheStateTable) {
    struct Case {
        const char* name;
        bool shown;
        bool active;
        std::optional<double> visibleAt;
        std::optional<PendingIndicatorChange> pending;  // revision filled in below
    };
    const double now = 50;
    const std::vector<Case> cases{
        {"hidden, inactive: ends", false, false, std::nullopt, std::nullopt},
        {"hidden, active: shows after 0.6 s", false, true, std::nullopt, PendingIndicatorChange{0, true, 50.6}},
        {"shown, active: ends", true, true, 40.0, std::nullopt},
        {"shown long ago, inactive: hides after 0.75 s", true, false, 40.0, PendingIndicatorChange{0, false, 50.75}},
        {"shown just now, inactive: stays 1.5 s", true, false, 49.8, PendingIndicatorChange{0, false, 51.3}},
        {"shown without a time: 1.5 s from now", true, false, std::nullopt, PendingIndicatorChange{0, false, 51.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompactJobsPresentationState state{c.shown, !c.active, c.visibleAt, 7};
        const auto pending = beginProcessingIndicatorPass(state, c.active, now);
        EXPECT_EQ(state.revision, 8);
        EXPECT_EQ(state.rawActivityIsActive, c.active);
        EXPECT_EQ(state.showsProcessing, c.shown);
        EXPECT_EQ(state.processingBecameVisibleAt, c.visibleAt);
        ASSERT_EQ(pending.has_value(), c.pending.has_value());
        if (!pending) continue;
        EXPECT_EQ(pending->revision, 8);
        EXPECT_EQ(pending->showsProcessing, c.pending->showsProcessing);
        EXPECT_NEAR(pending->deadline, c.pending->deadline, 1e-9);
    }
}

TEST(CompactJobsPresentationState, AChangeAppliesOnlyWhileItsPassIsCurrentDueAndWanted) {
    CompactJobsPresentationState state;
    const auto show = *beginProcessingIndicatorPass(state, true, 10);
    CompactJobsPresentationState early = state;
    EXPECT_FALSE(finishProcessingIndicatorPass(early, show, 10.59));  // deadline not reached
    EXPECT_EQ(early, state);

    CompactJobsPresentationState stale = state;
    stale.revision += 1;  // a newer pass began
    EXPECT_FALSE(finishProcessingIndicatorPass(stale, show, 11));

    CompactJobsPresentationState quiet = state;
    quiet.rawActivityIsActive = false;  // activity went away
    EXPECT_FALSE(finishProcessingIndicatorPass(quiet, show, 11));

    EXPECT_TRUE(finishProcessingIndicatorPass(state, show, 10.6));  // exactly at the deadline
    EXPECT_TRUE(state.showsProcessing);
    EXPECT_EQ(state.processingBecameVisibleAt, 10.6);
    EXPECT_FALSE(finishProcessingIndicatorPass(state, show, 10.7));  // already shown

    const auto hide = *beginProcessingIndicatorPass(state, false, 20);
    EXPECT_TRUE(finishProcessingIndicatorPass(state, hide, 20.75));
    EXPECT_FALSE(state.showsProcessing);
    EXPECT_FALSE(state.processingBecameVisibleAt.has_value());

    CompactJobsPresentationState wrapping;
    wrapping.revision = std::numeric_limits<std::int64_t>::max();
    beginProcessingIndicatorPass(wrapping, true, 0);
    EXPECT_EQ(wrapping.revision, std::numeric_limits<std::int64_t>::min());
}

TEST_F(DebouncerTest, ShortActivityNeverSpinsEvenWhenTheOldWaitEndsLate) {
    auto& debouncer = make();
    debouncer.start();
    EXPECT_TRUE(m_waits.empty());  // inactive and hidden: nothing pending
    setActive(true, 100);
    ASSERT_EQ(m_waits.size(), 1U);
    EXPECT_NEAR(m_waits[0].delaySeconds, 0.6, 1e-6);
    setActive(false, 100.3);
    EXPECT_FALSE(m_running);  // the new pass cancelled the wait and has nothing to wait for
    m_now = 100.6;
    m_waits[0].fired();  // the cancellation arrived after the wait had ended
    EXPECT_FALSE(debouncer.showsProcessing());
    EXPECT_FALSE(debouncer.state().rawActivityIsActive);
}

TEST_F(DebouncerTest, TheSpinnerKeepsItsMinimumVisibleTime) {
    int changes = 0;
    auto& debouncer = make();
    QObject::connect(&debouncer, &ProcessingIndicatorDebouncer::stateChanged, [&] { ++changes; });
    m_active = true;
    debouncer.start();  // a button that comes on screen while jobs run
    endLatestWait();
    EXPECT_TRUE(debouncer.showsProcessing());
    EXPECT_NEAR(*debouncer.state().processingBecameVisibleAt, 100.6, 1e-6);
    EXPECT_EQ(changes, 1);

    setActive(false, 100.8);  // stops 0.2 s after showing: hides 1.5 s after it showed
    EXPECT_NEAR(m_waits.back().delaySeconds, 1.3, 1e-6);
    endLatestWait();
    EXPECT_FALSE(debouncer.showsProcessing());
    EXPECT_NEAR(m_now, 102.1, 1e-6);
    EXPECT_EQ(changes, 2);

    setActive(true, 200);
    endLatestWait();
    setActive(false, 210.6);  // stops 10 s after showing: hides 0.75 s later
    EXPECT_NEAR(m_waits.back().delaySeconds, 0.75, 1e-6);
    endLatestWait();
    EXPECT_FALSE(debouncer.showsProcessing());
}

TEST_F(DebouncerTest, RenewedActivityVoidsAPendingHide) {
    auto& debouncer = make();
    m_active = true;
    debouncer.start();
    endLatestWait();
    setActive(false, 110);
    const std::size_t hideWait = m_waits.size() - 1;
    setActive(true, 110.3);
    EXPECT_EQ(m_waits.size(), hideWait + 1);  // shown and active: nothing new to wait for
    EXPECT_FALSE(m_running);
    m_now = 111;
    m_waits[hideWait].fired();  // the voided hide ends late anyway
    EXPECT_TRUE(debouncer.showsProcessing());
    EXPECT_EQ(debouncer.state().processingBecameVisibleAt, std::optional<double>(100.6));
}

TEST_F(DebouncerTest, UnchangedActivityStartsNoPassAndAWaitSpanningASuspendStillApplies) {
    auto& debouncer = make();
    m_active = true;
    debouncer.start();
    const auto revision = debouncer.state().revision;
    debouncer.activityMayHaveChanged();  // same activity: no new pass
    EXPECT_EQ(debouncer.state().revision, revision);
    // Timestamps and the wait share one clock, so however long the wait took
    // in wall time, it ends with that clock at or past the deadline.
    m_now = m_started + m_waits.back().delaySeconds + 3600;
    m_waits.back().fired();
    EXPECT_TRUE(debouncer.showsProcessing());
}

}  // namespace
}  // namespace tovrin
