/*
 * Turns plain inspector content values into Qt widgets, and clicks on them back into operations on
 * the application state. Data runs one way: state is read into facts, helper functions turn the
 * facts into an InspectorContent, and fillContent draws its rows, capabilities, buttons and
 * footer. The transcription controls and viewer rows compute their content again on a change
 * signal and rebuild their widgets when the result differs from what is shown. Outlines and pages
 * go through list models instead, where the view asks for one row at a time. Clicks travel through
 * InspectorActionCalls, which InspectorStateActionCalls forwards to the state's areas.
 */
#include "Tovrin/mainwindow/inspector_contents.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/design/flow_layout.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/outputs/outputs_ui/output_inspector_card.h"
#include "Tovrin/mainwindow/inspector_detail_rows.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/switch_toggle.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tovrin {

namespace {

// QString::fromStdString reads the bytes as UTF-8, so the strings passed through here have to be
// UTF-8.
QString qs(const std::string& text) { return QString::fromStdString(text); }
QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(qs(path.string())); }

// The layout is constructed on box, which installs it there and makes box its owner; callers keep
// the pointer just to add to it. Margins are zeroed because nested columns would otherwise each
// add the style's default inset.
QVBoxLayout* column(QWidget* box, int spacing) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* textLine(const std::string& text, TovrinTypographyRole role) {
    auto* label = new QLabel(qs(text));
    // Left on automatic detection, a QLabel would render a value that looks like HTML as rich
    // text. Plain text shows file names and notes character for character.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    tovrinFont(label, role);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    return label;
}

// Metadata and path rows return at once because their factories deliver finished widgets, with the
// metadata row's identifier handed over as an argument. The other styles fall through to the
// shared identifier step at the end. The result has no parent until a layout takes it.
QWidget* rowWidget(const InspectorContentRow& row) {
    using Style = InspectorContentRow::Style;
    QWidget* widget = nullptr;
    switch (row.style) {
    case Style::metadata: return metadataRowWidget(qs(row.label), qs(row.value), qs(row.identifier));
    case Style::path: return pathRowWidget(qs(row.value));
    case Style::caption: widget = textLine(row.value, TovrinTypographyRole::caption); break;
    case Style::note: widget = textLine(row.value, TovrinTypographyRole::metadata); break;
    case Style::divider: {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        tovrinForeground(line, TovrinColorRole::separator);
        widget = line;
        break;
    }
    }
    // An empty identifier means the row is not addressed on its own. Footer rows rely on this, as
    // fillContent clears theirs before drawing them.
    if (!row.identifier.empty()) setAutomationIdentifier(widget, qs(row.identifier));
    return widget;
}

