/*
 * Shows tags in the inspector with one of two faces: a tag editor while something is selected, or
 * a summary of the folder's tags while nothing is. Signals from the editor, the tag controller and
 * the viewers, plus the tracked refresh, lead to two main paths. One, refresh, picks the face and
 * schedules loading of the selection into the shared editor; the other, updateActiveRanges, finds
 * the ranges under the playhead. The editor is loaded a turn later, so its selection can lag
 * behind the state's for a while. Two probes publish the tokens and the chosen Moments as text.
 */
#include "Tovrin/mainwindow/inspector_tags_section.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/mainwindow/inspector_state_calls.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "Tovrin/tags/tags_ui/tagged_moments_section.h"
#include "Tovrin/tags/tags_ui/user_tag_editor_view.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QString tagText(const std::string& text) { return QString::fromStdString(text); }

// Keeps the order and any repeats, so several entries for one file give its path several times.
std::vector<std::filesystem::path> selectionURLs(const std::vector<UserTagSelection>& selection) {
    std::vector<std::filesystem::path> urls;
    for (const UserTagSelection& entry : selection) urls.push_back(entry.url);
    return urls;
}

}  // namespace

InspectorTagsSection::InspectorTagsSection(AppStateAreas& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_column(new QVBoxLayout(this)),
      m_tokensProbe(new Probe(QStringLiteral("inspector.tags.tokens"), this)),
      m_momentsProbe(new Probe(QStringLiteral("inspector.tags.moments"), this)) {
    setObjectName(QStringLiteral("inspector.tags"));
    m_column->setContentsMargins(0, 10, 0, 10);
    m_column->setSpacing(8);
    auto* heading = new QLabel(tr("Tags"));
    tovrinFont(heading, TovrinTypographyRole::sectionHeading);
    m_column->addWidget(heading);
    // The face (editor or folder summary) goes at index 1, before the divider.
    auto* divider = new TovrinColorSurface(TovrinColorRole::separator);
    divider->setFixedHeight(1);
    m_column->addWidget(divider);

    UserTagEditor& editor = state.services().userTags().inspector();
    // The editor's tags changed: the Moments to watch, then the ranges under the playhead.
    connect(&editor, &ObservableObject::changed, this, [this](PropertyId id) {
        // Runs for any property of the editor, before the checks below.
        updateTokensProbe();
        if (id == UserTagEditor::stateKey) {
            // The order matters: the active ranges are computed from m_intervals, so updating them
            // first would test the old ranges.
            reloadIntervals();
            updateActiveRanges();
        } else if (id == UserTagEditor::selectionKey_) {
            updateActiveRanges();
            // This ends the wait for a load: refresh compares the editor's selection with the
            // state's again and finds the keys equal.
            refresh();
        }
    });
    // Tag edits elsewhere reach the editor while it shows a selection.
    connect(&state.services().userTags(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id != UserTagController::stateKey) return;
        // With nothing selected the folder face is in use, so the editor is left alone; the next
        // selection loads it through scheduleLoad.
        if (!inspectorTagSelections(m_state).empty())
            m_state.services().userTags().inspector().adopt(m_state.services().userTags().state());
    });
    connect(&state.viewers(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == ViewersProperty::viewerMode) updateActiveRanges();
    });
    connect(&state.viewers(), &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == ViewersProperty::videoViewerState || id == ViewersProperty::audioViewerState) {
            // A viewer state object was replaced, so the connections must move to the new one
            // before the position is read again.
            observeViewers();
            updateActiveRanges();
        }
    });
    observeViewers();
    // The shared editor may already hold ranges from before this section existed, and no change
    // signal will announce those.
    reloadIntervals();
    m_binder.track(this, [this] { refresh(); });
}

void InspectorTagsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Brings the ranges up to date with the playhead as the section comes into view.
    updateActiveRanges();
}

