/*
 * Turns the selection, the destination and the open viewer into a stack of section widgets under a
 * fixed Tags section. State changes, file access observations, a finished provenance read and a
 * first show lead to refresh. It starts the loads whose keys have changed, gathers what the chosen
 * sections draw into one Shown value, and calls rebuild when that value differs from the last. The
 * widgets are then built from the stored value in contentFor, so a section kind that needs data of
 * its own is handled in two switches: gathered in refresh, drawn in contentFor.
 */
#include "Tovrin/mainwindow/inspector_view.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/clipexport/clipexport_ui/clip_provenance_card.h"
#include "Tovrin/design/design.h"
#include "Tovrin/mainwindow/inspector_contents.h"
#include "Tovrin/mainwindow/inspector_moment_watch_sections.h"
#include "Tovrin/mainwindow/inspector_section_view.h"
#include "Tovrin/mainwindow/inspector_tags_section.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/shell/shell_ui/app_pane_scaffold.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/uikit/automation.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {


// Builds the frame that stays for the life of the view; the chosen sections come and go inside
// m_sectionsBox. refresh uses the probe, the provenance load and m_sectionsColumn, so these are
// made before the connection and the tracking at the end that can call it.
InspectorView::InspectorView(AppStateAreas& state, std::optional<TovrinColorRole> backgroundRole, QWidget* parent)
    : QWidget(parent), m_state(state), m_backgroundRole(backgroundRole), m_header(new QLabel(tr("Inspector"))),
      m_reader(std::make_shared<ProvenanceReader>(&ClipProvenanceData::read)),
      m_calls(std::make_shared<InspectorStateActionCalls>(state)) {
    setObjectName(QStringLiteral("inspector"));
    tovrinFont(m_header, TovrinTypographyRole::paneTitle);

    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(14, 0, 14, 14);
    stack->setSpacing(0);
    m_tags = new InspectorTagsSection(state);
    stack->addWidget(m_tags);
    m_sectionsBox = new QWidget;
    m_sectionsColumn = new QVBoxLayout(m_sectionsBox);
    m_sectionsColumn->setContentsMargins(0, 0, 0, 0);
    m_sectionsColumn->setSpacing(0);
    stack->addWidget(m_sectionsBox);
    // The stretch takes the spare height, so a short list of sections stays at the top instead of
    // being spread over the pane.
    stack->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("pane.inspector.scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(column);
    // Neither the viewport nor the column may fill itself, or the palette colour would cover what
    // paintEvent draws. The column's call has to follow setWidget, because QScrollArea turns
    // autoFillBackground on for the widget it is given.
    m_scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);

    m_scaffold = new AppPaneScaffold(m_header, m_scroll);
    m_currentFolderProbe = new Probe(QString::fromUtf8(kCurrentFolderProbe), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);

    // The read runs on a worker and must not keep the view's reader alive. Locking the weak
    // pointer holds the reader for the length of one read; once the view has let go of it, a read
    // that starts late returns nullopt.
    std::weak_ptr<ProvenanceReader> reader = m_reader;
    m_provenanceLoad = std::make_unique<KeyedTask<ProvenanceKey, std::optional<ClipProvenanceData>>>(
        this, m_work, "inspector.provenance",
        [reader](const ProvenanceKey& key, std::stop_token) -> std::optional<ClipProvenanceData> {
            const auto read = reader.lock();
            if (!key.media || !read) return std::nullopt;
            return (*read)(*key.media, key.store.get());
        },
        [this](const ProvenanceKey&, std::optional<ClipProvenanceData> data) {
            // The refresh that follows finds the provenance key unchanged, so it starts no second
            // read and just lets the card appear.
            m_provenance = std::move(data);
            refresh();
        });
    m_provenanceLoad->followAppearance(this);

    // Observed availability lives in the file access coordinator, which is no observable object.
    connect(&state.services().fileAccess(), &FileAccessCoordinator::observationsChanged, this, [this] { refresh(); });
    m_binder.track(this, [this] { refresh(); });
}

