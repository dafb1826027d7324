/*
 * Builds the transcription page in two stages. The constructor sets up the scroll area, the probe
 * and the two change sources; the model and the blocks wait for the first showing. From then on
 * changes in jobs or enabled folders schedule a model refresh, the model's own changes come back
 * as signals, and sync turns them into the banner and the probe text. Until the first showing
 * m_model and m_banner are null, so whatever may run earlier has to check.
 */
#include "Tovrin/settings/settings_ui/transcription_settings_panel.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/design/settings_page.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/settings/settings_ui/directories_section.h"
#include "Tovrin/settings/settings_ui/engine_section.h"
#include "Tovrin/settings/settings_ui/moment_watches_settings_section.h"
#include "Tovrin/settings/settings_ui/overview_section.h"
#include "Tovrin/settings/settings_ui/recent_activity_section.h"
#include "Tovrin/settings/settings_ui/settings_error_banner.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/uikit/automation.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace tovrin {
namespace {

}  // namespace

// The model receives the address of state, and the destructor uses state as well, so it must
// outlive the panel.
TranscriptionSettingsPanel::TranscriptionSettingsPanel(AppStateAreas& state, QWidget* parent)
    : TranscriptionSettingsPanel(state, [](AppStateAreas& s) { return std::make_unique<TranscriptionAdminModel>(&s); },
                                 parent) {}

TranscriptionSettingsPanel::TranscriptionSettingsPanel(AppStateAreas& state, ModelMaker makeModel, QWidget* parent)
    : QScrollArea(parent), m_state(state), m_makeModel(std::move(makeModel)) {
    setAutomationIdentifier(this, kIdentifier);
    m_column = setUpSettingsPage(this, Qt::ScrollBarAlwaysOn);
    m_column->setAlignment(Qt::AlignTop);
    m_probe = new Probe(QString::fromLatin1(kProbe), this);
    // sync needs a model, so the text for the time before the first showing is set here.
    m_probe->setText(QStringLiteral("loading"));
    addFocusProbe(QString::fromLatin1(kFocusProbe), this);

    // Neither source reports its value at the start, only its changes.
    m_jobsObserver = state.services().backgroundActivities().addObserver([self = QPointer(this)] {
        // Changes that arrive before the first showing are dropped; that showing refreshes anyway.
        if (self && self->m_model) self->m_model->scheduleRefresh();
    });
    // With this as context, Qt drops the connection when the panel is destroyed, so no QPointer is
    // needed here.
    connect(&state.services().transcription(), &TranscriptionCoordinator::enabledDirectoriesChanged, this, [this] {
        if (m_model) m_model->scheduleRefresh();
    });
}

// Members are destroyed before QWidget's destructor deletes child widgets. Left to that, the
// sections would outlive m_model, hence the explicit deletion of the page widget.
TranscriptionSettingsPanel::~TranscriptionSettingsPanel() {
    m_state.services().backgroundActivities().removeObserver(m_jobsObserver);
    // The sections hold the model; they go first.
    delete takeWidget();
}

std::vector<QWidget*> TranscriptionSettingsPanel::blocks() const { return m_blocks; }

void TranscriptionSettingsPanel::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they start no refresh.
    if (event->spontaneous()) return;
    if (!m_model) makeModel();
    m_appearanceRefresh = m_model->refresh();
}

void TranscriptionSettingsPanel::makeModel() {
    m_model = m_makeModel(m_state);
    TranscriptionAdminModel& model = *m_model;
    m_banner = new SettingsErrorBanner(QString(), [model = QPointer(&model)] {
        if (model) model->refresh();
    });
    m_directories = new DirectoriesSection(m_state, model);
    // The order of this list is the order on the page. Adding the blocks to m_column gives them
    // the page widget as parent, which then owns them.
    m_blocks = {m_banner,
                new OverviewSection(m_state.services().transcriptEmbeddings(), model),
                m_directories,
                new MomentWatchesSettingsSection(m_state.watches(), m_state.window(), m_state.services().momentWatches()),
                new EngineSection({m_state.services().jobNotifications(), m_state.services().searchIndexMaintenance(),
                                   m_state.services().transcription(), m_state.services().transcriptEmbeddings(),
                                   m_state.services().defaults()}),
                new RecentActivitySection(m_state.services().transcription(), model)};
    for (QWidget* block : m_blocks) m_column->addWidget(block);
    // Only these two properties trigger sync from the model. The issue count in the probe is
    // brought up to date by the coordinator's status signal connected below.
    connect(&model, &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == TranscriptionAdminModel::loadErrorMessageKey || id == TranscriptionAdminModel::hasLoadedKey) sync();
    });
    connect(&m_state.services().transcription(), &TranscriptionCoordinator::statusByPathChanged, this, [this] { sync(); });
    // The signals above report only later changes, so the starting state is written once by hand.
    sync();
}

// Requires the model and the banner. An error wins over loaded: a failure after an earlier success
// reads "error", without a count. Otherwise three skipped or failed items give "loaded issues=3",
// and none gives plain "loaded".
void TranscriptionSettingsPanel::sync() {
    const auto& error = m_model->loadErrorMessage();
    m_banner->setMessage(error ? QString::fromStdString(*error) : QString());
    m_banner->setVisible(error.has_value());
    QString probe = error ? QStringLiteral("error") : m_model->hasLoaded() ? QStringLiteral("loaded") : QStringLiteral("loading");
    if (!error && m_model->hasLoaded())
        if (const auto issues = m_model->skippedOrFailedItems().size(); issues > 0)
            probe += QStringLiteral(" issues=%1").arg(issues);
    m_probe->setText(probe);
}

}  // namespace tovrin
