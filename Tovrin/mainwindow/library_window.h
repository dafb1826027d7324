#pragma once
// The library window: a QMainWindow that asks the primary-window admission
// on its first show and on each activation, and builds its content
// (ContentView and its toolbar) only once admitted; a refused window closes
// and is deleted before its content exists. It keeps its geometry in the
// preferences (1440 × 900 at first, at least 720 × 420, fitted to the
// screen), or in the automation and demo modes takes the fixed size those
// modes ask for, centred on the first screen. In the demo mode its title
// bar cannot close it. The first time it is exposed it takes the keyboard.
// The probe "main-window" reads "ready" once the content is built and
// the first folder is listed.
//
//   LibraryWindow::Options options;
//   options.admission = &admission;
//   options.usesUITestWindowGeometry = arguments.contains("--ui-testing");
//   auto* window = new LibraryWindow(state, std::move(options));
//   window->show();
//
// Main thread only.

#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"
#include "Tovrin/menucommands/menu_performer.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/panelayout/library_window_rules.h"

#include <QMainWindow>
#include <QPointer>
#include <QSettings>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class AppDelegate;
class AppStateAreas;
class ContentView;
class FocusedValues;
class LibraryMenuBar;
class MainWindowDialogs;
class PrimarySceneAdmission;
class Probe;

class LibraryWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr char kReadyProbe[] = "main-window";
    // The focused control's identifier (addFocusProbe), for flows that move by Tab.
    static constexpr char kFocusProbe[] = "main-window.focus";

    struct Options {
        // Not owned; without one the window is admitted.
        PrimarySceneAdmission* admission = nullptr;
        // Not owned: the process's record of the primary window, asked in
        // place of `admission` when set.
        AppDelegate* delegate = nullptr;
        // The automation and demo modes: a fixed size, nothing restored or saved.
        bool usesUITestWindowGeometry = false;
        // The demo mode: the title bar cannot close the window.
        bool preventsClosing = false;
        // The environment's size requests (TOVRIN_UI_TEST_WINDOW_WIDTH/HEIGHT).
        QString requestedWidth;
        QString requestedHeight;
        // Where the geometry is kept; none keeps nothing.
        std::shared_ptr<QSettings> defaults;
        std::function<void()> openSettings;
        // Once, when the content has been built.
        std::function<void(LibraryWindow&)> contentBuilt;
        // The menu bar, built with the content when set; the window fills
        // closeWindow and toggleFullScreen itself when they are empty.
        std::optional<MenuPerformer::Hooks> menuHooks;
        // Not owned: the focused values views publish; none: the window's own.
        FocusedValues* focused = nullptr;
        // The centre's document viewer (ContentView::Options), given the
        // focused values its find actions are published to.
        std::function<ViewerHostView::MadeViewer(AppStateAreas&, FocusedValues&)> makeDocumentViewer;
    };

    LibraryWindow(AppStateAreas& state, Options options, QWidget* parent = nullptr);
    ~LibraryWindow() override;

    // Null until admitted.
    ContentView* content() const { return m_content; }
    bool isAdmitted() const { return m_content != nullptr; }
    // The sheets and alerts; null until admitted.
    MainWindowDialogs* dialogs() const { return m_dialogs; }
    bool wasRefused() const { return m_refused; }
    Probe* readyProbe() const { return m_ready; }
    FocusedValues& focusedValues() const { return *m_focused; }
    // Null without menu hooks or before the content is built.
    LibraryMenuBar* menus() const { return m_menus; }
    // The scene table's identifier and the key its geometry is kept under
    // (empty in the automation and demo modes).
    QString sceneIdentifier() const;
    QString geometryKey() const;
    void setContentBuilt(std::function<void(LibraryWindow&)> built) { m_options.contentBuilt = std::move(built); }

    // Asks for admission now (what the first show and each activation do on
    // their next turn); builds the content when admitted, closes when refused.
    void evaluateAdmission();
    // Marks the first folder as listed (the launch's restoration is done).
    void noteFirstFolderListed();

    // The content size of the automation and demo modes on this screen.
    WindowContentSize uiTestContentSize() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContent();
    void windowBecameActive();
    void windowDidClose();
    void saveWindowGeometry();
    void reportFirstFrame();
    void applyGeometry();
    void refreshReady();

    AppStateAreas& m_state;
    Options m_options;
    Binder m_binder;
    ContentView* m_content = nullptr;
    FocusedValues* m_focused;
    LibraryMenuBar* m_menus = nullptr;
    MainWindowDialogs* m_dialogs = nullptr;
    Probe* m_ready;
    bool m_refused = false;
    bool m_admissionScheduled = false;
    bool m_geometryApplied = false;
    bool m_firstFrameSeen = false;
    bool m_firstFolderListed = false;
};

}  // namespace tovrin