// Null brings back the calls that act on m_state. The section widgets were handed *m_calls by
// reference when they were built, so after a change they are made again to reach the new object.
// Before the first build there is nothing to redo, and the next refresh picks up the new calls by
// itself.
void InspectorView::setActionCalls(std::shared_ptr<InspectorActionCalls> calls) {
    m_calls = calls ? std::move(calls) : std::make_shared<InspectorStateActionCalls>(m_state);
    if (m_built) rebuild();
}

InspectorView::~InspectorView() {
    // The running read holds its reader weakly; nothing it returns reaches a gone view.
    m_provenanceLoad.reset();
}

// Assigns into the shared object instead of replacing the pointer, because the load's lambda holds
// a weak pointer to that very object. It starts no read itself: a card already loaded stays until
// the focused media changes.
void InspectorView::setProvenanceReader(ProvenanceReader reader) { *m_reader = std::move(reader); }

void InspectorView::setBackgroundColorRole(std::optional<TovrinColorRole> role) {
    if (m_backgroundRole == role) return;
    m_backgroundRole = role;
    update();
}

// Without a role nothing is painted, and whatever lies behind the pane shows through.
void InspectorView::paintEvent(QPaintEvent*) {
    if (!m_backgroundRole) return;
    QPainter painter(this);
    painter.fillRect(rect(), appKitColor(*m_backgroundRole, tovrinDesign(this)));
}

// Refreshes on the first show after construction or a hide; further show events change nothing.
// The flag is set before the refresh because followLoads returns at once without it.
void InspectorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_appeared) return;
    m_appeared = true;
    refresh();
}

void InspectorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden: the loads start again on the next show.
    m_appeared = false;
    // With the same file still focused after a hide and a show, the emptied key differs from its
    // path, so its chapters and type are asked for again. The provenance key is not reset here;
    // that load was given the view through followAppearance.
    m_capabilitiesKey.reset();
    m_chaptersKey.reset();
    m_typeKey.reset();
}

// Compares the key of each load with the one last asked for and starts those that differ. While
// the pane is hidden it starts nothing, though refresh still gathers and draws the data at hand. A
// key is stored before its load is called, so when a.mp4 stays focused through two refreshes its
// chapters are loaded once.
void InspectorView::followLoads(const InspectorSelectionFacts& facts, const std::optional<FileItem>& item) {
    if (!m_appeared) return;
    const std::optional<std::filesystem::path> itemURL = item ? std::optional(item->url) : std::nullopt;
    const bool media = item && !item->isDirectory && isTimeBased(item->mediaKind);

    // Capabilities, keyed by the inspected folder.
    const auto directory = inspectedDirectory(facts.selectedItemCount, facts.item,
                                              m_state.locationsDestination().isMomentWatchDestination(),
                                              m_state.locationsDestination().currentFolder());
    const std::optional<std::string> directoryKey = directory ? std::optional(directory->string()) : std::nullopt;
    if (m_capabilitiesKey != directoryKey) {
        m_capabilitiesKey = directoryKey;
        if (directory) (void)m_state.intelligence().refreshInspectorCapabilities(*directory);
        else (void)m_state.intelligence().refreshInspectorCapabilities(std::nullopt);
    }

    // Provenance, keyed by the focused media file: the old card goes at once.
    const std::optional<std::filesystem::path> provenanceMedia = media ? itemURL : std::nullopt;
    // Keys compare by media path alone, so a different store for the same file starts no new read.
    // The first test covers the time before any key was set.
    if (!m_provenanceLoad->key() || m_provenanceLoad->key()->media != provenanceMedia) {
        m_provenance.reset();
        ProvenanceKey key{provenanceMedia, nullptr};
        // The store is opened just for time-based media; a folder or a still picture gets a key
        // without one. The key shares ownership, so the store lives at least as long as the key
        // the read is given.
        if (provenanceMedia) key.store = m_state.services().transcription().openStore();
        m_provenanceLoad->setKey(std::move(key));
    }

    // Chapters, keyed by the focused item.
    if (m_chaptersKey != itemURL) {
        m_chaptersKey = itemURL;
        // Any other item clears the chapters, so those of the last media file do not linger in the
        // viewers' state.
        if (media) (void)m_state.viewers().loadMediaChapters(*itemURL);
        else m_state.viewers().setMediaChapters(std::nullopt);
    }

    // File type, keyed by the focused item.
    if (m_typeKey != itemURL) {
        m_typeKey = itemURL;
        m_state.browserListing().inspectSelectedItemType(item);
    }
}

