#pragma once
// The state's areas built bottom-up to a named top, over the fixture's
// inputs, with no whole state: a test of one area builds what that area
// stands on and nothing above it. Each area's block builds it as the state's
// construction does.
//
//   test::AppStateServices services(folder / "support", folder / "config", {.withLibrary = false});
//   test::AreaStack stack(services.inputs, test::AreaStack::Top::window);
//   stack.window().toggleInspector();
//   test::StateChangeSpy spy(stack.observableParts());
//
// Main thread only.

#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/appstate/area/state_preferences.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/fileops/file_manager_action_service.h"

#include <QDBusConnection>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tovrin::test {

class AreaStack {
public:
    // In construction order: an area stands on those before it.
    enum class Top { desktop, window };

    AreaStack(const AppStateInputs& inputs, Top top) {
        m_preferences = std::make_unique<StatePreferences>(inputs.defaults);

        // ---- desktop
        auto fileManagerActions = inputs.fileManagerActionService
                                 ? inputs.fileManagerActionService
                                 : std::make_shared<FileManagerActionService>(
                                       std::make_shared<SystemFileManagerWorkspace>(QDBusConnection::sessionBus()));
        m_desktop = std::make_unique<DesktopState>(DesktopState::Services{
            std::move(fileManagerActions), inputs.runtimeMode, inputs.webPages, inputs.webPageOpener,
            inputs.isLiveTextAvailable});
        if (top == Top::desktop) return;

        // ---- window
        m_window = std::make_unique<WindowState>(*m_preferences);
        if (top == Top::window) return;
    }

    StatePreferences& preferences() { return *m_preferences; }
    DesktopState& desktop() { return *m_desktop; }
    WindowState& window() { return built(m_window.get()); }

    // The built areas' observables, for the change spies.
    std::vector<const ObservableObject*> observableParts() const {
        std::vector<const ObservableObject*> parts{m_desktop.get()};
        if (m_window) parts.push_back(m_window.get());
        return parts;
    }

private:
    template <typename Area>
    static Area& built(Area* area) {
        if (!area) throw std::logic_error("the stack was built below the area asked for");
        return *area;
    }

    std::unique_ptr<StatePreferences> m_preferences;
    std::unique_ptr<DesktopState> m_desktop;
    std::unique_ptr<WindowState> m_window;
};

}  // namespace tovrin::test
