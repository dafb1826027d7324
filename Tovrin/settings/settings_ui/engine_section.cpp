/*
 * Builds one settings card out of a language picker, a notification switch, two model status rows
 * and two action buttons, and redraws it as the services behind it change. The constructor creates
 * and connects the widgets, then runs the sync methods, which copy current state into widgets and
 * so need those widgets to exist. refreshModelStatus gathers its inputs on the main thread, reads
 * the models in a background task and posts three results back one at a time. Each result is
 * stored in its field, drawn by a sync method and announced with modelStatusChanged.
 */
#include "Tovrin/settings/settings_ui/engine_section.h"

#include "Tovrin/core/thread_call.h"
#include "Tovrin/design/design.h"
#include "Tovrin/jobs/job_completion_notifier.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"
#include "Tovrin/settings/settings_ui/settings_text_label.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/switch_toggle.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tovrin {
namespace {

// secondaryText leaves the switch and shares the final return, so a value outside the enumerators
// also gets the secondary colour. With no default case, a compiler can warn when a new colour is
// added but not mapped.
TovrinColorRole colourRole(ModelStatusColour colour) {
    switch (colour) {
    case ModelStatusColour::success: return TovrinColorRole::success;
    case ModelStatusColour::primaryText: return TovrinColorRole::primaryText;
    case ModelStatusColour::secondaryText: break;
    }
    return TovrinColorRole::secondaryText;
}

// A title over a secondary line that wraps.
QVBoxLayout* titledLines(const QString& title, const QString& detail) {
    // The layout and its labels start without a parent. The caller must add the layout to one
    // installed on a widget, which then takes ownership of them all.
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* heading = settingsTextLabel(title, TovrinTypographyRole::body);
    tovrinFont(heading, TovrinTypographyRole::body, QFont::Medium);
    lines->addWidget(heading);
    lines->addWidget(settingsTextLabel(detail, TovrinTypographyRole::metadata, TovrinColorRole::secondaryText));
    return lines;
}

}  // namespace

EngineSection::EngineSection(const EngineSectionServices& services, QWidget* parent)
    : EngineSection(services, SpeechAnalyzerEngine::Configuration{}, parent) {}

