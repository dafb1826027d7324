#include "Tovrin/playback/now_playing_coordinator.h"

namespace tovrin {

const std::shared_ptr<NowPlayingCoordinator>& NowPlayingCoordinator::shared() {
    static const auto coordinator = std::make_shared<NowPlayingCoordinator>();
    return coordinator;
}

}  // namespace tovrin
