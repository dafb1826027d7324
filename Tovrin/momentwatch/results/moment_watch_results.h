#pragma once
// The derived results of the Moment Watch on display, computed once per
// change of what they depend on and shared by every reader: the sorted
// Moments, their source groups, the groups the source search keeps, the
// display sections, the ordered ids the user can reach, and the gallery
// strip's items. Beside them the paging check and the repeated reveal that
// the lists run.
//
//   MomentWatchResultsCache cache;
//   const MomentWatchResults& results = cache.results(appState.currentMomentWatchState(), settings);
//   keys.setOrder(results.orderedVisibleIDs);   // the same object until an input changes
//
// Main thread (the cache and the paging check hold state); the functions are pure.

#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"
#include "Tovrin/momentwatch/results/moment_presentation.h"
#include "Tovrin/momentwatch/results/moment_watch_presentation.h"

#include "TovrinInteractionTypes/browser_mode.h"
#include "TovrinInteractionTypes/browser_sort.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovrin {

// What the application state's browser settings contribute.
struct MomentWatchResultsSettings {
    BrowserSort sort = BrowserSort::name;
    bool reversed = false;
    std::string searchText;
    std::set<std::string> collapsed;  // the shown watch's collapsed media paths
    BrowserMode mode = BrowserMode::table;
    friend bool operator==(const MomentWatchResultsSettings&, const MomentWatchResultsSettings&) = default;
};

struct MomentWatchResults {
    std::vector<MomentMatch> sorted;
    std::vector<MomentWatchSourceGroup> groups;          // all sources
    std::vector<MomentWatchSourceGroup> filteredGroups;  // the ones the source search keeps
    std::vector<MomentWatchPresentation::ResultSection> sections;  // of the filtered groups
    std::vector<MomentMatchID> orderedVisibleIDs;
    std::vector<GalleryStripItem> stripItems;
    friend bool operator==(const MomentWatchResults&, const MomentWatchResults&) = default;
};

// In the gallery every sorted Moment; otherwise the filtered groups'
// Moments, group after group, without the collapsed groups.
std::vector<MomentMatchID> orderedVisibleMomentIDs(const std::vector<MomentMatch>& sorted,
                                                   const std::vector<MomentWatchSourceGroup>& filteredGroups,
                                                   const std::set<std::string>& collapsed, BrowserMode mode);

// Everything from scratch; no state gives empty results.
MomentWatchResults computeMomentWatchResults(const MomentWatchLiveState* state,
                                             const MomentWatchResultsSettings& settings,
                                             const FileNameCollator& names);

class MomentWatchResultsCache {
public:
    MomentWatchResultsCache() = default;
    explicit MomentWatchResultsCache(FileNameCollator names) : m_names(std::move(names)) {}

    // Recomputed only when the watch, its evaluated revision, its Moment
    // count or the settings differ from the last call; the reference stays
    // valid until the next call that recomputes.
    const MomentWatchResults& results(const MomentWatchLiveState* state, const MomentWatchResultsSettings& settings);
    // How many times results were computed (for tests and benchmarks).
    std::size_t computations() const { return m_computations; }

private:
    struct Key {
        std::optional<Uuid> watch;
        std::optional<std::int64_t> revision;
        std::size_t count = 0;
        MomentWatchResultsSettings settings;
        friend bool operator==(const Key&, const Key&) = default;
    };
    FileNameCollator m_names;
    std::optional<Key> m_key;
    MomentWatchResults m_results;
    std::size_t m_computations = 0;
};

// The next-page check of one results view: a page is asked for when the
// last sorted Moment comes on screen (or its group's header does), the
// destination is a watch and the state has a next cursor, one load at a
// time; while the last Moment stays on screen every change of the live state
// asks again (a request the controller dropped during an evaluation is
// repeated once it is over).
class MomentWatchPaging {
public:
    struct Context {
        std::optional<MomentMatchID> lastSorted;
        bool isWatchDestination = false;
        bool hasNextCursor = false;
    };

    // True when the caller should start the load now (the flag is set).
    bool momentAppeared(const MomentMatchID& id, const Context& context);
    void momentDisappeared(const MomentMatchID& id);
    // A header hands on its group's last Moment; nothing for an empty group.
    bool sourceGroupAppeared(const MomentWatchSourceGroup& group, const Context& context);
    void sourceGroupDisappeared(const MomentWatchSourceGroup& group);
    bool liveStateChanged(const Context& context);
    // Whatever the outcome of the load.
    void loadFinished() { m_isLoadingNextPage = false; }

    bool isLoadingNextPage() const { return m_isLoadingNextPage; }

private:
    bool check(const Context& context);

    std::unordered_multiset<MomentMatchID> m_onScreen;
    bool m_isLoadingNextPage = false;
};

// Scrolling a Moment to the centre four times, 0.07 s apart, so that a list
// still laying itself out ends on it. The waits run on the injected timer;
// cancelling runs the scrolls that remain at once.
class MomentReveal {
public:
    static constexpr int kScrolls = 4;
    static constexpr std::chrono::milliseconds kInterval{70};

    using Scroll = std::function<void(const MomentMatchID&)>;
    // Calls the function once after the delay (a single-shot timer).
    using After = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

    MomentReveal(MomentMatchID id, Scroll scroll, After after);
    ~MomentReveal();
    MomentReveal(const MomentReveal&) = delete;
    MomentReveal& operator=(const MomentReveal&) = delete;

    void start();
    void cancel();
    int scrollsDone() const;
    bool isFinished() const { return scrollsDone() == kScrolls; }

private:
    struct Run;
    std::shared_ptr<Run> m_run;
};

}  // namespace tovrin
