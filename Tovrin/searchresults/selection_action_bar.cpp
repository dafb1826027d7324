/*
 * Draws a selection bar from three nested widgets: the bar sizes and centres a painted surface,
 * whose vertical layout stacks a hand-placed summary row above the caller's content. The text
 * setters write to labels and then make the row lay itself out again; whether a line is shown
 * follows from its label's text alone. Height depends on width at every level, so a narrower bar
 * can turn its one-row summary into stacked lines and ask for more room. Size changes inside the
 * surface travel back up through layout requests, which the bar forwards to its own parent.
 */
#include "Tovrin/searchresults/selection_action_bar.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/design/material_role.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

// ---- Clear button

ClearSelectionButton::ClearSelectionButton(bool titled, std::function<void()> action, QWidget* parent)
    : QToolButton(parent), m_titled(titled), m_action(std::move(action)) {
    setAutoRaise(true);
    // Tab can reach the button, but clicking it doesn't take the keyboard focus from the widget
    // that has it.
    setFocusPolicy(Qt::TabFocus);
    setText(titled ? QStringLiteral("Clear") : QStringLiteral("Clear Selection"));
    setToolButtonStyle(titled ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    setToolTip(QStringLiteral("Clear Selection"));
    setAccessibleName(QStringLiteral("Clear Selection"));
    setAutomationIdentifier(this, InteractionID::Selection::clear);
    // The callback may be empty, in which case a click does nothing.
    connect(this, &QToolButton::clicked, this, [this] { if (m_action) m_action(); });
    restyle();
}

// The colours depend on the widget's surroundings, so they are taken again after a reparent as
// well as after a palette change. The bar creates this button without a parent and the summary row
// adopts it later, so the styling done in the constructor isn't enough.
void ClearSelectionButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
}

// Draws the symbol in the role's colour and, when titled, gives the text the same ink. Setting the
// palette raises a palette change that re-enters this method through changeEvent; the second pass
// sets an equal palette, for which Qt sends no event, so the recursion ends there.
void ClearSelectionButton::restyle() {
    const TovrinColorRole role = m_titled ? TovrinColorRole::accent : TovrinColorRole::secondaryText;
    const QColor ink = appKitColor(role, tovrinDesign(this));
    setIcon(symbolIcon("xmark.circle.fill", ink));
    if (m_titled) {
        QPalette p = palette();
        p.setColor(QPalette::ButtonText, ink);
        setPalette(p);
    }
}

// ---- Summary