// Draws one capability as symbol, title with optional subtitle, and then either a switch or a
// state text at the trailing edge. The switch keeps a reference to calls for later clicks, so
// calls has to live longer than the widget.
QWidget* capabilityWidget(const InspectorCapabilityRow& row, InspectorActionCalls& calls) {
    auto* box = new QWidget;
    setAutomationIdentifier(box, qs(row.identifier));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // One tint serves both the symbol and the state text, so the two agree on whether the
    // capability is on.
    const TovrinColorRole tint = row.capability.enabled ? TovrinColorRole::accent : TovrinColorRole::secondaryText;
    auto* symbol = new QLabel;
    symbol->setFixedWidth(16);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(symbolPixmap(row.capability.symbolName, appKitColor(tint, tovrinDesign(box)), QSize(14, 14)));
    line->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texts = new QWidget;
    QVBoxLayout* stack = column(texts, 1);
    auto* title = new QLabel(qs(row.capability.title));
    title->setTextFormat(Qt::PlainText);
    tovrinFont(title, TovrinTypographyRole::metadata);
    // The weight is changed on a copy of the font that tovrinFont has just set. Asked for earlier,
    // title->font() would still be the default and the role's size would be lost.
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    stack->addWidget(title);
    if (row.subtitle) {
        // The subtitle elides instead of wrapping, so a long one leaves the row's height alone.
        auto* subtitle = new ElidingLabel(qs(*row.subtitle));
        tovrinFont(subtitle, TovrinTypographyRole::caption);
        tovrinForeground(subtitle, TovrinColorRole::secondaryText);
        stack->addWidget(subtitle);
    }
    // Stretch 1 gives the texts the spare width and pushes the switch or state text to the far
    // edge, which lines them up from row to row.
    line->addWidget(texts, 1);
    line->addSpacing(4);
    if (row.showsSwitch) {
        // The switch carries no text of its own; the accessible name and tooltip below are what
        // tell a screen reader or a hovering user which capability it belongs to.
        auto* toggle = new SwitchToggle(QString());
        toggle->setChecked(row.capability.enabled);
        toggle->setEnabled(row.switchEnabled);
        toggle->setAccessibleName(qs(row.capability.title));
        toggle->setToolTip(qs(row.capability.title));
        setAutomationIdentifier(toggle, qs(row.toggleIdentifier));
        // Action and shown value are copied because row refers to content that may be gone by the
        // time of a click.
        const InspectorAction action = row.action;
        const bool shown = row.capability.enabled;
        // With shown true, a click unchecks the switch, setChecked(true) puts it back, and then
        // the action runs; the new value appears when the row is built again from changed content.
        // Connecting to clicked matters, since setChecked does not emit it and the handler cannot
        // trigger itself. The reset comes before the action so that the switch is not touched
        // afterwards, should the action lead to its removal.
        QObject::connect(toggle, &QAbstractButton::clicked, toggle, [toggle, action, shown, &calls] {
            // The switch shows the listed value only: a change waiting for confirmation shows the old one.
            toggle->setChecked(shown);
            performInspectorAction(action, calls);
        });
        line->addWidget(toggle, 0, Qt::AlignVCenter);
    } else {
        auto* state = new QLabel(qs(row.stateText));
        tovrinFont(state, TovrinTypographyRole::metadata);
        QFont semibold = state->font();
        semibold.setWeight(QFont::DemiBold);
        state->setFont(semibold);
        tovrinForeground(state, tint);
        line->addWidget(state, 0, Qt::AlignVCenter);
    }
    return box;
}

// Lays the buttons out in one wrapping line, in the order given. A disabled entry is still drawn,
// with its help as the tooltip.
QWidget* buttonsWidget(const std::vector<InspectorContentButton>& buttons, InspectorActionCalls& calls) {
    auto* box = new QWidget;
    // A drawer narrower than the buttons side by side wraps them, never cuts them.
    auto* line = new TovrinFlowLayout(box, 8, 6);
    line->setContentsMargins(0, 4, 0, 0);
    for (const InspectorContentButton& entry : buttons) {
        auto* button = new QPushButton(qs(entry.title));
        tovrinFont(button, TovrinTypographyRole::metadata);
        button->setEnabled(entry.enabled);
        button->setToolTip(qs(entry.help));
        setAutomationIdentifier(button, qs(entry.identifier));
        // Copied for the same reason as in capabilityWidget: the click comes long after the loop's
        // entry may have been destroyed. Using the button as the connection's context ends the
        // connection together with it.
        const InspectorAction action = entry.action;
        QObject::connect(button, &QPushButton::clicked, button, [action, &calls] { performInspectorAction(action, calls); });
        line->addWidget(button);
    }
    return box;
}

