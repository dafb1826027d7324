#pragma once
// The transcript sidebar's own state without widgets: which file's rows are
// loaded or loading, reloading when the index changes the file's transcript,
// the find text settling after a pause, stepping through matches, Select All,
// what a row click does and what a row's menu holds. The widgets draw it.
//
//   TranscriptSidebarModel model(interaction, [&](const std::string& path) {
//       return coordinator.transcriptSegments(path);
//   });
//   model.setMediaURL(path);          // loads; a reload keeps the rows on screen
//   model.corpusChanged(change);      // reloads when the change touches the file
//   model.setSearchText("budget");    // settles 0.15 s later on the injected timer
//   model.stepMatch(+1);              // wraps; reveals the match
//   model.submitFind(false);          // Return: applies an unsettled text at once, else the next match
//
// A load's answer, and a presentation rebuilt off the main thread, are
// applied on the main thread only while their generation is current. Main
// thread only.

#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/search/search.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/tags/viewer_tag_range.h"
#include "Tovrin/transcriptpanel/transcript_find_status.h"
#include "Tovrin/transcriptpanel/transcript_panel_interaction.h"
#include "Tovrin/transcriptpanel/transcript_presentation.h"
#include "Tovrin/transcripts/transcript_corpus_change.h"
#include "Tovrin/transcripts/transcript_status.h"

#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

// The identity of one load: the file and the reload revision.
struct TranscriptLoadRequest {
    std::optional<std::filesystem::path> url;
    std::uint64_t revision = 0;
    friend bool operator==(const TranscriptLoadRequest&, const TranscriptLoadRequest&) = default;
};

// "TranscriptPerformance": the "Transcript load", "Row tokenization" and "Presentation build" intervals.
std::shared_ptr<const Signposter> transcriptPerformanceSignposter();

// One prepared search document per segment, in order, inside "Row tokenization".
std::vector<CanonicalSearchPreparedFields> tokenizeRows(const std::vector<TranscriptSegment>& segments,
                                                        const Signposter& signposter = *transcriptPerformanceSignposter());

// The symlink-resolved path of the file, or its absolute path when it is gone.
std::string canonicalMediaPathOf(const std::filesystem::path& media);

// What a finished tap on a row does.
struct TranscriptRowTap {
    bool plays = false;
    SelectionClickModifier modifier = SelectionClickModifier::plain;  // when it selects
    friend bool operator==(const TranscriptRowTap&, const TranscriptRowTap&) = default;
};
// A double tap plays whatever is held; a single tap within the time column
// (plus 8 points) plays unless Shift or Ctrl is held; otherwise it selects,
// Ctrl toggling and Shift extending.
TranscriptRowTap transcriptRowTap(bool isDoubleTap, double x, double timeColumnWidth, Qt::KeyboardModifiers held);

// "Selected", "Focused", "Activated", "Current" for the flags that hold.
std::string transcriptRowAccessibilityValue(bool isSelected, bool isFocused, bool isActivated, bool isCurrent);

// The tagged ranges a row from start to start + duration overlaps, in order:
// a range overlaps when it starts before the row ends and ends after it
// starts; a point range when it lies within the row, ends included.
std::vector<ViewerTagRange> tagRangesOverlapping(const TranscriptSegment& row, const std::vector<ViewerTagRange>& ranges);
// "Tag, Other (00:01.50–00:03.00)", or "Moment (…)" without tag names; a
// point range shows one time.
std::string rangeMenuTitle(const ViewerTagRange& range);
// The range a submenu's actions act on: a point range widened by a second
// each way within the media when its duration is known.
MomentInterval rangeMenuOutputRange(const MomentInterval& range, double mediaDuration);

// The row menu's entries from the top; those whose inputs are missing are left out.
struct TranscriptRowMenuEntry {
    enum class Kind { tags = 1, taggedRange, exportSegment, copyText, copyQuote };
    Kind kind = Kind::copyText;
    std::string title;
    std::string identifier;               // empty when none
    std::optional<ViewerTagRange> range;  // taggedRange only
    friend bool operator==(const TranscriptRowMenuEntry&, const TranscriptRowMenuEntry&) = default;
};
struct TranscriptRowMenuInputs {
    bool hasTagRanges = false;  // onTagRanges is set
    bool hasClipExports = false;
    bool hasMediaURL = false;
    bool hasUserTags = false;
    std::vector<ViewerTagRange> tagRanges;
};
std::vector<TranscriptRowMenuEntry> rowContextMenu(const TranscriptSegment& row, const TranscriptRowMenuInputs& inputs);

