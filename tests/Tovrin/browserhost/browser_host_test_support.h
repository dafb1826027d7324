/*
 * Sets up a browser host coordinator over an app state in a temporary folder, so that a test can
 * drive it and see which state calls it makes. HostFixture gives the folder and its items to the
 * state first, then hands the coordinator a recorder, a viewport and the same items. The calls
 * land as JSON in one vector, which takeCallNames reduces to names and empties.
 */
#pragma once
// What the browser host test files share: a state over a folder of items,
// the coordinator with its calls recorded, and a viewport source.

#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/browserhost/browserhost.h"

#include "tests/support/app_state_services.h"
#include "tests/support/recording_browser_host_calls.h"
#include "tests/support/temp_folder.h"

#include <QObject>

#include <string>
#include <vector>

namespace tovrin::browserhost_test {

using URL = std::filesystem::path;

// Answers a fixed leading row and offset.
class FixedViewport final : public BrowserViewportReporting {
public:
    std::optional<int> leading = 0;
    double offset = 120;
    std::optional<int> leadingItemIndex(const std::optional<URL>&) const override { return leading; }
    double viewportOffset() const override { return offset; }
    bool shouldPersistViewport() const override { return true; }
};

inline FileItem fileItem(const URL& url, MediaKind kind = MediaKind::video, bool folder = false) {
    return FileItem::placeholder(url, url.filename().string(), folder, kind, false, std::nullopt);
}

class HostFixture {
public:
    explicit HostFixture(const URL& folder, std::vector<FileItem> items, bool withVisualSearch = false)
        : m_services(m_temp / "support", m_temp / "config",
                     {.withLibrary = withVisualSearch, .withVisualSearch = withVisualSearch, .takesLease = false}),
          state(m_services.inputs), coordinator(&state) {
        state.locations().setLibraryDestination(LibraryDestination::directory(folder));
        state.locations().setCurrentFolder(folder);
        // The snapshot takes a copy of the items, so it has to come before the move into
        // updateItems.
        state.browser().setFolderSnapshot(FolderSnapshot{folder, items});
        coordinator.setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(calls));
        coordinator.setViewportSource(&viewport, &viewportLifetime);
        coordinator.updateItems(std::move(items));
    }

    // The names of the recorded calls, in order; forgets them.
    std::vector<std::string> takeCallNames() {
        std::vector<std::string> names;
        for (const Json& call : calls) names.push_back(call.at("call").get<std::string>());
        calls.clear();
        return names;
    }

    // The order of these members matters: the services are built on the temporary folder, the
    // state on the services and the coordinator on the state. Destruction runs in reverse, so the
    // coordinator goes before the calls, the viewport and the state it was given.
    test::TempFolder m_temp;
    test::AppStateServices m_services;
    AppState state;
    std::vector<Json> calls;
    FixedViewport viewport;
    QObject viewportLifetime;
    BrowserHostCoordinatorBase coordinator;
};

}  // namespace tovrin::browserhost_test
