/*
 * Shows the semantic search switch at once and, from the first appearance on, index figures and
 * maintenance commands backed by a model created at that point. Signals from services, search
 * state, model and job list are gathered by scheduleSync() into one sync(), which rewrites tiles,
 * busy rows, status line and open alert from current state. A command that needs confirming sets
 * m_pending and opens the alert; its finished signal runs or drops the command. Outcomes land in
 * m_message or m_errorMessage, and placeStatusLine() keeps their line in view. Widgets must be
 * built before the first sync(), which uses them unchecked.
 */
#include "Tovrin/settings/settings_ui/search_index_settings_panel.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/settings_page.h"
#include "Tovrin/embeddings/text_embedding_model_folder.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/settings/search_index_maintenance_service.h"
#include "Tovrin/settings/settings_ui/settings_error_banner.h"
#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"
#include "Tovrin/thumbnails/thumbnail_service.h"
#include "Tovrin/thumbnails/timeline_thumbnail_service.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/uikit/activity_spinner.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/switch_toggle.h"
#include "Tovrin/uikit/widget_bindings.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

namespace texts = search_index_texts;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QLabel* heading(const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    tovrinFont(label, TovrinTypographyRole::sectionHeading, QFont::DemiBold);
    return label;
}

QLabel* wrapping(const QString& text, TovrinTypographyRole role, TovrinColorRole color) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A wrapped label's height depends on its width; the vertical policy treats the size hint as a
    // minimum and lets the label grow beyond it.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    tovrinFont(label, role);
    tovrinForeground(label, color);
    return label;
}

ActivitySpinner* smallSpinner() {
    auto* spinner = new ActivitySpinner(nullptr, 14);
    spinner->setVisible(false);
    return spinner;
}

// Visibility and animation change together, so a hidden spinner does not keep running.
void showBusy(ActivitySpinner* spinner, bool busy) {
    spinner->setVisible(busy);
    spinner->setSpinning(busy);
}

bool hasSemanticModel(AppStateAreas& state) { return state.services().transcriptEmbeddings().provider()->hasModel(); }

// Where a text embedding model goes, when there is none; the provider reads
// its model once, so this holds for the process.
std::optional<std::string> missingSemanticModelFolder(AppStateAreas& state) {
    if (hasSemanticModel(state)) return std::nullopt;
    return textEmbeddingModelFolder().string();
}

}  // namespace