// The citation "Copy Quote" puts on the clipboard: the rows' texts by runs
// of neighbouring indexes, each with the file name and its first time; none
// without a media file or rows.
std::optional<std::string> transcriptQuote(const std::vector<TranscriptSegment>& rows,
                                           const std::optional<std::filesystem::path>& media);

// The rows "Tags…" tags: the selection when it holds the row, else the row.
std::set<std::int64_t> tagRowIDs(const std::set<std::int64_t>& selected, std::int64_t row);

// The rows at least 90% visible. A plain record: writing it redraws nothing.
struct TranscriptScrollTracker {
    std::set<std::int64_t> visibleIDs;
    double timeColumnWidth = 0;
};

// Where a reveal puts its row: a quarter of the way down, centred, or moved
// by the least amount that shows it.
enum class TranscriptScrollAnchor { followPosition = 1, center, leastAmount };
struct TranscriptScrollCommand {
    std::int64_t id = 0;
    TranscriptScrollAnchor anchor = TranscriptScrollAnchor::followPosition;
    bool animated = true;
    friend bool operator==(const TranscriptScrollCommand&, const TranscriptScrollCommand&) = default;
};
// "follow" then x 0.5 y 0.25, "center" or "least", and " animated" when it is.
std::string describeScrollCommand(const TranscriptScrollCommand& command);

// "Following" or "Paused", the current row id and the last activated one (-1: none).
std::string transcriptPanelHeaderValue(bool following, std::optional<std::int64_t> current,
                                       std::optional<std::int64_t> activated);

// Why a panel without rows has none: no media, the file's status (none when
// absent), and whether the folder transcribes. The caller looks the status up
// under the loaded file's canonical path.
std::string noTranscriptMessage(bool hasMedia, const std::optional<TranscriptStatus>& status,
                                bool isFolderTranscriptionEnabled);
// The title above it: "Transcript Unavailable" when the file's sidecar
// cannot be read, else "No Transcript".
std::string noTranscriptTitle(bool hasMedia, const std::optional<TranscriptStatus>& status);

class TranscriptSidebarModel final : public ObservableObject {
    Q_OBJECT
public:
    using SegmentSource = std::function<QFuture<std::vector<TranscriptSegment>>(const std::string& path)>;
    enum Key : PropertyId {
        segmentsKey = 1,
        loadingKey,
        searchTextKey,
        settledSearchTextKey,
        activeMatchKey,
        canonicalPathKey,
        revisionKey,
        presentationKey,
        scrollTargetKey,
        followsDuringSearchKey,
        followSuspendedKey,
        findFocusKey,
        followsPlaybackKey,
        queryPendingKey,
        presentationGenerationKey,
        presentationRevisionKey,
        matchRangesKey,
        matchesOnlyKey,
    };
    static constexpr std::chrono::milliseconds kSettleDelay{150};

    // The interaction is the host's and outlives the model.
    TranscriptSidebarModel(TranscriptPanelInteraction& interaction, SegmentSource source,
                           std::shared_ptr<ContinuousDelayTimer> timer = makePreciseContinuousDelayTimer(),
                           QObject* parent = nullptr);
    ~TranscriptSidebarModel() override;

    TranscriptPanelInteraction& interaction() const { return m_interaction; }
    // Tests and benchmarks read the intervals from their own sink.
    void setSignposter(std::shared_ptr<const Signposter> signposter) { m_signposter = std::move(signposter); }

    // Inputs.
    void setMediaURL(std::optional<std::filesystem::path> media);
    const std::optional<std::filesystem::path>& mediaURL() const { return m_mediaURL; }
    void setTagRanges(std::vector<ViewerTagRange> ranges);
    void setTagMatchRows(std::vector<UserTagTranscriptDecoration> rows);
    void setOnSearchMatches(std::function<void(const std::vector<TranscriptMatchMark>&)> f) { m_onMatches = std::move(f); }

