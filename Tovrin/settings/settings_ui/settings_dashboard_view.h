#pragma once
// The settings window's content: one tab per settings panel in the
// panels' order (Intelligence, Search & Index, Output, Background,
// Support), the tab bound to the state's selectedSettingsPanel (choosing a
// tab stores it, a change of the state selects the tab), the window titled
// after the chosen panel, and under the tabs the software-update section
// when the state has an update service.
//
//   auto* settings = new SettingsDashboardView(state, QCoreApplication::arguments());
//
// A panel is made when its tab first shows, so a window made anew makes new
// panels and models. Whether the window is on screen, and closing it on a
// dismissal request, is the scene manager's. As a window it grows back to
// its minimum size when a resize (without a window manager to keep to the
// size hints) made it smaller. Main thread only.

#include "Tovrin/settings/settings_panel.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QTabWidget;

namespace tovrin {

class AppStateAreas;
class BackgroundIntelligenceSettingsPanel;
class SupportSettingsPanel;
class TranscriptionSettingsPanel;
class SearchIndexSettingsPanel;
class UpdateSettingsSection;

class SettingsDashboardView final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = InteractionID::Settings::dashboard;  // "settings.dashboard"
    static constexpr char kFooterIdentifier[] = "settings.dashboard.footer";
    static constexpr char kOutputPlaceholderIdentifier[] = "settings.output.placeholder";
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 500;
    static constexpr int kDefaultWidth = 860;
    static constexpr int kDefaultHeight = 620;

    // Makes a panel's widget for its tab; the tab's page becomes its parent.
    using PanelBuilder = std::function<QWidget*(AppStateAreas&)>;

    // `arguments` choose the Background Intelligence service ("--ui-testing": the test one).
    // `outputPanel` makes the Output tab's panel; without one the tab shows a plain "Output" page.
    SettingsDashboardView(AppStateAreas& state, const QStringList& arguments, PanelBuilder outputPanel = {},
                          QWidget* parent = nullptr);
    ~SettingsDashboardView() override;

    AppStateAreas& appState() const { return m_state; }
    QTabWidget* tabs() const { return m_tabs; }
    SettingsPanel shownPanel() const;
    // The tab's label as shown (its text without the mnemonic escapes).
    QString tabTitle(int index) const;
    // The panel's widget, or null until its tab has first shown.
    QWidget* panel(SettingsPanel panel) const;
    // The model the panel made or was given; null before then, and for a panel without one.
    QObject* panelModel(SettingsPanel panel) const;
    // The update section under the tabs; null without an update service.
    UpdateSettingsSection* updatesFooter() const { return m_updates; }

    BackgroundIntelligenceSettingsPanel* backgroundIntelligencePanel() const;
    TranscriptionSettingsPanel* transcriptionPanel() const;
    SupportSettingsPanel* supportPanel() const;
    SearchIndexSettingsPanel* searchIndexPanel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr std::size_t kPanelCount = allCases<SettingsPanel>().size();

    void buildPanel(std::size_t index);
    void showSelectedPanel();

    AppStateAreas& m_state;
    QStringList m_arguments;
    PanelBuilder m_outputPanel;
    QTabWidget* m_tabs = nullptr;
    std::array<QWidget*, kPanelCount> m_pages{};
    std::array<QPointer<QWidget>, kPanelCount> m_panels{};
    UpdateSettingsSection* m_updates = nullptr;
    bool m_selecting = false;
};

}  // namespace tovrin
