#pragma once
// The application's windows by identifier. For now it keeps the help
// window, "tovrin-help": one at a time, built at 760 × 600 when it opens and
// gone when it closes (nothing of it is restored), raised when it is opened
// again. The one-time Getting Started presentation runs from the library
// window's first show. The settings window, "tovrin-settings", is one at a
// time too, built by the builder the composition root sets.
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
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tovrin {

class TovrinAppearanceSettingsSource;
class TovrinHelpView;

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
    // Library windows: the builder makes one (the composition root sets
    // it); openLibraryWindow shows a new one, which asks the delegate for
    // admission as every library window does. Null without a builder.
    void setLibraryWindowBuilder(WindowBuilder builder) { m_libraryBuilder = std::move(builder); }
    QWidget* openLibraryWindow();
    // Closes the window with this identifier; false when none is open.
    bool closeWindow(const QString& identifier);
    // The open window with this identifier, or null.
    QWidget* window(const QString& identifier) const;

signals:
    void windowOpened(const QString& identifier);

private:
    HelpTopicSelection& m_topic;
    QPointer<TovrinAppearanceSettingsSource> m_appearance;
    std::optional<bool> m_reduceMotionOverride;
    QPointer<TovrinHelpView> m_help;
    WindowBuilder m_settingsBuilder;
    WindowBuilder m_libraryBuilder;
    QPointer<QWidget> m_settings;
};

// Runs the presenter when `libraryWindow` is shown (it acts only once),
// after the window's own show has finished. The presenter lives as long as
// the window; the returned object is the window's child.
QObject* presentGettingStartedOnShow(QWidget* libraryWindow,
                                     std::unique_ptr<AutomaticGettingStartedPresenter> presenter);

}  // namespace tovrin
