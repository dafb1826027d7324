#pragma once
// The application's windows by identifier. For now it keeps the help
// window, "tovrin-help": one at a time, built at 760 × 600 when it opens and
// gone when it closes (nothing of it is restored), raised when it is opened
// again. The one-time Getting Started presentation runs from the library
// window's first show. The settings window, "tovrin-settings", is one at a
// time too, built by the builder the composition root sets. Quick viewer
// windows, "quick-viewer", are kept by the request id they were opened for:
// at most one per id, raised when it is opened again, closed by id.
//
//   SceneManager scenes(topic, &appearance, sceneReduceMotionOverride(arguments, environment));
//   scenes.openHelpOnGettingStarted();        // Help > Tovrin Help
//   scenes.closeWindow("tovrin-help");
//   scenes.setSettingsBuilder([&] { return std::make_unique<SettingsDashboardView>(state, arguments); });
//   scenes.openSettings();                    // built once, then raised
//   presentGettingStartedOnShow(libraryWindow,
//       std::make_unique<AutomaticGettingStartedPresenter>(defaults, topic, enabled, [&] { scenes.openHelp(); }));
//
// Main thread only.

#include "Tovrin/shell/getting_started_presenter.h"
#include "Tovrin/shell/help_topic_selection.h"

#include <QObject>
#include <QPointer>
#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tovrin {

class TovrinAppearanceSettingsSource;
class TovrinHelpView;
class WindowModel;

class SceneManager final : public QObject {
    Q_OBJECT
public:
    static constexpr char kHelpWindow[] = "tovrin-help";
    static constexpr char kSettingsWindow[] = "tovrin-settings";
    using WindowBuilder = std::function<std::unique_ptr<QWidget>()>;

    // `appearance` (not owned) and the reduce-motion override give each
    // window its design context.
    SceneManager(HelpTopicSelection& topic, TovrinAppearanceSettingsSource* appearance,
                 std::optional<bool> reduceMotionOverride = std::nullopt, QObject* parent = nullptr);
    ~SceneManager() override;

    // Shows the help window on the shared topic, or raises the open one.
    TovrinHelpView* openHelp();
    // Selects Get Started, then opens the help window: what the Help menu's
    // "Tovrin Help" does.
    TovrinHelpView* openHelpOnGettingStarted();
    // The settings content; without a builder openSettings opens nothing.
    void setSettingsBuilder(WindowBuilder builder) { m_settingsBuilder = std::move(builder); }
    // Shows the settings window, built on first use (and again after it
    // closed), or raises the open one; null without a builder.
    QWidget* openSettings();
    // The window model hears whether the settings window is on screen
    // (isSettingsPresented), and each new settings dismissal request closes
    // it. Null unbinds; a model that is gone is no longer told.
    void bindSettingsState(WindowModel* window);
    // Library windows: the builder makes one (the composition root sets
    // it); openLibraryWindow shows a new one, which asks the delegate for
    // admission as every library window does. Null without a builder.
    void setLibraryWindowBuilder(WindowBuilder builder) { m_libraryBuilder = std::move(builder); }
    QWidget* openLibraryWindow();
    // Quick viewer windows by request id: openQuickViewer builds one for an
    // id without a window (the builder makes it; it deletes itself when it
    // closes) and shows it, or raises and activates the open one (a window
    // system may refuse the focus: nothing is said). Null without a builder.
    static constexpr char kQuickViewerWindow[] = "quick-viewer";
    using QuickViewerBuilder = std::function<std::unique_ptr<QWidget>(const QUuid& requestID)>;
    void setQuickViewerBuilder(QuickViewerBuilder builder) { m_quickViewerBuilder = std::move(builder); }
    QWidget* openQuickViewer(const QUuid& requestID);
    QWidget* quickViewer(const QUuid& requestID) const;
    // Closes the window of that id; false when none is open.
    bool dismissQuickViewer(const QUuid& requestID);
    int quickViewerCount() const;

    // Closes the window with this identifier; false when none is open.
    bool closeWindow(const QString& identifier);
    // The open window with this identifier, or null.
    QWidget* window(const QString& identifier) const;

signals:
    void windowOpened(const QString& identifier);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reportSettingsPresented();

    HelpTopicSelection& m_topic;
    QPointer<TovrinAppearanceSettingsSource> m_appearance;
    std::optional<bool> m_reduceMotionOverride;
    QPointer<TovrinHelpView> m_help;
    WindowBuilder m_settingsBuilder;
    WindowBuilder m_libraryBuilder;
    QPointer<QWidget> m_settings;
    QPointer<WindowModel> m_settingsState;
    QMetaObject::Connection m_settingsDismissal;
    QuickViewerBuilder m_quickViewerBuilder;
    QHash<QUuid, QPointer<QWidget>> m_quickViewers;
};

// Runs the presenter when `libraryWindow` is first on screen after a show
// (its first expose; the presenter acts only once), after what the window
// does when it draws, so the help window comes up in front of it. The
// presenter lives as long as the window; the returned object is the
// window's child.
QObject* presentGettingStartedOnShow(QWidget* libraryWindow,
                                     std::unique_ptr<AutomaticGettingStartedPresenter> presenter);

}  // namespace tovrin
