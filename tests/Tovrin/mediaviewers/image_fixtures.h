#pragma once
// Pictures made at test time: Qt writes the pixels, libexiv2 the EXIF block
// (orientation, capture date), ImageMagick the MNG whose header gives no
// size. Nothing is committed.

#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace tovrin::test {

// A picture with something in it: a diagonal gradient in the format asked.
inline QImage gradientPicture(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, Qt::blue);
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    return format == QImage::Format_RGB32 ? picture : picture.convertToFormat(format);
}

// One flat colour: cheap to write and read at any size.
inline QImage flatPicture(int width, int height, QImage::Format format = QImage::Format_Grayscale8) {
    QImage picture(width, height, format);
    picture.fill(Qt::gray);
    return picture;
}

inline std::filesystem::path writePicture(const std::filesystem::path& path, const QImage& picture, const char* format,
                                          int quality = 80) {
    QImageWriter writer(QString::fromStdString(path.string()), format);
    writer.setQuality(quality);
    if (!writer.write(picture)) throw std::runtime_error("could not write " + path.string());
    return path;
}

// Writes EXIF into a JPEG, PNG, TIFF or WebP written before.
inline void writeExif(const std::filesystem::path& path, std::optional<int> orientation,
                      std::optional<std::string> dateTimeOriginal) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    if (orientation) exif["Exif.Image.Orientation"] = std::uint16_t(*orientation);
    if (dateTimeOriginal) exif["Exif.Photo.DateTimeOriginal"] = *dateTimeOriginal;
    image->writeMetadata();
#pragma GCC diagnostic pop
}

// A MNG of one frame: Qt reads it, but its header gives no size.
inline std::filesystem::path writeMng(const std::filesystem::path& path, int width, int height) {
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                " gradient:red-blue '" + path.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ImageMagick could not write " + path.string());
    return path;
}

// The first bytes of another file.
inline std::filesystem::path truncatedCopy(const std::filesystem::path& from, const std::filesystem::path& to,
                                           std::size_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::string content(bytes, '\0');
    in.read(content.data(), std::streamsize(bytes));
    content.resize(std::size_t(in.gcount()));
    std::ofstream(to, std::ios::binary) << content;
    return to;
}

}  // namespace tovrin::test
