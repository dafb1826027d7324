#pragma once
// Runs what a menu item asks for (MenuModel::trigger): the application
// state's operations directly, everything that needs a window, a dialog or a
// focused view through the hooks the menu bar installs. A hook that is not
// set does nothing. Operations that need the state's conditions check them
// again (the state's own operations do the rest).
//
//   MenuPerformer performer(state, hooks);
//   if (auto op = MenuModel::trigger(item, MenuState::of(state), focus)) performer.perform(*op);
//
// Main thread only.

#include "Tovrin/files/file_item.h"
#include "Tovrin/menucommands/menu_model.h"

#include <functional>

namespace tovrin {

class MenuPerformer {
public:
    struct Hooks {
        // The open dialog; answers the chosen file or folder, none on cancel.
        std::function<std::optional<std::filesystem::path>()> chooseFileOrFolder;
        // A file opened from the menu takes the road of files opened from
        // outside (the delegate's router).
        std::function<void(const std::filesystem::path& url, ExternalOpenSource source)> openExternal;
        // The focused view's values and the focus widget.
        std::function<void(MenuOperationKind kind)> performFocused;
        std::function<void()> newWindow;
        std::function<void()> closeWindow;
        std::function<void()> quit;  // through the termination coordinator
        std::function<void()> toggleFullScreen;
        std::function<void()> openSettings;
        std::function<void()> openHelpOnGettingStarted;
        std::function<void()> showAbout;
        std::function<void()> checkForUpdates;
    };

    MenuPerformer(AppStateAreas& state, Hooks hooks);

    // Runs it; nothing happens for an operation whose condition no longer holds.
    void perform(const MenuOperation& operation);

    const Hooks& hooks() const { return m_hooks; }

private:
    AppStateAreas& m_state;
    Hooks m_hooks;
};

}  // namespace tovrin
