/*
 * Keeps the state behind the transcript panel: it loads the rows of one media file, rebuilds their
 * presentation when rows, settled search text or tags change, and tells the view when to scroll.
 * Slow work runs in the background and carries a number taken at its start; an answer whose number
 * no longer equals m_loadGeneration or m_generation is dropped. Finished presentations pass
 * through applyPresentation, which refreshes match ranges and visible rows before it reports new
 * matches. Scroll wishes wait in m_scrollTarget until revealRequestedRow takes them. The free
 * functions work out row clicks, menus, quotes and messages for the view.
 */
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/timecode/time_code.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tovrin {

std::shared_ptr<const Signposter> transcriptPerformanceSignposter() {
    static const auto signposter = std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance");
    return signposter;
}

std::vector<CanonicalSearchPreparedFields> tokenizeRows(const std::vector<TranscriptSegment>& segments,
                                                        const Signposter& signposter) {
    SignpostIntervalState interval = signposter.beginInterval("Row tokenization");
    std::vector<CanonicalSearchPreparedFields> documents = TranscriptPresentation::preparedDocuments(segments);
    signposter.endInterval("Row tokenization", interval);
    return documents;
}

std::string canonicalMediaPathOf(const std::filesystem::path& media) {
    const QFileInfo info(QString::fromStdString(media.string()));
    // canonicalFilePath is empty for a file that does not exist; the absolute path then still
    // gives loadTranscript something to compare.
    const QString canonical = info.canonicalFilePath();
    return (canonical.isEmpty() ? info.absoluteFilePath() : canonical).toStdString();
}

TranscriptRowTap transcriptRowTap(bool isDoubleTap, double x, double timeColumnWidth, Qt::KeyboardModifiers held) {
    if (isDoubleTap) return {true};
    const bool toggle = held & Qt::ControlModifier;
    const bool range = held & Qt::ShiftModifier;
    // A tap up to 8 past the time column counts as being in it: with a width of 50, x = 58 does
    // and 59 does not. With Control or Shift held, the same tap selects instead.
    if (x <= timeColumnWidth + 8 && !toggle && !range) return {true};
    // Control wins when both modifiers are held.
    return {false, toggle  ? SelectionClickModifier::toggle
                   : range ? SelectionClickModifier::range
                           : SelectionClickModifier::plain};
}

// Joins the words that hold in a fixed order, for example "Selected, Current". The result is empty
// when none holds.
std::string transcriptRowAccessibilityValue(bool isSelected, bool isFocused, bool isActivated, bool isCurrent) {
    std::string value;
    const auto add = [&](bool holds, const char* word) {
        if (!holds) return;
        if (!value.empty()) value += ", ";
        value += word;
    };
    add(isSelected, "Selected");
    add(isFocused, "Focused");
    add(isActivated, "Activated");
    add(isCurrent, "Current");
    return value;
}

std::vector<ViewerTagRange> tagRangesOverlapping(const TranscriptSegment& row, const std::vector<ViewerTagRange>& ranges) {
    const double s = row.startSeconds;
    const double e = row.startSeconds + row.durationSeconds;
    std::vector<ViewerTagRange> overlapping;
    for (const ViewerTagRange& range : ranges) {
        const double a = range.interval.startSeconds();
        const double b = range.interval.endSeconds();
        // A range with length must share time with the row, so touching ends do not count: 5 to 8
        // misses a row over 0 to 5. A point range counts at both ends, so a point at 5 belongs to
        // the rows 0 to 5 and 5 to 9 alike.
        if (a != b ? (a < e && s < b) : (s <= a && a <= e)) overlapping.push_back(range);
    }
    return overlapping;
}

std::string rangeMenuTitle(const ViewerTagRange& range) {
    const double a = range.interval.startSeconds();
    const double b = range.interval.endSeconds();
    // A point range shows its time once instead of as a span.
    const std::string times = a == b ? preciseTimeCode(a) : preciseTimeCode(a) + "\u2013" + preciseTimeCode(b);
    std::string names;
    for (std::size_t i = 0; i < range.tags.size(); ++i) names += (i ? ", " : "") + range.tags[i];
    // Tags whose names join to nothing read as an untagged Moment.
    if (names.empty()) return "Moment (" + times + ")";
    return names + " (" + times + ")";
}

MomentInterval rangeMenuOutputRange(const MomentInterval& range, double mediaDuration) {
    const double a = range.startSeconds();
    const double b = range.endSeconds();
    // Ranges with length are returned as they are, and so are points when the duration is unknown.
    // The negated comparison also catches a NaN duration.
    if (a != b || !(mediaDuration > 0) || !std::isfinite(mediaDuration)) return range;
    // Widens a point by one second each way, kept within the media: in a 60 second file, 0.5
    // becomes 0 to 1.5 and 60 becomes 59 to 60. If the result is no valid interval, the point
    // itself is returned.
    return MomentInterval::ifValid(std::max(a - 1, 0.0), std::min(b + 1, mediaDuration)).value_or(range);
}

std::vector<TranscriptRowMenuEntry> rowContextMenu(const TranscriptSegment& row, const TranscriptRowMenuInputs& inputs) {
    using Kind = TranscriptRowMenuEntry::Kind;
    std::vector<TranscriptRowMenuEntry> entries;
    if (inputs.hasTagRanges) entries.push_back({Kind::tags, "Tags\u2026", "tags.transcriptContext", std::nullopt});
    if (inputs.hasMediaURL && inputs.hasUserTags)
        for (ViewerTagRange& range : tagRangesOverlapping(row, inputs.tagRanges)) {
            // The title is made first because the next line moves the range into the entry. The
            // loop runs over copies, so inputs.tagRanges is untouched.
            std::string title = rangeMenuTitle(range);
            entries.push_back({Kind::taggedRange, std::move(title), "", std::move(range)});
        }
    if (inputs.hasClipExports) entries.push_back({Kind::exportSegment, "Export Segment as Moment", "", std::nullopt});
    entries.push_back({Kind::copyText, "Copy Text", "", std::nullopt});
    if (inputs.hasMediaURL) entries.push_back({Kind::copyQuote, "Copy Quote", "", std::nullopt});
    return entries;
}

std::optional<std::string> transcriptQuote(const std::vector<TranscriptSegment>& rows,
                                           const std::optional<std::filesystem::path>& media) {
    // The citation names the media file, so without one there is no quote.
    if (!media || rows.empty()) return std::nullopt;
    std::vector<MomentCitation::Row> citation;
    for (const TranscriptSegment& row : rows) citation.push_back({row.index, row.text, row.startSeconds});
    return MomentCitation::text(std::move(citation), media->filename().string());
}

std::set<std::int64_t> tagRowIDs(const std::set<std::int64_t>& selected, std::int64_t row) {
    // A row inside the selection stands for the whole selection, any other row for itself: with 3
    // and 4 selected, row 4 gives both and row 7 gives only 7.
    return selected.contains(row) ? selected : std::set<std::int64_t>{row};
}

TranscriptSidebarModel::TranscriptSidebarModel(TranscriptPanelInteraction& interaction, SegmentSource source,
                                               std::shared_ptr<ContinuousDelayTimer> timer, QObject* parent)
    : ObservableObject(parent), m_interaction(interaction), m_source(std::move(source)), m_timer(std::move(timer)) {
    m_presentation.set(TranscriptPresentation::empty());
    loadTranscript();
}

TranscriptSidebarModel::~TranscriptSidebarModel() {
    // Ends a search delay that is still waiting. Its callback also checks for a model that is
    // gone.
    if (m_settleTask) m_settleTask->request_stop();
}

void TranscriptSidebarModel::setMediaURL(std::optional<std::filesystem::path> media) {
    if (media == m_mediaURL) return;
    m_mediaURL = std::move(media);
    loadTranscript();
}

void TranscriptSidebarModel::setTagRanges(std::vector<ViewerTagRange> ranges) {
    // Equal ranges return early, so setting the same value again starts no rebuild.
    if (ranges == m_tagRanges) return;
    m_tagRanges = std::move(ranges);
    rebuildPresentation();
}

void TranscriptSidebarModel::setTagMatchRows(std::vector<UserTagTranscriptDecoration> rows) {
    if (rows == m_tagMatchRows) return;
    m_tagMatchRows = std::move(rows);
    rebuildPresentation();
}

void TranscriptSidebarModel::reload() {
    // The revision moves before the load, because loadTranscript does nothing when its request
    // equals the last one.
    m_revision.increment();
    loadTranscript();
}

void TranscriptSidebarModel::corpusChanged(const std::optional<TranscriptCorpusChange>& change) {
    if (!change) return;
    // The canonical path is preferred once a load has set it; until then the path as given is
    // compared.
    const std::optional<std::filesystem::path> media =
        m_canonicalPath.get() ? std::optional<std::filesystem::path>(*m_canonicalPath.get()) : m_mediaURL;
    if (change->affects(media)) reload();
}

// Starts a load for the current request unless that request was already made. No media clears
// everything at once, no source applies an empty transcript, and otherwise the rows are read,
// tokenised in the background and handed to apply. The load number taken here travels through each
// step.
void TranscriptSidebarModel::loadTranscript() {
    const TranscriptLoadRequest request = loadRequest();
    if (m_loadedRequest == request) return;
    m_loadedRequest = request;
    const std::uint64_t generation = ++m_loadGeneration;  // a running load's answer is dropped
    if (!m_mediaURL) {
        m_prepared = std::make_shared<const std::vector<CanonicalSearchPreparedFields>>();
        m_segments.set({});
        m_interaction.reset({});
        m_canonicalPath.set(std::nullopt);
        showEmptyPresentation();  // no ghost rows for the keys
        m_loading.set(false);
        return;
    }
    const std::string path = canonicalMediaPathOf(*m_mediaURL);
    // Another file drops the old rows, the query and any waiting search before the new rows
    // arrive. A reload of the same file skips this, so its rows and query stay in place meanwhile.
    if (m_canonicalPath.get() != path) {
        if (m_settleTask) m_settleTask->request_stop();
        m_settleTask.reset();
        m_queryPending.set(false);
        m_searchText.set({});
        m_settled.set({});
        m_prepared = std::make_shared<const std::vector<CanonicalSearchPreparedFields>>();
        m_segments.set({});
        showEmptyPresentation();  // no ghost rows for the keys
    }
    // Loading is shown only when there are no rows to look at, so reloading a filled list does not
    // hide it behind a loading state.
    m_loading.set(m_segments.get().empty());
    m_canonicalPath.set(path);
    if (!m_source) {
        apply(generation, {}, {});
        return;
    }
    // Covers reading and tokenising. It closes once however the load ends: applied,
    // dropped as stale, cancelled or failed by the source, or with the model gone.
    struct LoadInterval {
        explicit LoadInterval(std::shared_ptr<const Signposter> s)
            : signposter(std::move(s)), state(signposter->beginInterval("Transcript load")) {}
        // A copy would have its own closed flag and end the same interval a second time. The
        // callbacks share one object through a shared_ptr instead.
        LoadInterval(const LoadInterval&) = delete;
        LoadInterval& operator=(const LoadInterval&) = delete;
        ~LoadInterval() { close(); }
        void close() {
            if (!std::exchange(closed, true)) signposter->endInterval("Transcript load", state);
        }
        std::shared_ptr<const Signposter> signposter;
        SignpostIntervalState state;
        bool closed = false;
    };
    auto interval = std::make_shared<LoadInterval>(m_signposter);
    // Turns null when the model is destroyed, which the callbacks test before they touch it.
    QPointer<TranscriptSidebarModel> self(this);
    whenFinished<std::vector<TranscriptSegment>>(
        m_source(m_mediaURL->string()), this,
        [self, generation, interval](QFuture<std::vector<TranscriptSegment>> done) {
            std::optional<std::vector<TranscriptSegment>> answer;
            try {
                answer = firstResult(done);
            } catch (...) {
                // A failed read shows what was there, like a cancelled one.
            }
            // Staleness is checked before failure: a stale load that failed must not clear the
            // request or the loading flag of the newer one.
            if (!self || generation != self->m_loadGeneration) return interval->close();
            if (!answer) {
                interval->close();
                // Nothing came: the next reload asks again, and the rows on screen stay.
                self->m_loadedRequest.reset();
                self->m_loading.set(false);
                return;
            }
            // Rows and their presentation are built off the GUI thread from the
            // inputs as they are now; inputs changed meanwhile make it stale.
            struct Built {
                std::vector<CanonicalSearchPreparedFields> prepared;
                TranscriptPresentation presentation;
            };
            auto segments = std::make_shared<const std::vector<TranscriptSegment>>(std::move(*answer));
            // Remembers which inputs the build below uses. If a tag change moves m_generation from
            // 4 to 5 during tokenising, the rows are still applied, but the presentation made for
            // 4 is thrown away and apply has a new one built.
            const std::uint64_t inputs = self->m_generation.get();
            thenOn(launchFuture<std::shared_ptr<Built>>(
                       self->m_tokenizer, "transcript.rows.tokenize",
                       [segments, signposter = self->m_signposter, query = self->m_searchText.get(),
                        ranges = self->m_tagRanges, decorations = self->m_tagMatchRows](std::stop_token) {
                           auto built = std::make_shared<Built>();
                           // Filled before the presentation, which reads these documents instead
                           // of preparing its own.
                           built->prepared = tokenizeRows(*segments, *signposter);
                           built->presentation =
                               TranscriptPresentation(*segments, query, ranges, decorations, &built->prepared);
                           return built;
                       },
                       self.data()),
                   self.data(),
                   [self, generation, segments, interval, inputs](std::shared_ptr<Built> built) {
                       // Closed before the test of self, so the interval ends here even when the
                       // model is gone.
                       interval->close();
                       if (!self) return;
                       std::optional<TranscriptPresentation> presentation;
                       if (inputs == self->m_generation.get()) presentation = std::move(built->presentation);
                       // apply compares the load number once more, since a newer load can have
                       // started during tokenising.
                       self->apply(generation, *segments, std::move(built->prepared), std::move(presentation));
                   });
        });
}

// Shows given rows without the source. Tokenising and building both run on the calling thread, so
// the presentation is in place on return, and the raised load number makes a load still running
// stale.
void TranscriptSidebarModel::showSegments(std::vector<TranscriptSegment> segments) {
    std::vector<CanonicalSearchPreparedFields> prepared = tokenizeRows(segments, *m_signposter);
    apply(++m_loadGeneration, std::move(segments), std::move(prepared), std::nullopt, true);
}

void TranscriptSidebarModel::apply(std::uint64_t generation, std::vector<TranscriptSegment> segments,
                                   std::vector<CanonicalSearchPreparedFields> prepared,
                                   std::optional<TranscriptPresentation> built, bool buildAtOnce) {
    if (generation != m_loadGeneration) return;
    // While this is set, rebuildPresentation returns at once, so observers of the changes below
    // cannot start a build from half-updated state. It has to be cleared before the one rebuild at
    // the end, which would otherwise do nothing.
    m_applying = true;
    m_prepared = std::make_shared<const std::vector<CanonicalSearchPreparedFields>>(std::move(prepared));
    // Before the rows go out: the view measures their time labels as it shows them.
    m_tracker.timeColumnWidth = 0;
    m_segments.set(std::move(segments));
    m_followSuspended.set(false);
    m_interaction.reset(m_segments.get());
    m_interaction.setVisibleSegments(m_segments.get());
    // Reset here as well as in handleMatchListChange, which does not run when the new rows yield
    // the same match IDs.
    m_activeMatch.set(0);
    m_loading.set(false);
    m_applying = false;
    ++m_appliedLoads;
    rebuildPresentation(std::move(built), buildAtOnce);
}

// Waits for a pause in typing before it searches. Each new text stops the previous delay and
// starts another; m_settleTask holds a value for as long as a search is waiting, and submitFind
// relies on that.
void TranscriptSidebarModel::setSearchText(std::string text) {
    if (!m_searchText.set(text)) return;
    // A new query stops playback from scrolling the list until something sets this again.
    m_followsDuringSearch.set(false);
    if (m_settleTask) m_settleTask->request_stop();
    m_settleTask.emplace();
    m_queryPending.set(true);
    const auto settle = [this, text] {
        m_settleTask.reset();
        m_queryPending.set(false);
        // Rebuilds only if the text differs from the last settled one: typing "abc" and returning
        // to "ab" within the delay leaves a settled "ab" as it was.
        if (m_settled.set(text)) rebuildPresentation();
    };
    // Blank text needs no pause, so clearing the field takes effect at once.
    if (trimmedFindText(text).empty()) {
        settle();
        return;
    }
    QPointer<TranscriptSidebarModel> self(this);
    m_timer->sleep(kSettleDelay, m_settleTask->get_token(), [self, settle] {
        if (self) settle();
    });
}

// With a search still waiting, runs it now instead of stepping, because the matches on hand belong
// to the earlier text. Otherwise it moves one match forward or back.
void TranscriptSidebarModel::submitFind(bool backward) {
    if (!m_settleTask) return stepMatch(backward ? -1 : 1);
    m_settleTask->request_stop();
    m_settleTask.reset();
    m_queryPending.set(false);
    // Settled too: clearing the field afterwards must rebuild again.
    m_settled.set(m_searchText.get());
    rebuildPresentation();
}

// Returns true when the field was already empty and there was nothing to cancel, false when this
// call cleared it.
bool TranscriptSidebarModel::cancelFind() {
    if (m_searchText.get().empty()) return true;
    setSearchText({});
    return false;
}

void TranscriptSidebarModel::showEmptyPresentation() {
    // Raising the generation makes a build still running stale, so it cannot bring the old rows
    // back. Both counters end up equal, as they do after a presentation is applied.
    m_generation.increment();
    m_appliedGeneration = m_generation.get();
    m_presentation.set(TranscriptPresentation::empty());
    m_matchRanges.set({});
    syncVisibleRows();
}

// Makes the presentation current in one of three ways: it takes one already built, builds it on
// this thread when atOnce is set, or builds it in the background. Each call takes a new
// generation, so if builds 7 and 8 overlap, the result of 7 is dropped whichever finishes first.
void TranscriptSidebarModel::rebuildPresentation(std::optional<TranscriptPresentation> built, bool atOnce) {
    if (m_applying) return;
    m_generation.increment();
    const std::uint64_t generation = m_generation.get();
    if (built) {
        m_appliedGeneration = generation;
        return applyPresentation(std::move(*built));
    }
    // A copy, because the build moves the rows into the presentation while m_segments keeps
    // showing them.
    auto segments = std::make_shared<std::vector<TranscriptSegment>>(m_segments.get());
    // Documents for other rows are prepared again by the build.
    std::shared_ptr<const std::vector<CanonicalSearchPreparedFields>> prepared =
        m_prepared->size() == segments->size() ? m_prepared : nullptr;
    if (atOnce) {
        m_appliedGeneration = generation;
        return applyPresentation(
            TranscriptPresentation(std::move(*segments), m_searchText.get(), m_tagRanges, m_tagMatchRows, prepared.get()));
    }
    // Not cancelled by a newer rebuild: its result is dropped instead.
    QPointer<TranscriptSidebarModel> self(this);
    thenOn(launchFuture<std::shared_ptr<TranscriptPresentation>>(
               m_builder, "transcript.presentation.build",
               [segments, prepared, query = m_searchText.get(), ranges = m_tagRanges, decorations = m_tagMatchRows,
                signposter = m_signposter](std::stop_token) {
                   SignpostIntervalState interval = signposter->beginInterval("Presentation build");
                   // The captured shared pointer keeps the documents alive here even if a newer
                   // load has replaced m_prepared.
                   auto presentation = std::make_shared<TranscriptPresentation>(std::move(*segments), query, ranges,
                                                                                decorations, prepared.get());
                   signposter->endInterval("Presentation build", interval);
                   return presentation;
               },
               this),
           this, [self, generation](std::shared_ptr<TranscriptPresentation> presentation) {
               if (!self || generation != self->m_generation.get()) return;
               self->m_appliedGeneration = generation;
               self->applyPresentation(std::move(*presentation));
           });
}

void TranscriptSidebarModel::applyPresentation(TranscriptPresentation presentation) {
    // Copied before set replaces the presentation, so that old and new IDs can be compared below.
    const std::vector<std::int64_t> before = m_presentation.get().matchIDs;
    m_presentation.set(std::move(presentation));
    m_revisionApplied.increment();
    recomputeMatchRanges();
    syncVisibleRows();
    // Comes last, so the match callback runs with ranges and visible rows already up to date. A
    // rebuild that leaves the matches alone, such as one for new tags, keeps the active match
    // where it is.
    if (m_presentation.get().matchIDs != before) handleMatchListChange();
}

void TranscriptSidebarModel::recomputeMatchRanges() {
    const TranscriptPresentation& p = m_presentation.get();
    if (p.matchIDs.empty()) {
        m_matchRanges.set({});
        return;
    }
    // Rows and IDs both come from the presentation, since m_segments may already hold newer rows
    // than the matches refer to.
    m_matchRanges.set(TranscriptClipSlicer::rangesForSegments(
        p.segments, std::set<std::int64_t>(p.matchIDs.begin(), p.matchIDs.end()), m_paddingSeconds, m_mediaDuration));
}

void TranscriptSidebarModel::setMatchRangeInputs(double paddingSeconds, double mediaDuration) {
    if (paddingSeconds == m_paddingSeconds && mediaDuration == m_mediaDuration) return;
    m_paddingSeconds = paddingSeconds;
    m_mediaDuration = mediaDuration;
    // Padding and duration affect only these ranges, so no new presentation is needed.
    recomputeMatchRanges();
}

std::optional<std::string> TranscriptSidebarModel::exportQuery() const {
    // There is a query to export only while the list is actually narrowed to matches.
    if (!m_matchesOnly.get() || !m_presentation.get().isSearchActive) return std::nullopt;
    return trimmedFindText(m_searchText.get());
}

TranscriptFindView TranscriptSidebarModel::findView(bool hasClipExports) const {
    const TranscriptPresentation& p = m_presentation.get();
    TranscriptFindInputs in;
    in.searchText = m_searchText.get();
    in.isSearchActive = p.isSearchActive;
    // During the typing delay and during a build, the match count below still belongs to the
    // earlier query.
    in.isSettled = !isQueryPending() && !isRebuildPending();
    in.activeMatchPosition = m_activeMatch.get();
    in.matchCount = p.matchIDs.size();
    in.rowCount = m_segments.get().size();
    in.selectedCount = m_interaction.selectedSegmentIDs().size();
    in.showsMatchesOnly = m_matchesOnly.get();
    in.hasClipExports = hasClipExports;
    in.matchRanges = m_matchRanges.get();
    // The match position handed over is zero-based, as m_activeMatch stores it.
    return transcriptFindView(in);
}

// Narrowing needs an active search: with matches-only on and a blank query, all rows are shown,
// while a query that finds nothing shows none.
const std::vector<TranscriptSegment>& TranscriptSidebarModel::displayedSegments() const {
    const TranscriptPresentation& p = m_presentation.get();
    // The loaded rows: a presentation still being built may hold the previous ones.
    return m_matchesOnly.get() && p.isSearchActive ? p.matches : m_segments.get();
}

void TranscriptSidebarModel::setShowsMatchesOnly(bool on) {
    if (!m_matchesOnly.set(on)) return;
    // The presentation already holds both lists, so switching between them needs no rebuild.
    syncVisibleRows();
}

void TranscriptSidebarModel::syncVisibleRows() { m_interaction.setVisibleSegments(displayedSegments()); }

// Starts again at the first match, reports the matches and scrolls to the active one. The callback
// also runs with an empty list, for example after the search is cleared.
void TranscriptSidebarModel::handleMatchListChange() {
    m_activeMatch.set(0);
    if (m_onMatches) {
        std::vector<TranscriptMatchMark> marks;
        for (const TranscriptSegment& match : m_presentation.get().matches)
            marks.push_back({match.startSeconds, match.text});
        m_onMatches(marks);
    }
    revealActiveMatch();
}

void TranscriptSidebarModel::revealActiveMatch() {
    const std::vector<std::int64_t>& matches = m_presentation.get().matchIDs;
    const int position = m_activeMatch.get();
    // With no match at this position the earlier scroll target is left alone.
    if (position >= 0 && std::size_t(position) < matches.size()) m_scrollTarget.set(matches[std::size_t(position)]);
}

void TranscriptSidebarModel::stepMatch(int step) {
    const auto count = int(m_presentation.get().matchIDs.size());
    if (count == 0) return;
    // Otherwise following playback could scroll away from the match just stepped to.
    m_followsDuringSearch.set(false);
    // The remainder of a negative number is negative in C++, so count is added before the second
    // one. With 5 matches, stepping back from 0 gives -1, then 4; stepping on from 4 gives 0.
    m_activeMatch.set(((m_activeMatch.get() + step) % count + count) % count);
    // The same match again still reveals it.
    m_scrollTarget.set(std::nullopt);
    revealActiveMatch();
}

void TranscriptSidebarModel::selectAllMatches() {
    const std::vector<std::int64_t>& matches = m_presentation.get().matchIDs;
    m_interaction.setSelectedSegmentIDs({matches.begin(), matches.end()});
    // Anchor and focus both go to the last match, or to none when there are no matches and the
    // selection becomes empty.
    const std::optional<std::int64_t> last = matches.empty() ? std::nullopt : std::optional<std::int64_t>(matches.back());
    m_interaction.setSelectionAnchorID(last);
    m_interaction.setSelectionFocusID(last);
}

bool TranscriptSidebarModel::selectAllRows() {
    // During a search only the matches are selected, even when the list shows all rows. The result
    // tells the caller which of the two happened.
    if (m_presentation.get().isSearchActive) {
        selectAllMatches();
        return true;
    }
    std::set<std::int64_t> all;
    for (const TranscriptSegment& segment : m_segments.get()) all.insert(segment.index);
    m_interaction.setSelectedSegmentIDs(std::move(all));
    const std::optional<std::int64_t> last =
        m_segments.get().empty() ? std::nullopt : std::optional<std::int64_t>(m_segments.get().back().index);
    m_interaction.setSelectionAnchorID(last);
    m_interaction.setSelectionFocusID(last);
    return false;
}

// Records the row as focused and activated and lets following resume, during a search too.
// Playback itself is left to the caller, who gets the start time back.
double TranscriptSidebarModel::playFromSegment(std::int64_t id, double startSeconds) {
    m_interaction.setSelectionFocusID(id);
    m_interaction.setLastActivatedSegmentID(id);
    m_followsDuringSearch.set(true);
    m_followSuspended.set(false);
    return startSeconds;
}

void TranscriptSidebarModel::recordTimeColumnWidth(double width) {
    // Kept in the tracker: a wider label redraws nothing.
    if (width > m_tracker.timeColumnWidth) m_tracker.timeColumnWidth = width;
}

bool TranscriptSidebarModel::publishesTagAction(bool hasOnTagRanges) const {
    return hasOnTagRanges && m_interaction.isKeyboardFocused() && !m_interaction.selectedSegmentIDs().empty();
}

std::string describeScrollCommand(const TranscriptScrollCommand& command) {
    std::string anchor = command.anchor == TranscriptScrollAnchor::followPosition ? "follow"
                         : command.anchor == TranscriptScrollAnchor::center       ? "center"
                                                                                  : "least";
    return anchor + " " + std::to_string(command.id) + (command.animated ? " animated" : "");
}

std::string transcriptPanelHeaderValue(bool following, std::optional<std::int64_t> current,
                                       std::optional<std::int64_t> activated) {
    // -1 stands for no row in both places.
    return std::string(following ? "Following" : "Paused") + ", current interval " +
           std::to_string(current.value_or(-1)) + ", activated " + std::to_string(activated.value_or(-1));
}

// Following can be held back in two ways while it stays switched on: by a suspension, as when the
// keyboard focus moves elsewhere, or by an active search. Typing and stepping through matches
// clear m_followsDuringSearch; playing a row or jumping to the current one sets it.
bool TranscriptSidebarModel::followActs() const {
    return m_followsPlayback.get() && !m_followSuspended.get() &&
           (!m_presentation.get().isSearchActive || m_followsDuringSearch.get());
}

std::string TranscriptSidebarModel::followStateName() const {
    if (!m_followsPlayback.get()) return "off";
    // The search is not considered here, so this can say "following" while followActs is false.
    return m_followSuspended.get() ? "suspended" : "following";
}

std::string TranscriptSidebarModel::headerValue(std::optional<std::int64_t> current) const {
    return transcriptPanelHeaderValue(m_followsPlayback.get() && !m_followSuspended.get(), current,
                                      m_interaction.lastActivatedSegmentID());
}

void TranscriptSidebarModel::updateVisibleRows(std::set<std::int64_t> ids) {
    // The size is read before ids is moved away on the next line.
    m_interaction.setPageSizeForVisibleRows(ids.size());
    m_tracker.visibleIDs = std::move(ids);
}

std::optional<TranscriptScrollCommand> TranscriptSidebarModel::revealFollowedRow(std::optional<std::int64_t> current,
                                                                                 bool reduceMotion) {
    // A row already on screen needs no scrolling, so the list moves only when playback reaches a
    // row outside it.
    if (!followActs() || !current || m_tracker.visibleIDs.contains(*current)) return std::nullopt;
    m_signposter->event("Follow reveal");
    return TranscriptScrollCommand{*current, TranscriptScrollAnchor::followPosition, !reduceMotion};
}

std::optional<TranscriptScrollCommand> TranscriptSidebarModel::revealRequestedRow(bool reduceMotion) {
    const std::optional<std::int64_t> target = m_scrollTarget.get();
    if (!target) return std::nullopt;
    // Cleared before the visibility test, so a request for a visible row is used up too and cannot
    // cause a jump after the row is scrolled away.
    m_scrollTarget.set(std::nullopt);
    if (m_tracker.visibleIDs.contains(*target)) return std::nullopt;
    m_signposter->event("Requested reveal");
    return TranscriptScrollCommand{*target, TranscriptScrollAnchor::center, !reduceMotion};
}

void TranscriptSidebarModel::toggleFollowPlayback(std::optional<std::int64_t> current) {
    m_followSuspended.set(false);
    m_followsPlayback.set(!m_followsPlayback.get());
    // Switching off stops here and leaves the scroll position alone; switching on goes on to bring
    // the current row into view.
    if (!m_followsPlayback.get()) return;
    m_followsDuringSearch.set(true);
    if (current) m_scrollTarget.set(current);
}

// Ends with following on whatever the state was before, unlike toggleFollowPlayback.
void TranscriptSidebarModel::jumpToCurrent(std::optional<std::int64_t> current) {
    m_followSuspended.set(false);
    m_followsPlayback.set(true);
    m_followsDuringSearch.set(true);
    if (current) m_scrollTarget.set(current);
}

void TranscriptSidebarModel::handleExternalScrollRequest(double seconds) {
    // A time before the first row, or one that is no number, finds no row. The scroll target then
    // stays as it was, but following still resumes.
    if (const std::optional<std::int64_t> row = m_presentation.get().segmentIndex(seconds)) m_scrollTarget.set(row);
    m_followsDuringSearch.set(true);
    m_followSuspended.set(false);
}

std::optional<TranscriptScrollCommand> TranscriptSidebarModel::followKeyboardFocus(std::optional<std::int64_t> current) {
    const std::optional<std::int64_t> focus = m_interaction.selectionFocusID();
    if (!m_interaction.isKeyboardFocused() || !focus) return std::nullopt;
    // Moving the focus to a row that is neither playing nor last activated suspends following, or
    // playback would pull the list back. With row 12 playing and activated, moving to 13 suspends
    // and returning to 12 does not.
    if ((!current || *focus != *current) && focus != m_interaction.lastActivatedSegmentID())
        m_followSuspended.set(true);
    if (m_tracker.visibleIDs.contains(*focus)) return std::nullopt;
    return TranscriptScrollCommand{*focus, TranscriptScrollAnchor::leastAmount, false};
}

void TranscriptSidebarModel::resumeFollowOnActivation() {
    // Without an activated row a suspension stays in force.
    if (m_interaction.lastActivatedSegmentID()) m_followSuspended.set(false);
}

std::string noTranscriptMessage(bool hasMedia, const std::optional<TranscriptStatus>& status,
                                bool isFolderTranscriptionEnabled) {
    if (!hasMedia) return "No media file is loaded.";
    using Kind = TranscriptStatus::Kind;
    // A missing status counts as none, so the cases that read status->message() are reached only
    // when there is a status.
    switch (status ? status->kind() : Kind::none) {
    case Kind::queued: return "This file is queued for transcription.";
    case Kind::transcribing: return "Transcribing now. Segments appear when it finishes.";
    case Kind::noAudio: return "This file has no audio track to transcribe.";
    case Kind::failed: return "Transcription failed: " + (status->message() ? *status->message() : std::string());
    case Kind::unreadable: return unreadableTranscriptText(status->message() ? *status->message() : std::string());
    case Kind::transcribed:
    case Kind::partial:
    case Kind::none: break;
    }
    // Transcribed and partial end up here too, as does a file with no status; the folder setting
    // then picks the text.
    return isFolderTranscriptionEnabled ? "This file hasn\u2019t been transcribed yet."
                                        : "Turn on Transcription in Folder Intelligence to index this folder\u2019s audio.";
}

std::string noTranscriptTitle(bool hasMedia, const std::optional<TranscriptStatus>& status) {
    // Without media the title stays the general one, even if an unreadable status is passed.
    return hasMedia && status && status->kind() == TranscriptStatus::Kind::unreadable ? "Transcript Unavailable"
                                                                                       : "No Transcript";
}

}  // namespace tovrin