void InspectorTagsSection::observeViewers() {
    // m_viewerWatch is the context of every viewer connection, so deleting it drops them all at
    // once. Otherwise an old viewer could still trigger updates, and one that stayed would be
    // connected twice.
    delete m_viewerWatch;
    m_viewerWatch = new QObject(this);
    if (const auto& video = m_state.viewers().videoViewerState())
        connect(video.get(), &ObservableObject::changed, m_viewerWatch, [this](PropertyId) {
            // Both viewers may exist at the same time; a change counts only from the one the
            // browser is showing.
            if (m_state.browserPresentation().viewerMode() == ViewerMode::video) updateActiveRanges();
        });
    if (const auto& audio = m_state.viewers().audioViewerState())
        connect(audio.get(), &AudioViewerState::changed, m_viewerWatch, [this] {
            if (m_state.browserPresentation().viewerMode() == ViewerMode::audio) updateActiveRanges();
        });
}

void InspectorTagsSection::updateTokensProbe() {
    QStringList keys;
    if (m_editorView)
        for (const UserTagEditor::Token& token : m_state.services().userTags().inspector().tokens())
            keys.push_back(QString::fromStdString(token.tag.name.key()));
    // Two tokens with the keys "a" and "b" give "a/b". On the folder face the text is empty, even
    // if the editor still holds tokens.
    m_tokensProbe->setText(keys.join(QLatin1Char('/')));
}

void InspectorTagsSection::updateMomentsProbe() {
    // Also the text for the folder face, which has no Moments section to read.
    QString text = QStringLiteral("expanded 0; chosen none");
    if (m_editorView) {
        const TaggedMomentChoice& choice = m_editorView->momentsSection()->choice();
        QStringList chosen;
        // One expanded tag with the ranges 2.5 to 4 and 10 to 12 chosen gives "expanded 1; chosen
        // 2.5-4,10-12". QString::number keeps six significant digits, so 12345.678 appears as
        // 12345.7.
        for (const ChosenRange& range : choice.chosenRanges())
            chosen.push_back(QString::number(range.range.startSeconds()) + QLatin1Char('-') +
                             QString::number(range.range.endSeconds()));
        text = QStringLiteral("expanded %1; chosen %2")
                   .arg(choice.expandedTags().size())
                   .arg(chosen.isEmpty() ? QStringLiteral("none") : chosen.join(QLatin1Char(',')));
    }
    m_momentsProbe->setText(text);
}

// Flattens the editor's groups into one collection, since the playhead test needs the ranges but
// not the tags they belong to. It must run again whenever the editor's state changes.
void InspectorTagsSection::reloadIntervals() {
    m_intervals.clear();
    for (const UserTagEditor::RangeGroup& group : m_state.services().userTags().inspector().rangeGroups())
        m_intervals.insert(group.ranges.begin(), group.ranges.end());
}

void InspectorTagsSection::updateActiveRanges() {
    m_position = InspectorPlaybackPosition::of(m_state);
    std::set<MomentInterval> active =
        activeRangesAt(m_intervals, selectionURLs(m_state.services().userTags().inspector().selection()), m_position);
    // Playback reports many positions inside one range. If 10.2 and 10.4 both yield the range 10
    // to 12, the second call stops here and the view isn't touched; m_position has still been
    // updated.
    if (active == m_activeRanges) return;
    m_activeRanges = std::move(active);
    ++m_activeRangeWrites;
    // On the folder face the set is just remembered, and rebuildFace gives it to the next editor
    // view.
    if (m_editorView) m_editorView->setActiveRanges(m_activeRanges);
}