// Gathers just what the chosen kinds draw, so a state change that none of them shows leaves the
// value equal and the widgets alone. The loads are followed first, so data they clear at once is
// already gone when the state is read below.
void InspectorView::refresh() {
    const std::optional<std::string> provenancePath =
        m_provenance ? std::optional(m_provenance->mediaURL) : std::nullopt;
    const InspectorSelectionFacts facts = InspectorSelectionFacts::of(m_state, provenancePath);
    const std::optional<FileItem> item = m_state.browserSelection().selectedItem();
    followLoads(facts, item);

    Shown shown;
    shown.sections = chooseInspectorSections(facts);
    // Kept in the value so that a change of viewer mode alone makes it unequal and rebuilds the
    // sections, even when the list of sections stays the same.
    shown.viewerMode = facts.viewerMode;
    for (const InspectorSection& section : shown.sections) {
        switch (section.kind) {
        case InspectorSectionKind::watchSummary:
        case InspectorSectionKind::severalMoments:
        case InspectorSectionKind::momentDetails:
        case InspectorSectionKind::momentMatch:
            // The live state is copied, not pointed to: the next refresh has to compare against
            // what was drawn, not against an object that has changed since.
            if (const MomentWatchLiveState* live = m_state.watches().currentMomentWatchState()) shown.watch = *live;
            shown.selectedMoments = m_state.watches().selectedMomentIDs();
            shown.match = m_state.watches().selectedMomentMatch();
            break;
        case InspectorSectionKind::severalInfo: {
            shown.items = m_state.browserSelection().selectedItems();
            const SelectionSizeTotals totals = selectionTotals(shown.items);
            shown.selection = selectionSummary(static_cast<std::int64_t>(shown.items.size()), totals.files,
                                               totals.folders, viewableCount(shown.items), totals, item, QLocale());
            break;
        }
        // Relies on this kind being chosen only with an item selected, since item is dereferenced
        // here.
        case InspectorSectionKind::fileInfo: shown.fileInfo = fileInfoContentOf(m_state, *item); break;
        case InspectorSectionKind::outline:
        case InspectorSectionKind::pages: shown.outline = m_state.viewers().documentOutline(); break;
        case InspectorSectionKind::chapters:
            // The chapter list follows the playhead itself; the sections do not.
            shown.chapters = m_state.viewers().mediaChapters();
            break;
        // Needs both the folder and its capabilities, hence the fallthrough. The
        // folderIntelligence kind takes its folder from the selected item instead.
        case InspectorSectionKind::currentFolderIntelligence:
            shown.currentFolder = m_state.locationsDestination().currentFolder();
            [[fallthrough]];
        case InspectorSectionKind::folderIntelligence:
            shown.capabilities = m_state.intelligence().inspectorFolderIntelligenceCapabilities();
            break;
        case InspectorSectionKind::currentFolderOutput:
            shown.currentFolder = m_state.locationsDestination().currentFolder();
            break;
        case InspectorSectionKind::provenance: shown.provenance = m_provenance; break;
        case InspectorSectionKind::currentFolderInfo:
            shown.currentFolder = m_state.locationsDestination().currentFolder();
            shown.folderItemCount = m_state.browserListing().folderSnapshot().items.size();
            break;
        // The kinds that land here draw from the item stored below or need no data, so there is
        // nothing more to gather for them.
        default: break;
        }
    }
    if (facts.item) shown.item = item;
    const bool showsFolderInfo =
        std::any_of(shown.sections.begin(), shown.sections.end(),
                    [](const InspectorSection& s) { return s.kind == InspectorSectionKind::currentFolderInfo; });
    // Written before the early return, so the probe is current even when no widget is rebuilt. A
    // folder /Media/Clips with 12 entries reads "Clips, 12 items, /Media/Clips".
    m_currentFolderProbe->setText(
        showsFolderInfo ? QString::fromStdString(shown.currentFolder.filename().string()) + QStringLiteral(", ") +
                              QString::number(shown.folderItemCount) + QStringLiteral(" items, ") +
                              QString::fromStdString(shown.currentFolder.string())
                        : QStringLiteral("none"));
    // m_built matters on the first pass: with no sections chosen, the new value can equal the
    // default m_shown, and without the flag the first build would be skipped and not counted.
    if (m_built && shown == m_shown) return;
    m_shown = std::move(shown);
    rebuild();
}

