#pragma once
// The sizes of Markdown pictures: the oriented pixel size of a picture the
// policy allowed (read from its header through its own descriptor, within
// the byte and pixel limits) and the size a picture is laid out at.
//
//   const auto size = MarkdownImages::imagePixelSize(decision.path, documentDevice);
//   if (size) cellSize = MarkdownImageCell::fittedSize(*size, lineWidth);
//
// Any thread.

#include <QSize>
#include <QTextFormat>

#include <cstdint>
#include <optional>
#include <string>

namespace tovrin {

struct MarkdownImages {
    // "com.tovrin.markdown-image": the character property the renderer puts on
    // an image run's alt text, holding the image's QUrl as the author wrote it;
    // the preview's picture pass turns allowed runs into attachments.
    static constexpr int kImageURLProperty = QTextFormat::UserProperty + 0x7110;
    static constexpr const char* kImageURLKey = "com.tovrin.markdown-image";

    static constexpr int kMaxImageRuns = 200;                 // image runs considered per document
    static constexpr std::int64_t kMaxFileBytes = 52'428'800;  // 50 MiB
    static constexpr std::int64_t kMaxPixels = 100'000'000;    // width × height
    static constexpr int kMaxDecodedSide = 2400;

    // Width and height as displayed (EXIF quarter turns applied), from the
    // header only; nothing when the file is not a regular file on device,
    // is over the byte limit, has no readable header, or its pixel count is
    // over the limit.
    static std::optional<QSize> imagePixelSize(const std::string& path, std::uint64_t device);
    // The pixel-count rule alone (inclusive).
    static bool withinPixelLimit(std::int64_t width, std::int64_t height);
};

struct MarkdownImageCell {
    static constexpr double kMinOfferedWidth = 16;
    // Scaled down to the available width, never up, never offered less than
    // 16 points; rounded half away from zero; 1 × 1 for an empty picture.
    static QSize fittedSize(QSize natural, double availableWidth);
};

}  // namespace tovrin
