/*
 * Draws a faint full ring with a stronger arc on top, and turns the arc with a looping animation
 * that stores each value as the angle and requests a repaint. Changes of the spinning flag and
 * show and hide events all lead to one method, which alone starts and stops the animation.
 */
#include "Tovrin/uikit/activity_spinner.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tovrin {

ActivitySpinner::ActivitySpinner(QWidget* parent, int side)
    : QWidget(parent), m_side(side), m_animation(new QVariantAnimation(this)) {
    setFixedSize(side, side);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(1000);
    // Loops without end; 360 degrees looks the same as 0, so the restart shows no jump.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
}

void ActivitySpinner::setSpinning(bool spinning) {
    m_spinning = spinning;
    updateAnimation();
}

void ActivitySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateAnimation();
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateAnimation();
}

// A start after a stop begins again from 0 degrees, not from the last angle.
void ActivitySpinner::updateAnimation() {
    const bool run = m_spinning && isVisible();
    if (run && m_animation->state() != QAbstractAnimation::Running) m_animation->start();
    if (!run && m_animation->state() == QAbstractAnimation::Running) m_animation->stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen, 2 wide, reaches 1 beyond the box: at side 16 the box spans 2 to 14 and the stroke 1
    // to 15, unclipped.
    const double inset = 2;
    const QRectF box(inset, inset, width() - 2 * inset, height() - 2 * inset);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(box);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are sixteenths of a degree, counter-clockwise.
    painter.drawArc(box, static_cast<int>(-m_angle * 16), 100 * 16);
}

}  // namespace tovrin