// Adds the content to layout in a fixed order: rows, capabilities, buttons, footer. A null calls
// skips capabilities and buttons altogether, because without it their clicks would have nowhere to
// go; rows and footer are drawn either way.
void fillContent(QVBoxLayout* layout, const InspectorContent& content, InspectorActionCalls* calls) {
    for (const InspectorContentRow& row : content.rows) layout->addWidget(rowWidget(row));
    if (calls) {
        for (const InspectorCapabilityRow& row : content.capabilities) layout->addWidget(capabilityWidget(row, *calls));
        if (!content.buttons.empty()) layout->addWidget(buttonsWidget(content.buttons, *calls));
    }
    // Returning here avoids adding an empty footer widget, which would still take the layout's
    // spacing.
    if (content.footer.empty()) return;
    // Rows that share one identifier (the reading statistics) are one element.
    auto* footer = new QWidget;
    QVBoxLayout* rows = column(footer, 4);
    // Taken by value because the identifier is cleared before drawing. The footer box carries it
    // instead, so the rows inside do not answer to the same one a second time. If the rows had
    // different identifiers, the last non-empty one would stay on the box.
    for (InspectorContentRow row : content.footer) {
        if (!row.identifier.empty()) setAutomationIdentifier(footer, qs(row.identifier));
        row.identifier.clear();
        rows->addWidget(rowWidget(row));
    }
    layout->addWidget(footer);
}

// Gives the list a height that fits its rows up to 12, after which it scrolls. With a row hint of
// 20, spacing 1 and no frame, 5 rows give 5 * (20 + 2) + 2 = 112, while 30 rows give 12 * 22 + 2 =
// 266. Spacing counts twice because QListView puts it around each item. Model, font and spacing
// must be set before this is called, since the result is computed from them.
int listHeight(const QListView& list, int rows) {
    // sizeHintForRow returns -1 while the model has no rows, so 18 stands in as the smallest row
    // height.
    const int row = std::max(list.sizeHintForRow(0), 18);
    return std::min(rows, 12) * (row + list.spacing() * 2) + 2 * list.frameWidth() + 2;
}

// Shared look of the outline and page lists. It has to run before listHeight, which reads the
// spacing, the frame width and a row hint that depends on the font.
void styleList(QListView& list) {
    // Lets the view measure one item and use that size for the rest, instead of asking the
    // delegate about thousands of pages.
    list.setUniformItemSizes(true);
    list.setSpacing(1);
    list.setFrameShape(QFrame::NoFrame);
    // Rows act as links: clicked is still emitted without selection, and the current section is
    // marked by the model's data instead of a selection highlight.
    list.setSelectionMode(QAbstractItemView::NoSelection);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setMouseTracking(true);
    // The viewport would otherwise paint its own base colour over the inspector's background.
    list.viewport()->setAutoFillBackground(false);
    tovrinFont(&list, TovrinTypographyRole::body);
}

