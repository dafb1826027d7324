// The browser at a Moment Watch: showing a watch and coming back to the
// folder, the focused Moment remembered per watch, opening and stepping
// through a watch's Moments in the viewer (the next page loaded on the way),
// the click selection of Moment rows and the collapsed source groups.
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"

#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include <QPointer>

#include <algorithm>

namespace tovrin {

// The desktop, locations and merge areas arrive by reference and are owned elsewhere, while the
// services and links are taken by value and moved in.
MomentWatchesState::MomentWatchesState(DesktopState& desktop, LocationsState& locations, MergeState& merge,
                                       Services services, Links links, QObject* parent)
    : MomentWatchesModel(parent),
      m_desktop(desktop),
      m_locations(locations),
      m_merge(merge),
      m_services(std::move(services)),
      m_links(std::move(links)) {}

MomentWatchesState::~MomentWatchesState() = default;

// Null both at a folder and for a watch the controller has no state for. The pointer is borrowed:
// activating a watch or opening a Moment may replace the state, so look it up again after such a
// call instead of keeping it.
const MomentWatchLiveState* MomentWatchesState::currentMomentWatchState() const {
    const Uuid* watch = m_locations.libraryDestination().momentWatchID();
    return watch ? m_services.momentWatches->state(*watch) : nullptr;
}

// Searches the live matches for the focused identity and returns a copy of the match. A focus
// whose Moment has dropped out of the matches gives nullopt, just as having no focus does.
std::optional<MomentMatch> MomentWatchesState::selectedMomentMatch() const {
    const auto& focus = m_selectedMomentID.get();
    const MomentWatchLiveState* live = currentMomentWatchState();
    if (!focus || !live) return std::nullopt;
    for (const MomentMatch& match : live->matches)
        if (match.id() == *focus) return match;
    return std::nullopt;
}

// Takes its key from the current destination, so it has to run before the destination changes;
// afterwards the focus would be filed under the wrong watch or not at all. Having no focus erases
// the entry, and the next visit then starts at the first match.
void MomentWatchesState::rememberShownMomentFocus() {
    const Uuid* watch = m_locations.libraryDestination().momentWatchID();
    if (!watch) return;
    if (const auto& moment = m_selectedMomentID.get())
        m_selectedMomentByWatch.insert_or_assign(*watch, *moment);
    else
        m_selectedMomentByWatch.erase(*watch);
}

void MomentWatchesState::showMomentWatch(const Uuid& watchID) {
    // A watch without a state leaves everything as it was, including the current destination and
    // focus.
    if (!m_services.momentWatches->state(watchID)) return;
    const Uuid* shown = m_locations.libraryDestination().momentWatchID();
    // Showing the same watch again keeps the search text; coming from a folder or from another
    // watch clears it.
    if (!shown || *shown != watchID) setMomentSourceSearchText({});
    if (shown) rememberShownMomentFocus();
    // The flag is true when coming from a folder, so it must be worked out while the old
    // destination is still in place.
    m_links.leaveBrowserForWatch(!shown);

    m_locations.setLibraryDestination(LibraryDestination::momentWatch(watchID));
    m_services.momentWatches->setActiveWatchID(watchID);

    // Activation may have replaced the state; read it again.
    std::optional<MomentMatchID> focus;
    // With A, B and C loaded and B remembered, B gets the focus. If B is no longer among the
    // loaded matches, the first one, A, does; with no matches the focus stays empty.
    if (const MomentWatchLiveState* live = m_services.momentWatches->state(watchID)) {
        const auto remembered = m_selectedMomentByWatch.find(watchID);
        if (remembered != m_selectedMomentByWatch.end() &&
            std::any_of(live->matches.begin(), live->matches.end(),
                        [&](const MomentMatch& match) { return match.id() == remembered->second; }))
            focus = remembered->second;
        else if (!live->matches.empty())
            focus = live->matches.front().id();
    }
    setSelectedMomentID(std::move(focus));
    // The new watch starts with a focused row but no selected rows. Dropping the anchor as well
    // keeps a later Shift click from extending a range from a row of the previous watch.
    setSelectedMomentIDs({});
    m_momentSelectionAnchorID.reset();
    m_links.showBrowser();
}

void MomentWatchesState::showCurrentFolderDestination() {
    if (!m_locations.libraryDestination().momentWatchID()) return;
    setMomentSourceSearchText({});
    // The focus is stored while the destination still names the watch; the calls below replace
    // that destination and clear the focus.
    rememberShownMomentFocus();
    // Copied up front, so that the destination and the link at the end both get the folder as it
    // was before the switch.
    const URL folder = m_locations.currentFolder();
    m_locations.setLibraryDestination(LibraryDestination::directory(folder));
    m_services.momentWatches->setActiveWatchID(std::nullopt);
    setSelectedMomentID(std::nullopt);
    setSelectedMomentIDs({});
    m_momentSelectionAnchorID.reset();
    m_links.returnToFolder(folder);
}

// Unlike setSelectedMomentID, this also updates the focus remembered for the shown watch, and an
// empty id forgets it. At a folder only the focus itself changes. The id is moved in the last
// statement because the map needs it first.
void MomentWatchesState::setSelectedMoment(std::optional<MomentMatchID> id) {
    if (const Uuid* watch = m_locations.libraryDestination().momentWatchID()) {
        if (id)
            m_selectedMomentByWatch.insert_or_assign(*watch, *id);
        else
            m_selectedMomentByWatch.erase(*watch);
    }
    setSelectedMomentID(std::move(id));
}

void MomentWatchesState::openMomentMatch(const MomentMatch& match) {
    // Also stops a page that finishes loading after the browser has gone back to a folder from
    // opening a Moment there.
    if (!m_locations.isMomentWatchDestination()) return;
    // The focus moves before the viewer opens, and stepMomentMatch counts its next step from it.
    setSelectedMoment(match.id());
    m_links.showMatchTranscript(match);
    // Either sign is enough: a tag presentation that reports a transcript, or a single piece of
    // evidence taken from a transcript segment. A match with neither is opened as not transcribed.
    const bool transcribed =
        (match.tagPresentation && match.tagPresentation->hasTranscript) ||
        std::any_of(match.evidence.begin(), match.evidence.end(), [](const MomentEvidence& evidence) {
            return evidence.source == MomentEvidenceSource::transcriptSegment;
        });
    m_links.openDirectViewer(URL(match.mediaPath), match.interval.startSeconds(), true, transcribed);
}

// The result tells the viewer whether the watch has taken the step. It is false in the browser,
// without a live watch or focus, and when the focused Moment is not among the loaded matches.
bool MomentWatchesState::stepMomentMatch(int offset) {
    if (m_links.viewerMode() == ViewerMode::browser) return false;
    const MomentWatchLiveState* live = currentMomentWatchState();
    const auto& focus = m_selectedMomentID.get();
    if (!live || !focus) return false;
    const auto found = std::find_if(live->matches.begin(), live->matches.end(),
                                    [&](const MomentMatch& match) { return match.id() == *focus; });
    if (found == live->matches.end()) return false;

    // Signed 64-bit arithmetic lets a step before the first row be seen as negative: index 0 with
    // offset -1 gives -1, where an unsigned index would wrap to a huge value.
    const std::int64_t target = (found - live->matches.begin()) + static_cast<std::int64_t>(offset);
    if (target >= 0 && target < static_cast<std::int64_t>(live->matches.size())) {
        // A copy: opening may change the states the match lives in.
        openMomentMatch(MomentMatch(live->matches[static_cast<std::size_t>(target)]));
        return true;
    }
    // Only a forward step past the loaded matches asks for more, and only while a cursor says
    // there is another page. Stepping back from the first row loads nothing.
    if (offset >= 1 && live->nextCursor) {
        // Copied because the callback can run after this function has returned. The dereference
        // holds because a live state was found above, which takes a watch destination.
        const Uuid watch = *m_locations.libraryDestination().momentWatchID();
        // The old size is also the index of the first new match: with 50 loaded, the callback
        // opens matches[50], even if the offset was greater than 1.
        const std::size_t loaded = live->matches.size();
        // Becomes null if this object is destroyed while the page is loading, which the callback
        // checks first.
        QPointer<MomentWatchesState> self(this);
        m_services.momentWatches->loadNextPage(watch, [self, watch, loaded] {
            if (!self) return;
            // The state is looked up again, since the earlier pointer may be stale by now. If the
            // watch is gone or the page added nothing, no Moment opens.
            const MomentWatchLiveState* now = self->m_services.momentWatches->state(watch);
            if (now && now->matches.size() > loaded) self->openMomentMatch(MomentMatch(now->matches[loaded]));
        });
    }
    // Handled even when nothing opens, so the viewer does not walk the folder instead.
    return true;
}

void MomentWatchesState::updateMomentSelection(const MomentMatchID& clicked, const std::vector<MomentMatchID>& ordered,
                                               SelectionModifiers modifiers) {
    using Reducer = StickySelectionReducer;
    Qt::KeyboardModifiers keys;
    keys.setFlag(Qt::ControlModifier, modifiers.ctrl).setFlag(Qt::ShiftModifier, modifiers.shift);
    const Reducer::Gesture gesture = selectionGesture(keys);
    // Moment identities have no order of their own; the reducer runs over
    // their positions in one table of every identity it is given.
    std::vector<MomentMatchID> table;
    std::unordered_map<MomentMatchID, std::size_t> positions;
    // Gives each new identity the next free index and returns the known index for a repeated one.
    // With rows A, B, C and a selected but hidden X, the rows become 0, 1, 2 and X becomes 3, so
    // table[3] leads back to X.
    const auto position = [&](const MomentMatchID& id) {
        const auto [entry, added] = positions.try_emplace(id, table.size());
        if (added) table.push_back(id);
        return entry->second;
    };
    std::vector<std::size_t> orderedPositions;
    orderedPositions.reserve(ordered.size());
    // The visible rows go in first, so that, without duplicates, their positions follow the order
    // on screen.
    for (const MomentMatchID& id : ordered) orderedPositions.push_back(position(id));
    Reducer::State<std::size_t> state;
    for (const MomentMatchID& id : m_selectedMomentIDs.get()) state.selected.insert(position(id));
    if (m_momentSelectionAnchorID) state.anchor = position(*m_momentSelectionAnchorID);
    if (const auto& focus = m_selectedMomentID.get()) state.focus = position(*focus);
    state = Reducer::reduce(position(clicked), orderedPositions, std::move(state), gesture);

    std::unordered_set<MomentMatchID> selection;
    for (std::size_t selected : state.selected) selection.insert(table[selected]);
    // Selections in collapsed or filtered-out groups survive a click elsewhere.
    const std::unordered_set<MomentMatchID> shown(ordered.begin(), ordered.end());
    // Reads the old selection, so it must run before the setter below replaces it.
    for (const MomentMatchID& id : m_selectedMomentIDs.get())
        if (!shown.contains(id)) selection.insert(id);
    setSelectedMomentIDs(std::move(selection));
    m_momentSelectionAnchorID = state.anchor ? std::optional(table[*state.anchor]) : std::nullopt;
    // Goes through setSelectedMoment, so the focus a click leaves behind is also remembered for
    // the watch.
    setSelectedMoment(state.focus ? std::optional(table[*state.focus]) : std::nullopt);
}

// Replaces the whole selection and puts both anchor and focus on the first id given. An empty list
// clears the selection and the anchor but leaves the focus where it is.
void MomentWatchesState::selectMoments(const std::vector<MomentMatchID>& ids) {
    setSelectedMomentIDs(std::unordered_set<MomentMatchID>(ids.begin(), ids.end()));
    if (ids.empty()) {
        m_momentSelectionAnchorID.reset();
        return;
    }
    m_momentSelectionAnchorID = ids.front();
    setSelectedMomentID(ids.front());
}

// Drops whatever the given matches no longer contain. With A and B selected, A focused and matches
// B and C, the selection becomes B and the focus moves to B, the first match. An empty focus stays
// empty.
void MomentWatchesState::reconcileMomentSelection(const std::vector<MomentMatch>& matches) {
    std::unordered_set<MomentMatchID> ids;
    for (const MomentMatch& match : matches) ids.insert(match.id());
    std::unordered_set<MomentMatchID> kept;
    for (const MomentMatchID& id : m_selectedMomentIDs.get())
        if (ids.contains(id)) kept.insert(id);
    setSelectedMomentIDs(std::move(kept));
    if (m_momentSelectionAnchorID && !ids.contains(*m_momentSelectionAnchorID)) m_momentSelectionAnchorID.reset();
    const auto& focus = m_selectedMomentID.get();
    if (!focus || ids.contains(*focus)) return;
    setSelectedMomentID(matches.empty() ? std::nullopt : std::optional(matches.front().id()));
}

void MomentWatchesState::toggleMomentGroupSelection(const std::vector<MomentMatch>& group) {
    setSelectedMomentIDs(toggleGroupSelection(group, m_selectedMomentIDs.get()));
    // Toggling can deselect the anchor's row, and the anchor is not kept on a row outside the
    // selection.
    if (m_momentSelectionAnchorID && !m_selectedMomentIDs.get().contains(*m_momentSelectionAnchorID))
        m_momentSelectionAnchorID.reset();
}

bool MomentWatchesState::isMomentSourceCollapsed(const Uuid& watchID, const std::string& sourceID) const {
    const auto& collapsed = m_collapsedMomentSourceIDsByWatch.get();
    const auto found = collapsed.find(watchID);
    return found != collapsed.end() && found->second.contains(sourceID);
}

void MomentWatchesState::toggleMomentSourceCollapsed(const Uuid& watchID, const std::string& sourceID) {
    // Works on a copy and hands the whole map to the setter, because the property gives out its
    // value for reading only.
    auto collapsed = m_collapsedMomentSourceIDsByWatch.get();
    std::set<std::string>& sources = collapsed[watchID];
    // erase returns how many entries it removed: 1 means the source was collapsed and is now
    // expanded, 0 means it has to be added.
    if (!sources.erase(sourceID)) sources.insert(sourceID);
    setCollapsedMomentSourceIDsByWatch(std::move(collapsed));
}

void MomentWatchesState::setMomentSourcesCollapsed(const Uuid& watchID, const std::set<std::string>& sourceIDs,
                                                   bool collapsed) {
    auto all = m_collapsedMomentSourceIDsByWatch.get();
    // Replaces the watch's whole set instead of adding to it; passing false empties the set
    // whatever sourceIDs holds.
    all[watchID] = collapsed ? sourceIDs : std::set<std::string>{};
    setCollapsedMomentSourceIDsByWatch(std::move(all));
}

void MomentWatchesState::pruneCollapsedMomentSources(const Uuid& watchID, const std::set<std::string>& keptSourceIDs) {
    auto all = m_collapsedMomentSourceIDsByWatch.get();
    // Indexing creates an empty set for a watch that had none, so pruning such a watch is
    // harmless.
    std::set<std::string>& sources = all[watchID];
    std::erase_if(sources, [&](const std::string& source) { return !keptSourceIDs.contains(source); });
    setCollapsedMomentSourceIDsByWatch(std::move(all));
}

}  // namespace tovrin
