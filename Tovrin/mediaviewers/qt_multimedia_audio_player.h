#pragma once
// The audio viewer's players on Qt Multimedia: one QMediaPlayer per file,
// made on the main thread, sounding through the default audio device
// whenever there is one and playing silently at the same pace while there is
// none (MediaPlayerTransport: a device that appears later takes over the
// sound without reopening).
//
//   auto opener = std::make_shared<QtMultimediaAudioPlayerOpener>();
//   AudioViewerState audio(AudioViewerState::Services{opener});
//
// The file's header is read first, off the main thread, through the
// restricted media open; a file it refuses, or one without an audio track,
// fails with the domain "FFmpeg" and is never handed to the QMediaPlayer
// (Qt's FFmpeg back end applies no such limit of its own). Otherwise the
// open finishes when the player reports the media loaded (the length then
// known) and fails on invalid media or a player error.
//
// Main thread only.

#include "Tovrin/mediaviewers/audio_player.h"

#include <QObject>

#include <memory>

namespace tovrin {

class QtMultimediaAudioPlayerOpener final : public QObject, public AudioPlayerOpener {
    Q_OBJECT
public:
    using QObject::QObject;
    ~QtMultimediaAudioPlayerOpener() override;

    void open(const QUrl& url, std::optional<double> durationHint, Done done) override;

private:
    class Pending;
    void startPlayer(const QUrl& url, Done done);
};

}  // namespace tovrin
