/*
 * Lets the user change the inspector's width by mouse or through assistive technology. The handle
 * stores no width of its own: it reads the present one through one callback and writes a new one
 * through the other, so drags and steps take the same path. A drag runs from beginDrag through
 * dragTo to endDrag, with the press position marking that one is in progress. The accessible
 * interface forwards its texts, value and actions to the same handle.
 */
#include "Tovrin/mainwindow/inspector_resize_handle.h"

#include "Tovrin/panelayout/app_pane_layout.h"
#include "Tovrin/panelayout/library_window_rules.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>

#include <cmath>

namespace tovrin {

namespace {

// Shared by the widget's accessible name and the interface's Name text, so both start from one
// string.
constexpr char kAccessibleName[] = "Resize Inspector";

class InspectorResizeAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit InspectorResizeAccessible(InspectorResizeHandle* handle) : QAccessibleWidget(handle, QAccessible::Slider) {}

    InspectorResizeHandle* handle() const { return static_cast<InspectorResizeHandle*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the value interface sits at its own address
        // inside the object, and Qt uses the returned pointer as exactly that type.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // Its children (none drawn) are not elements of their own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name: return QObject::tr(kAccessibleName);
        case QAccessible::Value: return handle()->valueText();
        default: return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        if (name == increaseAction()) handle()->increase();
        else if (name == decreaseAction()) handle()->decrease();
    }

    // Whole points only: a width of 312.7 is reported as 312.
    QVariant currentValue() const override { return std::trunc(handle()->currentWidth()); }
    void setCurrentValue(const QVariant&) override {}  // adjusted by steps only
    QVariant maximumValue() const override { return AppPaneLayout::kMaximumInspectorWidth; }
    QVariant minimumValue() const override { return AppPaneLayout::kMinimumInspectorWidth; }
    QVariant minimumStepSize() const override { return kInspectorAdjustmentStep; }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    // The name is the meta-object's class name, namespace included. Returning null for other
    // objects lets Qt go on to its other factories.
    if (className == QLatin1String("tovrin::InspectorResizeHandle") && object && object->isWidgetType())
        return new InspectorResizeAccessible(static_cast<InspectorResizeHandle*>(object));
    return nullptr;
}

}  // namespace

void installInspectorResizeAccessibility() {
    // The static's initializer runs on the first call only, so creating many handles still
    // installs one factory.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

InspectorResizeHandle::InspectorResizeHandle(std::function<double()> currentWidth, std::function<void(double)> setWidth,
                                             QWidget* parent)
    : QWidget(parent), m_currentWidth(std::move(currentWidth)), m_setWidth(std::move(setWidth)) {
    installInspectorResizeAccessibility();
    setAutomationIdentifier(this, InteractionID::Pane::inspectorResize);
    setAccessibleName(tr(kAccessibleName));
    setCursor(Qt::SizeHorCursor);
    setFixedWidth(kWidth);
    // The strip paints nothing, so without a system background the divider beneath stays visible.
    setAttribute(Qt::WA_NoSystemBackground);
}

QString InspectorResizeHandle::valueText() const { return QString::fromStdString(inspectorResizeValueText(currentWidth())); }

// Notes the press position only. The start width stays empty until the first dragTo, so a plain
// click never writes a width.
void InspectorResizeHandle::beginDrag(double globalX) {
    m_pressX = globalX;
    m_startWidth.reset();
}

void InspectorResizeHandle::dragTo(double globalX) {
    if (!m_pressX) beginDrag(globalX);
    if (!m_startWidth) m_startWidth = currentWidth();
    // The translation is taken from the press, not from the last move, so clamping or rounding in
    // one step doesn't build up. With a press at 1000, a start width of 300 and the pointer at
    // 960, the call gets 300 and -40. Global coordinates are needed because the handle itself
    // moves as the width changes.
    m_setWidth(inspectorDragWidth(*m_startWidth, globalX - *m_pressX));
}

void InspectorResizeHandle::endDrag() {
    m_startWidth.reset();
    m_pressX.reset();
}

void InspectorResizeHandle::increase() { m_setWidth(inspectorAdjustedWidth(currentWidth(), InspectorAdjustment::increment)); }
void InspectorResizeHandle::decrease() { m_setWidth(inspectorAdjustedWidth(currentWidth(), InspectorAdjustment::decrement)); }

void InspectorResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    beginDrag(event->globalPosition().x());
    event->accept();
}

void InspectorResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    // Without a left press first, moves go to the base class and change nothing.
    if (!m_pressX) return QWidget::mouseMoveEvent(event);
    dragTo(event->globalPosition().x());
    event->accept();
}

void InspectorResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressX) return QWidget::mouseReleaseEvent(event);
    endDrag();
    event->accept();
}

}  // namespace tovrin
