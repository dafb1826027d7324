#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"

#include <algorithm>
#include <utility>

namespace tovrin {

struct ManualImmersiveOverlayHideScheduler::Entry {
    // Absolute time on the manual clock in seconds; order settles ties, so of two entries due
    // together the one scheduled first runs first.
    double due = 0;
    int order = 0;
    bool cancelled = false;
    std::function<void()> action;
};

namespace {

// Unlike the live token, dropping this one doesn't cancel the hide; cancel has to be called. Once
// the entry has run or its scheduler is gone, cancel does nothing.
class ManualHideToken final : public ImmersiveOverlayHideToken {
public:
    explicit ManualHideToken(std::weak_ptr<ManualImmersiveOverlayHideScheduler::Entry> entry)
        : m_entry(std::move(entry)) {}
    void cancel() override {
        if (auto entry = m_entry.lock()) entry->cancelled = true;
    }

private:
    std::weak_ptr<ManualImmersiveOverlayHideScheduler::Entry> m_entry;
};

}  // namespace

std::shared_ptr<ImmersiveOverlayHideToken> ManualImmersiveOverlayHideScheduler::schedule(double delaySeconds,
                                                                                        std::function<void()> action) {
    auto entry = std::make_shared<Entry>(Entry{m_now + std::max(0.0, delaySeconds), m_scheduled++, false,
                                               std::move(action)});
    m_entries.push_back(entry);
    return std::make_shared<ManualHideToken>(entry);
}

void ManualImmersiveOverlayHideScheduler::advanceTo(double seconds) {
    // The clock never runs backward, and it jumps to the target before any action runs. On
    // advanceTo(10), an action due at 2.5 that schedules another 2.5 s gets 12.5, which stays
    // pending.
    m_now = std::max(m_now, seconds);
    for (;;) {
        // Swept on every round, since an action may have cancelled entries that were still
        // waiting.
        std::erase_if(m_entries, [](const auto& entry) { return entry->cancelled; });
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->order < b->order;
        });
        if (next == m_entries.end() || (*next)->due > m_now) return;
        // This copy keeps the entry alive after it leaves the list. It leaves before its action
        // runs, because the action may add to the list and invalidate the iterator.
        auto entry = *next;
        m_entries.erase(next);
        // An action may schedule again; the loop picks that up.
        entry->action();
    }
}

std::optional<double> ManualImmersiveOverlayHideScheduler::pendingDueTime() const {
    std::optional<double> due;
    for (const auto& entry : m_entries)
        if (!entry->cancelled && (!due || entry->due < *due)) due = entry->due;
    return due;
}

struct ManualImmersiveOverlayWindowSystem::Tracking {
    std::function<void()> began;
    std::function<void()> ended;
};

namespace {

class ManualMenuTracking final : public ImmersiveOverlayMenuTracking {
public:
    explicit ManualMenuTracking(std::shared_ptr<ManualImmersiveOverlayWindowSystem::Tracking> tracking)
        : m_tracking(std::move(tracking)) {}
    // The window system may still hold the record, so its callbacks are emptied; isTracking then
    // turns false and later menu calls do nothing.
    ~ManualMenuTracking() override {
        m_tracking->began = nullptr;
        m_tracking->ended = nullptr;
    }

private:
    std::shared_ptr<ManualImmersiveOverlayWindowSystem::Tracking> m_tracking;
};

}  // namespace

void ManualImmersiveOverlayWindowSystem::toggleFullScreen(QObject&) {
    ++m_toggles;
    m_fullScreen = !m_fullScreen;
}

std::unique_ptr<ImmersiveOverlayMenuTracking> ManualImmersiveOverlayWindowSystem::trackMenus(
    QObject&, std::function<void()> began, std::function<void()> ended) {
    // One record is current at a time. Destroying an older tracking object clears just its own
    // record and leaves this one working.
    m_tracking = std::make_shared<Tracking>(Tracking{std::move(began), std::move(ended)});
    return std::make_unique<ManualMenuTracking>(m_tracking);
}

bool ManualImmersiveOverlayWindowSystem::isTracking() const { return m_tracking && m_tracking->began; }

void ManualImmersiveOverlayWindowSystem::beginMenu() {
    if (isTracking()) m_tracking->began();
}

void ManualImmersiveOverlayWindowSystem::endMenu() {
    if (m_tracking && m_tracking->ended) m_tracking->ended();
}

}  // namespace tovrin
