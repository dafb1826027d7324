/*
 * Publishes a design context per window and keeps widget decorations in step with it. A root
 * stores the context, sets the window palette and sends a private event down the widget tree. Each
 * decorated widget has a binding, a child object and event filter, that looks the context up again
 * on that event and wraps the widget's own painting in layers behind and over it. The free
 * functions just build a Decoration and hand it to the binding, except for fonts and shadows,
 * which are set directly on the widget. Status labels listen for the same event themselves.
 */
#include "Tovrin/design/design_widgets.h"

#include "Tovrin/design/design_palette.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <functional>
#include <map>

namespace tovrin {
namespace detail {

// Sent by a root to every widget below it after its context changed.
QEvent::Type designContextChangeEvent()
{
    // Registered on the first call and kept, so senders and receivers compare against the same
    // number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {

constexpr char kBindingName[] = "tovrin-design-binding";

// The numeric order is the paint order, because the decorations sit in a map keyed by kind. A
// selection fill therefore lands on top of a material, whichever was set first.
enum class DecorationKind {
    foreground = 1,
    background,
    material,
    selection,
    status,
    focusOutline,
    transcriptOverlay,
};

using PaintFn = std::function<void(QPainter&, const QRectF&, const TovrinDesignContext&)>;
using ApplyFn = std::function<void(QWidget*, const TovrinDesignContext&)>;

// Each part may be empty. behind and over run at every paint, while apply runs when the decoration
// is set and again after a context change.
struct Decoration {
    PaintFn behind;
    PaintFn over;
    ApplyFn apply;
};

// The decorations of one widget: paints them around the widget's own
// painting and re-applies them when the context it was drawn for changes.
class DesignBinding final : public QObject {
public:
    // The widget is the parent, so the binding is deleted with it and m_widget stays valid for as
    // long as events are filtered.
    explicit DesignBinding(QWidget* widget) : QObject(widget), m_widget(widget)
    {
        setObjectName(QString::fromLatin1(kBindingName));
        widget->installEventFilter(this);
    }

    // Returns the widget's one binding and creates it on first use. A second binding on the same
    // widget would filter paint events too and split the decorations between two maps. The cast
    // guards against another child that happens to carry the same name.
    static DesignBinding* of(QWidget* widget)
    {
        for (QObject* child : widget->children()) {
            if (child->objectName() == QLatin1String(kBindingName)) {
                if (auto* binding = dynamic_cast<DesignBinding*>(child))
                    return binding;
            }
        }
        return new DesignBinding(widget);
    }

    void set(DecorationKind kind, Decoration decoration)
    {
        // Assigning by kind replaces the earlier decoration, so repeated calls, say on each
        // selection change, do not pile up layers.
        m_decorations[kind] = std::move(decoration);
        m_context = tovrinDesign(m_widget);
        if (const ApplyFn& apply = m_decorations[kind].apply)
            apply(m_widget, m_context);
        m_widget->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_widget)
            return false;
        // A widget built before it joined its window learns its context when shown.
        if (event->type() == designContextChangeEvent() || event->type() == QEvent::ParentChange ||
            event->type() == QEvent::Show)
            refresh();
        // A paint that arrives while the widget's own painting is running goes through
        // undecorated, so the layers are not started again inside it.
        if (event->type() != QEvent::Paint || m_painting)
            return false;
        paintAround(static_cast<QPaintEvent*>(event));
        // The widget has already painted inside paintAround. Returning false would deliver the
        // event once more and draw the content over the outlines.
        return true;
    }

private:
    void refresh()
    {
        const TovrinDesignContext now = tovrinDesign(m_widget);
        // Show and ParentChange often arrive with the context unchanged. Stopping here spares the
        // widget a new palette and a repaint.
        if (now == m_context)
            return;
        m_context = now;
        for (auto& [kind, decoration] : m_decorations) {
            if (decoration.apply)
                decoration.apply(m_widget, m_context);
        }
        m_widget->update();
    }

    void paintAround(QPaintEvent* event)
    {
        const QRectF bounds = m_widget->rect();
        {
            // The inner scope ends this painter before the widget opens its own, since a paint
            // device takes one active painter at a time.
            QPainter painter(m_widget);
            for (auto& [kind, decoration] : m_decorations) {
                if (decoration.behind)
                    decoration.behind(painter, bounds, m_context);
            }
        }
        // QObject::event is public; this runs the widget's own paintEvent.
        m_painting = true;
        // The call is virtual, so the widget's override still runs. Being direct, it also bypasses
        // event filters and does not come back into this one.
        static_cast<QObject*>(m_widget)->event(event);
        m_painting = false;
        QPainter painter(m_widget);
        for (auto& [kind, decoration] : m_decorations) {
            if (decoration.over)
                decoration.over(painter, bounds, m_context);
        }
    }

    QWidget* m_widget;
    std::map<DecorationKind, Decoration> m_decorations;
    TovrinDesignContext m_context;
    bool m_painting = false;
};

// Sends the event at once to the root and to all widgets below it, at any depth. Widgets under a
// nearer root receive it too, but their lookup yields that root's context, so they find nothing to
// change. The child list is taken up front, so handlers of this event must not delete widgets in
// the tree.
void notifyTree(QWidget* root)
{
    QEvent event(designContextChangeEvent());
    QCoreApplication::sendEvent(root, &event);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        QEvent childEvent(designContextChangeEvent());
        QCoreApplication::sendEvent(child, &childEvent);
    }
}

}  // namespace
}  // namespace detail

