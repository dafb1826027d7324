/*
 * Shows a clickable title row with a chevron, and animates the opening of the body that belongs to
 * it. A click does not change the flag here: the owner reacts to clicked and calls setExpanded or
 * builds a new toggle. The child labels draw the chevron and title, so the button itself paints
 * just its focus frame.
 */
#include "Tovrin/uikit/disclosure_toggle.h"

#include "Tovrin/design/design.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

namespace tovrin {

DisclosureToggle::DisclosureToggle(const QString& title, bool expanded, QWidget* parent)
    : QAbstractButton(parent), m_expanded(expanded),
      m_chevron(new TovrinSymbolLabel(expanded ? "chevron.down" : "chevron.right", TovrinColorRole::secondaryText,
                                      QSize(10, 10), this)),
      m_title(new QLabel(title, this)) {
    // paintEvent does not draw this text; the visible title is m_title's.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_chevron->setFixedWidth(10);
    // The chevron is drawn at the caption size, semibold in the original look.
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Without this the labels would be the mouse targets; now presses on them land on the button.
    for (QWidget* child : {static_cast<QWidget*>(m_chevron), static_cast<QWidget*>(m_title)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Updates flag, chevron and accessible state together so they cannot disagree. No signal is
// emitted.
void DisclosureToggle::setExpanded(bool expanded) {
    m_expanded = expanded;
    m_chevron->setSymbol(expanded ? "chevron.down" : "chevron.right", TovrinColorRole::secondaryText);
    setAccessibleDescription(expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
}

// The labels supply the content, so both size hints come from the layout holding them.
QSize DisclosureToggle::sizeHint() const { return layout()->sizeHint(); }
QSize DisclosureToggle::minimumSizeHint() const { return layout()->minimumSize(); }

void DisclosureToggle::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setPen(appKitColor(TovrinColorRole::focus, tovrinDesign(this)));
    // A one-pixel outline reaches one pixel past the rectangle's width and height. For a 200 × 20
    // row it is drawn as 199 × 19, so the right and bottom edges stay inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void animateDisclosure(QWidget* body, bool reduceMotion) {
    if (reduceMotion || !body) return;
    // The target is the body's size hint, so its contents must be in place before the call. An
    // empty body, or one without a hint (-1), is left as it is.
    const int target = body->sizeHint().height();
    if (target <= 0) return;
    auto* animation = new QPropertyAnimation(body, "maximumHeight", body);
    animation->setDuration(kDisclosureAnimationMs);
    animation->setStartValue(0);
    animation->setEndValue(target);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Lifts the height cap at the end; otherwise the body would stay limited to the target and cut
    // off content that grows later.
    QObject::connect(animation, &QPropertyAnimation::finished, body, [body] { body->setMaximumHeight(QWIDGETSIZE_MAX); });
    body->setMaximumHeight(0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tovrin
