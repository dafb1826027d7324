/*
 * Sizes, paints and hit-tests a checkbox as a track with a knob, leaving the checked state and its
 * signals to QCheckBox. sizeHint reserves the room that paintEvent uses, so a change to the track
 * or title spacing has to suit both. Painting goes from back to front: track, outline when off,
 * knob, focus ring, title. Colours are looked up at each paint, so a palette or enabled change
 * needs only a repaint.
 */
#include "Tovrin/uikit/switch_toggle.h"

#include "Tovrin/design/design.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovrin {

namespace {

constexpr int kKnobInset = 2;
constexpr qreal kDisabledOpacity = 0.45;

}  // namespace

SwitchToggle::SwitchToggle(const QString& title, QWidget* parent) : QCheckBox(title, parent) {
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int textWidth = text().isEmpty() ? 0 : kTitleSpacing + metrics.horizontalAdvance(text());
    // A title 100 wide gives 32 + 108 + 2 = 142; the title is drawn from x = 41, which leaves it
    // 101.
    return {kTrackWidth + textWidth + 2, qMax(kTrackHeight, metrics.height()) + 4};
}

QSize SwitchToggle::minimumSizeHint() const { return sizeHint(); }

bool SwitchToggle::hitButton(const QPoint& position) const { return rect().contains(position); }

void SwitchToggle::changeEvent(QEvent* event) {
    // The design root announces a new context through the palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) update();
    QCheckBox::changeEvent(event);
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    const TovrinDesignContext context = tovrinDesign(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);

    const QRectF track(1, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const qreal radius = kTrackHeight / 2.0;
    const bool on = isChecked();
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? appKitColor(TovrinColorRole::accent, context) : appKitColor(TovrinColorRole::separator, context));
    painter.drawRoundedRect(track, radius, radius);
    if (!on) {
        // The separator fill alone is faint on a card; an outline keeps the off track visible.
        painter.setPen(QPen(appKitColor(TovrinColorRole::tertiaryText, context), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.setPen(Qt::NoPen);
    }
    const qreal knob = kTrackHeight - 2 * kKnobInset;
    // The knob is 18 - 4 = 14 across and the track runs from x = 1 to 33, so the knob starts at 17
    // when on and at 3 when off.
    const qreal knobX = on ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(knobX, track.top() + kKnobInset, knob, knob));

    if (hasFocus()) {
        painter.setPen(QPen(appKitColor(TovrinColorRole::focus, context), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }

    if (text().isEmpty()) return;
    painter.setPen(appKitColor(isEnabled() ? TovrinColorRole::primaryText : TovrinColorRole::disabledText, context));
    // The disabled text colour already marks the state; without this reset the title would be
    // faded as well.
    painter.setOpacity(1);
    const QRect textRect(static_cast<int>(track.right()) + kTitleSpacing, 0,
                         width() - static_cast<int>(track.right()) - kTitleSpacing, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

}  // namespace tovrin
