/*
 * Implements containers that arrange child widgets through size hints and explicit geometry.
 * FirstFittingRow and OverlayContainer have no QLayout: they place children themselves, in
 * choose() and place(), and rerun these on resizes and on layout events. The other widgets set up
 * their layout or styling in the constructor, and the collapsible section and export line then
 * change which children are visible.
 */
#include "Tovrin/uikit/layout_pieces.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/uikit/disclosure_toggle.h"

#include <QEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tovrin {

FirstFittingRow::FirstFittingRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Order matters, since the search takes the first fit: add the widest first. The alternative
// becomes a child of the row and is hidden until choose() picks it.
void FirstFittingRow::addAlternative(QWidget* alternative) {
    alternative->setParent(this);
    alternative->hide();
    m_alternatives.push_back(alternative);
    updateGeometry();
    choose();
}

// Asks for the first alternative's size, so a parent layout with room to spare gives enough width
// for it to show.
QSize FirstFittingRow::sizeHint() const {
    if (m_alternatives.empty()) return {0, 0};
    return m_alternatives.front()->sizeHint();
}

// The width comes from the last alternative, so a layout may shrink the row far enough to reach
// it. With hint heights of 30 and 60 the minimum height is 60, or 30 when the height follows the
// choice.
QSize FirstFittingRow::minimumSizeHint() const {
    if (m_alternatives.empty()) return {0, 0};
    QSize smallest = m_alternatives.back()->minimumSizeHint();
    // A plain widget without a layout reports an invalid minimum, so its preferred size stands in.
    if (!smallest.isValid()) smallest = m_alternatives.back()->sizeHint();
    int height = m_heightFollowsChoice ? std::numeric_limits<int>::max() : 0;
    for (const QWidget* alternative : m_alternatives)
        height = m_heightFollowsChoice ? std::min(height, alternative->sizeHint().height())
                                       : std::max(height, alternative->sizeHint().height());
    return {smallest.width(), height};
}

void FirstFittingRow::setHeightFollowsChoice(bool follows) {
    m_heightFollowsChoice = follows;
    QSizePolicy policy = sizePolicy();
    // A fixed height would be the first alternative's, capping the others.
    policy.setVerticalPolicy(follows ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(follows);
    setSizePolicy(policy);
    updateGeometry();
}

// With preferred widths of 400 and 250, a width of 300 gives index 1, and so does 200, where
// nothing fits.
int FirstFittingRow::alternativeFor(int width) const {
    if (m_alternatives.empty()) return -1;
    for (std::size_t i = 0; i < m_alternatives.size(); ++i)
        if (m_alternatives[i]->sizeHint().width() <= width) return static_cast<int>(i);
    return static_cast<int>(m_alternatives.size()) - 1;
}

int FirstFittingRow::heightForWidth(int width) const {
    const int shown = alternativeFor(width);
    return shown < 0 ? 0 : m_alternatives[std::size_t(shown)]->sizeHint().height();
}

void FirstFittingRow::choose() {
    const int chosen = alternativeFor(width());
    for (std::size_t i = 0; i < m_alternatives.size(); ++i) {
        QWidget* alternative = m_alternatives[i];
        if (static_cast<int>(i) == chosen) {
            // The geometry is set on each call, even when the choice stays the same, so the shown
            // alternative follows the row's size.
            alternative->setGeometry(rect());
            alternative->show();
        } else {
            alternative->hide();
        }
    }
    if (chosen != m_current) {
        // Stored before the signal, so a slot that reads currentAlternative() gets the new index.
        m_current = chosen;
        emit currentAlternativeChanged(chosen);
    }
}

void FirstFittingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    choose();
}

bool FirstFittingRow::event(QEvent* event) {
    // A child whose size hint changes posts LayoutRequest to a parent without a layout, so the
    // choice is made again even if the row's width did not change.
    if (event->type() == QEvent::LayoutRequest) choose();
    return QWidget::event(event);
}

CollapsibleSection::CollapsibleSection(const QString& title, QWidget* body, bool expanded, QWidget* parent)
    : QWidget(parent), m_toggle(new DisclosureToggle(title, expanded)), m_body(body), m_expanded(expanded) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_toggle);
    column->addWidget(m_body);
    m_body->setVisible(expanded);
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void CollapsibleSection::setExpanded(bool expanded) {
    // Stops a repeated call from restarting the animation or announcing a change that did not
    // happen.
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    m_toggle->setExpanded(expanded);
    m_body->setVisible(expanded);
    // The body is already visible here. Closing, or opening while the section itself is not on
    // screen, skips the animation.
    if (expanded && m_animated && isVisible()) animateDisclosure(m_body, tovrinDesign(this).reduceMotion);
    emit expandedChanged(expanded);
}

