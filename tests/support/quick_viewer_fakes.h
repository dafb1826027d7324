#pragma once
// A quick viewer session's viewers that show nothing, and file access that
// finds every file on this computer, for runs that only watch the session's
// own states.
//
//   QuickViewerServices services{std::make_shared<test::LocalFileAccess>(), reader, loader,
//                                std::make_shared<test::SilentViewers>(), {}, {}};

#include "Tovrin/quickviewer/quick_viewer_services.h"

#include <filesystem>
#include <optional>

namespace tovrin::test {

class SilentViewers final : public QuickViewerViewers {
public:
    void showImage(const std::optional<FileItem>&) override {}
    void showVideo(const std::optional<FileItem>&) override {}
    void showAudio(const std::optional<FileItem>&, std::optional<double>) override {}
    void pauseVideo() override {}
    void pauseAudio() override {}
    bool isVideoPlaying() const override { return false; }
    bool isAudioPlaying() const override { return false; }
    std::optional<std::filesystem::path> audioLoadedURL() const override { return std::nullopt; }
    double audioCurrentTime() const override { return 0; }
    void seekAudioAndPlay(double) override {}
    void seekVideoFromTranscript(double) override {}
    void bindDocumentFind(const std::optional<std::filesystem::path>&, std::optional<DocumentRenderer>) override {}
};

class LocalFileAccess final : public QuickViewerFileAccess {
public:
    int fetches = 0;  // prepareAccess calls: none is due for a local file
    FileAvailabilityState currentAvailability(const std::filesystem::path&) override {
        return FileAvailabilityState::local();
    }
    void invalidateObservation(const std::filesystem::path&) override {}
    QuickViewerCancel prepareAccess(const std::filesystem::path&,
                                    std::function<void(const FileAccessOutcome&)>) override {
        ++fetches;
        return {};
    }
};

}  // namespace tovrin::test
