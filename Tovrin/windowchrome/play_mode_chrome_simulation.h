#pragma once
// The real play-mode chrome over a fake window, driven a line at a time,
// for `tovrin-dev window chrome-sim` and the tests: scheduled applies wait
// for a "turn"; each step reports what the window changed, the applies that
// ran, what the overlay controller was told and the new diagnostics entries.
//
//   PlayModeChromeSimulation sim;
//   sim.run("attach");
//   sim.run("update 1 0");
//   sim.run("turn").entries;   // {"chrome.windowedPlayMode hides toolbar toolbar=… "}
//
// Lines: attach, detach, update ACTIVE REVEALED (0|1), turn, sheet begin|end,
// full-screen enter|exit, toolbar none|shown|hidden. Main thread only.

#include "Tovrin/windowchrome/fake_play_mode_window.h"
#include "Tovrin/windowchrome/visual_play_mode_window_chrome_coordinator.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrin {

class ImmersiveOverlayController;

class PlayModeChromeScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlayModeChromeSimulationStep {
    std::vector<std::string> changes;  // the window's, in order
    int appliesRun = 0;
    std::vector<std::pair<bool, bool>> fullScreenReports;  // (native full screen, keep the immersive layout)
    std::vector<std::string> entries;  // new diagnostics entries
};

class PlayModeChromeSimulation {
public:
    PlayModeChromeSimulation();
    ~PlayModeChromeSimulation();

    // One line; PlayModeChromeScriptError for a line it does not know.
    PlayModeChromeSimulationStep run(std::string_view line);

    FakePlayModeWindow& window() { return *m_window; }
    const std::shared_ptr<FakePlayModeWindow>& sharedWindow() const { return m_window; }
    VisualPlayModeWindowChromeCoordinator& coordinator() { return *m_coordinator; }
    const VisualPlayModeWindowChromeAdapter& adapter() const { return m_coordinator->adapter(); }
    ImmersiveOverlayController& overlay() { return *m_overlay; }
    ToolbarDiagnostics& diagnostics() { return *m_diagnostics; }
    std::size_t pendingWork() const { return m_pending.size(); }

private:
    std::unique_ptr<ToolbarDiagnostics> m_diagnostics;
    std::unique_ptr<ImmersiveOverlayController> m_overlay;
    std::shared_ptr<FakePlayModeWindow> m_window;
    std::deque<std::function<void()>> m_pending;
    std::vector<std::pair<bool, bool>> m_reports;
    std::unique_ptr<VisualPlayModeWindowChromeCoordinator> m_coordinator;
};

}  // namespace tovrin
