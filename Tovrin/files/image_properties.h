#pragma once
// What an image header says about the first picture: its pixel dimensions
// and EXIF orientation (1-8), each absent when the header does not say.

#include "Tovrin/files/files.h"

#include <cstdint>
#include <optional>

class QIODevice;
class QImageReader;

namespace tovrin {

struct ImageProperties {
    std::optional<std::int64_t> pixelWidth;
    std::optional<std::int64_t> pixelHeight;
    std::optional<int> orientation;
    friend bool operator==(const ImageProperties&, const ImageProperties&) = default;
};

// The size as displayed: width and height swapped for the quarter-turn
// orientations 5-8. None when either dimension is missing.
std::optional<PixelSize> orientedPixelSize(const ImageProperties& properties);

// The properties of the first image on an open device, read from the header
// through Qt's image readers (no pixels decoded); none when no reader
// recognises the data.
std::optional<ImageProperties> readImageProperties(QIODevice& device);

// The same through a reader that has not read its image yet, so a decoder
// reads the header once; the reader's auto-transform setting is left alone.
ImageProperties readImageProperties(QImageReader& reader);

}  // namespace tovrin
