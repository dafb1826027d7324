/*
 * Carries input from a host view into the application state and the state's selection back into
 * rows. Rows are momentary positions, so waiting input is kept as item IDs and looked up again in
 * the model when it is applied. While the external-update depth is above zero, clicks, keyed
 * selections and activations queue in m_deferred, and endExternalUpdate replays them when the
 * outermost update ends. Drops take a separate path: dropTarget resolves destination and
 * operation, validateDrop shows them as feedback, and acceptDrop resolves them afresh before
 * performDrop hands over the files.
 */
#include "Tovrin/browserhost/browser_host_coordinator.h"

#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browserhost/browser_interaction_trace.h"
#include "Tovrin/volumes/volumes.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <algorithm>
#include <set>

namespace tovrin {

// Latin-1 maps each byte to the code point of the same value, so no byte sequence is rejected or
// merged with another: byte 0xE9 becomes U+00E9, and browserItemID turns it back into 0xE9.
// Decoding as UTF-8 would replace invalid bytes and could give two files one key.
QString browserItemKey(const std::filesystem::path& id) {
    const std::string& bytes = id.native();
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QVariant browserTagBadgeData(const FileItem& item, int role) {
    if (role != BrowserTagBadgeIdentifierRole && role != BrowserTagBadgeAccessibleTextRole) return {};
    // The badge shows exactly when it has something to say.
    const std::string help = item.tagBadge ? item.tagBadge->helpText() : std::string();
    // Tested before the role is told apart, so the identifier is reported only together with a
    // text.
    if (help.empty()) return {};
    if (role == BrowserTagBadgeIdentifierRole) return QString::fromUtf8(InteractionID::Browser::tagBadge);
    return QString::fromStdString(help);
}

// Exact only for keys made by browserItemKey; a character above U+00FF has no Latin-1 byte and
// would be lost.
std::filesystem::path browserItemID(const QString& key) {
    const QByteArray bytes = key.toLatin1();
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

namespace {

QVariant displayNameCell(const FileItem& item, int column, int role) {
    if (column == 0 && role == Qt::DisplayRole) return QString::fromStdString(item.displayName);
    return {};
}

}  // namespace

// A missing cell function, volume provider or positive column count is replaced here, so the other
// methods use m_volumes and m_model without checking them. A column count of 0 or -2 becomes 1.
BrowserHostCoordinatorBase::BrowserHostCoordinatorBase(AppStateAreas* appState, Model::Cell cell, int columns,
                                                       std::shared_ptr<const VolumeFactsProvider> volumes,
                                                       QObject* parent)
    : QObject(parent), m_appState(appState), m_calls(std::make_shared<BrowserHostStateCalls>()),
      m_volumes(volumes ? std::move(volumes) : std::make_shared<MountedVolumeFacts>()),
      m_model(std::make_unique<Model>([](const FileItem& item) { return browserItemKey(item.id); },
                                      cell ? std::move(cell) : Model::Cell(displayNameCell), std::max(1, columns))) {}

BrowserHostCoordinatorBase::~BrowserHostCoordinatorBase() = default;

// The source is a plain pointer and cannot tell when its object dies, so the lifetime object
// stands in for it. It must not outlive the source, and passing null for it turns viewport
// recording off.
void BrowserHostCoordinatorBase::setViewportSource(BrowserViewportReporting* source, QObject* lifetime) {
    m_viewportSource = source;
    m_viewportLifetime = lifetime;
}

// Null installs a default object, which keeps m_calls non-null for stateCalls() and the direct
// calls through it.
void BrowserHostCoordinatorBase::setStateCalls(std::shared_ptr<BrowserHostStateCalls> calls) {
    m_calls = calls ? std::move(calls) : std::make_shared<BrowserHostStateCalls>();
}

std::optional<int> BrowserHostCoordinatorBase::indexByID(const URL& id) const {
    const int row = m_model->rowOf(browserItemKey(id));
    return row < 0 ? std::nullopt : std::optional<int>(row);
}

std::vector<BrowserHostCoordinatorBase::URL> BrowserHostCoordinatorBase::updateItems(std::vector<FileItem> items) {
    m_model->apply(std::move(items));
    std::vector<URL> changed;
    changed.reserve(m_model->lastUpdatedIds().size());
    for (const QString& key : m_model->lastUpdatedIds()) changed.push_back(browserItemID(key));
    return changed;
}

std::optional<FileItem> BrowserHostCoordinatorBase::item(int index) const {
    if (index < 0 || index >= m_model->rowCount()) return std::nullopt;
    return m_model->itemAt(index);
}

// The state's IDs come in their own order, not in row order, hence the sort: IDs found at rows 5
// and 2 come back as 2, 5. Without a state the result is empty.
std::vector<int> BrowserHostCoordinatorBase::selectedIndexes() const {
    std::vector<int> rows;
    if (!m_appState) return rows;
    for (const URL& id : m_appState->browserSelection().selectedItemIDs())
        if (const int row = m_model->rowOf(browserItemKey(id)); row >= 0) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<BrowserHostCoordinatorBase::URL> BrowserHostCoordinatorBase::orderedURLs() const {
    std::vector<URL> ids;
    ids.reserve(m_model->ids().size());
    for (const FileItem& item : m_model->items()) ids.push_back(item.id);
    return ids;
}

SelectionModifiers BrowserHostCoordinatorBase::selectionModifiers(Qt::KeyboardModifiers modifiers) {
    return {modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)};
}

// Also runs from the destructor of ExternalUpdate, so leaving a nested scope only lowers the
// depth; the replay waits for the outermost one. With depth 2 and one click waiting, the first
// call returns at depth 1 and the second replays the click.
void BrowserHostCoordinatorBase::endExternalUpdate() {
    m_externalUpdateDepth = std::max(0, m_externalUpdateDepth - 1);
    if (m_externalUpdateDepth > 0 || m_deferred.empty()) return;
    std::vector<DeferredInput> deferred;
    // The queue is moved to a local before the replay, because a state call may start another
    // update and defer new input. That input then lands in m_deferred without invalidating this
    // loop.
    deferred.swap(m_deferred);
    if (m_appState) {
        for (const DeferredInput& input : deferred) {
            if (input.kind == DeferredInput::Kind::activation) {
                saveViewport();
                // Saving the viewport calls out of this class, and the state may be gone
                // afterwards, so the pointer is tested again before it is dereferenced. The other
                // branches and the direct input methods do the same.
                if (!m_appState) break;
                m_calls->activateSelectedItem(*m_appState);
                continue;
            }
            if (input.kind == DeferredInput::Kind::selection) {
                // What is still listed of it: the update may have taken some away.
                std::set<URL> listed;
                for (const URL& id : input.selection)
                    if (m_model->rowOf(browserItemKey(id)) >= 0) listed.insert(id);
                std::optional<FileItem> primary;
                if (!input.id.empty())
                    if (const int row = m_model->rowOf(browserItemKey(input.id)); row >= 0) primary = m_model->itemAt(row);
                // Used when the remembered primary was absent or has left the listing. The set is
                // ordered by path, so this picks the smallest listed path, which need not be the
                // topmost row.
                if (!primary && !listed.empty()) primary = m_model->itemAt(m_model->rowOf(browserItemKey(*listed.begin())));
                saveViewport();
                if (!m_appState) break;
                // Reached with an empty set too, when the update removed every item of the waiting
                // selection.
                m_calls->applyHostSelection(*m_appState, listed, primary);
                continue;
            }
            // The row is looked up by ID because the update may have moved the item: clicked at
            // row 3 with one item inserted above, it is now found at row 4.
            const int row = m_model->rowOf(browserItemKey(input.id));
            if (row < 0) continue;  // gone in the update
            saveViewport();
            if (!m_appState) break;
            // The order is read after the update, so a range extended with Shift follows the rows
            // now shown.
            m_calls->updateBrowserSelection(*m_appState, m_model->itemAt(row), orderedURLs(),
                                            selectionModifiers(input.modifiers));
        }
    }
    deferred.clear();
    if (m_deferred.empty()) m_deferred.swap(deferred);  // keeps the capacity
    // Called even if the state vanished during the replay; selectedIndexes then gives no rows.
    if (onDeferredPointerSelection) onDeferredPointerSelection(selectedIndexes());
}

std::optional<std::vector<int>> BrowserHostCoordinatorBase::pointerSelection(int index, Qt::KeyboardModifiers modifiers) {
    const auto clicked = item(index);
    if (!clicked) return std::nullopt;
    // From here on the click is known by its item ID, not its row, so it still means the same item
    // if the rows change before it is applied.
    if (m_externalUpdateDepth < 1) return applyPointerSelection(clicked->id, modifiers);
    m_deferred.push_back({DeferredInput::Kind::click, clicked->id, modifiers, {}});
    return std::nullopt;
}

// Returns the state's current selection as rows whether or not the click took effect, so the
// caller can always bring its view back in line with the state.
std::vector<int> BrowserHostCoordinatorBase::applyPointerSelection(const URL& id, Qt::KeyboardModifiers modifiers) {
    if (const int row = m_model->rowOf(browserItemKey(id)); row >= 0 && m_appState) {
        saveViewport();
        if (m_appState)
            m_calls->updateBrowserSelection(*m_appState, m_model->itemAt(row), orderedURLs(),
                                            selectionModifiers(modifiers));
    }
    return selectedIndexes();
}

void BrowserHostCoordinatorBase::nativeSelectionChanged(std::optional<int> primaryIndex, const std::vector<int>& rows) {
    // Writing the state's selection into the view makes the view report a change; without this
    // check that echo would be sent back to the state as user input.
    if (m_externalUpdateDepth > 0 || m_nativeSelectionSyncDepth >= 1) return;
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    std::set<URL> ids;
    for (int row : sorted)
        if (const auto listed = item(row)) ids.insert(listed->id);
    std::optional<FileItem> primary = primaryIndex ? item(*primaryIndex) : std::nullopt;
    // Without a valid primary the topmost listed row takes its place: for rows 7 and 3 that is row
    // 3. If no row is valid, the state receives an empty selection and no primary.
    if (!primary)
        for (int row : sorted)
            if ((primary = item(row))) break;
    saveViewport();
    if (m_appState) m_calls->applyHostSelection(*m_appState, ids, primary);
}

// Outside an update this is a plain native change. During one, only neighbouring selections merge:
// selections A and B, a click, then selection C leave B, the click and C in the queue, so a click
// still acts on the selection that preceded it.
void BrowserHostCoordinatorBase::deferKeyedSelection(std::optional<int> primaryIndex, const std::vector<int>& rows) {
    if (m_nativeSelectionSyncDepth >= 1) return;
    if (m_externalUpdateDepth < 1) return nativeSelectionChanged(primaryIndex, rows);
    DeferredInput input{DeferredInput::Kind::selection, URL(), Qt::NoModifier, {}};
    for (int row : rows)
        if (const auto listed = item(row)) input.selection.insert(listed->id);
    if (const auto primary = primaryIndex ? item(*primaryIndex) : std::nullopt) input.id = primary->id;
    // A later keyed selection replaces one still waiting right before it.
    if (!m_deferred.empty() && m_deferred.back().kind == DeferredInput::Kind::selection) m_deferred.back() = std::move(input);
    else m_deferred.push_back(std::move(input));
}

// Records an item ID with the offset instead of a row, since a row would point elsewhere once the
// listing changes. The lifetime is tested before the source is touched, and a leading row outside
// the model records nothing.
void BrowserHostCoordinatorBase::recordViewport(AppStateAreas& state) {
    if (!m_viewportLifetime || !m_viewportSource) return;
    const auto leading = m_viewportSource->leadingItemIndex(state.browserSelection().selectedItemID());
    if (!leading || *leading < 0 || *leading >= m_model->rowCount()) return;
    m_calls->recordBrowserViewport(state, m_model->itemAt(*leading).id, m_viewportSource->viewportOffset());
}

void BrowserHostCoordinatorBase::saveViewport() {
    if (m_appState) recordViewport(*m_appState);
}

void BrowserHostCoordinatorBase::handleDoubleClick() {
    // An update in flight may not yet show the state's selection, and a
    // click just before may still wait for it: the activation waits its turn
    // rather than being lost to a slow turn.
    if (m_externalUpdateDepth > 0) {
        // Only an activation directly at the end of the queue absorbs another: click, activation,
        // activation keeps one activation, while click, activation, click, activation keeps both.
        if (m_deferred.empty() || m_deferred.back().kind != DeferredInput::Kind::activation)
            m_deferred.push_back({DeferredInput::Kind::activation, URL(), Qt::NoModifier, {}});
        return;
    }
    saveViewport();
    if (m_appState) m_calls->activateSelectedItem(*m_appState);
}

// ---- Drops

std::optional<BrowserHostCoordinatorBase::URL> BrowserHostCoordinatorBase::dropDestination(std::optional<int> index) const {
    if (!m_appState || !m_appState->fileActions().canAcceptBrowserDrops()) return std::nullopt;
    if (!index) return m_appState->locationsDestination().currentFolder();
    // A row holding a file gives no destination; it does not fall back to the current folder.
    const auto target = item(*index);
    if (!target || !target->isDirectory) return std::nullopt;
    return target->url;
}

std::optional<LibraryDropOperation> BrowserHostCoordinatorBase::dropOperation(const BrowserDragInfo& drag,
                                                                              const URL& destination) const {
    return browserDropOperation(drag, destination, *m_volumes);
}

void BrowserHostCoordinatorBase::updateDropFeedback(std::optional<LibraryDropOperation> operation,
                                                    const std::optional<URL>& destination) {
    if (!m_appState) return;
    std::optional<std::string> text;
    if (operation && destination) text = browserDropFeedbackText(*operation, *destination);
    // Set only when the text differs, so repeated drag moves over one target do not write the same
    // feedback again.
    if (m_appState->fileActions().browserDropFeedback() != text)
        m_appState->fileActions().setBrowserDropFeedback(std::move(text));
}

bool BrowserHostCoordinatorBase::performDrop(const BrowserDragInfo& drag, const URL& destination,
                                             LibraryDropOperation operation) {
    if (drag.files.empty() || !m_appState) return false;
    // Checked here as well because performDrop takes its destination from the caller, which need
    // not have come through dropTarget. A refusal leaves the feedback as it is.
    if (isRefusedDropDestination(drag.files, destination, operation)) return false;
    updateDropFeedback(std::nullopt, std::nullopt);
    m_calls->transferDroppedItems(*m_appState, drag.files, destination, operation);
    return true;
}

void BrowserHostCoordinatorBase::dragSessionEnded(int operationMask) {
    if (!m_appState) return;
    updateDropFeedback(std::nullopt, std::nullopt);
    // A bit test, since the argument is a mask: 3 (copy and move) & 2 gives 2 and refreshes, 1
    // (copy) & 2 gives 0 and does not.
    if ((operationMask & Qt::MoveAction) != 0) m_calls->refreshCurrentDestination(*m_appState);
}

void BrowserHostCoordinatorBase::onActivationKey() { handleDoubleClick(); }

// Unlike an activation, the key is dropped during an update, not queued, so a deletion never runs
// later against a selection that has changed meanwhile.
void BrowserHostCoordinatorBase::onDeleteKey() {
    if (externalUpdateDepth() > 0 || !appState()) return;
    stateCalls().requestMoveToTrash(*appState(), CullingSource::browser);
}

void BrowserHostCoordinatorBase::onClearSelection() {
    if (externalUpdateDepth() > 0) return;
    saveViewport();
    if (appState()) stateCalls().selectSingleItem(*appState(), std::nullopt);
}

std::vector<int> BrowserHostCoordinatorBase::onMoveSelection(int row, bool extend) {
    const auto target = item(row);
    if (externalUpdateDepth() > 0 || !target || !appState()) return {};
    saveViewport();
    if (!appState()) return {};
    // Extending passes the modifiers of a Shift click without Ctrl, so keyboard and pointer ranges
    // go through the same state call.
    if (extend)
        stateCalls().updateBrowserSelection(*appState(), *target, orderedURLs(), {false, true});
    else
        stateCalls().focusBrowserItem(*appState(), *target);
    return selectedIndexes();
}

std::optional<int> BrowserHostCoordinatorBase::activeSelectionIndex() const {
    if (!appState() || !appState()->browserSelection().selectedItemID()) return std::nullopt;
    return indexByID(*appState()->browserSelection().selectedItemID());
}

std::optional<BrowserHostDropTarget> BrowserHostCoordinatorBase::dropTarget(std::optional<int> row,
                                                                          const BrowserDragInfo& drag) const {
    // A row outside the model counts as the background: with 10 items, rows -1 and 10 both lead to
    // the current folder, and onRow is left empty.
    if (row && (*row < 0 || *row >= model().rowCount())) row.reset();
    const auto destination = dropDestination(row);
    const auto operation = destination ? dropOperation(drag, *destination) : std::nullopt;
    if (!destination || !operation) return std::nullopt;
    return BrowserHostDropTarget{*destination, *operation, row};
}

std::optional<BrowserHostDropTarget> BrowserHostCoordinatorBase::validateDrop(std::optional<int> row,
                                                                              const BrowserDragInfo& drag) {
    const auto target = dropTarget(row, drag);
    if (target)
        updateDropFeedback(target->operation, target->destination);
    else
        updateDropFeedback(std::nullopt, std::nullopt);
    return target;
}

// Resolves the target again instead of reusing the last validateDrop result, as the listing or the
// state may have changed since the drag last moved.
bool BrowserHostCoordinatorBase::acceptDrop(std::optional<int> row, const BrowserDragInfo& drag) {
    const auto target = dropTarget(row, drag);
    return target && performDrop(drag, target->destination, target->operation);
}

void BrowserHostCoordinatorBase::dragExited() { updateDropFeedback(std::nullopt, std::nullopt); }

}  // namespace tovrin
