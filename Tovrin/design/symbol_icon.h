#pragma once
// System symbols by name ("clock.arrow.circlepath", "xmark", ...): the
// desktop icon theme's freedesktop icon when it has one, otherwise our own
// small SVG drawing; either way tinted with one colour.
//
//   label->setPixmap(symbolPixmap("pause.circle", appKitColor(TovrinColorRole::warning, ctx), QSize(16, 16),
//                                 label->devicePixelRatioF()));
//   button->setIcon(symbolIcon("xmark", secondary));
//
// Needs a QGuiApplication. Main thread only (icon themes are not thread-safe).

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <span>
#include <string_view>

namespace tovrin {

enum class TovrinSymbolSource { themeFirst = 1, fallbackOnly };

// Every symbol name the map knows, in a fixed order.
std::span<const std::string_view> knownSymbolNames();

// The freedesktop icon name standing in for a symbol; empty for an unknown name.
QString freedesktopIconName(std::string_view symbolName);

// Our own drawing of the symbol, with "currentColor" for its ink; empty for
// an unknown name.
QByteArray symbolFallbackSvg(std::string_view symbolName);

// The symbol drawn in `tint` at `size` logical pixels. An unknown name gives
// a null pixmap.
QPixmap symbolPixmap(std::string_view symbolName, const QColor& tint, QSize size, qreal devicePixelRatio = 1.0,
                     TovrinSymbolSource source = TovrinSymbolSource::themeFirst);

// The same as an icon (16 × 16, with a disabled mode at lower opacity).
QIcon symbolIcon(std::string_view symbolName, const QColor& tint, QSize size = QSize(16, 16),
                 TovrinSymbolSource source = TovrinSymbolSource::themeFirst);

}  // namespace tovrin
