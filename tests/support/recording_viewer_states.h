/*
 * Sits between a caller and the real viewer state calls, writing each call down before running it.
 * An override builds its details from the arguments, passes them to one private helper that
 * appends a flat Json entry to a list the caller owns, then runs the base class version and hands
 * back any result. Entries therefore stand in call order and show what was asked, not what came of
 * it.
 */
#pragma once
// The viewer states as tools and tests see them: every call the application
// state makes of its image, video and audio viewer states recorded as
// {"service": "viewer", "call": "video.seek", ...details} and then carried out.
//
//   std::vector<Json> calls;
//   state.setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(calls));

#include "Tovrin/appstate/viewers/viewer_state_calls.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <vector>

namespace tovrin::test {

// Every override names ViewerStateCalls:: explicitly when it forwards. An unqualified call would
// dispatch back to the override and recurse without end.
class RecordingViewerStates final : public ViewerStateCalls {
public:
    // Keeps a reference, not a copy: the vector must outlive this object, including any shared
    // owner that still holds it.
    explicit RecordingViewerStates(std::vector<Json>& calls) : m_calls(calls) {}

    void setImageImmersive(ImageViewerState& image, bool immersive) override {
        note("image.setImmersive", {{"immersive", immersive}});
        ViewerStateCalls::setImageImmersive(image, immersive);
    }
    void zoomImage(ImageViewerState& image, ViewerZoomCommand command) override {
        note("image.zoom", {{"command", viewerZoomCommandName(command)}});
        ViewerStateCalls::zoomImage(image, command);
    }
    void loadImage(ImageViewerState& image, const std::optional<FileItem>& item) override {
        // A missing item is recorded as a null url, so the key is present either way and an unload
        // can be told from a load.
        note("image.load", {{"url", item ? Json(item->url.string()) : Json()}});
        ViewerStateCalls::loadImage(image, item);
    }
    void beginVideoOrdinaryOpen(VideoViewerState& video, const std::filesystem::path& url, bool autoplay,
                                const std::string& route) override {
        note("video.beginOrdinaryOpen", {{"url", url.string()}, {"autoplay", autoplay}, {"route", route}});
        ViewerStateCalls::beginVideoOrdinaryOpen(video, url, autoplay, route);
    }
    void loadVideo(VideoViewerState& video, const std::optional<FileItem>& item) override {
        note("video.load", {{"url", item ? Json(item->url.string()) : Json()}});
        ViewerStateCalls::loadVideo(video, item);
    }
    void setVideoPlaying(VideoViewerState& video, bool playing) override {
        note("video.setPlaying", {{"playing", playing}});
        ViewerStateCalls::setVideoPlaying(video, playing);
    }
    void loadAudio(AudioViewerState& audio, const QUrl& url, std::optional<double> duration) override {
        // An url that is not a local file gives an empty string here, since toLocalFile has no
        // path for it. The duration test is for presence, so a length of 0 is recorded as 0 and
        // only a missing one as null.
        note("audio.load", {{"url", url.toLocalFile().toStdString()}, {"duration", duration ? Json(*duration) : Json()}});
        ViewerStateCalls::loadAudio(audio, url, duration);
    }
    void beginVideoAutoplayOpen(VideoViewerState& video, const std::filesystem::path& url,
                                const std::string& route) override {
        // Unlike video.beginOrdinaryOpen, the entry has no autoplay key; the call name alone tells
        // the two apart.
        note("video.beginAutoplayOpen", {{"url", url.string()}, {"route", route}});
        ViewerStateCalls::beginVideoAutoplayOpen(video, url, route);
    }
    void setVideoPendingSeek(VideoViewerState& video, std::optional<VideoViewerState::PendingSeek> seek) override {
        // The entry must be built before seek is moved from below. Clearing the seek gives {"url":
        // null} with no seconds or autoplay keys, so look at url first.
        note("video.setPendingSeek", seek ? Json{{"url", seek->url.string()}, {"seconds", seek->seconds},
                                                 {"autoplay", seek->autoplay}}
                                          : Json{{"url", nullptr}});
        ViewerStateCalls::setVideoPendingSeek(video, std::move(seek));
    }
    void recordVideoProgress(VideoViewerState& video, bool durable) override {
        note("video.recordProgress", {{"durable", durable}});
        ViewerStateCalls::recordVideoProgress(video, durable);
    }
    void pauseVideo(VideoViewerState& video) override {
        note("video.pause");
        ViewerStateCalls::pauseVideo(video);
    }
    void cancelVideoPendingOpen(VideoViewerState& video) override {
        note("video.cancelPendingOpen");
        ViewerStateCalls::cancelVideoPendingOpen(video);
    }
    void setVideoImmersive(VideoViewerState& video, bool immersive) override {
        note("video.setImmersive", {{"immersive", immersive}});
        ViewerStateCalls::setVideoImmersive(video, immersive);
    }
    void toggleVideoPlayback(VideoViewerState& video) override {
        // The entry does not say whether this starts or stops playback.
        note("video.togglePlayback");
        ViewerStateCalls::toggleVideoPlayback(video);
    }
    void seekVideo(VideoViewerState& video, double seconds) override {
        note("video.seek", {{"seconds", seconds}});
        ViewerStateCalls::seekVideo(video, seconds);
    }
    void seekVideoFromTranscript(VideoViewerState& video, double seconds) override {
        note("video.seekFromTranscript", {{"seconds", seconds}});
        ViewerStateCalls::seekVideoFromTranscript(video, seconds);
    }
    void setVideoPlaybackRate(VideoViewerState& video, float rate) override {
        // The rate is a float: 1.25 compares equal to the double 1.25, but 1.1f does not equal
        // 1.1.
        note("video.setPlaybackRate", {{"rate", rate}});
        ViewerStateCalls::setVideoPlaybackRate(video, rate);
    }
    void zoomVideo(VideoViewerState& video, ViewerZoomCommand command) override {
        note("video.zoom", {{"command", viewerZoomCommandName(command)}});
        ViewerStateCalls::zoomVideo(video, command);
    }
    QFuture<bool> copyVideoFrame(VideoViewerState& video) override {
        // Noted when the copy is asked for; the future's result is not recorded.
        note("video.copyCurrentFrame");
        return ViewerStateCalls::copyVideoFrame(video);
    }
    void setAudioPendingSeek(AudioViewerState& audio, std::optional<AudioViewerState::PendingSeek> seek) override {
        note("audio.setPendingSeek", seek ? Json{{"url", seek->url.toLocalFile().toStdString()},
                                                 {"seconds", seek->seconds},
                                                 {"autoplay", seek->autoplay}}
                                          : Json{{"url", nullptr}});
        ViewerStateCalls::setAudioPendingSeek(audio, std::move(seek));
    }
    void clearAudioRangePreview(AudioViewerState& audio) override {
        note("audio.clearRangePreview");
        ViewerStateCalls::clearAudioRangePreview(audio);
    }
    void playAudio(AudioViewerState& audio) override {
        note("audio.play");
        ViewerStateCalls::playAudio(audio);
    }
    void pauseAudio(AudioViewerState& audio) override {
        note("audio.pause");
        ViewerStateCalls::pauseAudio(audio);
    }
    void seekAudio(AudioViewerState& audio, double seconds) override {
        note("audio.seek", {{"seconds", seconds}});
        ViewerStateCalls::seekAudio(audio, seconds);
    }
    void setAudioPlaybackRate(AudioViewerState& audio, float rate) override {
        note("audio.setPlaybackRate", {{"rate", rate}});
        ViewerStateCalls::setAudioPlaybackRate(audio, rate);
    }
    void unloadAudio(AudioViewerState& audio) override {
        note("audio.unload");
        ViewerStateCalls::unloadAudio(audio);
    }

private:
    // Merges the details into the top level: "video.seek" with {"seconds": 12.5} becomes
    // {"service": "viewer", "call": "video.seek", "seconds": 12.5}. With no details the loop adds
    // nothing and two keys remain.
    void note(const char* call, Json details = Json::object()) {
        Json entry = {{"service", "viewer"}, {"call", call}};
        // A detail named "service" or "call" would overwrite the fixed key, so new overrides must
        // avoid both names.
        for (auto& [key, value] : details.items()) entry[key] = value;
        // Appending can reallocate the vector, so a reference to an earlier entry may dangle after
        // the next call. There is no lock: calls must not overlap across threads.
        m_calls.push_back(std::move(entry));
    }
    std::vector<Json>& m_calls;
};

}  // namespace tovrin::test