// The state is held by reference and used up to the destructor, so it must outlive the panel.
SearchIndexSettingsPanel::SearchIndexSettingsPanel(AppStateAreas& state, QWidget* parent)
    : QScrollArea(parent), m_state(state) {
    setAutomationIdentifier(this, kIdentifier);
    // The page itself takes no focus: Tab goes from the switch through the rows' buttons.
    setFocusPolicy(Qt::NoFocus);
    QVBoxLayout* column = setUpSettingsPage(this);

    auto* search = new QVBoxLayout;
    search->setSpacing(10);
    search->addWidget(heading(texts::kSearchHeading));
    auto* switchCard = new Card(/*prominent=*/false);
    auto* switchRow = switchCard->contentLayout();
    switchRow->setContentsMargins(12, 12, 12, 12);
    switchRow->setSpacing(2);
    m_semanticSearch = new SwitchToggle(QString::fromUtf8(texts::kSemanticSearchTitle));
    tovrinFont(m_semanticSearch, TovrinTypographyRole::body, QFont::Medium);
    m_semanticSearch->setToolTip(QString::fromUtf8(texts::kSemanticSearchHelp));
    setAutomationIdentifier(m_semanticSearch, kSemanticSearchIdentifier);
    // The switch is tied to the window state's own property. sync() leaves it alone, and the panel
    // keeps no copy of the value.
    bindChecked(m_semanticSearch, state.window().bindableSemanticSearchEnabled());
    switchRow->addWidget(m_semanticSearch);
    auto* description = wrapping(q(semanticSearchDescription(missingSemanticModelFolder(state))),
                                 TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    setAutomationIdentifier(description, kSemanticSearchDescriptionIdentifier);
    // Indents the description by the track and the gap after it, so that it starts under the
    // switch's title rather than under the track.
    description->setContentsMargins(SwitchToggle::kTrackWidth + SwitchToggle::kTitleSpacing, 0, 0, 0);
    switchRow->addWidget(description);
    search->addWidget(switchCard);
    column->addLayout(search);

    // The rest waits for the model.
    m_modelSections = new QWidget;
    auto* sections = new QVBoxLayout(m_modelSections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(22);
    // The banner's action loads again through refreshModel(), which ends in sync(); that hides the
    // banner if the model no longer reports a load error.
    m_banner = new SettingsErrorBanner(QString(), [this] { refreshModel(); });
    m_banner->setVisible(false);
    sections->addWidget(m_banner);
    // These two calls fill m_tiles, m_rows and the status widgets. They have to come before any
    // sync(), and before the resize and scroll handlers have a status line to place.
    buildIndexSection(sections);
    buildMaintenanceSection(sections);
    m_modelSections->setVisible(false);
    column->addWidget(m_modelSections);
    column->addStretch(1);

    m_probe = new Probe(QString::fromUtf8(kIdentifier), this);
    m_focusProbe = addFocusProbe(QString::fromUtf8(kFocusProbe), this);

    connect(&state.services().searchIndexMaintenance(), &ObservableObject::changed, this, [this](PropertyId) { scheduleSync(); });
    connect(&state.services().transcription(), &TranscriptionCoordinator::enabledDirectoriesChanged, this,
            [this] { scheduleSync(); });
    // Of the search state only the visual search folders enter figures(), so its other changes are
    // skipped.
    connect(&state.search(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == SearchProperty::visualSearchEnabledDirectories) scheduleSync();
    });
    // Every change of the jobs list asks for figures (dropped while a refresh
    // runs) and re-reads the flags that do not notify: the embedding worker's
    // and the image service's runs are jobs.
    m_jobsObserver = state.services().backgroundActivities().addObserver([self = QPointer<SearchIndexSettingsPanel>(this)] {
        // The observer list belongs to a service outside the panel, so the callback holds a
        // QPointer instead of a bare this, besides being removed in the destructor.
        if (!self) return;
        // A refresh of the panel's own already reads what changed.
        if (self->m_model && self->m_refreshesInFlight == 0) self->m_model->scheduleRefresh();
        self->scheduleSync();
    });
    // There is no model yet, so this pass hides the model sections and gives everything else its
    // starting state.
    sync();
}

SearchIndexSettingsPanel::~SearchIndexSettingsPanel() {
    // The observer is no QObject connection, so nothing would drop it along with the panel; it has
    // to be removed by hand.
    m_state.services().backgroundActivities().removeObserver(m_jobsObserver);
    // The alert is a child, and the base class would delete it only after this class's members are
    // gone. Its finished handler reads m_alert and m_confirm, so it goes first, while they still
    // exist.
    if (m_alert) delete m_alert.data();
}

void SearchIndexSettingsPanel::buildIndexSection(QVBoxLayout* column) {
    auto* section = new QVBoxLayout;
    section->setSpacing(10);
    section->addWidget(heading(texts::kIndexHeading));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // sync() writes the tiles by position: 0 segments, 1 coverage, 2 size on disk. Index 1 also
    // chooses the tooltip below and is the tile that spins.
    const std::array<std::pair<StatisticTileText, const char*>, 3> names{{
        {kSegmentsTile, kSegmentsIdentifier},
        {kCoverageTile, kCoverageIdentifier},
        {kSizeOnDiskTile, kSizeIdentifier},
    }};
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* card = new Card(/*prominent=*/false);
        card->setToolTip(QString::fromUtf8(i == 1 ? coverageTileHelp(hasSemanticModel(m_state)) : names[i].first.help));
        auto* tile = card->contentLayout();
        tile->setContentsMargins(12, 12, 12, 12);
        tile->setSpacing(6);
        auto* title = new QLabel(QString::fromUtf8(names[i].first.title).toUpper());
        tovrinFont(title, TovrinTypographyRole::caption, QFont::DemiBold);
        tovrinForeground(title, TovrinColorRole::secondaryText);
        tile->addWidget(title);
        auto* valueRow = new QHBoxLayout;
        valueRow->setSpacing(8);
        // The placeholder stands until the first refresh ends; an unread figure must not look like
        // a zero.
        m_tiles[i].value = new QLabel(QString::fromUtf8(kUnknownFigure));
        tovrinFont(m_tiles[i].value, TovrinTypographyRole::prominentNumericReadout);
        setAutomationIdentifier(m_tiles[i].value, names[i].second);
        m_tiles[i].value->setAccessibleName(QString::fromUtf8(names[i].first.title));
        valueRow->addWidget(m_tiles[i].value);
        m_tiles[i].spinner = smallSpinner();
        valueRow->addWidget(m_tiles[i].spinner);
        valueRow->addStretch(1);
        tile->addLayout(valueRow);
        tiles->addWidget(card, 1);
    }
    section->addLayout(tiles);
    column->addLayout(section);
}

