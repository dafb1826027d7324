/*
 * Keeps a registry of view builders by name and draws widgets to images without showing them on
 * screen. A caller builds a view by name, then renders it; the fixture passed to the builder has
 * to outlive the widget.
 */
#include "Tovrin/uikit/view_gallery.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QLocale>
#include <QImage>
#include <QLayout>
#include <QPixmap>

namespace tovrin {

namespace {

std::map<std::string, ViewGalleryView>& registry() {
    // Created on first use, so entries that are static objects elsewhere can register whatever the
    // order of initialisation.
    static std::map<std::string, ViewGalleryView> views;
    return views;
}

}  // namespace

void ViewGallery::add(ViewGalleryView view) {
    // Copied first, because view is moved from in the next call. A name registered twice keeps the
    // later view.
    std::string name = view.name;
    registry().insert_or_assign(std::move(name), std::move(view));
}

const std::map<std::string, ViewGalleryView>& ViewGallery::views() { return registry(); }

std::unique_ptr<QWidget> ViewGallery::build(const std::string& name, ViewFixture& fixture) {
    const auto it = registry().find(name);
    if (it == registry().end()) return nullptr;
    return it->second.build(fixture);
}

void applyFixedLook() {
    QLocale::setDefault(QLocale::c());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

QImage renderWidget(QWidget& widget, QSize size) {
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    if (!size.isValid()) {
        if (QLayout* layout = widget.layout()) layout->activate();
        size = widget.sizeHint().expandedTo(widget.minimumSizeHint()).expandedTo(QSize(1, 1));
    }
    widget.resize(size);
    widget.show();
    // Layouts and lazily built children settle through chains of posted
    // events; a few passes run the chains the views here make.
    for (int pass = 0; pass < 6; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (QLayout* layout = widget.layout()) layout->activate();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Event handling may have resized the widget, so the requested size is restored before
    // drawing.
    if (widget.size() != size) widget.resize(size);
    return widget.grab().toImage();
}

bool renderToPng(QWidget& widget, QSize size, const QString& path) {
    const QImage image = renderWidget(widget, size);
    return !image.isNull() && image.save(path, "PNG");
}

}  // namespace tovrin
