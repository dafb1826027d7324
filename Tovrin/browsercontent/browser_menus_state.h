#pragma once
// The toolbar menus' snapshot read from the application state, and their
// choices carried out on it.
//
//   BrowserMenusWatch watch(models);   // the coordinator's and the visual controller's fields, observed
//   binder.track(button, [&] { show(browserMenuModel(browserMenusSnapshot(models, &watch), BrowserMenu::sort)); });
//   performBrowserMenuWrite(models, *browserMenuItemWrite(snapshot, BrowserMenu::filter, "all"));
//
// Main thread only.

#include "Tovrin/browsercontent/browser_menus.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"

#include <cstdint>

namespace tovrin {

struct BrowserColumnModels;

// The transcription coordinator's folder set and the visual controller's
// completed query announce themselves by signals; this turns both into one
// observed revision.
class BrowserMenusWatch final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { revision = 1 };

    explicit BrowserMenusWatch(const BrowserColumnModels& models, QObject* parent = nullptr);

    std::uint64_t currentRevision() const { return m_revision.get(); }

private:
    Property<std::uint64_t> m_revision{*this, revision, 0};
};

// Reads what the menus show; with a watch the read records its revision too.
BrowserMenusSnapshot browserMenusSnapshot(const BrowserColumnModels& models, const BrowserMenusWatch* watch);

// One assignment of the property, or the folder intelligence operation
// started with no handle kept (its confirmation or switch-off is the
// state's). The menus write no preference themselves.
void performBrowserMenuWrite(const BrowserColumnModels& models, const BrowserMenuWrite& write);

}  // namespace tovrin