// Indent, and the current row in the emphasised role and the primary colour.
class OutlineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Font and colour are set here and not in paint because QStyledItemDelegate calls this for its
    // size hint as well, so measuring and painting use the same font. The base call comes first;
    // it fills the option from the model and would overwrite these settings if it ran last.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideRight;
        const bool current = index.data(InspectorOutlineModel::CurrentRole).toBool();
        const TovrinDesignContext design = tovrinDesign(option->widget);
        option->font = font(current ? TovrinTypographyRole::bodyEmphasized : TovrinTypographyRole::body);
        option->palette.setColor(QPalette::Text,
                                 appKitColor(current ? TovrinColorRole::primaryText : TovrinColorRole::secondaryText, design));
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        // Moves the left edge in by the row's indent and leaves the right edge alone: an indent of
        // 24 in a row 200 wide leaves 176 for the title, which elides sooner. The option is const,
        // hence the copy. Just the painting shifts; the clickable area stays the full row.
        indented.rect.adjust(index.data(Qt::UserRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

}  // namespace

// ---- Calls -------------------------------------------------------------------

void InspectorStateActionCalls::revealInFileManager(const std::filesystem::path& url) {
    m_state.desktop().revealInFileManager({fileURL(url)});
}
void InspectorStateActionCalls::openFolderInFileManager(const std::filesystem::path& url) {
    m_state.desktop().openFolderInFileManager(fileURL(url));
}
void InspectorStateActionCalls::copyPath(const std::string& path) {
    // setText clears the clipboard first: the path is its one format afterwards.
    QGuiApplication::clipboard()->setText(qs(path), QClipboard::Clipboard);
}
void InspectorStateActionCalls::transcribeItems(const std::vector<FileItem>& items) {
    m_state.intelligence().transcribeItems(items);
}
// The selection is read when the action runs, not when the button was made, so a button that stays
// up acts on the selection of that moment.
void InspectorStateActionCalls::transcribeSelectedOrFocused() {
    m_state.intelligence().transcribeItems(m_state.browserSelection().selectedOrFocusedItems());
}
void InspectorStateActionCalls::setAutomaticTranscriptionExcluded(const std::filesystem::path& url, bool excluded) {
    // The coordinator reports a failed change itself; its future is not kept.
    (void)m_state.services().transcription().setAutomaticTranscriptionExcluded(url.string(), excluded);
}
void InspectorStateActionCalls::performCapabilityAction(const InspectorFolderIntelligenceCapability& capability,
                                                        const std::filesystem::path& folder) {
    m_state.intelligence().performInspectorCapabilityAction(capability, folder);
}
// The panel is chosen before the request is announced, so that whoever reacts to the request
// already finds the transcription panel set.
void InspectorStateActionCalls::manageFolderIntelligence() {
    m_state.window().setSelectedSettingsPanel(SettingsPanel::transcription);
    // A count and not a flag: asking again while an earlier request stands is still a change of
    // value.
    m_state.window().incrementSettingsPresentationRequest();
}
void InspectorStateActionCalls::jumpToOutlineEntry(const DocumentOutline::Target& target) {
    m_state.viewers().jumpToOutlineEntry(target);
}
void InspectorStateActionCalls::jumpToDocumentLocation(const DocumentOutline::Target& target) {
    m_state.viewers().jumpToDocumentLocation(target);
}

// ---- Blocks ------------------------------------------------------------------

QWidget* inspectorContentWidget(const InspectorContent& content, InspectorActionCalls& calls) {
    // Made without a parent; the caller takes ownership, as a rule by adding the box to a layout.
    auto* box = new QWidget;
    fillContent(column(box, 2), content, &calls);
    return box;
}

// Collects what is already known about the item and passes it to fileInfoContent. Without an image
// viewer state the image facts keep their defaults.
InspectorContent fileInfoContentOf(AppStateAreas& state, const FileItem& item) {
    InspectorImageViewerFacts image;
    if (const auto& viewer = state.viewers().imageViewerState()) {
        // The viewer may hold another file than item. Its loaded URL travels with the other facts
        // so that they can be matched to the file they describe.
        image.loadedURL = viewer->loadedURL();
        image.pixelSize = viewer->pixelSize();
        image.colorSpaceName = viewer->colorSpaceName();
        image.captureDate = viewer->captureDate();
        image.typeFacts = viewer->typeFacts();
    }
    // A directory gets empty type facts, and the listing is not asked for any.
    const FileTypeFacts facts = item.isDirectory
                                    ? FileTypeFacts{}
                                    : inspectedTypeFacts(item, image, state.browserListing().fileTypeFacts(item.url));
    return fileInfoContent(item, state.services().fileAccess().observedState(item.url), facts, image);
}

// Reads the playback or zoom values of the viewer that the current mode names, and leaves the
// others at their defaults. A viewer state that does not exist yet leaves its facts at their
// defaults too, so callers need no check of their own.
InspectorViewerFacts viewerFactsOf(const AppStateAreas& state) {
    InspectorViewerFacts facts;
    facts.mode = state.browserPresentation().viewerMode();
    switch (facts.mode) {
    case ViewerMode::image:
        if (const auto& image = state.viewers().imageViewerState()) facts.zoomScale = image->zoomScale();
        break;
    case ViewerMode::video:
        if (const auto& video = state.viewers().videoViewerState()) {
            facts.currentTime = video->currentTime();
            facts.playbackRate = video->playbackRate();
            facts.volume = video->volume();
            facts.isMuted = video->isMuted();
        }
        break;
    case ViewerMode::audio:
        if (const auto& audio = state.viewers().audioViewerState()) {
            facts.currentTime = audio->currentTime();
            facts.playbackRate = audio->playbackRate();
            facts.volume = audio->volume();
            facts.isMuted = audio->isMuted();
        }
        break;
    default: break;
    }
    // Read outside the switch: the word count depends on whether reading statistics exist, not on
    // the viewer mode.
    if (const auto& stats = state.viewers().documentReadingStats()) facts.words = stats->words;
    return facts;
}

// ---- Transcription -------------------------------------------------------------

InspectorTranscriptionControls::InspectorTranscriptionControls(AppStateAreas& state, FileItem item,
                                                               InspectorActionCalls& calls, TaskLauncher& launcher,
                                                               QWidget* parent)
    : QWidget(parent), m_state(state), m_item(std::move(item)), m_calls(calls), m_column(column(this, 8)) {
    setObjectName(QStringLiteral("inspector.transcription-controls"));
    // Both paths are resolved once, since the item never changes during the widget's life. refresh
    // uses them for the status lookup and passes them on beside the coordinator's folder and
    // exclusion sets. For /media/talks/a.mp4 the parent is the resolved form of /media/talks.
    m_resolvedFile = resolvedPath(m_item.url);
    m_resolvedParent = resolvedPath(m_item.url.parent_path());
    // The first function does the disk lookup and captures nothing, so it touches no widget or
    // state while running elsewhere. The second receives the answer and may use this, as it stores
    // the result and redraws.
    m_probe = std::make_unique<KeyedTask<std::filesystem::path, bool>>(
        this, launcher, "inspector.sidecar",
        [](const std::filesystem::path& media, std::stop_token) {
            return QFileInfo::exists(QString::fromStdString(transcriptSidecarPath(media).string()));
        },
        [this](const std::filesystem::path&, bool exists) {
            // Until this runs m_sidecar is nullopt, which keeps "not known yet" apart from "looked
            // for and absent".
            m_sidecar = exists;
            refresh();
        });
    m_probe->followAppearance(this);
    m_probe->setKey(m_item.url);
    TranscriptionCoordinator* coordinator = &state.services().transcription();
    // The braced list works because the three signals share one signature. With this as the
    // context, Qt drops the connections when the widget is destroyed.
    for (auto signal : {&TranscriptionCoordinator::statusByPathChanged, &TranscriptionCoordinator::enabledDirectoriesChanged,
                        &TranscriptionCoordinator::automaticExclusionPathsChanged})
        connect(coordinator, signal, this, [this] { refresh(); });
    // Draws the controls at once with the sidecar still unknown, instead of leaving the space
    // blank until the probe answers.
    refresh();
}

// Reads the coordinator afresh on each call instead of tracking which signal came, so calling it
// once too often costs a comparison and no redraw.
void InspectorTranscriptionControls::refresh() {
    const TranscriptionCoordinator& coordinator = m_state.services().transcription();
    InspectorTranscriptionFacts facts =
        transcriptionFacts(coordinator.transcriptStatus(m_resolvedFile), m_sidecar, m_resolvedFile, m_resolvedParent,
                           coordinator.enabledDirectories(), coordinator.automaticExclusionPaths());
    // A probe that finds no sidecar shows what was shown before it answered: nothing is redrawn.
    InspectorContent content = transcriptionControls(m_item, facts);
    // Stored before the early return: facts may change without altering the drawn content, and
    // facts() has to report the latest ones. The move is possible here because content has already
    // been computed from them.
    m_facts = std::move(facts);
    // The check on m_content forces the first build. An empty first content would otherwise equal
    // the default m_shown.
    if (m_content && content == m_shown) return;
    m_shown = std::move(content);
    // Deleting a child widget also takes it out of its parent's layout, so the new one fills the
    // place without the two showing together. On the first pass the pointer is null and delete
    // does nothing.
    delete m_content;
    m_content = inspectorContentWidget(m_shown, m_calls);
    m_column->addWidget(m_content);
}

// ---- Viewer rows ---------------------------------------------------------------

InspectorViewerRows::InspectorViewerRows(AppStateAreas& state, FileItem item, Binder& binder, QWidget* parent)
    : QWidget(parent), m_state(state), m_item(std::move(item)), m_column(column(this, 2)) {
    setObjectName(QString::fromLatin1(kObjectName));
    // The audio state announces its progress through a changed signal, so it is connected by hand
    // beside the binder.
    if (const auto& audio = state.viewers().audioViewerState())
        m_audio = connect(audio.get(), &AudioViewerState::changed, this, [this] { refresh(); });
    // The constructor draws nothing itself; the rows appear when refresh first runs.
    binder.track(this, [this] { refresh(); });
}

// Playback can call this many times a second. Most of the work is avoided by comparing the
// finished content: a tick that leaves the displayed values as they were ends at the early return.
void InspectorViewerRows::refresh() {
    InspectorContent content = viewerRows(m_item, viewerFactsOf(m_state), QLocale());
    if (m_built && content == m_content) return;
    // Records that a box exists, so that even an empty first content, equal to the default
    // m_content, is built once.
    m_built = true;
    m_content = std::move(content);
    delete m_rows;
    auto* box = new QWidget;
    // Viewer rows hold no buttons, so nothing is there to call.
    fillContent(column(box, 2), m_content, nullptr);
    m_rows = box;
    m_column->addWidget(box);
}

// ---- Outline and pages ---------------------------------------------------------

void InspectorOutlineModel::setRows(std::vector<InspectorOutlineRow> rows) {
    // A different number of rows invalidates the indexes the view holds, so the model resets as a
    // whole. The move has to sit between the begin and end calls for the view to drop its old
    // state first.
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // Same entries, another current one: only the rows that changed repaint.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // When the current section moves from row 0 to row 1 of three, rows 0 and 1 differ and are
        // announced, and row 2 is skipped. A playback tick inside the same chapter announces
        // nothing.
        if (rows[index] == m_rows[index]) continue;
        m_rows[index] = std::move(rows[index]);
        // Written with this-> because the loop variable hides the model's index method.
        const QModelIndex changed = this->index(static_cast<int>(index));
        emit dataChanged(changed, changed);
    }
}

int InspectorOutlineModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant InspectorOutlineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
    const InspectorOutlineRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip gives the full title, which the delegate may have elided.
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole: return qs(row.title);
    // Font and colour alone mark the current row on screen; this text tells it to assistive
    // technology.
    case Qt::AccessibleDescriptionRole: return row.isCurrent ? QObject::tr("Current section") : QString();
    // Read by OutlineDelegate::paint as the number of pixels to move the title in.
    case Qt::UserRole: return row.indent;
    // Read by OutlineDelegate::initStyleOption to choose font and colour.
    case CurrentRole: return row.isCurrent;
    case KeyedItemModel::AccessibilityIdentifierRole: return qs(row.identifier);
    default: return {};
    }
}

int InspectorPageModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count; }

QVariant InspectorPageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_count) return {};
    switch (role) {
    case Qt::DisplayRole:
    // Rows count from 0 and page labels from 1, so row 0 reads "Page 1" and the last row of a
    // 5-page document, row 4, reads "Page 5". The identifier below takes the zero-based row.
    case Qt::AccessibleTextRole: return QObject::tr("Page %1").arg(static_cast<qlonglong>(index.row()) + 1);
    case KeyedItemModel::AccessibilityIdentifierRole: return qs(pageRowIdentifier(index.row()));
    default: return {};
    }
}