    // State.
    const std::vector<TranscriptSegment>& segments() const { return m_segments.get(); }
    const std::vector<CanonicalSearchPreparedFields>& preparedDocuments() const { return *m_prepared; }
    bool isLoading() const { return m_loading.get(); }
    const std::string& searchText() const { return m_searchText.get(); }
    const std::string& settledSearchText() const { return m_settled.get(); }
    int activeMatchPosition() const { return m_activeMatch.get(); }
    const std::optional<std::string>& canonicalMediaPath() const { return m_canonicalPath.get(); }
    std::uint64_t transcriptLoadRevision() const { return m_revision.get(); }
    const TranscriptPresentation& presentation() const { return m_presentation.get(); }
    std::optional<std::int64_t> scrollTargetID() const { return m_scrollTarget.get(); }
    bool followsPlaybackDuringSearch() const { return m_followsDuringSearch.get(); }
    bool isFollowSuspended() const { return m_followSuspended.get(); }
    double timeColumnWidth() const { return m_tracker.timeColumnWidth; }
    int findFocusRequest() const { return m_findFocus.get(); }
    TranscriptLoadRequest loadRequest() const { return {m_mediaURL, m_revision.get()}; }
    // Loads whose answer was applied (tools wait on it).
    std::uint64_t appliedLoadCount() const { return m_appliedLoads; }
    // The rows on display: only the matches while a search with "matches
    // only" is on, else every loaded row.
    const std::vector<TranscriptSegment>& displayedSegments() const;
    void setShowsMatchesOnly(bool on);
    bool showsMatchesOnly() const { return m_matchesOnly.get(); }

    // Rebuilds requested and applied; a requested one not yet applied is pending.
    std::uint64_t presentationGeneration() const { return m_generation.get(); }
    std::uint64_t presentationRevision() const { return m_revisionApplied.get(); }
    bool isRebuildPending() const { return m_generation.get() != m_appliedGeneration; }
    // The typed text has not settled yet.
    bool isQueryPending() const { return m_queryPending.get(); }
    // Return (Shift+Return: backward) in the find field: an unsettled text
    // is applied at once without stepping; otherwise the next (previous) match.
    void submitFind(bool backward);
    // Escape in the find field: empties it; true when it was empty already
    // and the row list takes the keyboard focus.
    bool cancelFind();
    void clearSearch() { setSearchText({}); }
    // Selects every match, anchor and focus on the last; the list then takes the focus.
    void selectAllMatches();
    // The matches' padded, merged Moments, recomputed after every applied
    // rebuild and whenever the padding or the media length changes.
    const std::vector<ClipRange>& matchRanges() const { return m_matchRanges.get(); }
    void setMatchRangeInputs(double paddingSeconds, double mediaDuration);
    // The find text a transcript copy export keeps to: only while the rows
    // shown are its matches.
    std::optional<std::string> exportQuery() const;
    // The find row, action row and footer as they stand.
    TranscriptFindView findView(bool hasClipExports) const;

    // Shows these rows now as the current file's, over any load still
    // running (tools, tests and hosts without an index).
    void showSegments(std::vector<TranscriptSegment> segments);
    // Raises the revision, which reloads the same file.
    void reload();
    // A change of the coordinator's latest corpus change.
    void corpusChanged(const std::optional<TranscriptCorpusChange>& change);
    void setSearchText(std::string text);
    void stepMatch(int step);
    void requestFindFocus() { m_findFocus.increment(); }
    // Select All (the matches during a search); true when the list should take the keyboard focus.
    bool selectAllRows();
    // Playing from a row: focus and activation move to it, following
    // resumes; the start to seek to.
    double playFromSegment(std::int64_t id, double startSeconds);
    // A row reports its time label's width; the column only grows between loads.
    void recordTimeColumnWidth(double width);

    // Following playback. The current row is the caller's presentation's
    // segmentIndex at the playback time, handed in, never kept here.
    bool followsPlayback() const { return m_followsPlayback.get(); }
    // Following acts: on, not suspended, and outside a search or allowed during it.
    bool followActs() const;
    // "following", "suspended" or "off".
    std::string followStateName() const;
    std::string headerValue(std::optional<std::int64_t> current) const;
    const TranscriptScrollTracker& scrollTracker() const { return m_tracker; }
    // The rows at least 90% visible; the page size follows them.
    void updateVisibleRows(std::set<std::int64_t> ids);
    // The current row changed: the scroll it needs, if any.
    std::optional<TranscriptScrollCommand> revealFollowedRow(std::optional<std::int64_t> current, bool reduceMotion);
    // scrollTargetID changed: clears it, so the same row asked again fires
    // again; the scroll it needs, if any.
    std::optional<TranscriptScrollCommand> revealRequestedRow(bool reduceMotion);
    void toggleFollowPlayback(std::optional<std::int64_t> current);
    void jumpToCurrent(std::optional<std::int64_t> current);
    void handleExternalScrollRequest(double seconds);
    // The user's own scrolling; the reveals' scrolling never comes here.
    void suspendFollowOnUserScroll() {
        if (!m_followSuspended.get()) m_followSuspended.set(true);
    }
    // The interaction's focus moved: suspends unless onto the current or last
    // activated row; the scroll that shows the focus, if any.
    std::optional<TranscriptScrollCommand> followKeyboardFocus(std::optional<std::int64_t> current);
    void resumeFollowOnActivation();

