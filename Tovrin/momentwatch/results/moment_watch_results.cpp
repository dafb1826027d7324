/*
 * Computes the results one view needs, keeps them until their inputs change, and drives the list's
 * paging and reveal scrolling. computeMomentWatchResults runs the presentation steps in sequence,
 * and MomentWatchResultsCache calls it only when its key differs. MomentWatchPaging counts what is
 * on screen and raises a loading flag that stays up until loadFinished. MomentReveal shares its
 * run with timer callbacks through weak references, so a callback may safely fire after the reveal
 * is gone.
 */
#include "Tovrin/momentwatch/results/moment_watch_results.h"

#include <algorithm>

namespace tovrin {

std::vector<MomentMatchID> orderedVisibleMomentIDs(const std::vector<MomentMatch>& sorted,
                                                   const std::vector<MomentWatchSourceGroup>& filteredGroups,
                                                   const std::set<std::string>& collapsed, BrowserMode mode) {
    std::vector<MomentMatchID> ids;
    // The gallery takes the sorted order as it is, ignoring search and collapsed groups.
    if (mode == BrowserMode::gallery) {
        ids.reserve(sorted.size());
        for (const MomentMatch& match : sorted) ids.push_back(match.id());
        return ids;
    }
    // Order here is by group, not by the sort alone: sorted A1, B1, A2 gives A1, A2, B1, and with
    // A collapsed only B1.
    for (const MomentWatchSourceGroup& group : filteredGroups) {
        if (collapsed.contains(group.mediaPath)) continue;
        for (const MomentMatch& match : group.matches) ids.push_back(match.id());
    }
    return ids;
}

MomentWatchResults computeMomentWatchResults(const MomentWatchLiveState* state,
                                             const MomentWatchResultsSettings& settings,
                                             const FileNameCollator& names) {
    namespace P = MomentWatchPresentation;
    MomentWatchResults out;
    if (!state) return out;
    // Each step reads the output of the one before, so the order of these calls is fixed.
    out.sorted = P::sortedMatches(state->matches, settings.sort, settings.reversed, names);
    out.groups = P::sourceGroups(out.sorted);
    out.filteredGroups = P::filterSourceGroups(out.groups, settings.searchText);
    out.sections = P::sections(out.filteredGroups);
    out.orderedVisibleIDs = orderedVisibleMomentIDs(out.sorted, out.filteredGroups, settings.collapsed, settings.mode);
    // Outside the gallery the strip items stay empty.
    if (settings.mode == BrowserMode::gallery) out.stripItems = galleryStripItems(out.sections);
    return out;
}

const MomentWatchResults& MomentWatchResultsCache::results(const MomentWatchLiveState* state,
                                                           const MomentWatchResultsSettings& settings) {
    // The key stands in for the Moments themselves, which are not compared: new content shows up
    // only if the watch, revision, count or settings change too. A null state has a key of its
    // own, so its empty results are cached as well.
    const Key key{state ? std::optional(state->definition.id()) : std::nullopt,
                  state ? state->evaluatedRevision : std::nullopt, state ? state->matches.size() : 0, settings};
    if (m_key == key) return m_results;
    m_results = computeMomentWatchResults(state, settings, m_names);
    // Stored after the computation, so if that throws, the old key still matches the old results.
    m_key = key;
    ++m_computations;
    return m_results;
}

// ---- Paging

bool MomentWatchPaging::check(const Context& context) {
    // The loading flag allows one request at a time. Once it is set below, the caller must report
    // loadFinished, or no further page is asked for.
    if (m_isLoadingNextPage || !context.isWatchDestination || !context.hasNextCursor || !context.lastSorted) return false;
    if (!m_onScreen.contains(*context.lastSorted)) return false;
    m_isLoadingNextPage = true;
    return true;
}

bool MomentWatchPaging::momentAppeared(const MomentMatchID& id, const Context& context) {
    // Recorded before the check, which requires the last Moment to be on screen.
    m_onScreen.insert(id);
    return context.lastSorted == id && check(context);
}

void MomentWatchPaging::momentDisappeared(const MomentMatchID& id) {
    // Erases one occurrence, not every equal id. If a header and a row both reported the Moment,
    // the count is 2, and losing one still leaves it on screen.
    if (const auto found = m_onScreen.find(id); found != m_onScreen.end()) m_onScreen.erase(found);
}

bool MomentWatchPaging::sourceGroupAppeared(const MomentWatchSourceGroup& group, const Context& context) {
    if (group.matches.empty()) return false;
    return momentAppeared(group.matches.back().id(), context);
}

// The group must end in the same Moment as when it appeared, or the counts no longer balance.
void MomentWatchPaging::sourceGroupDisappeared(const MomentWatchSourceGroup& group) {
    if (!group.matches.empty()) momentDisappeared(group.matches.back().id());
}

bool MomentWatchPaging::liveStateChanged(const Context& context) { return check(context); }

// ---- Reveal

struct MomentReveal::Run {
    MomentMatchID id;
    Scroll scroll;
    After after;
    std::function<void()> step;  // holds the run weakly: a pending wait never keeps it alive
    int done = 0;
    bool cancelled = false;

    void scrollOnce() {
        if (done >= kScrolls) return;
        // Counted before the call, so a callback that cancels from inside sees this scroll as
        // done.
        ++done;
        scroll(id);
    }
};

MomentReveal::MomentReveal(MomentMatchID id, Scroll scroll, After after)
    : m_run(std::make_shared<Run>(Run{std::move(id), std::move(scroll), std::move(after), {}})) {}

// Destroying the reveal drops the remaining scrolls, whereas cancel runs them.
MomentReveal::~MomentReveal() = default;

void MomentReveal::start() {
    // A second start does nothing. The first scrolls at once and then at about 70, 140 and 210 ms.
    if (m_run->done > 0) return;
    // Each wait schedules the next, so a cancel in between shortens the rest.
    const std::weak_ptr<Run> weak = m_run;
    m_run->step = [weak] {
        // The strong reference keeps the run alive for this step, even if the scroll callback
        // destroys the reveal.
        const auto run = weak.lock();
        if (!run || run->cancelled) return;
        run->scrollOnce();
        if (run->done < kScrolls) run->after(kInterval, run->step);
    };
    m_run->scrollOnce();
    // Tested again because the scroll callback may have cancelled and used up the count.
    if (m_run->done < kScrolls) m_run->after(kInterval, m_run->step);
}

void MomentReveal::cancel() {
    if (m_run->cancelled) return;
    // Set first, so a wait still pending finds it and does nothing. Cancelling after 2 scrolls
    // runs 2 more here; a reveal not yet started runs none.
    m_run->cancelled = true;
    while (m_run->done > 0 && m_run->done < kScrolls) m_run->scrollOnce();
}

int MomentReveal::scrollsDone() const { return m_run->done; }

}  // namespace tovrin
