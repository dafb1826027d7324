#pragma once
// The real thumbnail generators of browsed files, one per kind, chosen by the
// file's name: pictures through the oriented image decode, videos through
// the FFmpeg frame decoder, audio files through their attached cover, PDFs
// through their first page. Every other file (text, HTML, SVG, archives...)
// has no generator: its stream ends at once and the service shows its icon.
//
//   auto stream = generatedRepresentations("/media/a.mov", thumbnailPointSize(ThumbnailSizeBucket::grid));
//   QImage still = generateThumbnailImage(ThumbnailGeneratorKind::picture, path, {480, 360}, stop).value();
//
// Each generator yields at most one image, the final one, fitted within the
// pixel size (twice the points) and never enlarged. None of them reads a
// file that is not regular, follows a reference out of the file, runs a
// script or renders HTML.

#include "Tovrin/thumbnails/thumbnail_representation_stream.h"

#include <QImage>
#include <QSize>

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

namespace tovrin {

enum class ThumbnailGeneratorKind {
    picture = 1,
    videoFrame,
    audioCover,
    pdfPage,
    none,  // the file's icon stands for it
};

// "picture", "videoFrame", "audioCover", "pdfPage" or "none".
const char* thumbnailGeneratorKindName(ThumbnailGeneratorKind kind);

// From the name alone (classifyMediaKind; PDFs by their extension). Pure.
ThumbnailGeneratorKind thumbnailGeneratorKind(const std::filesystem::path& file);

// Where a video's thumbnail frame is taken (the start when it is shorter).
inline constexpr double kVideoThumbnailSeconds = 1.0;

// The picture of file fitted within pixelBox, or nullopt: no generator for
// the kind, not a regular file, undecodable, or stopped. Blocks; any thread
// but the main one (PDF rendering cannot be interrupted).
std::optional<QImage> generateThumbnailImage(ThumbnailGeneratorKind kind, const std::filesystem::path& file,
                                             QSize pixelBox, std::stop_token stop);

// The service's default stream: generateThumbnailImage at twice pointSize,
// run on the process's thumbnail threads (four, and one for PDFs; never
// joined, so that a decode that never ends cannot hold up the exit),
// yielding its image as final.
std::unique_ptr<ThumbnailRepresentationStream> generatedRepresentations(const std::filesystem::path& file,
                                                                        QSize pointSize);

// image scaled down (smoothly, aspect kept) until it fits box; never enlarged.
QImage fittedWithin(QImage image, QSize box);

}  // namespace tovrin