using detail::Decoration;
using detail::DecorationKind;
using detail::DesignBinding;

TovrinDesignRootModifier::TovrinDesignRootModifier(QWidget* window, TovrinAppearanceSettingsSource* source,
                                                   TovrinTheme theme, std::optional<bool> reduceMotionOverride)
    : QObject(window), m_window(window), m_source(source), m_theme(theme),
      m_reduceMotionOverride(reduceMotionOverride)
{
    // Without a source the context is built from default settings.
    const TovrinAppearanceSettings system = m_source ? m_source->settings() : TovrinAppearanceSettings{};
    m_context = buildDesignContext(system, m_theme, m_reduceMotionOverride);
    // The palette goes before the notification, because foreground decorations and status labels
    // start from the palette they inherit. m_context must be stored by then too, as the handlers
    // read it back through tovrinDesign.
    m_window->setPalette(tovrinPalette(m_context));
    // With this as the connection's context object, the connection ends when either the root or
    // the source is destroyed.
    if (source)
        connect(source, &TovrinAppearanceSettingsSource::settingsChanged, this, [this] { rebuild(); });
    detail::notifyTree(m_window);
}

void TovrinDesignRootModifier::setReduceMotionOverride(std::optional<bool> reduceMotionOverride)
{
    m_reduceMotionOverride = reduceMotionOverride;
    rebuild();
}

void TovrinDesignRootModifier::rebuild()
{
    // m_source becomes null when the source is destroyed, and a later rebuild then falls back to
    // default settings.
    const TovrinAppearanceSettings system = m_source ? m_source->settings() : TovrinAppearanceSettings{};
    const TovrinDesignContext next = buildDesignContext(system, m_theme, m_reduceMotionOverride);
    // A settings signal that leads to an equal context ends here: no palette, no events, no
    // signal.
    if (next == m_context)
        return;
    m_context = next;
    m_window->setPalette(tovrinPalette(m_context));
    detail::notifyTree(m_window);
    // Emitted last, so receivers find the palette and the decorations already updated.
    emit contextChanged(m_context);
}

