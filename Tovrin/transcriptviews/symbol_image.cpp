/*
 * Turns a symbol name into a bitmap by way of text. A table holds SVG sources with placeholder
 * attribute values; loadSymbolImage fills in colours and stroke width, then has Qt's SVG renderer
 * paint the result into a square image. Without a colour pair the drawing comes out black and is
 * marked as a template, and tinted later recolours the finished bitmap from its alpha alone. A new
 * tint therefore needs no second SVG render.
 */
#include "Tovrin/transcriptviews/symbol_image.h"

#include <QPainter>
#include <QSvgRenderer>

#include <map>

namespace tovrin {
namespace {

// Our own drawings on a 24 x 24 grid; "P" is the mark colour, "S" the
// secondary one, "W" the stroke width.
const std::map<std::string_view, const char*>& symbolSources() {
    // Built on the first call and kept for the life of the program. The keys are views onto string
    // literals, so they stay valid, and a lookup by string_view needs no temporary std::string.
    static const std::map<std::string_view, const char*> sources = {
        {"text.quote",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="P" stroke-width="W" stroke-linecap="round">
              <path d="M3 5h18M3 10h18M3 15h10"/>
              <path d="M16 14.5c0 2.5 1.5 4.5 4 5" /><circle cx="17.5" cy="15.5" r="1.6" fill="P"/></svg>)"},
        {"text.badge.exclamationmark",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="P" stroke-width="W" stroke-linecap="round">
              <path d="M3 5h12M3 10h9M3 15h7"/>
              <circle cx="18" cy="15" r="5"/><path d="M18 12.5v3"/><circle cx="18" cy="17.8" r="0.6" fill="P"/></svg>)"},
        {"eye",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="P" stroke-width="W" stroke-linejoin="round">
              <path d="M2 12c2.8-4.6 6.2-7 10-7s7.2 2.4 10 7c-2.8 4.6-6.2 7-10 7s-7.2-2.4-10-7z"/>
              <circle cx="12" cy="12" r="3.2" fill="P"/></svg>)"},
        {"checkmark.circle.fill",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
              <circle cx="12" cy="12" r="10" fill="S"/>
              <path d="M7.5 12.5l3 3 6-7" fill="none" stroke="P" stroke-width="W" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
        {"tag",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="P" stroke-width="W" stroke-linejoin="round">
              <path d="M3 4.5v6.3l9.7 9.7 7.8-7.8L10.8 3H4.5z"/><circle cx="7.5" cy="7.5" r="1.4" fill="P"/></svg>)"},
        {"text.viewfinder",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="P" stroke-width="W" stroke-linecap="round">
              <path d="M3 8V4h4M17 4h4v4M21 16v4h-4M7 20H3v-4"/><path d="M7.5 9.5h9M7.5 12h9M7.5 14.5h5.5"/></svg>)"},
        {"arrow.uturn.down",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="P" stroke-width="W" stroke-linecap="round" stroke-linejoin="round">
              <path d="M18 4h-7a5 5 0 0 0 0 10h5"/><path d="M16 10v8M12.5 14.5L16 18l3.5-3.5"/></svg>)"},
        {"square.and.arrow.up",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="P" stroke-width="W" stroke-linecap="round" stroke-linejoin="round">
              <path d="M8 10H6v11h12V10h-2"/><path d="M12 3v12M8.5 6.5L12 3l3.5 3.5"/></svg>)"},
        {"text.badge.xmark",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="P" stroke-width="W" stroke-linecap="round">
              <path d="M3 5h12M3 10h9M3 15h7"/>
              <circle cx="18" cy="15" r="5"/><path d="M16.2 13.2l3.6 3.6M19.8 13.2l-3.6 3.6"/></svg>)"},
    };
    return sources;
}

}  // namespace

// An unknown name and a source the renderer rejects both give an empty optional, so callers have a
// single failure case to handle. Whether a colour pair was passed also decides isTemplate below.
std::optional<SymbolImage> loadSymbolImage(std::string_view name, const SymbolConfiguration& configuration,
                                           std::optional<std::pair<QColor, QColor>> hierarchical,
                                           double devicePixelRatio) {
    const auto found = symbolSources().find(name);
    if (found == symbolSources().end()) return std::nullopt;
    QString source = QString::fromUtf8(found->second);
    const QColor primary = hierarchical ? hierarchical->first : QColor(Qt::black);
    const QColor secondary = hierarchical ? hierarchical->second : QColor(0, 0, 0, 110);
    // The quotes are part of the search text, so whole attribute values are replaced and letters
    // inside path data or element names stay as they are. For a template, stroke="P" becomes
    // stroke="#000000".
    source.replace(QStringLiteral("\"P\""), QStringLiteral("\"%1\"").arg(primary.name(QColor::HexRgb)));
    source.replace(QStringLiteral("\"S\""), QStringLiteral("\"%1\"").arg(secondary.name(QColor::HexRgb)));
    // Widths are in units of the 24 grid and scale with the symbol: at 13 points, 2.4 gives a
    // stroke of 1.3 points and 1.8 one of just under 1 point.
    source.replace(QStringLiteral("\"W\""), configuration.semibold ? QStringLiteral("\"2.4\"") : QStringLiteral("\"1.8\""));

    QSvgRenderer renderer(source.toUtf8());
    if (!renderer.isValid()) return std::nullopt;
    // The side in device pixels: 13 points at a ratio of 2 gives 26. The lower bound of 1 keeps
    // the image from being null when a tiny size rounds to 0.
    const int side = std::max(1, int(std::lround(configuration.pointSize * devicePixelRatio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this the area around the strokes would
    // show garbage.
    image.fill(Qt::transparent);
    {
        // The painter's scope ends before the image is changed and moved from, since a QImage must
        // not be moved while a painter is active on it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    // Set after drawing, so the renderer filled the square in plain pixels. From here on the
    // 26-pixel image reports a logical size of 13 points.
    image.setDevicePixelRatio(devicePixelRatio);
    SymbolImage symbol;
    symbol.image = std::move(image);
    symbol.isTemplate = !hierarchical;
    return symbol;
}

QImage tinted(const QImage& templateImage, const QColor& tint) {
    // The copy may share its pixels with templateImage until painting starts; QImage then
    // detaches, so the caller's image is unchanged.
    QImage out = templateImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    // SourceIn keeps the new colour in proportion to the alpha already there: a half-covered edge
    // pixel ends up as half-opaque tint, and an empty one stays empty. A translucent tint
    // multiplies with that alpha.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), tint);
    return out;
}

}  // namespace tovrin
