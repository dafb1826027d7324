#pragma once
// How a folder load ends and what it is asked to do: the browser loads, and
// the locations, the launch, the intelligence and the settings view read the
// outcome.
//
//   state.loadFolder(folder, {.restoresSelection = true, .defersUnavailable = true});
//   rawValue(FolderLoadOutcome::superseded)                -> "superseded"

namespace tovrin {

// How a folder load ended: the listing is shown with no failure; the folder
// was unavailable and the caller asked for quiet (nothing shown); a failure
// is shown (a refused file package too); a newer load or a cancel took over.
enum class FolderLoadOutcome { loaded = 1, unavailable, failed, superseded };

// "loaded", "unavailable", "failed", "superseded".
const char* rawValue(FolderLoadOutcome outcome);

// The three options of a folder load, each off unless set:
//   restoresSelection: select the item the folder's saved viewport had selected;
//   keepsUnavailableRestoration: another folder loading leaves the launch's
//     unavailable-restoration record in place (the launch's fallbacks);
//   defersUnavailable: an unavailable folder ends the load quietly (unavailable).
struct FolderLoadOptions {
    bool restoresSelection = false;
    bool keepsUnavailableRestoration = false;
    bool defersUnavailable = false;
    friend bool operator==(const FolderLoadOptions&, const FolderLoadOptions&) = default;
};

}  // namespace tovrin
