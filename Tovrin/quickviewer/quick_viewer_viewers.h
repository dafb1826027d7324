#pragma once
// The viewers one quick viewer window owns: its own image, video and audio
// models and its document find session, fed by the session through the
// QuickViewerViewers calls. Made from the application's shared memories
// (presentation memory, rotation stores, playback progress) so a file
// shows here as it shows in the main window.
//
//   auto viewers = std::make_shared<QuickViewerOwnedViewers>(image, video, audio, find);
//   services.viewers = viewers;
//   viewers->video();   // the window's video surface reads it
//
// Main thread only.

#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/quickviewer/quick_viewer_services.h"

#include <memory>

namespace tovrin {

class QuickViewerOwnedViewers final : public QuickViewerViewers {
public:
    static constexpr char kVideoRoute[] = "quickViewer";

    QuickViewerOwnedViewers(std::shared_ptr<ImageViewerState> image, std::shared_ptr<VideoViewerState> video,
                            std::shared_ptr<AudioViewerState> audio, std::shared_ptr<DocumentFindSession> find);

    ImageViewerState& image() const { return *m_image; }
    VideoViewerState& video() const { return *m_video; }
    AudioViewerState& audio() const { return *m_audio; }
    DocumentFindSession& find() const { return *m_find; }
    const std::shared_ptr<VideoViewerState>& sharedVideo() const { return m_video; }

    void showImage(const std::optional<FileItem>& item) override;
    void showVideo(const std::optional<FileItem>& item) override;
    void showAudio(const std::optional<FileItem>& item, std::optional<double> resumeAt) override;
    void pauseVideo() override;
    void pauseAudio() override;
    bool isVideoPlaying() const override;
    bool isAudioPlaying() const override;
    std::optional<std::filesystem::path> audioLoadedURL() const override;
    double audioCurrentTime() const override;
    void seekAudioAndPlay(double seconds) override;
    void seekVideoFromTranscript(double seconds) override;
    void bindDocumentFind(const std::optional<std::filesystem::path>& url,
                          std::optional<DocumentRenderer> renderer) override;

private:
    std::shared_ptr<ImageViewerState> m_image;
    std::shared_ptr<VideoViewerState> m_video;
    std::shared_ptr<AudioViewerState> m_audio;
    std::shared_ptr<DocumentFindSession> m_find;
};

}  // namespace tovrin
