#pragma once
// The link between the player the user last started and the desktop's Now
// Playing display and media controls: follows one source at a time,
// publishes its title, length, position, rate and play state when they
// change (a position that keeps to the published rate is not republished
// until it drifts by more than 1.5 s), and routes the media controls'
// commands back to it. One coordinator per process (shared()), publishing
// over MPRIS on the session bus.
//
//   auto coordinator = NowPlayingCoordinator::shared();
//   coordinator->activate(player);        // player: std::shared_ptr<NowPlayingSource>
//   coordinator->deactivate(player.get());
//
// The source is held weakly. Main thread only.

#include "Tovrin/playback/now_playing.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class NowPlayingCoordinator final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Published {
        NowPlayingSnapshot snapshot;
        std::chrono::steady_clock::time_point at;
    };

    // Drift from the extrapolated position that is still left unpublished.
    static constexpr double kPositionToleranceSeconds = 1.5;

    // The process's one coordinator, made on first use, over MPRIS on the
    // session bus (which it only reaches once something plays).
    static const std::shared_ptr<NowPlayingCoordinator>& shared();

    explicit NowPlayingCoordinator(std::shared_ptr<NowPlayingSystem> system, Clock now = steadyNow);
    ~NowPlayingCoordinator() override;

    // Follows source from now on (the previous one is not told), registers
    // the command handler with its skip interval, publishes it and tracks
    // its changes.
    void activate(const std::shared_ptr<NowPlayingSource>& source);
    // Only when source is the one followed: clears the display, removes
    // the command handler and stops following.
    void deactivate(const NowPlayingSource* source);
    // Publishes the source's state when it differs enough from the last
    // publication; clears the display when there is nothing to show.
    void refresh();
    // A media-control command for the source; false when there is none.
    bool handle(const NowPlayingCommand& command);

    // Advances on every activate and deactivate; older tracking ends.
    std::uint64_t trackingGeneration() const { return m_trackingGeneration; }
    const std::optional<Published>& lastPublished() const { return m_lastPublished; }
    std::shared_ptr<NowPlayingSource> owner() const { return m_owner.lock(); }
    NowPlayingSystem& system() const { return *m_system; }

    // The snapshot a source gives now: none without a title; lengths and
    // positions that are negative or not finite read as 0, the rate as 0
    // while paused.
    static std::optional<NowPlayingSnapshot> snapshotOf(const NowPlayingSource& source);

    static std::chrono::steady_clock::time_point steadyNow() { return std::chrono::steady_clock::now(); }

private:
    class Tracking;

    void startTracking(std::uint64_t generation);

    std::shared_ptr<NowPlayingSystem> m_system;
    Clock m_now;
    std::weak_ptr<NowPlayingSource> m_owner;
    std::uint64_t m_trackingGeneration = 0;
    std::optional<Published> m_lastPublished;
    std::unique_ptr<Tracking> m_tracking;  // the current generation's subscriptions
};

}  // namespace tovrin
