/*
 * Offers the introductory help once: a window's appearance must pass an in-memory gate and then a
 * stored flag before the topic is selected and the help callback runs.
 */
#include "Tovrin/shell/getting_started_presenter.h"

#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/core/stored_preference.h"

#include <QSettings>

#include <utility>

namespace tovrin {

AutomaticGettingStartedPresenter::AutomaticGettingStartedPresenter(QSettings& defaults, HelpTopicSelection& topic,
                                                                   bool isEnabled,
                                                                   std::function<void()> openHelpWindow)
    : m_defaults(defaults), m_topic(topic), m_isEnabled(isEnabled), m_openHelpWindow(std::move(openHelpWindow)) {}

bool AutomaticGettingStartedPresenter::windowAppeared() {
    if (!m_isEnabled || m_didAttemptPresentation) return false;
    // Set before the stored flag is read, so finding true there also uses up this presenter's
    // attempt. A disabled presenter returns earlier and stays unmarked.
    m_didAttemptPresentation = true;
    if (storedBoolean(m_defaults, kGettingStartedPresentedKey).value_or(false)) return false;
    m_defaults.setValue(QString::fromLatin1(kGettingStartedPresentedKey), true);
    // On disk before the window opens: a launch that ends early still counts.
    m_defaults.sync();
    m_topic.setSelectedTopic(TovrinHelpTopic::gettingStarted);
    if (m_openHelpWindow) m_openHelpWindow();
    return true;
}

}  // namespace tovrin