TovrinDesignContext tovrinDesign(const QWidget* widget)
{
    // Walks from the widget upwards and stops at the first root, so an inner root wins over an
    // outer one. A null widget skips the loop and gets the default context.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // Only direct children count. A recursive search could return a root that belongs to some
        // widget further down.
        if (auto* root = w->findChild<TovrinDesignRootModifier*>(QString(), Qt::FindDirectChildrenOnly))
            return root->context();
    }
    return TovrinDesignContext::defaultContext();
}

void tovrinFont(QWidget* widget, TovrinTypographyRole role, std::optional<QFont::Weight> weight)
{
    // Fonts do not depend on the context; set once.
    widget->setFont(TovrinFontModifier{tovrinDesign(widget), role, weight}.font());
}

QFrame* tovrinSeparatorLine()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the WindowText colour, which is what the foreground
    // decoration sets. The line has no parent yet, so it starts from the default context and picks
    // up its window's context on ParentChange or Show.
    tovrinForeground(line, TovrinColorRole::separator);
    return line;
}

void tovrinForeground(QWidget* widget, TovrinColorRole role)
{
    Decoration d;
    d.apply = [role](QWidget* w, const TovrinDesignContext& context) {
        const QColor color = TovrinForegroundModifier{context, role}.color();
        // Starting from the current palette leaves the roles not named below as they were.
        QPalette p = w->palette();
        // Disabled text keeps the palette's disabled colour.
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            p.setColor(QPalette::Active, r, color);
            p.setColor(QPalette::Inactive, r, color);
        }
        w->setPalette(p);
    };
    DesignBinding::of(widget)->set(DecorationKind::foreground, std::move(d));
}

void tovrinBackground(QWidget* widget, TovrinColorRole role)
{
    Decoration d;
    // Only the role is captured. The context is passed in at each paint, so after a change a
    // repaint is enough and no apply step is needed.
    d.behind = [role](QPainter& p, const QRectF& r, const TovrinDesignContext& c) {
        TovrinBackgroundModifier{c, role}.paint(p, r);
    };
    DesignBinding::of(widget)->set(DecorationKind::background, std::move(d));
}

void tovrinMaterialBackground(QWidget* widget, TovrinMaterialRole role, TovrinShape shape)
{
    Decoration d;
    d.behind = [role, shape](QPainter& p, const QRectF& r, const TovrinDesignContext& c) {
        TovrinMaterialBackgroundModifier{c, role, shape}.paint(p, r);
    };
    DesignBinding::of(widget)->set(DecorationKind::material, std::move(d));
}

void tovrinCardBackground(QWidget* widget, bool prominent)
{
    const TovrinCardBackgroundModifier card{prominent};
    // The card is stored under the material kind, so it replaces a material background set earlier
    // on the same widget, and the reverse.
    tovrinMaterialBackground(widget, TovrinMaterialRole::raisedCard, TovrinShape::roundedRectangle(card.cornerRadius()));
}

void tovrinShadow(QWidget* widget, TovrinShadowRole role, double horizontalDirection)
{
    // The values are read once, here, and the shadow is no part of the binding. A direction of -1
    // mirrors it: an x offset of 4 becomes -4.
    const TovrinShadowModifier shadow{tovrinDesign(widget), role, horizontalDirection};
    auto* effect = new QGraphicsDropShadowEffect(widget);
    effect->setColor(shadow.color());
    effect->setBlurRadius(shadow.blurRadius());
    effect->setOffset(shadow.offset());
    // A widget holds one graphics effect, and setting a new one deletes the old, so repeated calls
    // do not leak.
    widget->setGraphicsEffect(effect);
}

void tovrinFocusOutline(QWidget* widget, bool isFocused, double opacity, double lineWidth, TovrinShape shape)
{
    Decoration d;
    // The focus state is captured by value, so the caller calls again whenever focus changes. With
    // false the decoration stays in place and strokes with a transparent colour.
    d.over = [=](QPainter& p, const QRectF& r, const TovrinDesignContext& c) {
        TovrinFocusOutlineModifier{c, isFocused, opacity, lineWidth, shape}.paint(p, r);
    };
    DesignBinding::of(widget)->set(DecorationKind::focusOutline, std::move(d));
}

