#pragma once
// The settings window's "Background Intelligence" panel: a header, a card
// with the switch, the status, an explanation when needed and the button to
// the login items, and under the card the outcome of the last change.
//
//   auto* panel = new BackgroundIntelligenceSettingsPanel(
//       BackgroundIntelligenceSettingsModel::make(QCoreApplication::arguments()), settingsWindow);
//
// The panel owns its model, so the model (and its last message) lives as
// long as the panel. It re-reads the status each time it is shown. Main
// thread only.

#include "Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_settings_model.h"

#include "Tovrin/design/color_role.h"

#include <QScrollArea>

#include <memory>

class QLabel;
class QPushButton;

namespace tovrin {

class SwitchToggle;

// The status row's word and its colour role.
QString backgroundIntelligenceStatusWord(BackgroundIntelligenceServiceStatus status);
TovrinColorRole backgroundIntelligenceStatusColor(BackgroundIntelligenceServiceStatus status);

class BackgroundIntelligenceSettingsPanel final : public QScrollArea {
    Q_OBJECT
public:
    explicit BackgroundIntelligenceSettingsPanel(std::unique_ptr<BackgroundIntelligenceSettingsModel> model,
                                                 QWidget* parent = nullptr);
    ~BackgroundIntelligenceSettingsPanel() override;

    BackgroundIntelligenceSettingsModel& model() const { return *m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void flip();
    void sync();

    std::unique_ptr<BackgroundIntelligenceSettingsModel> m_model;
    SwitchToggle* m_toggle = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_explanation = nullptr;
    QPushButton* m_openSettings = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace tovrin
