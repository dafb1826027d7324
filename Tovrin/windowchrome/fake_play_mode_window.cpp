/*
 * Keeps toolbar, sheet, full-screen and frame state in plain fields and reports changes
 * synchronously. observe and observeToolbar add an entry to a list in the shared Observers and
 * return an object whose destruction removes it. The script methods change the state and call the
 * entries, while setToolbarVisible and setFrame, the calls of the code under test, are logged in
 * m_changes. A full-screen change has two halves: the will report goes out on the old state, the
 * did report on the new one.
 */
#include "Tovrin/windowchrome/fake_play_mode_window.h"

#include <algorithm>

namespace tovrin {

struct FakePlayModeWindow::Observers {
    std::vector<std::shared_ptr<PlayModeWindowEvents>> events;
    std::vector<std::shared_ptr<std::function<void(const std::optional<ToolbarFacts>&)>>> toolbar;
};

namespace {

template <typename T>
class FakeWindowObservation final : public PlayModeWindowObservation {
public:
    FakeWindowObservation(std::weak_ptr<void> owner, std::vector<std::shared_ptr<T>>* list, std::shared_ptr<T> entry)
        : m_owner(std::move(owner)), m_list(list), m_entry(std::move(entry)) {}
    ~FakeWindowObservation() override {
        // An observation may outlive its window; m_list then points into destroyed Observers, so
        // the weak owner is checked before the list is touched.
        if (m_owner.expired()) return;
        // Compares shared pointers, so only the entry made for this observation goes.
        std::erase(*m_list, m_entry);
    }

private:
    std::weak_ptr<void> m_owner;
    std::vector<std::shared_ptr<T>>* m_list;
    std::shared_ptr<T> m_entry;
};

// Copies first: a handler may end observations while the reports go out.
template <typename T, typename Call>
void reportToFakeObservers(const std::vector<std::shared_ptr<T>>& list, Call call) {
    // The copied pointers keep the entries alive: one whose observation ends midway is still
    // called in this round.
    const auto copy = list;
    for (const auto& entry : copy) call(*entry);
}

std::string fakeFrameText(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

}  // namespace

FakePlayModeWindow::FakePlayModeWindow()
    : m_identity(std::make_unique<QObject>()), m_observers(std::make_shared<Observers>()) {}

FakePlayModeWindow::~FakePlayModeWindow() = default;

ToolbarWindowFacts FakePlayModeWindow::facts() const {
    ToolbarWindowFacts facts{7, std::nullopt};
    // The number grows with each replacement, even by no toolbar: 0xa1 at first, 0xa3 after
    // replaceToolbar(nullopt) and then replaceToolbar(true).
    if (m_hasToolbar)
        facts.toolbar = ToolbarFacts{0xa0 + m_toolbarGeneration, m_toolbarVisible,
                                     {{"library", ToolbarItemHosting::hosted}, {"jobs", ToolbarItemHosting::hosted}}};
    return facts;
}

void FakePlayModeWindow::setToolbarVisible(bool visible) {
    // Without a toolbar neither state nor log changes; with one, even a call that keeps the
    // visibility is logged.
    if (!m_hasToolbar) return;
    m_toolbarVisible = visible;
    m_changes.push_back(visible ? "toolbar shown" : "toolbar hidden");
}

void FakePlayModeWindow::setFrame(const QRect& frame) {
    m_frame = frame;
    m_changes.push_back("frame " + fakeFrameText(frame));
}

std::unique_ptr<PlayModeWindowObservation> FakePlayModeWindow::observe(PlayModeWindowEvents events) {
    auto entry = std::make_shared<PlayModeWindowEvents>(std::move(events));
    m_observers->events.push_back(entry);
    return std::make_unique<FakeWindowObservation<PlayModeWindowEvents>>(m_observers, &m_observers->events, entry);
}

std::unique_ptr<PlayModeWindowObservation> FakePlayModeWindow::observeToolbar(
    std::function<void(const std::optional<ToolbarFacts>& previous)> changed) {
    using Handler = std::function<void(const std::optional<ToolbarFacts>&)>;
    auto entry = std::make_shared<Handler>(std::move(changed));
    m_observers->toolbar.push_back(entry);
    return std::make_unique<FakeWindowObservation<Handler>>(m_observers, &m_observers->toolbar, entry);
}

int FakePlayModeWindow::observerCount() const {
    return static_cast<int>(m_observers->events.size() + m_observers->toolbar.size());
}

void FakePlayModeWindow::beginSheet() {
    m_sheet = true;
    reportToFakeObservers(m_observers->events, [](auto& e) { if (e.sheetWillBegin) e.sheetWillBegin(); });
}

void FakePlayModeWindow::endSheet() {
    m_sheet = false;
    reportToFakeObservers(m_observers->events, [](auto& e) { if (e.sheetDidEnd) e.sheetDidEnd(); });
}

void FakePlayModeWindow::enterFullScreen(bool settle) {
    // Sent while frame() still gives the windowed frame, the last chance for a handler to read it.
    reportToFakeObservers(m_observers->events, [](auto& e) { if (e.willEnterFullScreen) e.willEnterFullScreen(); });
    if (settle) finishEnteringFullScreen();
}

void FakePlayModeWindow::finishEnteringFullScreen() {
    // State first, report last, so a handler sees the new values. The frame is assigned directly
    // and so stays out of changes().
    m_fullScreen = true;
    // The window fills the screen and forgets its windowed frame, as some
    // window managers do: only the adapter can put it back.
    m_frame = kScreen;
    reportToFakeObservers(m_observers->events, [](auto& e) { if (e.didEnterFullScreen) e.didEnterFullScreen(); });
}

void FakePlayModeWindow::exitFullScreen(bool settle) {
    reportToFakeObservers(m_observers->events, [](auto& e) { if (e.willExitFullScreen) e.willExitFullScreen(); });
    if (settle) finishExitingFullScreen();
}

void FakePlayModeWindow::finishExitingFullScreen() {
    // m_frame stays as it is; a handler that puts it back through setFrame leaves an entry such as
    // "frame 100,80 1200x800".
    m_fullScreen = false;
    reportToFakeObservers(m_observers->events, [](auto& e) { if (e.didExitFullScreen) e.didExitFullScreen(); });
}

void FakePlayModeWindow::replaceToolbar(std::optional<bool> visible) {
    // Taken before the fields change: handlers receive the old toolbar and can read the new one
    // through facts().
    const std::optional<ToolbarFacts> previous = facts().toolbar;
    m_hasToolbar = visible.has_value();
    m_toolbarVisible = visible.value_or(false);
    ++m_toolbarGeneration;
    reportToFakeObservers(m_observers->toolbar, [&previous](auto& changed) { changed(previous); });
}

}  // namespace tovrin
