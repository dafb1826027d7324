/*
 * Splits a file's tag badge into content and drawing: configure() derives the text, tooltip and
 * flags, and the painter's functions measure and draw them with a design snapshot. Measuring,
 * eliding and painting share one font and one constant for the space around the text, so a
 * rectangle from rectFor() fits what paint() draws. Colours follow from two flags, whether the
 * badge lies on an overlay and whether it has names.
 */
#include "Tovrin/tags/tags_ui/tag_badge_painter.h"

#include "Tovrin/design/symbol_icon.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QFontMetrics>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

QFont badgeFont(const AppKitDesignSnapshot& snapshot) { return snapshot.font(TovrinTypographyRole::metadata); }

// The part of the pill's width that is not text; the text gets the pill's width minus this.
constexpr int kChrome = TagBadgePainter::kLeadingInset + TagBadgePainter::kIconSize + TagBadgePainter::kIconSpacing +
                        TagBadgePainter::kTrailingInset;

}  // namespace

// A hidden badge returns early and keeps the text and tooltip of the previous one, so check
// hidden() before using them.
void TagBadgePresenter::configure(const std::optional<FileTagBadge>& badge) {
    // No names and no Moments: helpText says nothing either.
    if (!badge || badge->helpText().empty()) {
        m_hidden = true;
        return;
    }
    m_hidden = false;
    m_hasNames = !badge->identity.empty();
    const std::optional<std::string> label = badge->label();
    // Without a label the count stands in, so a rangeCount of 3 shows as "3".
    m_text = label ? QString::fromStdString(*label) : QString::number(badge->rangeCount);
    m_toolTip = QString::fromStdString(badge->helpText());
    m_identifier = QString::fromUtf8(InteractionID::Browser::tagBadge);
}

TovrinColorRole TagBadgePresenter::foregroundRole() const {
    if (m_overlay) return TovrinColorRole::badgeForeground;
    return m_hasNames ? TovrinColorRole::primaryText : TovrinColorRole::secondaryText;
}

TovrinColorRole TagBadgePresenter::backgroundRole() const {
    return m_overlay ? TovrinColorRole::badgeScrim : TovrinColorRole::selection;
}

// Off an overlay a badge without names gets alpha 0, so just its icon and text are seen.
double TagBadgePresenter::backgroundAlpha() const {
    if (m_overlay) return m_hasNames ? 1.0 : 0.6;
    return m_hasNames ? 0.16 : 0.0;
}

QColor TagBadgePresenter::foreground(const AppKitDesignSnapshot& snapshot) const {
    return snapshot.color(foregroundRole());
}

QColor TagBadgePresenter::background(const AppKitDesignSnapshot& snapshot) const {
    // The alpha replaces the role's own (the scrim is black at 0.55).
    QColor colour = snapshot.color(backgroundRole());
    colour.setAlphaF(backgroundAlpha());
    return colour;
}

// An advance of 40.2 becomes 41, plus 1 and kChrome, and is then cut to maximumWidth. A negative
// maximum counts as 0.
int TagBadgePainter::width(const TagBadgePresenter& badge, const AppKitDesignSnapshot& snapshot, int maximumWidth) {
    if (badge.hidden()) return 0;
    // Rounded up, so the text measured here fits whole when drawn.
    const int natural = int(std::ceil(QFontMetricsF(badgeFont(snapshot)).horizontalAdvance(badge.text()))) + 1 + kChrome;
    return std::min(natural, std::max(0, maximumWidth));
}

// trailingX is the first pixel past the pill: with 300 and a width of 50 it covers 250 to 299. The
// + 1 evens out the integer centre: in a row from 0 to 23 the centre is 11, so a height of 16
// would start at 4 and leave 4 pixels on both sides.
QRect TagBadgePainter::rectFor(const TagBadgePresenter& badge, const AppKitDesignSnapshot& snapshot, const QRect& row,
                               int trailingX, int maximumWidth) {
    const int w = width(badge, snapshot, maximumWidth);
    return {trailingX - w, row.center().y() - kHeight / 2 + 1, w, kHeight};
}

QString TagBadgePainter::shownText(const TagBadgePresenter& badge, const AppKitDesignSnapshot& snapshot,
                                   int pillWidth) {
    return QFontMetrics(badgeFont(snapshot)).elidedText(badge.text(), Qt::ElideRight, std::max(0, pillWidth - kChrome));
}

void TagBadgePainter::paint(QPainter& painter, const QRect& rect, const TagBadgePresenter& badge,
                            const AppKitDesignSnapshot& snapshot, bool selected) {
    // At kChrome or less no pixel is left for text, so nothing is drawn, not even the icon.
    if (badge.hidden() || rect.width() <= kChrome) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect), kCornerRadius, kCornerRadius);
    painter.fillPath(pill, badge.background(snapshot));
    // Selection changes the ink only off an overlay, where a badge without names moves from the
    // secondary to the primary text colour.
    const QColor ink = selected && !badge.overlay() ? snapshot.color(TovrinColorRole::primaryText) : badge.foreground(snapshot);
    // Made at the device's pixel ratio, so the icon stays sharp on scaled screens.
    const QPixmap icon = symbolPixmap("tag", ink, QSize(kIconSize, kIconSize), painter.device()->devicePixelRatioF());
    const int iconX = rect.left() + kLeadingInset;
    painter.drawPixmap(iconX, rect.center().y() - kIconSize / 2 + 1, icon);
    painter.setFont(badgeFont(snapshot));
    painter.setPen(ink);
    const QRect text(iconX + kIconSize + kIconSpacing, rect.top(), rect.width() - kChrome, rect.height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shownText(badge, snapshot, rect.width()));
    painter.restore();
}

}  // namespace tovrin
