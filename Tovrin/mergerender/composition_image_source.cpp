/*
 * Checks a still image by its header, then decodes it into packed RGB bytes with libvips. Both
 * entry points initialise vips, open the file, wrap its descriptor in a vips source and read the
 * header. Decoding goes on from that same source, so the file that was checked is the file that is
 * decoded, even if the path is replaced in between. Vips errors caught along the way become one
 * application error that carries the file name.
 */
#include "Tovrin/mergerender/composition_image_source.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/files/detail/regular_file.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/detail/vips_support.h"

// GLib names a field after Qt's signals keyword (Qt's headers may come first).
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace tovrin {
namespace {

// Callers may end a branch with this call, since it does not return. The vips error text is
// dropped first, because libvips collects messages in a shared buffer where they would linger into
// later work.
[[noreturn]] void unreadable(const std::string& path) {
    detail::clearVipsErrors();
    throw ClipExportFailure(ClipExportError::imageUnreadable(clipExportFileName(path)));
}

// A missing field and one that is not an integer both give none, so the caller picks the default
// and odd metadata does not make a picture unreadable.
std::optional<int> intField(const vips::VImage& image, const char* name) {
    if (image.get_typeof(name) == 0) return std::nullopt;
    try {
        return image.get_int(name);
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

// The header of the first image; the source stays usable for decoding.
CompositionImageSource::Probed readHeader(const vips::VSource& source, const std::string& path) {
    vips::VImage header;
    try {
        header = vips::VImage::new_from_source(source, "", vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    } catch (const vips::VError&) {
        unreadable(path);
    }
    CompositionImageSource::Probed probed;
    if (header.width() > 0) probed.properties.pixelWidth = header.width();
    if (header.height() > 0) probed.properties.pixelHeight = header.height();
    probed.properties.orientation = intField(header, VIPS_META_ORIENTATION).value_or(1);
    probed.imageCount = intField(header, VIPS_META_N_PAGES).value_or(1);
    // Pages and animation frames are both counted by this field: a 12-frame GIF whose loader
    // reports 12 stops here, before its pixels are decoded.
    if (probed.imageCount != 1) throw CompositionImageSource::Failure::multipleImages(clipExportFileName(path));
    return probed;
}

vips::VSource openSource(const detail::RegularFile& file, const std::string& path) {
    if (!file.isOpen()) unreadable(path);
    try {
        return vips::VSource::new_from_descriptor(file.fd());  // vips keeps a duplicate
    } catch (const vips::VError&) {
        unreadable(path);
    }
}

// 8-bit sRGB, three bands, transparency flattened onto black.
vips::VImage asRGB(vips::VImage image) {
    // Flattening removes the alpha band, so what follows deals with colour bands; the single
    // background value applies to each of them.
    if (image.has_alpha()) image = image.flatten(vips::VImage::option()->set("background", std::vector<double>{0}));
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    return image;
}

}  // namespace

CompositionImageSource::Failure::Failure(Case kind, std::string fileName, const std::string& message)
    : std::runtime_error(message), m_kind(kind), m_fileName(std::move(fileName)) {}

CompositionImageSource::Failure CompositionImageSource::Failure::multipleImages(std::string fileName) {
    // The message is built before fileName is moved into the result; the other way round it would
    // start with an empty name.
    const std::string message = fileName + " contains multiple images or animation. Choose a single still image for this merge.";
    return Failure(Case::multipleImages, std::move(fileName), message);
}

std::int64_t CompositionImageSource::decodingLimit(double width, double height) {
    // 1920 by 1080.5 gives 1920, and 0.9 by 0.5 gives 0, which image() rejects.
    return static_cast<std::int64_t>(std::trunc(std::max(width, height)));
}

CompositionImageSource::Probed CompositionImageSource::probe(const std::string& path) {
    detail::initialiseVips();
    const detail::RegularFile file(path);
    return readHeader(openSource(file, path), path);
}

StillImage CompositionImageSource::image(const std::string& path, double width, double height) {
    detail::initialiseVips();
    const detail::RegularFile file(path);
    const vips::VSource source = openSource(file, path);
    const Probed probed = readHeader(source, path);
    if (!orientedPixelSize(probed.properties)) unreadable(path);
    const std::int64_t limit = decodingLimit(width, height);
    if (limit < 1 || limit > std::numeric_limits<int>::max()) unreadable(path);
    // The box is a square of side limit, so a quarter turn does not change the bound: with limit
    // 1920, a 4000x3000 picture becomes 1920x1440, and 800x600 keeps its size.
    try {
        // Shrinks while loading where the format allows; turns the image upright.
        const vips::VImage thumbnail = vips::VImage::thumbnail_source(
            source, static_cast<int>(limit),
            vips::VImage::option()->set("height", static_cast<int>(limit))->set("size", VIPS_SIZE_DOWN));
        const vips::VImage rgb = asRGB(thumbnail);
        StillImage still;
        still.width = rgb.width();
        still.height = rgb.height();
        size_t size = 0;
        void* pixels = rgb.write_to_memory(&size);
        // Guards the packed three-byte layout: 100x50 must give 15000 bytes, so a single-band
        // result of 5000 is refused. The buffer belongs to this function and is released with
        // g_free on both paths.
        const size_t expected = static_cast<size_t>(still.width) * static_cast<size_t>(still.height) * 3;
        if (!pixels || size != expected) {
            g_free(pixels);
            unreadable(path);
        }
        still.rgb.assign(static_cast<const std::uint8_t*>(pixels), static_cast<const std::uint8_t*>(pixels) + size);
        g_free(pixels);
        return still;
    } catch (const vips::VError&) {
        unreadable(path);
    }
}

}  // namespace tovrin