// A localePreference already set in the engine argument has no effect on the status reads, because
// refreshModelStatus replaces it in its own copy each time.
EngineSection::EngineSection(const EngineSectionServices& services, SpeechAnalyzerEngine::Configuration engine,
                             QWidget* parent)
    : QWidget(parent), m_services(services), m_engine(std::move(engine)), m_tasks(std::make_unique<TaskLauncher>(2)) {
    setAutomationIdentifier(this, kIdentifier);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(tr("Engine"));
    tovrinFont(heading, TovrinTypographyRole::sectionHeading, QFont::DemiBold);
    column->addWidget(heading);

    auto* card = new Card(/*prominent=*/false);
    auto* rows = card->contentLayout();
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(12);

    auto* language = new QHBoxLayout;
    language->addLayout(titledLines(tr("Transcription language"),
                                    tr("Applies to future transcriptions; existing transcripts keep their language.")),
                        1);
    m_picker = new QComboBox;
    m_picker->setAccessibleName(tr("Transcription language"));
    m_picker->setMaximumWidth(240);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->setToolTip(tr("Choose the language used for future transcriptions; Automatic follows the system language"));
    setAutomationIdentifier(m_picker, kLanguageIdentifier);
    // activated fires for a choice made by the user, not for index changes made in code, so the
    // rebuild in syncPicker cannot store a language. It also fires when the current entry is
    // picked again; chooseLocale drops that case.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) chooseLocale(m_picker->itemData(index).toString().toStdString());
    });
    language->addWidget(m_picker, 0, Qt::AlignVCenter);
    rows->addLayout(language);
    rows->addWidget(tovrinSeparatorLine());

    m_notify = new SwitchToggle(QString());
    setAutomationIdentifier(m_notify, InteractionID::Settings::transcriptionNotifications);
    m_notify->setToolTip(tr("Notify when a transcription job finishes while Tovrin is in the background"));
    // The switch has no text of its own because its title is a separate label, so assistive tools
    // need the name set here.
    m_notify->setAccessibleName(tr("Notify When Transcription Finishes"));
    {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(m_notify, 0, Qt::AlignTop);
        line->addLayout(titledLines(tr("Notify When Transcription Finishes"),
                                    tr("While Tovrin is in the background, Linux shows when a transcription job "
                                       "finishes. Notifications never include file or folder names; details stay in "
                                       "Jobs.")),
                        1);
        rows->addLayout(line);
    }
    JobCompletionNotifier& notifier = services.notifications;
    // The switch takes the notifier's state before any connection exists, so setting it up writes
    // nothing back.
    m_notify->setChecked(notifier.isEnabled());
    // clicked rather than toggled keeps the two directions apart: setChecked, driven by
    // enabledChanged below, does not emit clicked, so a change made elsewhere moves the switch
    // without calling setEnabled again.
    connect(m_notify, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_services.notifications.isEnabled() != on) m_services.notifications.setEnabled(on);
    });
    connect(&notifier, &JobCompletionNotifier::enabledChanged, m_notify, &QAbstractButton::setChecked);
    rows->addWidget(tovrinSeparatorLine());

    // statusRow fills m_speech and m_embedding as it builds, so both calls must come before the
    // lines that use their labels.
    rows->addWidget(statusRow(kSpeechModelTitle, "settings.transcription.speech-model", m_speech));
    rows->addWidget(statusRow(kEmbeddingModelTitle, "settings.transcription.embedding-model", m_embedding));
    // This text is set once. syncStatuses rewrites the speech row's detail but leaves this one
    // alone.
    m_embedding.detail->setText(QString::fromUtf8(kEmbeddingModelDetail));
    // These members point at the same labels as the two rows and serve the public accessors; they
    // own nothing.
    m_speechStatus = m_speech.status;
    m_speechDetail = m_speech.detail;
    m_embeddingStatus = m_embedding.status;

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_prepareSpinner = new ActivitySpinner(nullptr, 12);
    actions->addWidget(m_prepareSpinner, 0, Qt::AlignVCenter);
    m_prepare = new QPushButton;
    // Inside a dialog, an auto-default button can be pressed by Enter. Turning that off means a
    // preparation starts only when this button is meant.
    m_prepare->setAutoDefault(false);
    setAutomationIdentifier(m_prepare, InteractionID::Settings::prepareModels);
    m_prepare->setToolTip(tr("Prepare the speech and search models; progress appears in Jobs"));
    connect(m_prepare, &QPushButton::clicked, this, [this] { m_services.maintenance.prepareOnDeviceModels(); });
    actions->addWidget(m_prepare, 0, Qt::AlignVCenter);
    m_rescanSpinner = new ActivitySpinner(nullptr, 12);
    actions->addWidget(m_rescanSpinner, 0, Qt::AlignVCenter);
    m_rescan = new QPushButton;
    m_rescan->setAutoDefault(false);
    setAutomationIdentifier(m_rescan, InteractionID::Settings::rescanAllTranscriptionDirectories);
    m_rescan->setToolTip(tr("Check every enabled folder for new, changed, or missing media"));
    connect(m_rescan, &QPushButton::clicked, this, &EngineSection::requestRescan);
    actions->addWidget(m_rescan, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    rows->addLayout(actions);
    column->addWidget(card);

    // The title for zero folders only fills the constructor argument. requestRescan passes the
    // alert text for the real folder count each time it presents.
    m_alert = new SettingsConfirmationAlert(QString::fromLatin1(kRescanAlertIdentifier),
                                            QString::fromStdString(rescanAllAlert(0).title), tr("Rescan All Folders"),
                                            QMessageBox::AcceptRole, this);
    connect(m_alert, &SettingsConfirmationAlert::confirmed, this, [this] {
        // The flag drops on both outcomes, here and in the dismissed handler. The rescan is
        // queued, so it starts after the alert's signal has returned, and it is discarded if the
        // section is destroyed first.
        m_isConfirmingRescan = false;
        // Progress and results show in Jobs.
        QMetaObject::invokeMethod(
            this, [this] { m_services.transcription.rescanAllFolders(); }, Qt::QueuedConnection);
    });
    connect(m_alert, &SettingsConfirmationAlert::dismissed, this, [this] { m_isConfirmingRescan = false; });

    SearchIndexMaintenanceService& maintenance = services.maintenance;
    // Seeding this from the service matters when the section is built during a preparation.
    // m_wasPreparing is then true, so the later change to false counts as an end and reloads the
    // statuses; starting from false would miss it.
    m_wasPreparing = maintenance.isPreparingModels();
    connect(&maintenance, &ObservableObject::changed, this, [this](PropertyId id) {
        if (id != SearchIndexMaintenanceService::isPreparingModelsKey) return;
        const bool preparing = m_services.maintenance.isPreparingModels();
        // Only the end of a preparation reloads the statuses.
        if (m_wasPreparing && !preparing) refreshModelStatus();
        // Stored after the comparison above, which needs the previous value. A repeated signal
        // with the same state therefore does not reload.
        m_wasPreparing = preparing;
        syncButtons();
    });
    TranscriptionCoordinator& transcription = services.transcription;
    // Prepare follows the maintenance service, while Rescan depends on both the number of enabled
    // folders and a running rescan, so either change redraws the buttons.
    connect(&transcription, &TranscriptionCoordinator::enabledDirectoriesChanged, this, &EngineSection::syncButtons);
    connect(&transcription, &TranscriptionCoordinator::isManualRescanRunningChanged, this, &EngineSection::syncButtons);

    // This draws the section before anything has been read: no supported languages, no speech
    // asset and the missing-figure text as the speech detail.
    syncPicker();
    syncStatuses();
    syncButtons();
}