void SearchIndexSettingsPanel::buildMaintenanceSection(QVBoxLayout* column) {
    auto* section = new QVBoxLayout;
    section->setSpacing(10);
    section->addWidget(heading(texts::kMaintenanceHeading));
    auto* list = new Card(/*prominent=*/false);
    auto* rows = list->contentLayout();
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    // A row's position is the index sync() uses in its busy array: related search, visual search,
    // transcript index, compaction, image caches. Reordering the table without that array would
    // put the spinner and the disabled button on the wrong row.
    const auto& table = maintenanceRows();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MaintenanceRowText& text = table[i];
        if (i > 0) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            tovrinForeground(divider, TovrinColorRole::separator);
            auto* inset = new QHBoxLayout;
            inset->setContentsMargins(12, 0, 12, 0);
            inset->addWidget(divider);
            rows->addLayout(inset);
        }
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        auto* title = new QLabel(QString::fromUtf8(text.title));
        tovrinFont(title, TovrinTypographyRole::body, QFont::Medium);
        words->addWidget(title);
        words->addWidget(
            wrapping(QString::fromUtf8(text.description), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText));
        row->addLayout(words, 1);
        m_rows[i].spinner = smallSpinner();
        row->addWidget(m_rows[i].spinner);
        m_rows[i].button = new QPushButton(QString::fromUtf8(text.button));
        m_rows[i].button->setAutoDefault(false);
        m_rows[i].button->setToolTip(QString::fromUtf8(text.description));
        m_rows[i].button->setAccessibleDescription(QString::fromUtf8(text.title));
        setAutomationIdentifier(m_rows[i].button, text.identifier);
        // Copied by value, since the handler runs long after this loop. A row that asks nothing
        // goes straight to clearImageCaches(), so a further row without a confirmation would run
        // that as well.
        const std::optional<MaintenanceConfirmation> asks = text.asks;
        connect(m_rows[i].button, &QPushButton::clicked, this, [this, asks] {
            if (asks) requestConfirmation(*asks);
            else clearImageCaches();
        });
        row->addWidget(m_rows[i].button);
        rows->addLayout(row);
    }
    section->addWidget(list);

    // The line's place under the list; the line itself is the panel's own
    // child, laid over that place, or along the panel's bottom edge while the
    // place is scrolled out of view, so the outcome shows wherever the panel
    // stands and nothing moves for it.
    m_statusRoom = new QWidget;
    m_statusRoom->setVisible(false);
    // Layout changes above the list move the place without any scroll or resize of the panel;
    // watching the place's own events catches those too.
    m_statusRoom->installEventFilter(this);
    section->addWidget(m_statusRoom);
    m_statusLine = new QWidget(this);
    // The line can lie over other rows, so it needs a background of its own to keep them from
    // showing through.
    tovrinBackground(m_statusLine, TovrinColorRole::window);
    // A child of the line but not in its layout: placeStatusLine() sets its geometry by hand, so
    // showing it does not change the line's height.
    m_statusRule = new QFrame(m_statusLine);
    m_statusRule->setFrameShape(QFrame::HLine);
    m_statusRule->setFrameShadow(QFrame::Plain);
    tovrinForeground(m_statusRule, TovrinColorRole::separator);
    m_statusRule->hide();
    auto* status = new QHBoxLayout(m_statusLine);
    status->setContentsMargins(kStatusInset, kStatusPadding, kStatusInset, kStatusPadding);
    status->setSpacing(6);
    m_statusSuccessSymbol = new TovrinSymbolLabel("checkmark.circle", TovrinColorRole::secondaryText, QSize(14, 14));
    m_statusErrorSymbol = new TovrinSymbolLabel("exclamationmark.triangle", TovrinColorRole::error, QSize(14, 14));
    status->addWidget(m_statusSuccessSymbol, 0, Qt::AlignTop);
    status->addWidget(m_statusErrorSymbol, 0, Qt::AlignTop);
    m_statusText = wrapping(QString(), TovrinTypographyRole::metadata, TovrinColorRole::secondaryText);
    m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAutomationIdentifier(m_statusText, kStatusIdentifier);
    status->addWidget(m_statusText, 1);
    m_statusLine->setVisible(false);
    column->addLayout(section);
}

