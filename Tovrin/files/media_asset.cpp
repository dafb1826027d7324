/*
 * Supplies the MediaAsset that open returns: it holds just the path, and the file is first touched
 * in loadTracks.
 */
#include "Tovrin/files/media_asset.h"

#include "Tovrin/files/ffmpeg_media.h"

namespace tovrin {
namespace {

class FfmpegMediaAsset final : public MediaAsset {
public:
    explicit FfmpegMediaAsset(std::filesystem::path path) : m_path(std::move(path)) {}

    // Nothing is cached: each call opens the file again, and nullopt means that opening failed.
    std::optional<std::vector<MediaTrack>> loadTracks() override {
        const ffmpeg::MediaInput input = ffmpeg::openMediaInput(m_path);
        if (!input) return std::nullopt;
        return ffmpeg::mediaTracks(input.get());
    }

private:
    std::filesystem::path m_path;
};

}  // namespace

std::unique_ptr<MediaAsset> MediaAsset::open(const std::filesystem::path& path) {
    return std::make_unique<FfmpegMediaAsset>(path);
}

}  // namespace tovrin
