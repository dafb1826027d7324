#include "Tovrin/settings/settings_ui/settings_dashboard_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle_ui/background_intelligence_settings_panel.h"
#include "Tovrin/settings/settings_ui/search_index_settings_panel.h"
#include "Tovrin/uikit/automation.h"

#include <QVBoxLayout>

namespace tovrin {

SettingsDashboardView::SettingsDashboardView(AppState& state, const QStringList& arguments, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setAutomationIdentifier(this, kIdentifier);
    setWindowTitle(tr("Settings"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // First made, first in the focus chain.
    m_searchIndex = new SearchIndexSettingsPanel(state);
    m_background = new BackgroundIntelligenceSettingsPanel(BackgroundIntelligenceSettingsModel::make(arguments));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_searchIndex, 2);
    column->addWidget(m_background, 1);
}

SettingsDashboardView::~SettingsDashboardView() = default;

}  // namespace tovrin
