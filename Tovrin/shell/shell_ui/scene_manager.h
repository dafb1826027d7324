#pragma once
// The application's windows by identifier. For now it keeps the help
// window, "tovrin-help": one at a time, built at 760 × 600 when it opens and
// gone when it closes (nothing of it is restored), raised when it is opened
// again. The one-time Getting Started presentation runs from the library
// window's first show.
//
//   SceneManager scenes(topic, &appearance, sceneReduceMotionOverride(arguments, environment));
//   scenes.openHelpOnGettingStarted();        // Help > Tovrin Help
//   scenes.closeWindow("tovrin-help");
//   presentGettingStartedOnShow(libraryWindow,
//       std::make_unique<AutomaticGettingStartedPresenter>(defaults, topic, enabled, [&] { scenes.openHelp(); }));
//
// Main thread only.

#include "Tovrin/shell/getting_started_presenter.h"
#include "Tovrin/shell/help_topic_selection.h"

#include <QObject>
#include <QPointer>
#include <QString>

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
};

// Runs the presenter when `libraryWindow` is shown (it acts only once),
// after the window's own show has finished. The presenter lives as long as
// the window; the returned object is the window's child.
QObject* presentGettingStartedOnShow(QWidget* libraryWindow,
                                     std::unique_ptr<AutomaticGettingStartedPresenter> presenter);

}  // namespace tovrin