// ---- The status line

void SearchIndexSettingsPanel::placeStatusLine() {
    // isVisibleTo() asks whether the line would show if the panel did, so the place is also worked
    // out while the panel itself is hidden.
    if (!m_statusLine->isVisibleTo(this)) return;
    const QRect view = viewport()->geometry();
    // The text wraps, so the height follows from the width and has to be asked for again whenever
    // the width changes.
    const int height = m_statusLine->heightForWidth(view.width());
    // Setting the height resizes the place, which comes back here through eventFilter(). Setting
    // it only when it differs ends that loop.
    if (m_statusRoom->height() != height) m_statusRoom->setFixedHeight(height);
    // The place's top in panel coordinates, with the scroll offset already included.
    const int natural = m_statusRoom->mapTo(this, QPoint()).y();
    const bool pinned = natural + height > view.bottom() + 1;
    m_statusLine->setGeometry(view.left(), pinned ? view.bottom() + 1 - height : natural, view.width(), height);
    // Pinned, it covers the rows under it, with a rule above.
    m_statusRule->setGeometry(0, 0, view.width(), 1);
    m_statusRule->setVisible(pinned);
    // The line is a sibling of the viewport, so it has to be on top to be seen.
    m_statusLine->raise();
}

QWidget* SearchIndexSettingsPanel::statusLine() const { return m_statusLine; }

bool SearchIndexSettingsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_statusRoom && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeStatusLine();
    // The event is only observed and always passed on; QScrollArea uses this same filter to follow
    // the size of its page.
    return QScrollArea::eventFilter(watched, event);
}

void SearchIndexSettingsPanel::resizeEvent(QResizeEvent* event) {
    // The base class goes first, since it settles the viewport's geometry that the placement
    // reads.
    QScrollArea::resizeEvent(event);
    placeStatusLine();
}

void SearchIndexSettingsPanel::scrollContentsBy(int dx, int dy) {
    // Again the base class first: the page must have moved before the place's new position is
    // measured.
    QScrollArea::scrollContentsBy(dx, dy);
    placeStatusLine();
}

// ---- Appearance and figures

void SearchIndexSettingsPanel::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // After the show: the first picture has the Search section alone.
    QTimer::singleShot(0, this, [this] { appear(); });
}

void SearchIndexSettingsPanel::appear() {
    // Checked again because the panel may have been hidden between the show event and this turn of
    // the event loop. While m_appearanceHeld is set, neither the model nor a refresh is started.
    if (!isVisible() || m_appearanceHeld) return;
    // Created on the first appearance only; later ones refresh the same model.
    if (!m_model) {
        m_model = std::make_unique<TranscriptionAdminModel>(&m_state);
        connect(m_model.get(), &ObservableObject::changed, this, [this](PropertyId) { scheduleSync(); });
        // Called after the change connection is made and before the first refresh, so the callback
        // gets the model before it has loaded anything on the panel's behalf.
        if (m_modelCreated) m_modelCreated(*m_model);
    }
    // Shows the model sections right away with placeholders instead of waiting for the refresh.
    sync();
    refreshModel();
}

void SearchIndexSettingsPanel::refreshModel() {
    if (!m_model) return;
    // A counter, not a flag, because refreshes can overlap, for instance a new appearance during a
    // rebuild's refresh. While it is above zero the jobs observer asks for no refresh of its own.
    ++m_refreshesInFlight;
    continueOn(this, m_model->refresh(), [this](QFuture<void>) {
        --m_refreshesInFlight;
        // Set however the refresh ended, as the future is not examined here; a failure reaches the
        // user through loadErrorMessage() in sync().
        m_hasRefreshed = true;
        sync();
    });
}

