#pragma once
// The symbols the transcript views draw ("text.quote", "eye", "tag", ...),
// bundled as SVG and rendered at a point size. A template image is drawn in
// black and takes the view's tint; a hierarchical one is drawn in two colours.

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct SymbolConfiguration {
    double pointSize = 13;
    bool semibold = true;
    friend bool operator==(const SymbolConfiguration&, const SymbolConfiguration&) = default;
};

struct SymbolImage {
    QImage image;                      // logical size in points (device pixel ratio set)
    QString accessibilityDescription;  // empty for none
    bool isTemplate = true;
};

// None for a name that is not bundled. Template symbols are drawn in black;
// hierarchical ones use primary for the mark and secondary for the rest.
std::optional<SymbolImage> loadSymbolImage(std::string_view name, const SymbolConfiguration& configuration,
                                           std::optional<std::pair<QColor, QColor>> hierarchical = std::nullopt,
                                           double devicePixelRatio = 2);

// The image recoloured: every painted pixel takes `tint`, keeping its alpha.
QImage tinted(const QImage& templateImage, const QColor& tint);

}  // namespace tovrin
