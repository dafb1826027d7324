#include "Tovrin/tags/tags_ui/tag_badge_painter.h"

#include <QFontMetrics>
#include <QPainterPath>

#include <algorithm>

namespace tovrin {

namespace {

QFont badgeFont(const AppKitDesignSnapshot& snapshot) { return snapshot.font(TovrinTypographyRole::metadata); }

}  // namespace

QString TagBadgePainter::text(const FileTagBadge& badge) {
    const auto label = badge.label();
    return label ? QString::fromStdString(*label) : QString();
}

int TagBadgePainter::width(const FileTagBadge& badge, const AppKitDesignSnapshot& snapshot, int maximumWidth) {
    const QString label = text(badge);
    if (label.isEmpty()) return 0;
    const int natural = QFontMetrics(badgeFont(snapshot)).horizontalAdvance(label) + 2 * kHorizontalPadding;
    return std::min(natural, std::max(0, maximumWidth));
}

QRect TagBadgePainter::rectFor(const FileTagBadge& badge, const AppKitDesignSnapshot& snapshot, const QRect& row,
                               int trailingX, int maximumWidth) {
    const int w = width(badge, snapshot, maximumWidth);
    return {trailingX - w, row.center().y() - kHeight / 2 + 1, w, kHeight};
}

void TagBadgePainter::paint(QPainter& painter, const QRect& rect, const FileTagBadge& badge,
                            const AppKitDesignSnapshot& snapshot, bool selected) {
    const QString label = text(badge);
    if (label.isEmpty() || rect.width() <= 2 * kHorizontalPadding) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    QColor fill = snapshot.color(TovrinColorRole::accent);
    fill.setAlphaF(selected ? 0.35 : 0.16);
    painter.fillPath(capsule, fill);
    const QFont font = badgeFont(snapshot);
    painter.setFont(font);
    painter.setPen(snapshot.color(selected ? TovrinColorRole::primaryText : TovrinColorRole::accent));
    const QRect inner = rect.adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0);
    painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(font).elidedText(label, Qt::ElideRight, inner.width()));
    painter.restore();
}

}  // namespace tovrin