// Without a model the statistics and the size keep their defaults, and hasModel tells the two
// cases apart. The folder counts do not need the model and are read from the live state each time.
SearchIndexFigures SearchIndexSettingsPanel::figures() const {
    SearchIndexFigures figures;
    figures.hasModel = m_model != nullptr;
    figures.semanticModelInstalled = hasSemanticModel(m_state);
    if (m_model) {
        figures.statistics = m_model->statistics();
        figures.databaseSizeBytes = m_model->databaseSizeBytes();
    }
    figures.transcriptionFolderCount = static_cast<std::int64_t>(m_state.services().transcription().enabledDirectories().size());
    figures.visualSearchFolderCount =
        static_cast<std::int64_t>(m_state.search().visualSearchEnabledDirectories().size());
    return figures;
}

QString SearchIndexSettingsPanel::probeText() const {
    // The order is fixed: loading comes before everything, then the success text before the error
    // text, as on the status line.
    if (!m_model || !m_hasRefreshed) return QStringLiteral("loading");
    if (m_message) return q(*m_message);
    if (m_errorMessage) return q(*m_errorMessage);
    return QStringLiteral("loaded");
}

void SearchIndexSettingsPanel::scheduleSync() {
    // Gathers a burst into one pass: of five notifications in one turn, the first posts the timer
    // and the other four return here. A direct sync() also clears the flag; the timer already
    // posted still fires and merely reads the state again.
    if (m_syncScheduled) return;
    m_syncScheduled = true;
    QTimer::singleShot(0, this, [this] { sync(); });
}

void SearchIndexSettingsPanel::sync() {
    // Cleared before anything is read, so a change raised during this pass schedules another one
    // instead of being lost.
    m_syncScheduled = false;
    m_modelSections->setVisible(m_model != nullptr);
    const std::optional<std::string> loadError = m_model ? m_model->loadErrorMessage() : std::nullopt;
    m_banner->setVisible(loadError.has_value());
    if (loadError) m_banner->setMessage(q(*loadError));

    const SearchIndexFigures shown = figures();
    // Until the first refresh ends the tiles show the en dash.
    const SearchIndexFigures tileFigures = m_hasRefreshed ? shown : SearchIndexFigures{};
    m_tiles[0].value->setText(q(segmentsTileValue(tileFigures)));
    m_tiles[1].value->setText(q(coverageTileValue(tileFigures)));
    m_tiles[2].value->setText(q(sizeOnDiskTileValue(tileFigures)));

    const bool backfilling = m_state.services().transcriptEmbeddings().isBackfilling();
    const auto& images = m_state.services().imageEmbeddings();
    // In the order of maintenanceRows(). The image service may be absent, in which case its row
    // counts as idle and a press reports that. The transcript index uses the panel's own flag, and
    // the last entry stays false because clearing the caches finishes within the click.
    const std::array<bool, 5> busy{backfilling, images && (images->isIndexing() || images->isRebuilding()),
                                   m_isRebuildingIndex, m_state.services().searchIndexMaintenance().isCompacting(), false};
    showBusy(m_tiles[1].spinner, backfilling);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        showBusy(m_rows[i].spinner, busy[i]);
        // A busy row cannot be pressed, which keeps the same work from being started twice from
        // here.
        m_rows[i].button->setEnabled(!busy[i]);
    }

    // The success text wins when both are set.
    const bool success = m_message.has_value();
    // Both branches are members of the same type, so the reference binds to the member itself
    // without a copy.
    const std::optional<std::string>& line = success ? m_message : m_errorMessage;
    m_statusText->setText(line ? q(*line) : QString());
    tovrinForeground(m_statusText, success ? TovrinColorRole::secondaryText : TovrinColorRole::error);
    m_statusSuccessSymbol->setVisible(success);
    m_statusErrorSymbol->setVisible(!success);
    // The place and the line must be shown before placeStatusLine(), which returns early for a
    // hidden line.
    m_statusRoom->setVisible(line.has_value());
    m_statusLine->setVisible(line.has_value());
    placeStatusLine();
    m_probe->setText(probeText());
    // Keeps an open confirmation current, since its message is built from the same figures.
    syncAlert();
}

// ---- Confirmations

