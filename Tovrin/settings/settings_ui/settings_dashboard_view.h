#pragma once
// The settings window's content: for now the transcription page and the
// Search & Index panel above the Background Intelligence panel. The
// settings panels join it here.
//
//   auto* settings = new SettingsDashboardView(state, QCoreApplication::arguments());
//
// Main thread only.

#include <QStringList>
#include <QWidget>

namespace tovrin {

class AppState;
class BackgroundIntelligenceSettingsPanel;
class OutputSettingsPanel;
class SupportSettingsPanel;
class TranscriptionSettingsPanel;
class SearchIndexSettingsPanel;

class SettingsDashboardView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.dashboard";
    static constexpr int kMinimumWidth = 560;
    static constexpr int kMinimumHeight = 420;
    static constexpr int kDefaultWidth = 720;
    static constexpr int kDefaultHeight = 760;

    // `arguments` choose the Background Intelligence service ("--ui-testing": the test one).
    SettingsDashboardView(AppState& state, const QStringList& arguments, QWidget* parent = nullptr);
    ~SettingsDashboardView() override;

    AppState& appState() const { return m_state; }
    BackgroundIntelligenceSettingsPanel* backgroundIntelligencePanel() const { return m_background; }
    TranscriptionSettingsPanel* transcriptionPanel() const { return m_transcription; }
    SupportSettingsPanel* supportPanel() const { return m_support; }
    SearchIndexSettingsPanel* searchIndexPanel() const { return m_searchIndex; }
    OutputSettingsPanel* outputPanel() const { return m_output; }

private:
    AppState& m_state;
    BackgroundIntelligenceSettingsPanel* m_background = nullptr;
    TranscriptionSettingsPanel* m_transcription = nullptr;
    SupportSettingsPanel* m_support = nullptr;
    SearchIndexSettingsPanel* m_searchIndex = nullptr;
    OutputSettingsPanel* m_output = nullptr;
};

}  // namespace tovrin