// Brings the face in line with the current selection. Going from one file to another keeps the
// editor view and merely loads new content; a rebuild happens when the face switches or the
// folder's data changes.
void InspectorTagsSection::refresh() {
    const std::vector<UserTagSelection> selections = inspectorTagSelections(m_state);
    const bool editor = !selections.empty();
    const std::string key = UserTagEditor::selectionKey(selections);
    if (editor) {
        scheduleLoad(key);
    } else {
        m_loadKey = key;
        // Cancels a load still waiting for its turn. Recording the empty selection's key as well
        // means that picking the same files again schedules a fresh load.
        ++m_loadGeneration;
    }
    // Compares with the copies the folder face was built from. While the editor shows, changes in
    // the folder's tags cause no rebuild.
    const bool summaryChanged = !editor && (m_shownSummaries != m_state.tags().folderTagSummaries() ||
                                            m_shownFilter != m_state.tags().browserTagFilter());
    if (m_showsEditor != editor || summaryChanged) rebuildFace(editor);
    if (m_editorView) {
        const UserTagEditor& loaded = m_state.services().userTags().inspector();
        // Until the scheduled load has run, the editor still holds the previous selection, and the
        // view is told so.
        m_editorView->setAwaitingSelection(UserTagEditor::selectionKey(loaded.selection()) != key);
        // A playhead belongs to one file, so several selected entries get none.
        m_editorView->setPlayhead(selections.size() == 1 ? inspectorPlayhead(m_state, selections.front().url)
                                                         : std::nullopt);
    }
}

void InspectorTagsSection::scheduleLoad(const std::string& key) {
    if (key == m_loadKey) return;
    m_loadKey = key;
    const std::uint64_t generation = ++m_loadGeneration;
    // Like the other keyed loads, it runs after this turn and only while its key is current.
    QTimer::singleShot(0, this, [this, generation] {
        // If A is picked and then B in the same turn, the timers carry 1 and 2 while the counter
        // stands at 2: the first returns here and only B is loaded.
        if (generation != m_loadGeneration) return;
        // Read again when the timer fires rather than captured, so the editor gets the selection
        // as it is now.
        std::vector<UserTagSelection> selections = inspectorTagSelections(m_state);
        if (selections.empty()) return;
        ++m_editorLoads;
        m_state.services().userTags().inspector().select(std::move(selections));
    });
}

void InspectorTagsSection::rebuildFace(bool editor) {
    m_showsEditor = editor;
    delete m_face;
    // The old editor view was a child of the deleted face, so its pointer must be cleared before
    // anything tests it.
    m_editorView = nullptr;
    m_face = new QWidget;
    auto* column = new QVBoxLayout(m_face);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (editor) {
        m_shownSummaries.clear();
        m_shownFilter.clear();
        m_editorView = new UserTagEditorView(m_state.services().userTags().inspector(), true, false,
                                             [this](const auto& moment) { storeInspectorMoment(m_state, moment); });
        // Needed here because updateActiveRanges returns early while the set is unchanged, which
        // would leave a new view without its active ranges.
        m_editorView->setActiveRanges(m_activeRanges);
        // Published once the section has rebuilt its rows and laid them out
        // (its refresh and the layout run on the turns after the change), so
        // a reader can click what the probe announces.
        connect(&m_editorView->momentsSection()->choice(), &ObservableObject::changed, m_editorView, [this](PropertyId) {
            // The face may be replaced before the third turn. updateMomentsProbe looks at
            // m_editorView afresh, so it then reports the face that is present.
            QTimer::singleShot(0, this, [this] {
                QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { updateMomentsProbe(); }); });
            });
        });
        column->addWidget(m_editorView);
        auto* open = new QPushButton(tr("Tags\u2026"));
        setAutomationIdentifier(open, "inspector.tags.open");
        connect(open, &QPushButton::clicked, this,
                [this] { presentInspectorTagSheet(m_state, inspectorTagSelections(m_state)); });
        column->addWidget(open, 0, Qt::AlignLeft);
    } else {
        // These copies must be taken before folderSummary, which builds its rows from them;
        // refresh later compares them with the state to notice a change.
        m_shownSummaries = m_state.tags().folderTagSummaries();
        m_shownFilter = m_state.tags().browserTagFilter();
        column->addWidget(folderSummary());
    }
    m_column->insertWidget(1, m_face);
    // Both probes depend on m_editorView, so they are updated once the new face is complete.
    updateTokensProbe();
    updateMomentsProbe();
}