void SearchIndexSettingsPanel::requestConfirmation(MaintenanceConfirmation confirmation) {
    // Set before syncAlert(), which builds title, message and buttons from it. The box is created
    // once and reused for each later request.
    m_pending = confirmation;
    if (!m_alert) {
        m_alert = new QMessageBox(this);
        setAutomationIdentifier(m_alert, kAlertIdentifier);
        m_alert->setWindowModality(Qt::WindowModal);
        m_alert->setIcon(QMessageBox::Warning);
        m_alert->setTextFormat(Qt::PlainText);
        // Any way the alert goes other than its confirm button clears the pending case.
        connect(m_alert, &QMessageBox::finished, this, [this] {
            // The confirm button is replaced when the case changes, so the comparison is with the
            // current m_confirm. Closing without a clicked button counts as cancelling.
            QAbstractButton* clicked = m_alert ? m_alert->clickedButton() : nullptr;
            if (clicked && clicked == m_confirm.data()) performPendingMaintenance();
            else cancelPendingMaintenance();
        });
    }
    syncAlert();
    // open() returns at once; the answer arrives later through finished.
    m_alert->open();
}

void SearchIndexSettingsPanel::syncAlert() {
    if (!m_alert) return;
    const MaintenanceAlert alert = maintenanceAlert(m_pending);
    m_alert->setText(q(alert.title));
    m_alert->setInformativeText(q(confirmationMessage()));
    m_alert->setWindowTitle(q(alert.title));
    const QString confirmTitle = q(alert.confirmButton);
    const QMessageBox::ButtonRole role = alert.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole;
    auto buttons = m_alert->buttons();
    // True when the box already has exactly Cancel and a confirm button with this title and role.
    // sync() comes through here often, and replacing the buttons each time would take focus or a
    // half-made click away from the user; only a different title or role rebuilds the pair.
    const bool same = buttons.size() == 2 && buttons.contains(m_alert->button(QMessageBox::Cancel)) &&
                      std::any_of(buttons.begin(), buttons.end(), [&](QAbstractButton* button) {
                          return button->text() == confirmTitle && m_alert->buttonRole(button) == role;
                      });
    if (same) return;
    // The box lets go of removed buttons without deleting them; the one being clicked may still be on the stack.
    for (QAbstractButton* button : buttons) {
        m_alert->removeButton(button);
        button->deleteLater();
    }
    QPushButton* cancel = m_alert->addButton(QMessageBox::Cancel);
    cancel->setText(QString::fromUtf8(texts::kCancel));
    QPushButton* confirm = m_alert->addButton(confirmTitle, role);
    // Must point to the new button, or the finished handler would take a confirmation for a
    // cancel.
    m_confirm = confirm;
    // Return confirms what only rewrites; a destructive rebuild needs its button.
    m_alert->setDefaultButton(alert.destructive ? cancel : confirm);
    // Escape and closing the box then count as Cancel, whichever button is the default.
    m_alert->setEscapeButton(cancel);
}

std::string SearchIndexSettingsPanel::confirmationMessage() const {
    // The qualification is needed: the member of the same name hides the free function, so an
    // unqualified call would find the member.
    return tovrin::confirmationMessage(m_pending, figures());
}

void SearchIndexSettingsPanel::cancelPendingMaintenance() {
    // Does nothing if the case was already settled, so calling it again is harmless.
    if (!m_pending) return;
    m_pending.reset();
    syncAlert();
}

void SearchIndexSettingsPanel::performPendingMaintenance() {
    if (!m_pending) return;
    // Copied and cleared before the action starts: the actions call sync(), which reads m_pending
    // for the alert, and a second finish then finds nothing to run.
    const MaintenanceConfirmation confirmed = *m_pending;
    m_pending.reset();
    switch (confirmed) {
    case MaintenanceConfirmation::compact: compactDatabase(); break;
    case MaintenanceConfirmation::embeddings: rebuildRelatedSearch(); break;
    case MaintenanceConfirmation::index: rebuildTranscriptIndex(); break;
    case MaintenanceConfirmation::visualSearch: rebuildVisualSearch(); break;
    }
}

// ---- Actions

void SearchIndexSettingsPanel::setMessages(std::optional<std::string> message, std::optional<std::string> error) {
    // Both are replaced together, so a new outcome cannot stand beside an old one. The rebuilds
    // and the compaction begin by passing two empty values, which removes the previous outcome.
    m_message = std::move(message);
    m_errorMessage = std::move(error);
    sync();
}

