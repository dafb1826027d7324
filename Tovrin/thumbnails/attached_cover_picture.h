#pragma once
// The cover picture a media file carries inside it (an MP3's ID3 picture, an
// M4A's cover atom, a Matroska cover attachment), as its encoded bytes.
//
//   std::optional<QByteArray> cover = attachedCoverPictureData(song);   // JPEG or PNG bytes
//
// The file is opened only through ffmpeg::openMediaInput (regular files,
// self-contained containers); only its header is read. Any thread.

#include <QByteArray>

#include <filesystem>
#include <optional>

namespace tovrin {

// nullopt when the file cannot be opened as media or has no cover.
std::optional<QByteArray> attachedCoverPictureData(const std::filesystem::path& file);

}  // namespace tovrin
