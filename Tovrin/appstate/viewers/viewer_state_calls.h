#pragma once
// What the application state asks of its image, video and audio viewer
// states, in one place: each call forwards to the viewer state it is given.
// A test or a tool derives a recorder (ViewersState::setViewerStateCalls) that
// notes each call and then forwards it, to see what opening, closing and
// the viewer commands asked of the players.
//
//   struct Recorder : ViewerStateCalls {
//       void seekVideo(VideoViewerState& v, double s) override { log("seek", s); ViewerStateCalls::seekVideo(v, s); }
//   };
//   viewers.setViewerStateCalls(std::make_shared<Recorder>());
//
// Main thread only, like the state.

#include "Tovrin/mediaviewers/mediaviewers.h"

#include <QFuture>
#include <QPromise>

#include <memory>
#include <optional>
#include <string>

namespace tovrin {

// The four zoom commands of the visual viewers.
enum class ViewerZoomCommand { zoomIn = 1, zoomOut, fit, actualSize };

// "zoomIn", "zoomOut", "fit", "actualSize".
inline const char* viewerZoomCommandName(ViewerZoomCommand command) {
    switch (command) {
    case ViewerZoomCommand::zoomIn: return "zoomIn";
    case ViewerZoomCommand::zoomOut: return "zoomOut";
    case ViewerZoomCommand::fit: return "fit";
    case ViewerZoomCommand::actualSize: return "actualSize";
    }
    return "zoomIn";
}

inline void applyViewerZoom(ViewerZooming& viewer, ViewerZoomCommand command) {
    switch (command) {
    case ViewerZoomCommand::zoomIn: viewer.zoomIn(); break;
    case ViewerZoomCommand::zoomOut: viewer.zoomOut(); break;
    case ViewerZoomCommand::fit: viewer.zoomToFit(); break;
    case ViewerZoomCommand::actualSize: viewer.zoomToActualSize(); break;
    }
}

class ViewerStateCalls {
public:
    virtual ~ViewerStateCalls() = default;

    virtual void setImageImmersive(ImageViewerState& image, bool immersive) { image.setImmersive(immersive); }
    virtual void zoomImage(ImageViewerState& image, ViewerZoomCommand command) { applyViewerZoom(image, command); }
    // No item unloads the image viewer.
    virtual void loadImage(ImageViewerState& image, const std::optional<FileItem>& item) { image.load(item); }

    virtual void beginVideoAutoplayOpen(VideoViewerState& video, const std::filesystem::path& url,
                                        const std::string& route) {
        video.beginAutoplayOpen(url, route);
    }
    virtual void beginVideoOrdinaryOpen(VideoViewerState& video, const std::filesystem::path& url, bool autoplay,
                                        const std::string& route) {
        video.beginOrdinaryOpen(url, autoplay, route);
    }
    virtual void loadVideo(VideoViewerState& video, const std::optional<FileItem>& item) { video.load(item); }
    virtual void setVideoPlaying(VideoViewerState& video, bool playing) { video.setPlaying(playing); }
    virtual void setVideoPendingSeek(VideoViewerState& video, std::optional<VideoViewerState::PendingSeek> seek) {
        video.setPendingSeek(std::move(seek));
    }
    virtual void recordVideoProgress(VideoViewerState& video, bool durable) { video.recordProgress(durable); }
    virtual void pauseVideo(VideoViewerState& video) { video.pause(); }
    virtual void cancelVideoPendingOpen(VideoViewerState& video) { video.cancelPendingOpen(); }
    virtual void setVideoImmersive(VideoViewerState& video, bool immersive) { video.setImmersive(immersive); }
    virtual void toggleVideoPlayback(VideoViewerState& video) { video.togglePlayback(); }
    virtual void seekVideo(VideoViewerState& video, double seconds) { video.seek(seconds); }
    // Seeks and plays.
    virtual void seekVideoFromTranscript(VideoViewerState& video, double seconds) { video.seekFromTranscript(seconds); }
    virtual void setVideoPlaybackRate(VideoViewerState& video, float rate) { video.setPlaybackRate(rate); }
    virtual void zoomVideo(VideoViewerState& video, ViewerZoomCommand command) { applyViewerZoom(video, command); }
    // Ends the selection preview and Moments playback.
    virtual void clearVideoRangePreview(VideoViewerState& video) { video.endRangePreview(); }
    // Answers once the copy has finished (on the main thread); a copy the
    // viewer drops for a newer file ends the future cancelled.
    virtual QFuture<bool> copyVideoFrame(VideoViewerState& video) {
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        auto future = promise->future();
        video.copyCurrentFrame([promise](bool copied) {
            promise->addResult(copied);
            promise->finish();
        });
        return future;
    }

    virtual void setAudioPendingSeek(AudioViewerState& audio, std::optional<AudioViewerState::PendingSeek> seek) {
        audio.setPendingSeek(std::move(seek));
    }
    virtual void clearAudioRangePreview(AudioViewerState& audio) { audio.clearRangePreview(); }
    virtual void playAudio(AudioViewerState& audio) { audio.play(); }
    virtual void pauseAudio(AudioViewerState& audio) { audio.pause(); }
    virtual void seekAudio(AudioViewerState& audio, double seconds) { audio.seek(seconds); }
    virtual void setAudioPlaybackRate(AudioViewerState& audio, float rate) { audio.setPlaybackRate(rate); }
    virtual void unloadAudio(AudioViewerState& audio) { audio.unload(); }
    virtual void loadAudio(AudioViewerState& audio, const QUrl& url, std::optional<double> duration) {
        audio.load(url, duration);
    }
};

}  // namespace tovrin
