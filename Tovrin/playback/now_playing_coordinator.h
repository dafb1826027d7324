#pragma once
// The desktop's Now Playing controls (MPRIS on the session bus), one
// coordinator per process that the audio and video viewers report what they
// play to. For now it is idle: it claims no bus name and nothing reports to
// it; the viewers hold it so that playback can start reporting without the
// application state changing.
//
//   audio.setNowPlaying(NowPlayingCoordinator::shared());

#include <memory>

namespace tovrin {

class NowPlayingCoordinator {
public:
    // The process's one coordinator, made on first use. Main thread.
    static const std::shared_ptr<NowPlayingCoordinator>& shared();

    NowPlayingCoordinator() = default;
    NowPlayingCoordinator(const NowPlayingCoordinator&) = delete;
    NowPlayingCoordinator& operator=(const NowPlayingCoordinator&) = delete;
};

}  // namespace tovrin
