// A folder load outcome's name.
#include "Tovrin/appstate/values/folder_load.h"

namespace tovrin {

// Each outcome maps to a string literal, so the returned pointer stays valid for the whole run; a
// value outside the enumerators reads as "superseded".
const char* rawValue(FolderLoadOutcome outcome) {
    switch (outcome) {
    case FolderLoadOutcome::loaded: return "loaded";
    case FolderLoadOutcome::unavailable: return "unavailable";
    case FolderLoadOutcome::failed: return "failed";
    case FolderLoadOutcome::superseded: return "superseded";
    }
    return "superseded";
}

}  // namespace tovrin
