#pragma once
// The one player of a video viewer, as the viewer model drives it: a new
// item per file, play and pause at a rate, exact and quick seeks with a
// completion, frame steps, volume and mute, and the events the model
// follows (the item's status and failures through its PlayerItem, changes of
// whether time advances, the end of the item, a tick every 250 ms while an
// item is loaded). The Qt Multimedia adapter and the tests' scripted player
// implement it; times are seconds.
//
//   PlayerItem* item = player.setSource(asset);     // owned by the player
//   player.seek(12.5, true, [](bool finished) { ... });
//   connect(&player, &VideoPlayer::tick, ...);       // (item, seconds)
//
// Main thread only; completions and signals arrive on the main thread.

#include "Tovrin/files/file_item.h"
#include "Tovrin/files/media_open_facts.h"
#include "Tovrin/mediaviewers/video_source_assets.h"
#include "Tovrin/playback/player_item.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class VideoPlayer : public QObject {
    Q_OBJECT
public:
    // The first video track as the asset describes it.
    struct VideoTrackGeometry {
        double naturalWidth = 0;
        double naturalHeight = 0;
        MediaDisplayTransform transform;
    };

    using QObject::QObject;

    // Replaces the current item by a new one on asset (none: no item) and
    // returns it. The player owns its items; an item it replaced may be gone
    // on a later turn.
    virtual PlayerItem* setSource(std::shared_ptr<VideoSourceAsset> asset) = 0;
    virtual PlayerItem* currentItem() const = 0;

    // Plays at once at rate.
    virtual void play(float rate) = 0;
    virtual void pause() = 0;
    // The rate of a player that plays; a paused one stays paused.
    virtual void setRate(float rate) = 0;
    // exact: no tolerance either side. The completion, when given, runs once,
    // false when a later seek or a new item interrupted this one.
    virtual void seek(double seconds, bool exact, std::function<void(bool finished)> completion = {}) = 0;
    // Whole frames forward (negative: back) of the current item.
    virtual void step(int frames) = 0;
    virtual void setVolume(float volume) = 0;
    virtual void setMuted(bool muted) = 0;

    // The current item's position; not finite when there is none.
    virtual double currentTime() const = 0;
    // The current item's duration; not finite while unknown or without an item.
    virtual double itemDuration() const = 0;
    // The current item's displayed size when it knows it.
    virtual std::optional<PixelSize> itemPresentationSize() const = 0;
    // Time advances (not paused, not waiting for data).
    virtual bool isTimeControlPlaying() const = 0;

    // What the asset knows, loaded off this turn; done runs later on the
    // main thread: the duration (none when it failed), the first video track
    // (none without one or when the load failed).
    virtual void loadDuration(const std::shared_ptr<VideoSourceAsset>& asset,
                              std::function<void(std::optional<double>)> done) = 0;
    virtual void loadVideoTrack(const std::shared_ptr<VideoSourceAsset>& asset,
                                std::function<void(std::optional<VideoTrackGeometry>)> done) = 0;

signals:
    // Every 250 ms while item is current.
    void tick(tovrin::PlayerItem* item, double seconds);
    void timeControlChanged(tovrin::PlayerItem* item);
    // item played to its end.
    void itemEnded(tovrin::PlayerItem* item);
};

}  // namespace tovrin
