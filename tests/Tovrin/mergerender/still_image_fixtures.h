#pragma once
// Still images for the merge rendering tests: JPEGs with an EXIF
// orientation written by Qt, so that turning them upright is checked
// against another reader than the one under test, and HEIF files written by
// libvips with one or two images.

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QString>

// GLib names a field after Qt's signals keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

#include <filesystem>
#include <fstream>
#include <string>

namespace tovrin::test {

// Four quadrants: red, green / blue, white (stored, before any orientation).
inline QImage quadrantImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const QColor color = !bottom ? (right ? QColor(0, 255, 0) : QColor(255, 0, 0)) : (right ? QColor(255, 255, 255) : QColor(0, 0, 255));
            image.setPixelColor(x, y, color);
        }
    return image;
}

// Qt writes the stored pixels; the orientation goes in as a minimal EXIF
// segment of our own (Qt would turn the pixels instead of tagging them).
inline std::filesystem::path writeJpeg(const std::filesystem::path& path, const QImage& stored, int exifOrientation = 1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!stored.save(&buffer, "JPEG", 95)) ADD_FAILURE() << "cannot encode " << path;
    if (exifOrientation != 1) {
        // APP1 "Exif": a little-endian TIFF header and one IFD entry, Orientation (0x0112), SHORT.
        const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00,
                                      0x00, 0x01, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
                                      static_cast<unsigned char>(exifOrientation), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        bytes.insert(2, reinterpret_cast<const char*>(exif), sizeof exif);
    }
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return path;
}

// The image as Qt shows it: its orientation applied.
inline QImage uprightByQt(const std::filesystem::path& path) {
    QImageReader reader(QString::fromStdString(path.string()));
    reader.setAutoTransform(true);
    return reader.read();
}

// A HEIF file of `images` grey images of width × height (a multi-page save).
inline std::filesystem::path writeHeif(const std::filesystem::path& path, int width, int height, int images) {
    VIPS_INIT("tovrin-tests");
    vips::VImage page = vips::VImage::black(width, height).linear(1, 128).cast(VIPS_FORMAT_UCHAR);
    vips::VImage all = page;
    for (int i = 1; i < images; ++i) all = all.join(page, VIPS_DIRECTION_VERTICAL);
    all = all.copy();
    all.set(VIPS_META_PAGE_HEIGHT, height);
    all.set(VIPS_META_N_PAGES, images);
    all.heifsave(path.c_str(), vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
    return path;
}

}  // namespace tovrin::test