namespace {

// Title and detail in a column, then the destination and the clear button,
// on one row while that fits; else the title and the clear button on the
// first row and the detail and destination below. Hidden lines keep no room.
class SelectionSummaryRow final : public QWidget {
public:
    // The row takes ownership of all four widgets by reparenting them. It has no layout: place()
    // sets their geometry, and the size methods must compute with the same gaps.
    SelectionSummaryRow(ElidingLabel* title, ElidingLabel* detail, ElidingLabel* destination, QWidget* clear,
                        QWidget* parent)
        : QWidget(parent), m_title(title), m_detail(detail), m_destination(destination), m_clear(clear) {
        for (QWidget* child : {static_cast<QWidget*>(title), static_cast<QWidget*>(detail),
                               static_cast<QWidget*>(destination), clear})
            child->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The one test that chooses the arrangement. heightForWidth, place and the bar's isWideSummary
    // share it, so the height asked for matches what is drawn. An exact fit counts as wide.
    bool fitsWide(int width) const { return wideWidth() <= width; }
    // Both steps are needed after a text change: updateGeometry has the surrounding layout ask for
    // the size again, and place() moves the children even when the row's own size stays the same
    // and no resize event comes.
    void relayout() {
        updateGeometry();
        place();
    }

    QSize sizeHint() const override { return {wideWidth(), heightForWidth(wideWidth())}; }
    // Narrow enough for the clear button, a gap and 24 px of title. The height is taken at width
    // 0, which can't fit the single row, so it is that of the stacked arrangement.
    QSize minimumSizeHint() const override {
        return {m_clear->sizeHint().width() + kCompactGap + 24, heightForWidth(0)};
    }
    bool hasHeightForWidth() const override { return true; }
    // Must mirror place(). Wide, the tallest of the three parts decides. Stacked, each shown line
    // adds its height and 3 px: a first row of 20 and a detail of 14, with no destination, give 20
    // + 3 + 14 = 37.
    int heightForWidth(int width) const override {
        if (fitsWide(width)) {
            int h = std::max(columnHeight(), m_clear->sizeHint().height());
            if (shows(m_destination)) h = std::max(h, m_destination->sizeHint().height());
            return h;
        }
        int h = std::max(compactTitleHeight(width), m_clear->sizeHint().height());
        for (ElidingLabel* line : {m_detail, m_destination})
            if (shows(line)) h += kCompactSpacing + line->sizeHint().height();
        return h;
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    static constexpr int kSpacing = 8;
    static constexpr int kColumnSpacing = 2;
    static constexpr int kCompactSpacing = 3;
    static constexpr int kWideGap = 12;
    static constexpr int kCompactGap = 8;

    // Tests the text and not the widget's visibility, so sizes come out right before place() has
    // shown or hidden the label, or while the whole bar is hidden.
    static bool shows(const ElidingLabel* label) { return !label->text().isEmpty(); }

    // Beside the clear button the title wraps, up to its line limit, before it is cut.
    int compactTitleWidth(int width) const {
        // Leaves 16 px between title and button: at width 300 with a button 24 wide the title gets
        // 260. Clamped to 0 because minimumSizeHint measures at width 0.
        return std::max(0, width - m_clear->sizeHint().width() - kCompactGap - kSpacing);
    }
    int compactTitleHeight(int width) const { return m_title->heightForWidth(compactTitleWidth(width)); }

    int columnWidth() const {
        return std::max(m_title->sizeHint().width(), shows(m_detail) ? m_detail->sizeHint().width() : 0);
    }
    int columnHeight() const {
        return m_title->sizeHint().height() + (shows(m_detail) ? kColumnSpacing + m_detail->sizeHint().height() : 0);
    }
    // The single row's ideal width: column, spacer, destination, clear button.
    int wideWidth() const {
        // The column keeps at least 28 px from whatever follows it. With a column of 200, a button
        // of 24 and a destination of 150 this is 200 + 28 + 24 + 150 + 8 = 410; at that width
        // place() puts the button at 386 and the destination at 228, which is 28 past the column.
        int w = columnWidth() + kSpacing + kWideGap + kSpacing + m_clear->sizeHint().width();
        if (shows(m_destination)) w += m_destination->sizeHint().width() + kSpacing;
        return w;
    }

    void place() {
        const int width = this->width();
        const QSize clear = m_clear->sizeHint();
        // Hidden here as well as skipped below, since a label left without text would otherwise
        // keep its old geometry.
        m_detail->setVisible(shows(m_detail));
        m_destination->setVisible(shows(m_destination));
        const int titleHeight = m_title->sizeHint().height();
        if (fitsWide(width)) {
            const int height = this->height();
            const int columnTop = (height - columnHeight()) / 2;
            m_title->setGeometry(0, columnTop, columnWidth(), titleHeight);
            if (shows(m_detail))
                m_detail->setGeometry(0, columnTop + titleHeight + kColumnSpacing, columnWidth(),
                                      m_detail->sizeHint().height());
            // Placed from the right edge inwards, so spare width gathers between the column and
            // the destination.
            int right = width - clear.width();
            m_clear->setGeometry(right, (height - clear.height()) / 2, clear.width(), clear.height());
            if (shows(m_destination)) {
                const QSize dest = m_destination->sizeHint();
                right -= kSpacing + dest.width();
                m_destination->setGeometry(right, (height - dest.height()) / 2, dest.width(), dest.height());
            }
            return;
        }
        // The title may take several lines here, so its height comes from the width left beside
        // the button and not from its size hint.
        const int compactTitle = compactTitleHeight(width);
        const int firstRow = std::max(compactTitle, clear.height());
        m_clear->setGeometry(width - clear.width(), (firstRow - clear.height()) / 2, clear.width(), clear.height());
        m_title->setGeometry(0, (firstRow - compactTitle) / 2, compactTitleWidth(width), compactTitle);
        int y = firstRow;
        for (ElidingLabel* line : {m_detail, m_destination}) {
            if (!shows(line)) continue;
            y += kCompactSpacing;
            const int h = line->sizeHint().height();
            line->setGeometry(0, y, width, h);
            y += h;
        }
    }

    ElidingLabel* m_title;
    ElidingLabel* m_detail;
    ElidingLabel* m_destination;
    QWidget* m_clear;
};

// The floating card or the inline strip: its fill (a material, or the
// opaque colour with reduce transparency) and the card's border.
class SelectionBarSurface final : public QWidget {
public:
    SelectionBarSurface(SelectionActionBarStyle style, QWidget* parent) : QWidget(parent), m_style(style) {
        // The card leaves its corners unpainted, so Qt must not assume that the paint event covers
        // the whole rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovrinDesignContext design = tovrinDesign(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        TovrinShapeStyle fill = shapeStyle(TovrinMaterialRole::floatingChrome, design.reduceTransparency);
        // The strip is one step more opaque than the card.
        if (m_style == SelectionActionBarStyle::inline_ && fill.material) fill.material = TovrinMaterial::thin;
        if (m_style == SelectionActionBarStyle::inline_) {
            painter.fillRect(rect(), fill.resolvedColor(design));
            return;
        }
        QPainterPath shape;
        // The half-pixel inset centres the 1 px pen on whole pixels and keeps it inside the
        // widget: at width 740 the path runs from 0.5 to 739.5 and the stroke covers 0 to 740.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(bounds, 8, 8);
        painter.fillPath(shape, fill.resolvedColor(design));
        QColor border = appKitColor(TovrinColorRole::separator, design);
        // Scales the separator's own alpha instead of replacing it: 0.2 becomes 0.09.
        border.setAlphaF(border.alphaF() * 0.45f);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }

private:
    SelectionActionBarStyle m_style;
};

}  // namespace

// ---- The bar

SelectionActionBar::SelectionActionBar(const QString& title, const QString& detail,
                                       const std::optional<QString>& destination, SelectionActionBarStyle style,
                                       std::function<void()> onClear, bool titledClear, QWidget* content,
                                       QWidget* parent)
    : QFrame(parent), m_style(style), m_content(content) {
    m_surface = new SelectionBarSurface(style, this);
    tovrinFont(m_surface, TovrinTypographyRole::body);

    m_title = new ElidingLabel(QString());
    m_title->setElideMode(Qt::ElideRight);
    tovrinFont(m_title, TovrinTypographyRole::bodyEmphasized);
    m_detail = new ElidingLabel(QString());
    m_detail->setElideMode(Qt::ElideRight);
    tovrinFont(m_detail, TovrinTypographyRole::metadata);
    tovrinForeground(m_detail, TovrinColorRole::secondaryText);
    m_destination = new ElidingLabel(QString());
    m_destination->setElideMode(Qt::ElideMiddle);
    tovrinFont(m_destination, TovrinTypographyRole::caption);
    tovrinForeground(m_destination, TovrinColorRole::secondaryText);
    m_clear = new ClearSelectionButton(titledClear, std::move(onClear));
    m_summary = new SelectionSummaryRow(m_title, m_detail, m_destination, m_clear, m_surface);

    auto* column = new QVBoxLayout(m_surface);
    column->setSpacing(8);
    if (style == SelectionActionBarStyle::floating) column->setContentsMargins(14, 10, 14, 10);
    else column->setContentsMargins(12, 9, 12, 9);
    column->addWidget(m_summary);
    // The content is optional; without it the surface holds just the summary.
    if (m_content) {
        m_content->setParent(m_surface);
        column->addWidget(m_content);
    }

    if (style == SelectionActionBarStyle::floating) {
        tovrinShadow(m_surface, TovrinShadowRole::floatingActionBar);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QStringLiteral("Selection"));

    // The labels start empty and are filled through the setters, so the destination gets its
    // prefix and the row its layout. This has to come after m_summary is created, because each
    // setter uses it.
    setTitle(title);
    setDetail(detail);
    setDestination(destination);
}

void SelectionActionBar::setTitle(const QString& title) {
    m_title->setText(title);
    // m_summary is declared as a plain QWidget since the row's class is local to this source file.
    // The cast holds because the constructor assigns nothing else to it.
    static_cast<SelectionSummaryRow*>(m_summary)->relayout();
}

void SelectionActionBar::setDetail(const QString& detail) {
    m_detail->setText(detail);
    static_cast<SelectionSummaryRow*>(m_summary)->relayout();
}

void SelectionActionBar::setDestination(const std::optional<QString>& destination) {
    // None and an empty string both become empty text, which hides the line; otherwise the prefix
    // would show alone.
    const QString text = destination && !destination->isEmpty() ? QStringLiteral("Destination: ") + *destination : QString();
    m_destination->setText(text);
    static_cast<SelectionSummaryRow*>(m_summary)->relayout();
}

QString SelectionActionBar::title() const { return m_title->text(); }

void SelectionActionBar::setTitleLineLimit(int lines) {
    m_title->setLineLimit(lines);
    static_cast<SelectionSummaryRow*>(m_summary)->relayout();
}
QString SelectionActionBar::detail() const { return m_detail->text(); }

// Given 1000 px, a floating bar uses 740 and an inline one 1000; given 500, both use 500.
int SelectionActionBar::surfaceWidth(int offered) const {
    return m_style == SelectionActionBarStyle::floating ? std::min(offered, kFloatingMaximumWidth) : offered;
}

QSize SelectionActionBar::sizeHint() const {
    const int width = surfaceWidth(m_surface->layout()->sizeHint().width());
    return {width, heightForWidth(width)};
}

// The height belongs to the minimum width, where the summary may be stacked, so it can exceed the
// height in sizeHint.
QSize SelectionActionBar::minimumSizeHint() const {
    const QSize minimum = m_surface->layout()->minimumSize();
    return {minimum.width(), heightForWidth(minimum.width())};
}

// Asks for the height at the surface's width, not the offered one, since the card's contents never
// get more than its maximum.
int SelectionActionBar::heightForWidth(int width) const {
    return m_surface->layout()->totalHeightForWidth(surfaceWidth(width));
}

// The bar has no layout of its own, so the surface is placed here. At width 1000 the card starts
// at x = 130 and is 740 wide.
void SelectionActionBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const int width = surfaceWidth(this->width());
    // The card centred in what the caller offers; the strip across it all.
    m_surface->setGeometry((this->width() - width) / 2, 0, width, height());
}

// With no layout on the bar itself, a request from the surface would otherwise stop here and the
// bar would keep its old height. updateGeometry notifies the parent, not this widget, so it
// doesn't loop.
bool SelectionActionBar::event(QEvent* event) {
    // The surface's content changed its size: the caller's layout asks again.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QFrame::event(event);
}

// Answers for the width the row was last given, so it is meaningful once the bar has been laid
// out.
bool SelectionActionBar::isWideSummary() const {
    return static_cast<const SelectionSummaryRow*>(m_summary)->fitsWide(m_summary->width());
}

}  // namespace tovrin