// Draws from m_shown, which must be stored before this runs. The optionals dereferenced here are
// the ones refresh fills for the same kind, so the two switches have to change together. A kind
// without a case gets an empty widget.
QWidget* InspectorView::contentFor(const InspectorSection& section) {
    const Shown& shown = m_shown;
    InspectorActionCalls& calls = *m_calls;
    switch (section.kind) {
    case InspectorSectionKind::fileInfo: return inspectorContentWidget(*shown.fileInfo, calls);
    case InspectorSectionKind::folderIntelligence: {
        auto* box = inspectorContentWidget(folderIntelligenceControls(shown.capabilities, shown.item->url), calls);
        box->layout()->setSpacing(10);
        return box;
    }
    case InspectorSectionKind::fileTranscription:
        return new InspectorTranscriptionControls(m_state, *shown.item, calls, m_work);
    // The outline and chapter lists also get m_binder, so they can follow the current entry or the
    // playhead by themselves without a rebuild of the sections.
    case InspectorSectionKind::outline:
        return new InspectorOutlineList(m_state, shown.outline->entries, InspectorOutlineList::Follow::documentCurrent,
                                        m_binder, calls);
    case InspectorSectionKind::pages: return new InspectorPageList(pageListCount(shown.outline->pageCount), calls);
    case InspectorSectionKind::chapters:
        return new InspectorOutlineList(m_state, shown.chapters->entries, InspectorOutlineList::Follow::playhead, m_binder,
                                        calls);
    case InspectorSectionKind::viewer: return new InspectorViewerRows(m_state, *shown.item, m_binder);
    case InspectorSectionKind::provenance: return new ClipProvenanceCard(m_state.viewers(), *shown.provenance);
    case InspectorSectionKind::output: return inspectorOutputCard(m_state, shown.item->url);
    case InspectorSectionKind::currentFolderInfo:
        return inspectorContentWidget(currentFolderInfo(shown.currentFolder, shown.folderItemCount), calls);
    case InspectorSectionKind::currentFolderIntelligence: {
        auto* box = inspectorContentWidget(folderIntelligenceControls(shown.capabilities, shown.currentFolder), calls);
        box->layout()->setSpacing(10);
        return box;
    }
    case InspectorSectionKind::currentFolderOutput: return inspectorOutputCard(m_state, shown.currentFolder);
    case InspectorSectionKind::severalInfo: return inspectorContentWidget(*shown.selection, calls);
    case InspectorSectionKind::severalTranscription: return inspectorContentWidget(transcribeSelectionControls(), calls);
    case InspectorSectionKind::watchSummary: return inspectorWatchSummary(*shown.watch);
    case InspectorSectionKind::momentDetails:
        return inspectorMomentDetails(m_state.watches(), m_state.desktop(), *shown.match,
                                      MomentInspectorDetails(*shown.match, *shown.watch, QLocale()));
    case InspectorSectionKind::momentMatch:
        return inspectorMomentMatch(*shown.match, MomentInspectorDetails(*shown.match, *shown.watch, QLocale()));
    case InspectorSectionKind::severalMoments: return inspectorSeveralMoments(*shown.watch, shown.selectedMoments);
    }
    return new QWidget;
}

// Replaces all section views instead of patching them. A plain delete takes a view out of the
// layout at once; with deleteLater the old sections would sit beside the new ones until the event
// loop ran.
void InspectorView::rebuild() {
    m_built = true;
    ++m_rebuilds;
    for (InspectorSectionView* view : m_sectionViews) delete view;
    m_sectionViews.clear();
    for (const InspectorSection& section : m_shown.sections) {
        auto* view = new InspectorSectionView(QString::fromStdString(section.title), m_state.window(), section.flag,
                                              contentFor(section), m_sectionsBox);
        m_sectionsColumn->addWidget(view);
        m_sectionViews.push_back(view);
    }
}

}  // namespace tovrin
