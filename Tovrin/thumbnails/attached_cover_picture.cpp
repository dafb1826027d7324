// attachedCoverPictureData: FFmpeg types stop here.

#include "Tovrin/thumbnails/attached_cover_picture.h"

#include "Tovrin/files/ffmpeg_media.h"

namespace tovrin {

std::optional<QByteArray> attachedCoverPictureData(const std::filesystem::path& file) {
    // The demuxer reads attached pictures with the header; no packet is read.
    const ffmpeg::MediaInput input = ffmpeg::openMediaInput(file);
    if (!input) return std::nullopt;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        const AVPacket& picture = stream->attached_pic;
        if (!picture.data || picture.size <= 0) continue;
        return QByteArray(reinterpret_cast<const char*>(picture.data), picture.size);
    }
    return std::nullopt;
}

}  // namespace tovrin