Pill::Pill(const QString& text, TovrinColorRole role, QWidget* parent) : QLabel(text, parent), m_role(role) {
    setContentsMargins(10, 3, 10, 3);
    tovrinFont(this, TovrinTypographyRole::controlLabel);
    tovrinStatusBackground(this, role, 0.18, TovrinShape::capsule());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ExportResultLine::ExportResultLine(QWidget* parent)
    : QWidget(parent), m_link(new LinkButton(QString(), this)), m_note(new ElidingLabel(QString(), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Underlined like a link in text; in the metadata role.
    tovrinFont(m_link, TovrinTypographyRole::metadata);
    // Copied after the role's font is applied, so the underline is added to that font.
    QFont underlined = m_link->font();
    underlined.setUnderline(true);
    m_link->setFont(underlined);
    m_note->setLineLimit(2);
    m_note->setElideMode(Qt::ElideRight);
    tovrinFont(m_note, TovrinTypographyRole::caption);
    column->addWidget(m_link, 0, Qt::AlignLeft);
    column->addWidget(m_note);
    connect(m_link, &QPushButton::clicked, this, &ExportResultLine::revealRequested);
    showResult(std::nullopt, std::nullopt, false);
}

void ExportResultLine::showResult(const std::optional<QString>& linkTitle, const std::optional<QString>& note,
                                  bool noteIsError) {
    m_link->setVisible(linkTitle.has_value());
    m_link->setText(linkTitle.value_or(QString()));
    m_link->setAccessibleName(m_link->text());
    m_note->setVisible(note.has_value());
    m_note->setText(note.value_or(QString()));
    tovrinForeground(m_note, noteIsError ? TovrinColorRole::error : TovrinColorRole::secondaryText);
    // Presence counts, not content: an empty string that is set still shows the line.
    setVisible(linkTitle || note);
}

Card::Card(bool prominent, QWidget* parent) : QFrame(parent), m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(8);
    tovrinCardBackground(this, prominent);
}

OverlayContainer::OverlayContainer(QWidget* base, QWidget* parent) : QWidget(parent) {
    if (base) setBase(base);
}

void OverlayContainer::setBase(QWidget* base) {
    if (m_base == base) return;
    if (m_base) m_base->removeEventFilter(this);
    m_base = base;
    if (!m_base) return;
    m_base->setParent(this);
    // Panes may have been added before the base, so it goes beneath them.
    m_base->lower();
    m_base->show();
    updateGeometry();
    place();
}

void OverlayContainer::addPane(QWidget* pane, Qt::Alignment alignment, int margin) {
    pane->setParent(this);
    pane->installEventFilter(this);
    // Listed before show(), because the Show event comes back through eventFilter() and place()
    // must already know the pane.
    m_panes.push_back({pane, alignment, margin});
    pane->show();
    pane->raise();
    place();
}

// Ends only the tracking; the pane keeps its parent, geometry and visibility.
void OverlayContainer::removePane(QWidget* pane) {
    pane->removeEventFilter(this);
    std::erase_if(m_panes, [pane](const Pane& p) { return p.widget == pane; });
}

QSize OverlayContainer::sizeHint() const { return m_base ? m_base->sizeHint() : QSize(0, 0); }
QSize OverlayContainer::minimumSizeHint() const { return m_base ? m_base->minimumSizeHint() : QSize(0, 0); }

void OverlayContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool OverlayContainer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) place();
    return QWidget::eventFilter(watched, event);
}

void OverlayContainer::place() {
    if (m_base) m_base->setGeometry(rect());
    // Destroyed panes are dropped first, as the loop below dereferences every widget.
    std::erase_if(m_panes, [](const Pane& p) { return p.widget.isNull(); });
    const QRect area = rect();
    for (const Pane& pane : m_panes) {
        const QRect inset = area.adjusted(pane.margin, pane.margin, -pane.margin, -pane.margin);
        // The preferred size is capped to the inset area, but the minimum size hint wins even if
        // the pane then exceeds it.
        QSize size = pane.widget->sizeHint().boundedTo(inset.size()).expandedTo(pane.widget->minimumSizeHint());
        if (pane.alignment & Qt::AlignJustify) size.setWidth(inset.width());
        // Centred unless an edge is named. In an 800 by 600 container, a 300 by 200 pane at right
        // and bottom with margin 16 lands at x = 784 - 300 = 484 and y = 584 - 200 = 384.
        int x = inset.left() + (inset.width() - size.width()) / 2;
        if (pane.alignment & Qt::AlignLeft) x = inset.left();
        // QRect::right() is left + width - 1, hence the 1 added; bottom() works the same way.
        if (pane.alignment & Qt::AlignRight) x = inset.right() + 1 - size.width();
        int y = inset.top() + (inset.height() - size.height()) / 2;
        if (pane.alignment & Qt::AlignTop) y = inset.top();
        if (pane.alignment & Qt::AlignBottom) y = inset.bottom() + 1 - size.height();
        pane.widget->setGeometry(QRect(QPoint(x, y), size));
        // Raised in list order, so panes added later lie above earlier ones.
        pane.widget->raise();
    }
}

}  // namespace tovrin
