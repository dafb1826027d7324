#pragma once
// The whole content of the library window: the library sidebar leading, the
// browser or viewer in the centre, the inspector trailing. The content's
// width decides (AppPaneLayout) whether each wanted side pane stands inline
// or floats over the centre as a drawer 46 px below the top; the inline
// inspector is resized by the handle on its divider; an immersive viewer
// hides both panes and the toolbar's items, and the play-mode chrome the
// window's toolbar. The title follows the state, a click
// anywhere in a side pane makes it the most recently focused pane, and each
// new settingsPresentationRequest opens the settings window once.
//
//   auto* content = new ContentView(state, {.openSettings = [&] { scenes.openSettings(); }});
//   window->setCentralWidget(content);
//   window->addToolBar(content->toolbar());
//
// Main thread only.

#include "Tovrin/mainwindow/app_window_toolbar.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/panelayout/app_pane_layout.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QPropertyAnimation;

namespace tovrin {

class AppStateAreas;
class BrowserSidebarView;
class ImmersiveOverlayController;
class InspectorResizeHandle;
class InspectorView;
class ResponsivePaneChrome;
class TovrinColorSurface;
class VisualPlayModeWindowChromeBridge;
class WindowEscapeMonitor;

class ContentView final : public QWidget {
    Q_OBJECT
public:
    // In the UI-testing run mode: the newest toolbar diagnostics entry.
    static constexpr char kToolbarDiagnosticsProbe[] = "main-window.toolbar-diagnostics";
    static constexpr int kOverlayTopInset = 46;
    // A drawer slides in from its edge, unless the design asks for reduced motion.
    static constexpr int kOverlaySlideMs = 180;

    struct Options {
        // The settings window; nothing without it.
        std::function<void()> openSettings;
        // The centre's document viewer; without one it shows the open item's name.
        ViewerHostView::ViewerFactory makeDocumentViewer;
        // Where the viewers publish their menu values; none without it.
        QPointer<FocusedValues> focusedValues;
    };

    explicit ContentView(AppStateAreas& state, Options options = {}, QWidget* parent = nullptr);
    ~ContentView() override;

    AppStateAreas& appState() const { return m_state; }
    // Made with the content; the window adds it (the content never shows it alone).
    AppWindowToolbar* toolbar() const { return m_toolbar.data(); }
    ImmersiveOverlayController& overlayController() const { return *m_overlay; }

    // The layout of the last pass.
    const AppPaneLayout& paneLayout() const { return m_layout; }
    bool isImmersiveViewerActive() const { return m_immersiveViewer; }
    bool isInImmersiveLayout() const;
    // "Title — Subtitle", what the window shows.
    QString titleText() const { return m_title; }

    ResponsivePaneChrome* libraryPane() const { return m_libraryPane; }
    ResponsivePaneChrome* inspectorPane() const { return m_inspectorPane; }
    BrowserSidebarView* sidebar() const { return m_sidebar; }
    InspectorView* inspector() const { return m_inspector; }
    ViewerHostView* viewerHost() const { return m_host; }
    QWidget* centre() const { return m_centre; }
    TovrinColorSurface* libraryDivider() const { return m_libraryDivider; }
    TovrinColorSurface* inspectorDivider() const { return m_inspectorDivider; }
    InspectorResizeHandle* resizeHandle() const { return m_handle; }
    // The demo mode's marker; null until preparation completes.
    QLabel* demoPreparationMarker() const { return m_demoMarker; }

    // Lays the panes out for the current width now (also what every resize does).
    void updatePaneLayout();

signals:
    void titleChanged(const QString& title);
    void immersiveLayoutChanged(bool immersive);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePane(ResponsivePaneChrome* pane, TovrinColorSurface* divider, AppPanePlacement placement, double width,
                   bool leading);
    void placeOverlays();
    void slideIn(ResponsivePaneChrome* pane, bool leading);
    void placeHandle();
    void refreshImmersive();
    void refreshTitle();
    void refreshDemoMarker();
    void notePaneClick(QWidget* target);

    AppStateAreas& m_state;
    Options m_options;
    Binder m_binder;
    ImmersiveOverlayController* m_overlay;
    QPointer<AppWindowToolbar> m_toolbar;
    QHBoxLayout* m_row;
    BrowserSidebarView* m_sidebar;
    ResponsivePaneChrome* m_libraryPane;
    TovrinColorSurface* m_libraryDivider;
    QWidget* m_centre;
    ViewerHostView* m_host;
    TovrinColorSurface* m_inspectorDivider;
    InspectorResizeHandle* m_handle;
    InspectorView* m_inspector;
    ResponsivePaneChrome* m_inspectorPane;
    WindowEscapeMonitor* m_escape;
    QPointer<VisualPlayModeWindowChromeBridge> m_bridge;
    QPointer<QLabel> m_demoMarker;
    std::vector<QPointer<QPropertyAnimation>> m_slides;
    // Keys of the binder's tracked refreshes.
    QObject* m_immersiveKey;
    QObject* m_titleKey;

    AppPaneLayout m_layout;
    bool m_hasLayout = false;
    bool m_immersiveViewer = false;
    bool m_immersiveLayout = false;
    QString m_title;
};

}  // namespace tovrin