// Defined here because the header only forward-declares TaskLauncher, and destroying the
// unique_ptr needs the complete type.
EngineSection::~EngineSection() = default;

// Returns a row without a parent; adding it to the card's layout gives it an owner. The pointers
// written into row are borrowed and stay valid only while that widget lives.
QWidget* EngineSection::statusRow(const char* title, const char* identifier, StatusRow& row) {
    auto* widget = new QWidget;
    setAutomationIdentifier(widget, QString::fromLatin1(identifier));
    widget->setToolTip(QString::fromStdString(modelStatusTooltip(title)));
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // This symbol is a placeholder that showStatus replaces during the constructor's first
    // syncStatuses.
    row.symbol = new TovrinSymbolLabel("arrow.down.circle", TovrinColorRole::secondaryText, QSize(16, 16));
    line->addWidget(row.symbol, 0, Qt::AlignVCenter);
    auto* name = settingsTextLabel(QString::fromUtf8(title), TovrinTypographyRole::body);
    name->setWordWrap(false);
    line->addWidget(name, 0, Qt::AlignVCenter);
    row.detail = settingsTextLabel(QString(), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    row.detail->setWordWrap(false);
    line->addWidget(row.detail, 0, Qt::AlignVCenter);
    line->addStretch(1);
    row.status = new QLabel;
    row.status->setTextFormat(Qt::PlainText);
    tovrinFont(row.status, TovrinTypographyRole::metadata, QFont::Medium);
    setAutomationIdentifier(row.status, QString::fromLatin1(identifier) + QStringLiteral(".status"));
    line->addWidget(row.status, 0, Qt::AlignVCenter);
    return widget;
}

std::string EngineSection::localeIdentifier() const {
    // The preference is read on every call and not cached, so a value changed through the same
    // QSettings is seen at once. A missing key gives an invalid QVariant, which falls back to the
    // automatic choice.
    const QVariant stored = m_services.defaults.value(QString::fromUtf8(kTranscriptionLocalePreferenceKey));
    return stored.isValid() && !stored.isNull() ? stored.toString().toStdString() : kAutomaticLocalePreference;
}

void EngineSection::chooseLocale(const std::string& identifier) {
    // The comparison uses the effective value. With nothing stored, choosing Automatic returns
    // here and writes no key.
    if (identifier == localeIdentifier()) return;
    QSettings& defaults = m_services.defaults;
    defaults.setValue(QString::fromUtf8(kTranscriptionLocalePreferenceKey), QString::fromStdString(identifier));
    // sync writes the choice out now instead of waiting for QSettings to do it later.
    defaults.sync();
    // A choice from the picker already shows there, but a direct call to chooseLocale does not
    // move it, so the picker is set from the stored value.
    syncPicker();
    // The key changed: the statuses are read again for it.
    if (m_appeared) refreshModelStatus();
}

void EngineSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and do
    // not count as an appearance. After the first real one, hiding and showing again does not
    // reload.
    if (event->spontaneous() || m_appeared) return;
    // Set even when refreshing on appearance is off, so a later language change still reads the
    // statuses.
    m_appeared = true;
    if (m_refreshesOnAppearance) refreshModelStatus();
}