InspectorOutlineList::InspectorOutlineList(AppStateAreas& state, std::vector<DocumentOutline::Entry> entries, Follow follow,
                                           Binder& binder, InspectorActionCalls& calls, QWidget* parent)
    : QListView(parent), m_state(state), m_entries(std::move(entries)), m_follow(follow) {
    setObjectName(QStringLiteral("inspector.outline-list"));
    setAutomationIdentifier(this, InteractionID::Document::outline);
    styleList(*this);
    // setItemDelegate does not take ownership; the parent argument is what deletes the delegate
    // with the list.
    setItemDelegate(new OutlineDelegate(this));
    setModel(&m_model);
    connect(this, &QListView::clicked, this, [this, &calls](const QModelIndex& index) {
        // The target is looked up in the model's present rows at the time of the click, so it
        // matches what the user sees even after setRows has replaced them.
        const auto& rows = m_model.rows();
        if (index.row() < 0 || index.row() >= static_cast<int>(rows.size())) return;
        calls.jumpToOutlineEntry(rows[static_cast<std::size_t>(index.row())].target);
    });
    // Chapters of an audio file need this connection to follow its playhead. A document outline
    // does not depend on playback and skips it.
    if (m_follow == Follow::playhead)
        if (const auto& audio = state.viewers().audioViewerState())
            connect(audio.get(), &AudioViewerState::changed, this, [this] { refresh(); });
    binder.track(this, [this] { refresh(); });
    // Set once, because m_entries stays as it was passed in. The styling above has to come first,
    // since listHeight measures with it.
    setFixedHeight(listHeight(*this, static_cast<int>(m_entries.size())));
}

