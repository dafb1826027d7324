/*
 * Reads an image's size and orientation from its header through Qt and works out the size as
 * displayed. The device overload builds a reader and passes it to the reader overload, which turns
 * Qt's transformation into an EXIF number; orientedPixelSize later uses that number to decide
 * whether the sides swap.
 */
#include "Tovrin/files/image_properties.h"

#include <QImageIOHandler>
#include <QImageReader>

namespace tovrin {
namespace {

// Qt names orientations as the transformation that undoes them.
int exifOrientation(QImageIOHandler::Transformations t) {
    // The argument is a set of flags, and some cases are combinations of others, so the whole
    // value is compared as one integer.
    switch (int(t)) {
    case QImageIOHandler::TransformationNone: return 1;
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    }
    return 1;
}

}  // namespace

std::optional<PixelSize> orientedPixelSize(const ImageProperties& properties) {
    if (!properties.pixelWidth || !properties.pixelHeight) return std::nullopt;
    PixelSize size{*properties.pixelWidth, *properties.pixelHeight};
    // A stored 4000 by 3000 picture with orientation 6 is displayed as 3000 by 4000; with 1-4 or
    // no orientation it stays as stored.
    if (properties.orientation && *properties.orientation >= 5 && *properties.orientation <= 8)
        std::swap(size.width, size.height);
    return size;
}

std::optional<ImageProperties> readImageProperties(QIODevice& device) {
    QImageReader reader(&device);
    reader.setAutoTransform(false);
    if (!reader.canRead()) return std::nullopt;
    return readImageProperties(reader);
}

ImageProperties readImageProperties(QImageReader& reader) {
    ImageProperties properties;
    const QSize size = reader.size();
    // An invalid size leaves both dimensions absent, and orientedPixelSize then gives none; the
    // orientation is still filled in, as 1 when the reader reports no transformation.
    if (size.isValid()) {
        properties.pixelWidth = size.width();
        properties.pixelHeight = size.height();
    }
    properties.orientation = exifOrientation(reader.transformation());
    return properties;
}

}  // namespace tovrin
