/*
 * Scales a picture to cover the input square, centres it over black and lays the pixels out as a
 * normalised tensor. The rectangle is computed first, the bitmap is drawn from it, and the tensor
 * is read from that bitmap, whose size and 32-bit format the last step relies on.
 */
#include "Tovrin/visualsearch/tinyclip_image_input.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovrin {

std::optional<TinyCLIPDrawRect> tinyCLIPDrawRect(int width, int height) {
    if (width < 1 || height < 1) return std::nullopt;
    constexpr double side = kTinyCLIPInputSize;
    // The larger scale makes the picture cover the square. For 448 x 450 it is max(0.5, 0.498) =
    // 0.5, giving 224 x 225 with both offsets 0.
    const double scale = std::max(side / double(width), side / double(height));
    const double w = std::floor(scale * double(width));
    const double h = std::floor(scale * double(height));
    return TinyCLIPDrawRect{-std::floor((w - side) * 0.5), -std::floor((h - side) * 0.5), w, h};
}

std::optional<QImage> tinyCLIPInputBitmap(const QImage& picture) {
    const auto rect = tinyCLIPDrawRect(picture.width(), picture.height());
    if (!rect || picture.isNull()) return std::nullopt;
    QImage source = picture;
    // A picture without a colour space is taken as it is. The conversion works on the copy, so the
    // caller's picture stays unchanged.
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb))
        source.convertToColorSpace(QColorSpace::SRgb);
    // The rectangle already holds the rounded proportions, so Qt must use exactly this size rather
    // than fit its own.
    const QImage scaled = source.scaled(int(rect->width), int(rect->height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) return std::nullopt;

    QImage bitmap(kTinyCLIPInputSize, kTinyCLIPInputSize, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return std::nullopt;
    bitmap.fill(QColor(0, 0, 0, 255));
    QPainter painter(&bitmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Our rectangle has its origin at the bottom-left; Qt's at the top-left.
    const int top = kTinyCLIPInputSize - int(rect->y + rect->height);
    // For 448 x 450, top is 224 - (0 + 225) = -1, so the surplus row is cut from the top.
    painter.drawImage(QPoint(int(rect->x), top), scaled);
    // Ends painting before the bitmap is handed out.
    painter.end();
    return bitmap;
}

TorchScriptTensor tinyCLIPInputTensor(const QImage& bitmap, const std::array<float, 3>& mean,
                                      const std::array<float, 3>& deviation) {
    constexpr std::size_t side = kTinyCLIPInputSize;
    constexpr std::size_t plane = side * side;
    std::vector<float> values(3 * plane);
    for (std::size_t row = 0; row < side; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(int(row)));
        for (std::size_t column = 0; column < side; ++column) {
            // Opaque everywhere (drawn over opaque black), so premultiplied
            // channels are the colour itself.
            const QRgb pixel = line[column];
            // Each colour has its own plane of 50176 values: row 1, column 2 gives 226 for red,
            // 50402 for green and 100578 for blue.
            const std::size_t at = row * side + column;
            values[at] = (float(qRed(pixel)) / 255.0f - mean[0]) / deviation[0];
            values[plane + at] = (float(qGreen(pixel)) / 255.0f - mean[1]) / deviation[1];
            values[2 * plane + at] = (float(qBlue(pixel)) / 255.0f - mean[2]) / deviation[2];
        }
    }
    return TorchScriptTensor{{1, 3, std::int64_t(side), std::int64_t(side)}, std::move(values)};
}

}  // namespace tovrin
