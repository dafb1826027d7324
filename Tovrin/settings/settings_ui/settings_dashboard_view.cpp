#include "Tovrin/settings/settings_ui/settings_dashboard_view.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle_ui/background_intelligence_settings_panel.h"
#include "Tovrin/outputs/outputs_ui/output_settings_panel.h"
#include "Tovrin/settings/settings_ui/search_index_settings_panel.h"
#include "Tovrin/settings/settings_ui/support_settings_panel.h"
#include "Tovrin/settings/settings_ui/transcription_settings_panel.h"
#include "Tovrin/uikit/automation.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace tovrin {

SettingsDashboardView::SettingsDashboardView(AppState& state, const QStringList& arguments, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setAutomationIdentifier(this, kIdentifier);
    setWindowTitle(tr("Settings"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDefaultWidth, kDefaultHeight);
    m_transcription = new TranscriptionSettingsPanel(state);
    m_searchIndex = new SearchIndexSettingsPanel(state);
    m_background = new BackgroundIntelligenceSettingsPanel(BackgroundIntelligenceSettingsModel::make(arguments));
    // The background panel's few lines show whole; the transcription page scrolls.
    m_background->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_background->setMaximumHeight(m_background->widget()->sizeHint().height());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_transcription, 1);
    column->addWidget(m_searchIndex, 1);
    column->addWidget(m_background, 0);
    // Until the settings window gives it a tab of its own.
    m_support = new SupportSettingsPanel(state);
    column->addWidget(m_support, 1);
    m_output = new OutputSettingsPanel(state.outputDestinations(), state.directoryChooser());
    column->addWidget(m_output, 1);
    // The library window's menu is not this window's: Close Window is its own.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, [this] { window()->close(); });
}

SettingsDashboardView::~SettingsDashboardView() = default;

}  // namespace tovrin
