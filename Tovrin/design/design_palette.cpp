/*
 * Turns a design context into a QPalette: most roles take the colour of a design role, the bevel
 * shades are computed from the window colour, and the disabled text colours go on last, over what
 * was set before.
 */
#include "Tovrin/design/design_palette.h"

#include "Tovrin/design/color_role.h"

namespace tovrin {

QPalette tovrinPalette(const TovrinDesignContext& context)
{
    using R = TovrinColorRole;
    auto c = [&](R role) { return appKitColor(role, context); };
    const bool dark = context.colorScheme == TovrinColorScheme::dark;

    QPalette p;
    p.setColor(QPalette::Window, c(R::window));
    p.setColor(QPalette::WindowText, c(R::primaryText));
    p.setColor(QPalette::Base, c(R::recessed));
    p.setColor(QPalette::AlternateBase, c(R::content));
    p.setColor(QPalette::Text, c(R::primaryText));
    p.setColor(QPalette::PlaceholderText, c(R::tertiaryText));
    p.setColor(QPalette::Button, c(R::content));
    p.setColor(QPalette::ButtonText, c(R::primaryText));
    p.setColor(QPalette::BrightText, c(R::badgeForeground));
    p.setColor(QPalette::Highlight, c(R::selection));
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    p.setColor(QPalette::Link, c(R::linkText));
    p.setColor(QPalette::LinkVisited, c(R::linkText));
    p.setColor(QPalette::ToolTipBase, c(R::raised));
    p.setColor(QPalette::ToolTipText, c(R::primaryText));
    // Fusion shades bevels from these; derive them from the window colour.
    const QColor window = c(R::window);
    // lighter and darker scale the colour's HSV value, and a dark window gets its own factors. A
    // dark window of value 40 gives a Light of 52 (times 1.3) and a Dark near 29 (divided by 1.4).
    p.setColor(QPalette::Light, window.lighter(dark ? 130 : 110));
    p.setColor(QPalette::Midlight, window.lighter(dark ? 115 : 105));
    p.setColor(QPalette::Mid, window.darker(dark ? 115 : 125));
    p.setColor(QPalette::Dark, window.darker(dark ? 140 : 160));
    p.setColor(QPalette::Shadow, c(R::shadow));
    // setColor without a group writes all three groups, so this loop must follow the calls above
    // or they would overwrite the disabled colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c(R::disabledText));
    return p;
}

}  // namespace tovrin
