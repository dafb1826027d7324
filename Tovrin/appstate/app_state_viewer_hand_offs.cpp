// What opening and stepping use of the state's later parts: the Moment and search
// steppers and the opening of a search match. Each records its call until
// its part completes it in place; the search match opens its file so that
// a source opened from an exported clip shows.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/files/standardized_path.h"

namespace tovrin {


bool AppState::stepMomentPlaylist(int offset) {
    recordCall("stepMomentPlaylist", std::to_string(offset));
    return false;
}

bool AppState::stepMomentWatchResult(int offset) {
    recordCall("stepMomentWatchResult", std::to_string(offset));
    return false;
}

}  // namespace tovrin
