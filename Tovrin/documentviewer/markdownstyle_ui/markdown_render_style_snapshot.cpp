/*
 * Looks every role up in the snapshot's font and colour maps through two helpers that end the
 * process on a missing role, so a style that is returned has its three fonts and five colours all
 * taken from the snapshot.
 */
#include "Tovrin/documentviewer/markdownstyle_ui/markdown_render_style_snapshot.h"

#include <QtGlobal>

namespace tovrin {

namespace {

QFont roleFont(const AppKitDesignSnapshot& snapshot, TovrinTypographyRole role, double size) {
    const auto found = snapshot.fonts.find(role);
    // qFatal does not return, so the end iterator is never dereferenced below.
    if (found == snapshot.fonts.end()) qFatal("design snapshot without typography role %d", int(role));
    // A copy: resizing it leaves the snapshot's own font as it was.
    QFont font = found->second;
    // Only the size is replaced, in points: at 13 the family and weight of the role stay. The size
    // must be above zero.
    font.setPointSizeF(size);
    return font;
}

QColor roleColor(const AppKitDesignSnapshot& snapshot, TovrinColorRole role) {
    const auto found = snapshot.colors.find(role);
    if (found == snapshot.colors.end()) qFatal("design snapshot without colour role %d", int(role));
    return found->second;
}

}  // namespace

MarkdownRenderStyle MarkdownRenderStyles::fromSnapshot(const AppKitDesignSnapshot& snapshot, double baseFontSize) {
    MarkdownRenderStyle style;
    style.baseFontSize = baseFontSize;
    style.body = roleFont(snapshot, TovrinTypographyRole::body, baseFontSize);
    style.emphasized = roleFont(snapshot, TovrinTypographyRole::bodyEmphasized, baseFontSize);
    style.monospaced = roleFont(snapshot, TovrinTypographyRole::monospacedContent, baseFontSize);
    style.primaryText = roleColor(snapshot, TovrinColorRole::primaryText);
    style.secondaryText = roleColor(snapshot, TovrinColorRole::secondaryText);
    style.separator = roleColor(snapshot, TovrinColorRole::separator);
    style.blockFill = roleColor(snapshot, TovrinColorRole::documentBlockFill);
    style.linkText = roleColor(snapshot, TovrinColorRole::linkText);
    return style;
}

}  // namespace tovrin
