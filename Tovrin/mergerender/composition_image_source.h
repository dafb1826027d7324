#pragma once
// The one rule for a usable still image in a merge, and its upright decoding
// at the size the output needs. Files are read through a descriptor opened
// without blocking and checked to be regular, and decoded with libvips
// (shrink-on-load to the output size, EXIF orientation applied).
//
//   auto probed = CompositionImageSource::probe("/m/IMG_1.HEIC");   // throws for an unreadable or animated file
//   StillImage image = CompositionImageSource::image("/m/IMG_1.HEIC", 1920, 1080);
//   // image.width <= 1920, image.height <= 1920, upright, 8-bit RGB
//
// Both block while the file is read; they keep no state and may run on any
// thread, concurrently for different files.

#include "Tovrin/files/image_properties.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

// Upright 8-bit sRGB pixels, three bytes per pixel, rows packed; images
// with transparency are flattened onto black.
struct StillImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

struct CompositionImageSource {
    // An image file that holds several images or an animation.
    class Failure : public std::runtime_error {
    public:
        enum class Case { multipleImages = 1 };
        static Failure multipleImages(std::string fileName);
        Case kind() const { return m_kind; }
        const std::string& fileName() const { return m_fileName; }

    private:
        Failure(Case kind, std::string fileName, const std::string& message);
        Case m_kind;
        std::string m_fileName;
    };

    struct Probed {
        // Pixel width and height of the first image and its orientation (1
        // when the file does not say).
        ImageProperties properties;
        std::int64_t imageCount = 1;
    };

    // Checks that the file is exactly one readable still image. Throws
    // ClipExportFailure imageUnreadable (no file, no loader, no image) or
    // Failure multipleImages (animation, several pages or images).
    static Probed probe(const std::string& path);

    // Probes the file, then decodes it upright with its longer side at most
    // decodingLimit(width, height) (never enlarged). Throws as probe, and
    // imageUnreadable when the header has no size or decoding fails.
    // width and height must be finite and within the 64-bit range.
    static StillImage image(const std::string& path, double width, double height);

    // The larger of width and height, truncated toward zero.
    static std::int64_t decodingLimit(double width, double height);
};

}  // namespace tovrin
