#include "Tovrin/settings/settings_ui/recent_activity_section.h"

#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/uikit/automation.h"

namespace tovrin {

RecentActivitySection::RecentActivitySection(AppState& state, TranscriptionAdminModel& model, QWidget* parent)
    : QWidget(parent), m_state(state), m_model(&model) {
    setAutomationIdentifier(this, kIdentifier);
}

}  // namespace tovrin
