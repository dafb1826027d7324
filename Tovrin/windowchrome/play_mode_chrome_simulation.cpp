/*
 * Turns one line of text into a call on the coordinator or the fake window and collects what that
 * call caused. Work the adapter schedules lands in m_pending and runs only on a "turn" line, so
 * "update 1 0" by itself leaves the toolbar alone. Sheet, full-screen and toolbar lines act on the
 * window, whose reports reach the adapter before run returns. Window changes and full-screen
 * reports are cleared at the start of a line, while applies and diagnostics entries are counted
 * from there.
 */
#include "Tovrin/windowchrome/play_mode_chrome_simulation.h"

#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

#include <sstream>

namespace tovrin {

namespace {

bool simulationFlag(const std::string& word) {
    if (word == "1" || word == "true") return true;
    if (word == "0" || word == "false") return false;
    throw PlayModeChromeScriptError("expected 0 or 1, got \"" + word + "\"");
}

}  // namespace

PlayModeChromeSimulation::PlayModeChromeSimulation()
    : m_diagnostics(std::make_unique<ToolbarDiagnostics>()), m_overlay(std::make_unique<ImmersiveOverlayController>()),
      m_window(std::make_shared<FakePlayModeWindow>()),
      m_coordinator(std::make_unique<VisualPlayModeWindowChromeCoordinator>(
          m_overlay.get(), [this](std::function<void()> work) { m_pending.push_back(std::move(work)); },
          *m_diagnostics)) {
    // The coordinator's own handler, which tells the overlay controller, is moved out and wrapped;
    // simply assigning a new one would cut the overlay off.
    auto tell = std::move(m_coordinator->adapter().onNativeFullScreenPresentationChange);
    m_coordinator->adapter().onNativeFullScreenPresentationChange = [this, tell](bool on, bool preserve) {
        m_reports.emplace_back(on, preserve);
        if (tell) tell(on, preserve);
    };
}

PlayModeChromeSimulation::~PlayModeChromeSimulation() = default;

PlayModeChromeSimulationStep PlayModeChromeSimulation::run(std::string_view line) {
    std::istringstream words{std::string(line)};
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) throw PlayModeChromeScriptError("empty line");
    // Demands the exact count: "update 1" gives two words where three are needed and throws before
    // anything is called.
    const auto arguments = [&](std::size_t count) {
        if (w.size() != count + 1)
            throw PlayModeChromeScriptError("\"" + w[0] + "\" takes " + std::to_string(count) + " argument(s)");
    };
    const int appliesBefore = adapter().applyCount();
    m_window->clearChanges();
    m_reports.clear();
    // The log keeps 40: count what is new from the signal, not the size.
    int newEntries = 0;
    const auto connection = QObject::connect(m_diagnostics.get(), &ToolbarDiagnostics::changed, [&] { ++newEntries; });

    const std::string& verb = w[0];
    if (verb == "attach") {
        arguments(0);
        m_coordinator->windowChanged(m_window);
    } else if (verb == "detach") {
        arguments(0);
        m_coordinator->detach();
    } else if (verb == "update") {
        arguments(2);
        // Both words are parsed before update is entered, so a bad flag leaves the coordinator's
        // state alone.
        m_coordinator->update(simulationFlag(w[1]), simulationFlag(w[2]));
    } else if (verb == "turn") {
        arguments(0);
        // Work scheduled while the turn runs waits for the next one.
        auto work = std::move(m_pending);
        // A moved-from deque is valid but its content is unspecified, so it is emptied before the
        // items can push to it.
        m_pending.clear();
        for (auto& item : work) item();
    } else if (verb == "sheet") {
        arguments(1);
        if (w[1] == "begin") m_window->beginSheet();
        else if (w[1] == "end") m_window->endSheet();
        else throw PlayModeChromeScriptError("sheet begin|end");
    } else if (verb == "full-screen") {
        arguments(1);
        // Runs will and did within this line; to stop between them, call
        // window().enterFullScreen(false) and later finishEnteringFullScreen().
        if (w[1] == "enter") m_window->enterFullScreen();
        else if (w[1] == "exit") m_window->exitFullScreen();
        else throw PlayModeChromeScriptError("full-screen enter|exit");
    } else if (verb == "toolbar") {
        arguments(1);
        if (w[1] == "none") m_window->replaceToolbar(std::nullopt);
        else if (w[1] == "shown") m_window->replaceToolbar(true);
        else if (w[1] == "hidden") m_window->replaceToolbar(false);
        else throw PlayModeChromeScriptError("toolbar none|shown|hidden");
    } else {
        QObject::disconnect(connection);
        throw PlayModeChromeScriptError("unknown line \"" + std::string(line) + "\"");
    }
    QObject::disconnect(connection);

    PlayModeChromeSimulationStep step;
    step.changes = m_window->changes();
    step.appliesRun = adapter().applyCount() - appliesBefore;
    step.fullScreenReports = m_reports;
    const auto& recent = m_diagnostics->recent();
    // The log may have dropped some of the new entries: with 45 new and 40 kept, 40 are copied.
    // Without the limit the iterator below would start before the beginning.
    const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(newEntries), recent.size());
    step.entries.assign(recent.end() - static_cast<std::ptrdiff_t>(kept), recent.end());
    return step;
}

}  // namespace tovrin