void SearchIndexSettingsPanel::rebuildRelatedSearch() {
    setMessages(std::nullopt, std::nullopt);
    continueOn(this, m_state.services().transcriptEmbeddings().rebuildRelatedSearch(), [this](QFuture<void> done) {
        try {
            // The future has already finished, so this does not block; it is called because it
            // rethrows an exception stored in the future.
            done.waitForFinished();
        } catch (...) {
            setMessages(std::nullopt, texts::kRelatedRebuildFailedPrefix + failureDescription(std::current_exception()));
            return;
        }
        setMessages(texts::kRelatedRebuildStarted, std::nullopt);
        // After the message, so the outcome shows at once and the figures follow when the refresh
        // ends.
        refreshModel();
    });
}

void SearchIndexSettingsPanel::rebuildVisualSearch() {
    setMessages(std::nullopt, std::nullopt);
    const std::shared_ptr<ImageEmbeddingService> images = m_state.services().imageEmbeddings();
    // A missing service is reported as an error line rather than ignored, since the row's button
    // stays enabled in that case.
    if (!images) {
        setMessages(std::nullopt, texts::kVisualSearchUnavailable);
        return;
    }
    continueOn(this, images->rebuildIndex(), [this](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            setMessages(std::nullopt, texts::kVisualRebuildFailedPrefix + failureDescription(std::current_exception()));
            return;
        }
        // Cleared only once the future ended without an exception; a failed rebuild returns above
        // and leaves the current visual search as it is.
        if (const auto& visual = m_state.services().visualSearch()) visual->clear();
        setMessages(texts::kVisualRebuildStarted, std::nullopt);
    });
}

void SearchIndexSettingsPanel::rebuildTranscriptIndex() {
    // Set before setMessages(), whose sync() then disables the row and starts its spinner.
    m_isRebuildingIndex = true;
    setMessages(std::nullopt, std::nullopt);
    continueOn(this, m_state.services().transcription().rebuildTranscriptIndex(), [this](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            // Cleared before the message is set, because the sync() inside setMessages() reads it.
            m_isRebuildingIndex = false;
            setMessages(std::nullopt, texts::kIndexRebuildFailedPrefix + failureDescription(std::current_exception()));
            return;
        }
        // Related Search preparation resumes for the rebuilt segments.
        m_state.services().transcriptEmbeddings().wakeWorker(false);
        // Assigned directly, as the error was already cleared at the start; sync() follows on
        // either path below.
        m_message = texts::kTranscriptIndexRebuilt;
        // Without a model there is no refresh to wait for, so the row is released at once.
        if (!m_model) {
            m_isRebuildingIndex = false;
            sync();
            return;
        }
        sync();
        // Not refreshModel(), because the busy flag has to fall when this refresh ends: the row
        // stays busy until the tiles have the new figures. The refresh is still counted, so the
        // jobs observer does not ask for another.
        ++m_refreshesInFlight;
        continueOn(this, m_model->refresh(), [this](QFuture<void>) {
            --m_refreshesInFlight;
            m_isRebuildingIndex = false;
            sync();
        });
    });
}

void SearchIndexSettingsPanel::compactDatabase() {
    setMessages(std::nullopt, std::nullopt);
    // Read before the start, so the service is handed the size from before the compaction.
    const std::optional<std::string> size = databaseSizeText(figures());
    // The result tells only whether the work was started; its progress reaches the row through
    // isCompacting() and the service's change signal.
    if (m_state.services().searchIndexMaintenance().compactTranscriptDatabase(size)) {
        setMessages(texts::kCompactionStarted, std::nullopt);
    } else {
        // Without a store the service records a failed job; say so here too.
        setMessages(std::nullopt, texts::kCompactionNotStartedPrefix +
                                      SearchIndexMaintenanceService::missingStoreFailure().errorDescription());
    }
}

void SearchIndexSettingsPanel::clearImageCaches() {
    // Three services keep images of their own, so each is emptied separately; leaving one out
    // would make the success text below untrue.
    m_state.services().thumbnailService().removeAllThumbnails();
    m_state.services().matchThumbnails().removeAll();
    m_state.services().timelineThumbnails().clearCaches();
    // The error line, if any, stays set; the success line shows in its place.
    m_message = texts::kImageCachesCleared;
    sync();
}

}  // namespace tovrin