// Lists a row for each tag, or a short note if there are none. The link to manage tags follows in
// either case.
QWidget* InspectorTagsSection::folderSummary() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!m_shownSummaries.empty()) {
        auto* list = new QWidget;
        setAutomationIdentifier(list, InteractionID::FolderTags::list);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (const FolderTagSummary& summary : m_shownSummaries) rows->addWidget(folderTagRow(summary));
        column->addWidget(list);
    } else {
        auto* none = new QLabel(tr("No tagged files in this folder"));
        tovrinFont(none, TovrinTypographyRole::metadata);
        tovrinForeground(none, TovrinColorRole::secondaryText);
        column->addWidget(none);
    }
    auto* manage = new LinkButton(tr("Manage Tags\u2026"));
    tovrinFont(manage, TovrinTypographyRole::metadata);
    setAutomationIdentifier(manage, InteractionID::TagManager::openFromInspector);
    connect(manage, &QPushButton::clicked, this, [this] { m_state.tags().setManageTagsPresented(true); });
    column->addWidget(manage, 0, Qt::AlignLeft);
    return box;
}

QWidget* InspectorTagsSection::folderTagRow(const FolderTagSummary& summary) {
    // Fixed when the row is built: a click changes the filter in the state, and the row gets its
    // new look when refresh sees the difference and rebuilds the face.
    const bool filtering =
        std::find(m_shownFilter.begin(), m_shownFilter.end(), summary.id) != m_shownFilter.end();
    const QString name = tagText(summary.name);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);

    auto* toggle = new QPushButton;
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* label = new QHBoxLayout(toggle);
    label->setContentsMargins(2, 2, 2, 2);
    label->setSpacing(6);
    auto* symbol = new TovrinSymbolLabel(filtering ? "checkmark.circle.fill" : "tag",
                                         filtering ? TovrinColorRole::accent : TovrinColorRole::secondaryText);
    auto* title = new ElidingLabel(name);
    // The singular is used for exactly 1, so the texts run "1 file", "2 files".
    auto* count = new QLabel(QString::number(summary.files) + (summary.files == 1 ? tr(" file") : tr(" files")));
    tovrinFont(count, TovrinTypographyRole::metadata);
    tovrinForeground(count, TovrinColorRole::secondaryText);
    label->addWidget(symbol);
    label->addWidget(title, 1);
    label->addSpacing(4);
    label->addWidget(count);
    // Lets clicks on the symbol and texts pass through to the button beneath; otherwise the labels
    // would be the widgets under the pointer.
    for (QWidget* child : {static_cast<QWidget*>(symbol), static_cast<QWidget*>(title), static_cast<QWidget*>(count)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button sizes itself by its own text and icon, both absent here, and ignores the
    // layout inside it. Without this minimum the labels could be cut off.
    toggle->setMinimumHeight(label->sizeHint().height());
    toggle->setToolTip((filtering ? tr("Stop filtering by ") : tr("Also show files tagged ")) + name);
    toggle->setAccessibleName(name);
    toggle->setAccessibleDescription(filtering ? tr("Filtering") : QString());
    setAutomationIdentifier(toggle, tagText(InteractionID::FolderTags::tag(summary.name)));
    // Copied because summary refers to an entry of m_shownSummaries, which is replaced on the next
    // rebuild.
    const Uuid id = summary.id;
    connect(toggle, &QPushButton::clicked, this, [this, id] { m_state.tags().toggleBrowserTagFilter(id); });
    line->addWidget(toggle, 1);

    // A tag without Moments gets no link, and the toggle then fills the whole row.
    if (summary.moments >= 1) {
        auto* moments =
            new LinkButton(QString::number(summary.moments) + (summary.moments == 1 ? tr(" Moment") : tr(" Moments")));
        tovrinFont(moments, TovrinTypographyRole::metadata);
        moments->setToolTip(tr("Show the Moments tagged ") + name + tr(" in this folder"));
        setAutomationIdentifier(moments, tagText(InteractionID::FolderTags::tag(summary.name) + ".moments"));
        connect(moments, &QPushButton::clicked, this, [this, id] { m_state.tags().showTaggedMomentsForTag(id); });
        line->addWidget(moments);
    }
    return row;
}

}  // namespace tovrin
