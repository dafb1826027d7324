#include "Tovrin/thumbnails/thumbnail_file_icon.h"

#include "Tovrin/thumbnails/thumbnail_request_key.h"

#include <QAbstractFileIconProvider>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <algorithm>

namespace tovrin {
namespace {

// Once per process, on the main thread: a platform without a theme of its
// own (offscreen, a bare X server) gets Adwaita from the XDG data folders.
void ensureIconTheme() {
    static const bool done = [] {
        const QString current = QIcon::themeName();
        if (!current.isEmpty() && current != QLatin1String("hicolor")) return true;
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(folder)) paths << folder;
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QString::fromLatin1(kThumbnailFallbackIconTheme));
        return true;
    }();
    (void)done;
}

QIcon iconFor(const std::filesystem::path& file) {
    ensureIconTheme();
    static const QMimeDatabase database;
    // By name only: the icon never costs a read of the file.
    const QMimeType type = database.mimeTypeForFile(QFile::decodeName(file.filename().c_str()), QMimeDatabase::MatchExtension);
    for (const QString& name : {type.iconName(), type.genericIconName()})
        if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    static const QAbstractFileIconProvider provider;
    return provider.icon(QAbstractFileIconProvider::File);
}

// A plain sheet with a folded corner, when no theme has any icon.
void drawSheet(QPainter& painter, QRectF area) {
    const double width = area.height() * 0.75;
    const QRectF sheet(area.center().x() - width / 2, area.top(), width, area.height());
    const double fold = width * 0.3;
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), std::max(1.0, area.height() / 60)));
    painter.setBrush(QColor(0xf6, 0xf6, 0xf6));
    painter.drawPath(outline);
}

}  // namespace

QImage thumbnailFileIcon(const std::filesystem::path& file, QSize pointSize) {
    const QSize size = pointSize * kThumbnailScale;
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int side = std::min(size.width(), size.height());
    const QRect square((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    QPainter painter(&image);
    // Icon engines draw into pixmaps, which need a GUI application; a
    // headless process (a tool, the agent) gets the drawn sheet.
    const bool canDrawIcons = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    const QIcon icon = canDrawIcons ? iconFor(file) : QIcon();
    const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(QSize(side, side));
    if (!pixmap.isNull()) {
        // Themes may stop short of the size; the largest picture is scaled up.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(square, pixmap);
    } else {
        drawSheet(painter, QRectF(square).adjusted(side * 0.1, side * 0.05, -side * 0.1, -side * 0.05));
    }
    painter.end();
    return image;
}

}  // namespace tovrin
