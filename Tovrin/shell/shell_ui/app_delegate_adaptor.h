#pragma once
// The application delegate's windows on Qt Widgets: the registry it asks
// (QApplication's top-level widgets, their automation identifiers, a
// window-modal dialog on a window as its sheet, QApplication's active modal
// widget), activation that the window system may refuse, and menu tracking:
// an application event filter that reports every QMenu's Show and Hide
// (menus made later included) as the menus' did-begin and did-end tracking.
//
//   AppDelegateAdaptor adaptor;
//   AppDelegate delegate({..., .windows = &adaptor,
//                         .installMenuTrackingObservers = [&] { adaptor.installMenuTracking(delegate); }});
//
// One per process; main thread only.

#include "Tovrin/shell/app_delegate.h"
#include "Tovrin/shell/app_window_registry.h"

#include <QObject>
#include <QPointer>

namespace tovrin {

class AppDelegateAdaptor final : public QObject, public AppWindowRegistry {
    Q_OBJECT
public:
    explicit AppDelegateAdaptor(QObject* parent = nullptr);
    ~AppDelegateAdaptor() override;

    // Reports menu tracking to the delegate from now on (once).
    void installMenuTracking(AppDelegate& delegate);

    std::vector<QObject*> windows() const override;
    bool isVisible(QObject* window) const override;
    bool isKey(QObject* window) const override;
    bool canBecomeKey(QObject* window) const override;
    bool isMinimised(QObject* window) const override;
    QString identifier(QObject* window) const override;
    bool hasSheet(QObject* window) const override;
    bool hasModalWindow() const override;
    void makeKeyAndOrderFront(QObject* window) override;
    void activateApplication() override;
    void closeLater(QObject* window) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<AppDelegate> m_delegate;
};

}  // namespace tovrin
