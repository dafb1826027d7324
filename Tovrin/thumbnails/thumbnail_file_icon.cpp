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

// Lends Adwaita from the XDG data folders to the lookups made while it
// lives, where the platform names no theme of its own (offscreen, a bare X
// server), and then hands the process its own theme back: the symbols and
// every other themed icon of the window read that one, and a type icon drawn
// mid-session must not change how they look. Main thread, and nothing
// painted in between: an icon looked up here is drawn before it ends.
class LentIconTheme {
public:
    LentIconTheme() : m_theme(QIcon::themeName()), m_paths(QIcon::themeSearchPaths()) {
        if (!m_theme.isEmpty() && m_theme != QLatin1String("hicolor")) return;
        m_lent = true;
        QStringList paths = m_paths;
        for (const QString& folder :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(folder)) paths << folder;
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QString::fromLatin1(kThumbnailFallbackIconTheme));
    }
    ~LentIconTheme() {
        if (!m_lent) return;
        QIcon::setThemeName(m_theme);
        QIcon::setThemeSearchPaths(m_paths);
    }
    LentIconTheme(const LentIconTheme&) = delete;
    LentIconTheme& operator=(const LentIconTheme&) = delete;

private:
    QString m_theme;
    QStringList m_paths;
    bool m_lent = false;
};

// The file's type icon at side × side pixels; null when no theme has one.
QPixmap iconPixmap(const std::filesystem::path& file, int side) {
    static const QMimeDatabase database;
    // By name only: the icon never costs a read of the file.
    const QMimeType type = database.mimeTypeForFile(QFile::decodeName(file.filename().c_str()), QMimeDatabase::MatchExtension);
    const LentIconTheme theme;
    for (const QString& name : {type.iconName(), type.genericIconName()})
        if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name).pixmap(QSize(side, side));
    static const QAbstractFileIconProvider provider;
    const QIcon icon = provider.icon(QAbstractFileIconProvider::File);
    return icon.isNull() ? QPixmap() : icon.pixmap(QSize(side, side));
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
    const QPixmap pixmap = canDrawIcons ? iconPixmap(file, side) : QPixmap();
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
