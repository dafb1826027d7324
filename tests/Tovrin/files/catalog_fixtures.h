#pragma once
// Pins the formatting locale and time zone for the item texts, and writes
// the fixtures the catalogue tests list and enrich.

#include "tests/Tovrin/files/media_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QLocale>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

namespace tovrin::testing {

// Runs before any test touches the shared formatters (made on first use).
class PinnedLocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

// A JPEG of width x height whose EXIF block says the given orientation.
inline std::filesystem::path writeOrientedJpeg(const std::filesystem::path& path, int width, int height,
                                               int orientation) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG")) ADD_FAILURE() << "cannot encode a JPEG";
    const QByteArray jpeg = buffer.data();
    // APP1 "Exif": a big-endian TIFF header with one IFD entry, Orientation (0x0112), SHORT.
    std::string exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 32);
    exif[25] = char(orientation);  // the SHORT value, big-endian, left-justified
    const std::size_t length = exif.size() + 2;
    std::string segment = "\xff\xe1";
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += exif;
    std::string bytes(jpeg.constData(), std::size_t(jpeg.size()));
    bytes.insert(2, segment);  // right after SOI
    return writeBytes(path, bytes);
}

}  // namespace tovrin::testing
