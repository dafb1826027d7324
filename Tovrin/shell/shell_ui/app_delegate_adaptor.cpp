#include "Tovrin/shell/shell_ui/app_delegate_adaptor.h"

#include "Tovrin/uikit/automation.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tovrin {

namespace {

QWidget* widgetOf(QObject* window) { return qobject_cast<QWidget*>(window); }

}  // namespace

AppDelegateAdaptor::AppDelegateAdaptor(QObject* parent) : QObject(parent) {}

AppDelegateAdaptor::~AppDelegateAdaptor() {
    if (m_delegate && qApp) qApp->removeEventFilter(this);
}

void AppDelegateAdaptor::installMenuTracking(AppDelegate& delegate) {
    if (m_delegate) return;
    m_delegate = &delegate;
    qApp->installEventFilter(this);
}

bool AppDelegateAdaptor::eventFilter(QObject* watched, QEvent* event) {
    // Show and Hide come once per menu, nested submenus each their own.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && m_delegate && qobject_cast<QMenu*>(watched)) {
        if (event->type() == QEvent::Show)
            m_delegate->menuDidBeginTracking();
        else
            m_delegate->menuDidEndTracking();
    }
    return QObject::eventFilter(watched, event);
}

std::vector<QObject*> AppDelegateAdaptor::windows() const {
    std::vector<QObject*> all;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && !qobject_cast<QMenu*>(widget)) all.push_back(widget);
    return all;
}

bool AppDelegateAdaptor::isVisible(QObject* window) const {
    QWidget* widget = widgetOf(window);
    return widget && widget->isVisible();
}

bool AppDelegateAdaptor::isKey(QObject* window) const {
    QWidget* widget = widgetOf(window);
    return widget && widget->isActiveWindow();
}

bool AppDelegateAdaptor::canBecomeKey(QObject* window) const {
    QWidget* widget = widgetOf(window);
    if (!widget) return false;
    const Qt::WindowType type = widget->windowType();
    return type != Qt::ToolTip && type != Qt::Popup && type != Qt::SplashScreen &&
           !widget->testAttribute(Qt::WA_ShowWithoutActivating) && !widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

bool AppDelegateAdaptor::isMinimised(QObject* window) const {
    QWidget* widget = widgetOf(window);
    return widget && widget->isMinimized();
}

QString AppDelegateAdaptor::identifier(QObject* window) const {
    QWidget* widget = widgetOf(window);
    return widget ? automationIdentifier(widget) : QString();
}

bool AppDelegateAdaptor::hasSheet(QObject* window) const {
    QWidget* widget = widgetOf(window);
    if (!widget) return false;
    for (QDialog* dialog : widget->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->isModal() && dialog->windowModality() == Qt::WindowModal) return true;
    return false;
}

bool AppDelegateAdaptor::hasModalWindow() const { return QApplication::activeModalWidget() != nullptr; }

void AppDelegateAdaptor::makeKeyAndOrderFront(QObject* window) {
    QWidget* widget = widgetOf(window);
    if (!widget) return;
    widget->raise();
    widget->activateWindow();
    if (QWindow* handle = widget->windowHandle()) handle->requestActivate();
}

void AppDelegateAdaptor::activateApplication() {
    // Without a window manager's consent nothing comes forward: that is fine.
    if (QWidget* active = QApplication::activeWindow()) active->raise();
}

void AppDelegateAdaptor::closeLater(QObject* window) {
    QPointer<QWidget> widget(widgetOf(window));
    QTimer::singleShot(0, this, [widget] {
        if (widget) widget->close();
    });
}

}  // namespace tovrin
