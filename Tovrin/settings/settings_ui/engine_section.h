#pragma once
// "Engine" on the transcription settings page: the transcription language,
// whether the speech and the semantic-search models are installed, the
// "transcription finished" notification, Prepare Models and Rescan All
// Folders with its confirmation. It keeps only view state: the language is
// the preference "preferences.transcriptionLocaleIdentifier", the statuses
// are read off the main thread into the section, every action goes to a
// service of the application state.
//
//   auto* engine = new EngineSection(state);
//   engine->show();                   // the first refresh of the statuses
//   engine->chooseLocale("en-US");    // stored, then the statuses again
//
// The statuses are read on every first showing, every language change and
// whenever a model preparation ends; each field is set as its value arrives
// and the last one set wins. Main thread only.

#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcriptionsettings/transcription_settings_sections.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSettings;

namespace tovrin {

class ActivitySpinner;
class DurableTranscriptEmbeddingService;
class JobCompletionNotifier;
class SearchIndexMaintenanceService;
class SettingsConfirmationAlert;
class SwitchToggle;
class TaskLauncher;
class TovrinSymbolLabel;
class TranscriptionCoordinator;

// The services the section reads and changes.
struct EngineSectionServices {
    JobCompletionNotifier& notifications;
    SearchIndexMaintenanceService& maintenance;  // on-device model preparation
    TranscriptionCoordinator& transcription;
    DurableTranscriptEmbeddingService& embeddings;
    QSettings& defaults;  // the stored language choice
};

class EngineSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.transcription.engine";
    static constexpr char kLanguageIdentifier[] = "settings.transcription.language";
    static constexpr char kRescanAlertIdentifier[] = "settings.transcription.alert.rescan-all";

    // engine: the speech engine's configuration without its locale
    // preference, which the section adds from the stored choice.
    explicit EngineSection(const EngineSectionServices& services, QWidget* parent = nullptr);
    EngineSection(const EngineSectionServices& services, SpeechAnalyzerEngine::Configuration engine,
                  QWidget* parent = nullptr);
    ~EngineSection() override;

    // The stored choice; "auto" when none.
    std::string localeIdentifier() const;
    void chooseLocale(const std::string& identifier);
    const std::vector<std::string>& supportedLocales() const { return m_supportedLocales; }
    const std::optional<SpeechAnalyzerEngine::AssetStatus>& speechAsset() const { return m_speechAsset; }
    ModelInstallState embeddingAssetsInstalled() const { return m_embeddingAssetsInstalled; }
    bool isConfirmingRescan() const { return m_isConfirmingRescan; }
    // Refreshes started and refreshes whose three fields all arrived.
    int refreshesStarted() const { return m_refreshesStarted; }
    int refreshesFinished() const { return m_refreshesFinished; }

    void refreshModelStatus();
    void requestRescan();
    // Tools picture the statuses before any read; on by default.
    void setRefreshesOnAppearance(bool refreshes) { m_refreshesOnAppearance = refreshes; }

    QComboBox* languagePicker() const { return m_picker; }
    SwitchToggle* notificationToggle() const { return m_notify; }
    QPushButton* prepareButton() const { return m_prepare; }
    QPushButton* rescanButton() const { return m_rescan; }
    SettingsConfirmationAlert* rescanAlert() const { return m_alert; }
    QLabel* speechStatusText() const { return m_speechStatus; }
    QLabel* speechDetailText() const { return m_speechDetail; }
    QLabel* embeddingStatusText() const { return m_embeddingStatus; }

signals:
    // After every assignment of a loaded field.
    void modelStatusChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct StatusRow {
        TovrinSymbolLabel* symbol = nullptr;
        QLabel* detail = nullptr;
        QLabel* status = nullptr;
    };
    QWidget* statusRow(const char* title, const char* identifier, StatusRow& row);
    void showStatus(const StatusRow& row, ModelInstallState state);
    void syncPicker();
    void syncStatuses();
    void syncButtons();

    EngineSectionServices m_services;
    SpeechAnalyzerEngine::Configuration m_engine;
    std::unique_ptr<TaskLauncher> m_tasks;
    std::vector<std::string> m_supportedLocales;
    std::optional<SpeechAnalyzerEngine::AssetStatus> m_speechAsset;
    ModelInstallState m_embeddingAssetsInstalled;
    bool m_isConfirmingRescan = false;
    bool m_appeared = false;
    bool m_refreshesOnAppearance = true;
    bool m_wasPreparing = false;
    int m_refreshesStarted = 0;
    int m_refreshesFinished = 0;

    QComboBox* m_picker = nullptr;
    SwitchToggle* m_notify = nullptr;
    StatusRow m_speech;
    StatusRow m_embedding;
    QLabel* m_speechStatus = nullptr;
    QLabel* m_speechDetail = nullptr;
    QLabel* m_embeddingStatus = nullptr;
    QPushButton* m_prepare = nullptr;
    ActivitySpinner* m_prepareSpinner = nullptr;
    QPushButton* m_rescan = nullptr;
    ActivitySpinner* m_rescanSpinner = nullptr;
    SettingsConfirmationAlert* m_alert = nullptr;
};

}  // namespace tovrin