// Finds the current target from the source that m_follow names, then hands the complete list to
// the model, which works out the changed rows itself. The target stays empty when nothing is
// current.
void InspectorOutlineList::refresh() {
    std::optional<DocumentOutline::Target> current;
    if (m_follow == Follow::documentCurrent) {
        current = m_state.viewers().documentOutlineCurrent();
    } else {
        const InspectorViewerFacts facts = viewerFactsOf(m_state);
        current = currentChapterTarget(m_entries, facts.currentTime);
    }
    m_model.setRows(outlineList(m_entries, current));
}

InspectorPageList::InspectorPageList(int pageCount, InspectorActionCalls& calls, QWidget* parent)
    : QListView(parent), m_model(pageCount) {
    setObjectName(QStringLiteral("inspector.page-list"));
    setAutomationIdentifier(this, InteractionID::Document::pages);
    styleList(*this);
    setModel(&m_model);
    // This list has no delegate of its own, so its text colour comes from the palette. It is set
    // once, as page rows have no current state to tell apart.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this)));
    setPalette(palette);
    connect(this, &QListView::clicked, this,
            [&calls](const QModelIndex& index) { performInspectorAction(pageRowAction(index.row()), calls); });
    // The cap in listHeight keeps a 5,000-page document as tall as a 12-page one, and the rest
    // scrolls. The model is set by now, so the height of row 0 can be measured.
    setFixedHeight(listHeight(*this, pageCount));
}

// ---- Output --------------------------------------------------------------------

QWidget* inspectorOutputCard(AppStateAreas& state, const std::filesystem::path& folder) {
    // A failure in the card is both reported under the export area and put into the desktop
    // state's last error message. The callback holds state by reference, so state has to outlive
    // the card, which is returned without a parent for the caller to own.
    return new OutputInspectorCard(state.services().outputDestinations(), state.services().directoryChooser(), folder,
                                   [&state](const TovrinFailure& failure) {
                                       reportFailure(failure, TovrinErrorArea::export_);
                                       state.desktop().setLastErrorMessage(failure.errorDescription());
                                   });
}

}  // namespace tovrin