void tovrinSelectionBackground(QWidget* widget, bool isSelected, double opacity, TovrinShape shape)
{
    Decoration d;
    d.behind = [=](QPainter& p, const QRectF& r, const TovrinDesignContext& c) {
        TovrinSelectionBackgroundModifier{c, isSelected, opacity, shape}.paint(p, r);
    };
    DesignBinding::of(widget)->set(DecorationKind::selection, std::move(d));
}

void tovrinStatusBackground(QWidget* widget, TovrinColorRole role, double opacity, TovrinShape shape)
{
    Decoration d;
    d.behind = [=](QPainter& p, const QRectF& r, const TovrinDesignContext& c) {
        TovrinStatusBackgroundModifier{c, role, opacity, shape}.paint(p, r);
    };
    DesignBinding::of(widget)->set(DecorationKind::status, std::move(d));
}

void tovrinTranscriptOverlay(QWidget* widget)
{
    // Both layers belong to one decoration, so the fill and its border are replaced together.
    Decoration d;
    d.behind = [](QPainter& p, const QRectF& r, const TovrinDesignContext& c) {
        TovrinTranscriptOverlayModifier{c}.paintBackground(p, r);
    };
    d.over = [](QPainter& p, const QRectF& r, const TovrinDesignContext& c) {
        TovrinTranscriptOverlayModifier{c}.paintOverlay(p, r);
    };
    DesignBinding::of(widget)->set(DecorationKind::transcriptOverlay, std::move(d));
}

TovrinColorSurface::TovrinColorSurface(TovrinColorRole role, QWidget* parent) : QWidget(parent), m_role(role)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TovrinColorSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appKitColor(m_role, tovrinDesign(this)));
}

TovrinStatusLabel::TovrinStatusLabel(const QIcon& icon, const QString& title, TovrinStatusLabelStyle style,
                                     QWidget* parent)
    : QWidget(parent), m_iconSource(icon), m_style(style), m_icon(new QLabel(this)), m_title(new QLabel(title, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_icon);
    row->addWidget(m_title);
    row->addStretch();
    // Comes last because it reads the title label's palette and font and writes to both labels.
    restyle();
}

bool TovrinStatusLabel::event(QEvent* event)
{
    if (event->type() == detail::designContextChangeEvent() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        restyle();
    return QWidget::event(event);
}

void TovrinStatusLabel::restyle()
{
    const TovrinDesignContext context = tovrinDesign(this);
    // m_styledFor starts empty and compares unequal to any context, so the first call does the
    // full work.
    if (m_styledFor == context)
        return;
    m_styledFor = context;

    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, m_style.titleColor(context));
    m_title->setPalette(p);

    // Tint the icon's shape with the role colour; without an icon, a dot.
    const int side = qMax(8, m_title->fontMetrics().height() - 2);
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in logical ones. A font height of 18 gives
    // side 16; at a ratio of 2 the pixmap is 32 by 32 and drawing still runs from 0 to 16.
    QPixmap tinted(QSize(side, side) * dpr);
    tinted.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, and the tint below depends on the alpha already there.
    tinted.fill(Qt::transparent);
    {
        QPainter painter(&tinted);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPixmap shape = m_iconSource.isNull() ? QPixmap() : m_iconSource.pixmap(QSize(side, side), dpr);
        if (shape.isNull()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_style.iconColor(context));
            painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
        } else {
            painter.drawPixmap(0, 0, shape);
            // SourceIn keeps the fill only where the icon has already left alpha, so the role
            // colour replaces the icon's own colours and its outline survives. The icon must
            // therefore be drawn first.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(QRectF(0, 0, side, side), m_style.iconColor(context));
        }
    }
    m_icon->setPixmap(tinted);
    m_icon->setFixedSize(side, side);
}

}  // namespace tovrin