void EngineSection::refreshModelStatus() {
    // Refreshes may overlap. A started count of 3 with a finished count of 2 means one refresh has
    // not yet delivered its last value.
    ++m_refreshesStarted;
    SpeechAnalyzerEngine::Configuration configuration = m_engine;
    // The language is read here and captured by value, because the task must not touch the section
    // or its QSettings. A language changed midway does not alter this task; chooseLocale starts
    // another.
    const std::string chosen = localeIdentifier();
    configuration.localePreference = [chosen] { return std::optional<std::string>(chosen); };
    // The shared pointer keeps the provider alive until the task ends, even if the service
    // replaces it meanwhile.
    std::shared_ptr<EmbeddingProviding> provider = m_services.embeddings.provider();
    const QPointer<EngineSection> self(this);
    m_tasks->launch("engine-model-status", [self, configuration, provider](std::stop_token) {
        const SpeechAnalyzerEngine engine(configuration);
        std::vector<std::string> locales;
        std::optional<SpeechAnalyzerEngine::AssetStatus> speech;
        // A failed read still posts an empty list, which replaces the one from an earlier refresh.
        try {
            locales = engine.supportedLocaleIdentifiers();
        } catch (...) {
        }
        // Each value is posted as soon as it is known, so the picker fills without waiting for the
        // two asset checks.
        postWhileAlive(self, [locales](EngineSection& section) {
            section.m_supportedLocales = locales;
            section.syncPicker();
            emit section.modelStatusChanged();
        });
        // A failure leaves speech empty, which syncStatuses shows as unknown. That differs from a
        // successful read reporting installed as false.
        try {
            speech = engine.assetStatus();
        } catch (...) {
            speech.reset();
        }
        postWhileAlive(self, [speech](EngineSection& section) {
            section.m_speechAsset = speech;
            section.syncStatuses();
            emit section.modelStatusChanged();
        });
        bool available = false;
        try {
            // A null provider short-circuits to false, and an exception gives false too. For this
            // model a failed check therefore looks the same as a missing one.
            available = provider && provider->assetsAreAvailable();
        } catch (...) {
            available = false;
        }
        postWhileAlive(self, [available](EngineSection& section) {
            section.m_embeddingAssetsInstalled = available;
            // Counted before the signal, so a listener to the last modelStatusChanged of a refresh
            // already sees it as finished.
            ++section.m_refreshesFinished;
            section.syncStatuses();
            emit section.modelStatusChanged();
        });
    });
}

void EngineSection::requestRescan() {
    // The button's enabled state, kept by syncButtons, is also the guard for direct callers of
    // this method.
    if (!m_rescan->isEnabled()) return;
    // Raised before the alert is presented, so isConfirmingRescan is already true for anything
    // that runs while it opens.
    m_isConfirmingRescan = true;
    m_alert->present(rescanAllAlert(static_cast<std::int64_t>(m_services.transcription.enabledDirectories().size())));
}

void EngineSection::syncPicker() {
    const std::vector<LocaleOption> options = localeOptions(m_supportedLocales);
    // Clearing and refilling moves the current index several times. The blocker hides those steps
    // from anyone connected to the picker and ends with this method.
    const QSignalBlocker quiet(m_picker);
    m_picker->clear();
    for (const LocaleOption& option : options) m_picker->addItem(QString::fromStdString(option.label), QString::fromStdString(option.value));
    // A stored language the engine does not offer matches no option.
    m_picker->setCurrentIndex(m_picker->findData(QString::fromStdString(localeIdentifier())));
}

void EngineSection::showStatus(const StatusRow& row, ModelInstallState state) {
    const ModelStatusAppearance look = modelStatusAppearance(state);
    row.symbol->setSymbol(look.symbol, colourRole(look.symbolColour));
    row.status->setText(QString::fromUtf8(look.text));
    tovrinForeground(row.status, colourRole(look.textColour));
    // The property exposes the state by name, so it can be read from the label without parsing the
    // display text.
    row.status->setProperty("modelState", QString::fromLatin1(modelInstallStateName(state)));
}

void EngineSection::syncStatuses() {
    m_speech.detail->setText(m_speechAsset ? QString::fromStdString(m_speechAsset->localeIdentifier) : QString::fromUtf8(kMissingFigure));
    // The explicit ModelInstallState gives both branches a common type and keeps three outcomes
    // apart. An asset with installed false yields a state holding false, while no asset yields
    // nullopt.
    showStatus(m_speech, m_speechAsset ? ModelInstallState(m_speechAsset->installed) : std::nullopt);
    showStatus(m_embedding, m_embeddingAssetsInstalled);
    // Whether Prepare is enabled depends on both model states, so every status change must reach
    // the buttons.
    syncButtons();
}

// Everything is read afresh from the services and fields rather than passed in, so any signal can
// call this in any order.
void EngineSection::syncButtons() {
    const bool preparing = m_services.maintenance.isPreparingModels();
    m_prepare->setText(preparing ? tr("Preparing\u2026") : tr("Prepare Models"));
    m_prepare->setEnabled(prepareModelsEnabled(preparing, m_speechAsset, m_embeddingAssetsInstalled));
    m_prepareSpinner->setVisible(preparing);
    m_prepareSpinner->setSpinning(preparing);
    const TranscriptionCoordinator& transcription = m_services.transcription;
    const bool rescanning = transcription.isManualRescanRunning();
    m_rescan->setText(rescanning ? tr("Rescanning\u2026") : tr("Rescan All Folders"));
    m_rescan->setEnabled(rescanAllEnabled(transcription.enabledDirectories().size(), rescanning));
    m_rescanSpinner->setVisible(rescanning);
    m_rescanSpinner->setSpinning(rescanning);
}

}  // namespace tovrin
