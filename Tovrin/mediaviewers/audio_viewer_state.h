#pragma once
// The observable model behind the audio viewer. For now only a new, idle
// model: nothing loaded, not playing, position and length 0, full volume and
// normal speed. Playback arrives with the audio viewer itself.

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>

namespace tovrin {

class NowPlayingCoordinator;

class AudioViewerState : public QObject {
    Q_OBJECT
public:
    AudioViewerState();  // cannot fail

    const std::optional<QUrl>& loadedURL() const { return m_loadedURL; }
    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    float playbackRate() const { return m_playbackRate; }
    float volume() const { return m_volume; }
    bool isMuted() const { return m_isMuted; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }

    // Where playback is reported to the desktop; none in the automation and demo runs.
    const std::shared_ptr<NowPlayingCoordinator>& nowPlaying() const { return m_nowPlaying; }
    void setNowPlaying(std::shared_ptr<NowPlayingCoordinator> nowPlaying) { m_nowPlaying = std::move(nowPlaying); }

private:
    std::optional<QUrl> m_loadedURL;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    float m_playbackRate = 1;
    float m_volume = 1;
    bool m_isMuted = false;
    std::optional<std::string> m_errorMessage;
    std::shared_ptr<NowPlayingCoordinator> m_nowPlaying;
};

}  // namespace tovrin
