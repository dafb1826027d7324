#pragma once
// The browser toolbar's snapshot read from the application state, and the
// toolbar's actions run on it.
//
//   BrowserToolbarControllersWatch watch(models);
//   binder.track(toolbar, [&] { show(browserToolbarRow(browserToolbarSnapshot(models, &watch, "Ctrl+F"), expanded)); });
//   performBrowserToolbarAction(models, BrowserToolbarAction::goUp);
//
// Main thread only.

#include "Tovrin/browsercontent/browser_toolbar.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tovrin {

struct BrowserColumnModels;

// The search controllers' fields the toolbar reads (the reference image,
// the transcript search's activity) as one observed revision.
class BrowserToolbarControllersWatch final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { revision = 1 };

    explicit BrowserToolbarControllersWatch(const BrowserColumnModels& models, QObject* parent = nullptr);

    std::uint64_t currentRevision() const { return m_revision.get(); }

private:
    Property<std::uint64_t> m_revision{*this, revision, 0};
};

// Reads what the toolbar shows; with a watch, records its revision too.
BrowserToolbarSnapshot browserToolbarSnapshot(const BrowserColumnModels& models, const BrowserToolbarControllersWatch* watch,
                                              std::string findShortcutText);

enum class BrowserToolbarAction {
    goUp = 1,          // goToEnclosingFolder, queued
    refreshFolder,     // refreshCurrentDestination, queued
    clearSearch,       // the destination's text emptied (and, in images, the visual search cleared)
    removeVisualReference,  // search text emptied, then the visual search cleared
    moveToTrash,       // requestMoveToTrash from the browser
};
const char* rawValue(BrowserToolbarAction action);

void performBrowserToolbarAction(const BrowserColumnModels& models, BrowserToolbarAction action);

// Escape in the empty search field: in the images scope with a reference,
// the search text emptied and the visual search cleared, true; otherwise
// nothing changes and false (the field handles the key itself).
bool cancelVisualReference(const BrowserColumnModels& models);

// An image file dropped on the search field searches by it.
void searchByDroppedImage(const BrowserColumnModels& models, const std::filesystem::path& image);

}  // namespace tovrin
