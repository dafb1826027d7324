#pragma once
// A photo-like picture for benchmarks that code or decode images: gradients
// and shapes, so JPEG has detail to code; seed moves and tints the shapes.
//
//   photoScene(4032, 3024).save("photo.jpg", "JPEG", 90);

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace tovrin::bench {

inline QImage photoScene(int w, int h, int seed = 0) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(240, 200, 120));
    painter.fillRect(0, 0, w, h, sky);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37 + seed) % 360, 180, 200));
        painter.drawEllipse(QPoint((i * 7919 + seed * 13) % w, (i * 104729 + seed * 7) % h), w / 20 + i, h / 25 + i);
    }
    return image;
}

}  // namespace tovrin::bench
