#pragma once
// The browser column's snapshot read from the application state, and its
// controls' actions run on it.
//
//   BrowserSearchControllersWatch watch(state);   // the controllers' fields as one observed value
//   binder.track(column, [&] { show(browserColumnSnapshot(state, &watch, reduceMotion)); });
//   performBrowserColumnAction(state, BrowserColumnAction::retryFolder);
//
// Main thread only.

#include "Tovrin/browsercontent/browser_column.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"

#include <cstdint>

namespace tovrin {

class AppStateAreas;

// The search controllers announce their fields with signals of their own;
// this turns those the column reads into one observed revision.
class BrowserSearchControllersWatch final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { revision = 1 };

    explicit BrowserSearchControllersWatch(AppStateAreas& state, QObject* parent = nullptr);

    std::uint64_t currentRevision() const { return m_revision.get(); }

private:
    Property<std::uint64_t> m_revision{*this, revision, 0};
};

// Reads what the column shows. With a watch, the read records the
// controllers' revision too. Reads filteredItems (cached by the state) and
// the selected items; runs no filter pass of its own.
BrowserColumnSnapshot browserColumnSnapshot(AppStateAreas& state, const BrowserSearchControllersWatch* watch,
                                            bool reduceMotion);

// The action's state operation. cancelFolderLoad, dismissError, the
// transfer's, the filters' and selectAll run at once; the rest (which may
// show a chooser or wait for the disk) are queued, with no handle kept, so
// a second press starts a second call.
void performBrowserColumnAction(AppStateAreas& state, BrowserColumnAction action);

}  // namespace tovrin
