#pragma once
// The gallery's one player: made paused at the previewed video Moment's
// start, pausing by itself at its end, and released before the next one.
// Only a video whose source is reachable, in the gallery mode, gets one;
// the player remembers the Moment it was made for, so a preview never shows
// another Moment's player.
//
//   MomentGalleryPlayer player;
//   player.refresh(MomentGalleryPlayer::targetFor(previewed, inGallery, unreachable));
//   view->setPlayer(player.playerFor(previewed.id()));   // none unless made for it
//   player.togglePlayback();                             // from the start again once at the end
//   player.stop();                                       // also when the gallery hides
//
// The end is watched twice: each position report, and a single-shot timer
// armed for the time that remains whenever playback starts or moves, so the
// overshoot is the timer's and not the report interval's. Qt Multimedia has
// no seek tolerance: the start is the backend's nearest position. Main thread.

#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/playback/player_item_diagnostics.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QAudioOutput;
#include <QMediaPlayer>
class QTimer;

namespace tovrin {

class MediaPlayerItem;

class MomentGalleryPlayer final : public QObject {
    Q_OBJECT
public:
    struct Target {
        MomentMatchID moment;
        std::filesystem::path file;
        qint64 startMs = 0;
        qint64 endMs = 0;
        friend bool operator==(const Target&, const Target&) = default;
    };

    // The player's target for the previewed Moment: a video, its source
    // reachable, while the gallery mode is on; none otherwise.
    static std::optional<Target> targetFor(const std::optional<MomentMatch>& previewed, bool galleryMode,
                                           const std::set<std::string>& unreachableMediaPaths);

    explicit MomentGalleryPlayer(QObject* parent = nullptr);
    ~MomentGalleryPlayer() override;

    // Stops first, then makes the target's player (none: nothing).
    void refresh(std::optional<Target> target);
    void stop();
    // Plays a paused player (from the Moment's start once at or past its
    // end), pauses a playing one; nothing without a player.
    void togglePlayback();

    QMediaPlayer* player() const { return m_player; }
    // The player only when it was made for this Moment.
    QMediaPlayer* playerFor(const MomentMatchID& moment) const;
    const std::optional<Target>& target() const { return m_target; }
    PlayerItemDiagnostics* diagnostics() const { return m_diagnostics.get(); }
    // The start seek has been asked of the loaded media.
    bool isPositioned() const { return m_positioned; }
    bool isEndTimerArmed() const;
    // How many players were made (tests, tools).
    int playersMade() const { return m_made; }

    // Tests and tools: runs as each new player is made.
    std::function<void(QMediaPlayer*)> onPlayerCreated;

signals:
    void changed();

private:
    void mediaStatusChanged(std::uint64_t generation);
    void checkEnd(std::uint64_t generation);
    void armEndTimer(std::uint64_t generation);

    std::optional<Target> m_target;
    QPointer<QMediaPlayer> m_player;
    QPointer<QAudioOutput> m_audio;
    std::unique_ptr<MediaPlayerItem> m_item;
    std::unique_ptr<PlayerItemDiagnostics> m_diagnostics;
    QTimer* m_endTimer;
    std::uint64_t m_generation = 0;
    bool m_positioned = false;
    int m_made = 0;
};

}  // namespace tovrin
