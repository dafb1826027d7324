#pragma once
// A still of a video at a time, for Moment tiles: the picture and its size
// in points, and the interface that makes one from a file.
//
//   std::optional<MomentFrameImage> frame = generator.frame(12.5, QSizeF(180, 120), stop);
//   frame->pointSize;   // half the pixels, rounded down: drawn sharp at scale 2
//
// Generators block their caller and run off the main thread.

#include "Tovrin/thumbnails/bounded_image_cache.h"

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <optional>
#include <stop_token>

namespace tovrin {

struct MomentFrameImage {
    QImage image;
    QSize pointSize;

    // pointSize = pixels ÷ 2, integer division (641 × 360 pixels are 320 × 180 points).
    static MomentFrameImage fromPixels(QImage image) {
        const QSize points(image.width() / 2, image.height() / 2);
        return {std::move(image), points};
    }
    // The bytes the picture takes at 4 a pixel; 0 for a null image.
    qint64 cost() const { return BoundedImageCache::cost(image); }
};

class MomentFrameGenerating {
public:
    virtual ~MomentFrameGenerating() = default;
    // The frame at seconds (0 for 0 or less) within half a second, fitted
    // into twice size (points) as shown; none for every failure, and soon
    // after stop is requested. Never throws. Several calls may run at once.
    virtual std::optional<MomentFrameImage> frame(double seconds, QSizeF size, std::stop_token stop) = 0;
};

}  // namespace tovrin