    // What the menus are offered.
    bool publishesFindActions() const { return !m_segments.get().empty(); }
    bool findActionsCanStep() const { return !m_presentation.get().matchIDs.empty(); }
    bool publishesTagAction(bool hasOnTagRanges) const;

private:
    void loadTranscript();
    // `built`: the presentation the load built off the GUI thread, when its inputs are still current.
    void apply(std::uint64_t generation, std::vector<TranscriptSegment> segments,
               std::vector<CanonicalSearchPreparedFields> prepared,
               std::optional<TranscriptPresentation> built = std::nullopt, bool buildAtOnce = false);
    void showEmptyPresentation();
    // Off the main thread unless `built` is given or `atOnce`.
    void rebuildPresentation(std::optional<TranscriptPresentation> built = std::nullopt, bool atOnce = false);
    void applyPresentation(TranscriptPresentation presentation);
    void recomputeMatchRanges();
    void handleMatchListChange();
    void revealActiveMatch();
    void syncVisibleRows();

    TranscriptPanelInteraction& m_interaction;
    SegmentSource m_source;
    std::shared_ptr<ContinuousDelayTimer> m_timer;
    std::shared_ptr<const Signposter> m_signposter = transcriptPerformanceSignposter();
    std::optional<std::filesystem::path> m_mediaURL;
    std::vector<ViewerTagRange> m_tagRanges;
    std::vector<UserTagTranscriptDecoration> m_tagMatchRows;
    std::function<void(const std::vector<TranscriptMatchMark>&)> m_onMatches;
    // Shared with the builds running off the main thread.
    std::shared_ptr<const std::vector<CanonicalSearchPreparedFields>> m_prepared =
        std::make_shared<const std::vector<CanonicalSearchPreparedFields>>();
    std::optional<TranscriptLoadRequest> m_loadedRequest;
    std::uint64_t m_loadGeneration = 0;
    // The generation of the presentation shown.
    std::uint64_t m_appliedGeneration = 0;
    double m_paddingSeconds = 0;
    double m_mediaDuration = 0;
    std::uint64_t m_appliedLoads = 0;
    std::optional<std::stop_source> m_settleTask;
    bool m_applying = false;

    Property<std::vector<TranscriptSegment>> m_segments{*this, segmentsKey};
    Property<bool> m_loading{*this, loadingKey, false};
    Property<std::string> m_searchText{*this, searchTextKey};
    Property<std::string> m_settled{*this, settledSearchTextKey};
    Property<int> m_activeMatch{*this, activeMatchKey, 0};
    Property<std::optional<std::string>> m_canonicalPath{*this, canonicalPathKey};
    Property<std::uint64_t> m_revision{*this, revisionKey, 0};
    Property<TranscriptPresentation> m_presentation{*this, presentationKey};
    Property<std::optional<std::int64_t>> m_scrollTarget{*this, scrollTargetKey};
    Property<bool> m_followsDuringSearch{*this, followsDuringSearchKey, false};
    Property<bool> m_followSuspended{*this, followSuspendedKey, false};
    Property<int> m_findFocus{*this, findFocusKey, 0};
    Property<bool> m_followsPlayback{*this, followsPlaybackKey, true};
    Property<bool> m_queryPending{*this, queryPendingKey, false};
    Property<std::uint64_t> m_generation{*this, presentationGenerationKey, 0};
    Property<std::uint64_t> m_revisionApplied{*this, presentationRevisionKey, 0};
    Property<std::vector<ClipRange>> m_matchRanges{*this, matchRangesKey};
    Property<bool> m_matchesOnly{*this, matchesOnlyKey, false};
    TranscriptScrollTracker m_tracker;
    // Tokenises and builds a load's presentation off the main thread; joined before the model goes.
    TaskLauncher m_tokenizer{1};
    // Rebuilds the presentation off the main thread, in order; joined before the model goes.
    TaskLauncher m_builder{1};
};

}  // namespace tovrin
