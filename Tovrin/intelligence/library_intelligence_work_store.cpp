/*
 * Keeps one intelligence_state row per asset and capability, with a bounded log of
 * intelligence_events beside it. A change runs inside one m_store.write call: read the row or
 * rows, check them against what the caller expects, rewrite them, append an event and trim the
 * log. planIntelligenceWork comes first, as it alone inserts rows and raises the generation; later
 * steps keep that generation and use it to recognise outdated callers. Readers walk the queued
 * rows in claim order, which is priority band, queued_at, asset and capability.
 */
#include "Tovrin/intelligence/library_intelligence_work_store.h"

#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tovrin {

namespace {

using State = LibraryIntelligenceState;

// The order is a contract: decodeWork reads these columns from index 0 and bindWork binds them
// from index 1, so generation is column 13 when read and parameter 14 when written. A new column
// has to be added in all three places, and it also shifts the extra column that queuedSelect
// appends.
constexpr const char* kColumns =
    "asset_id, capability_id, recipe_identifier, revision_id, state, priority, work_scale, attempt_count,"
    " queued_at, started_at, settled_at, failure_code, artifact_reference, generation";

// Runs before the store is opened for writing, so an empty identifier is refused without any row
// being read or changed.
void requireIdentifiers(std::initializer_list<std::string_view> texts) {
    for (auto text : texts)
        if (text.empty()) throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
}

// No reference at all is valid; only a present one has its size checked.
void requireArtifact(const std::optional<IntelligenceBytes>& reference) {
    if (reference) requireArtifactReferenceSize(reference->size());
}

[[noreturn]] void stale() { throw LibraryStoreError(LibraryStoreError::Kind::staleIntelligenceGeneration); }
[[noreturn]] void invalidTransition() {
    throw LibraryStoreError(LibraryStoreError::Kind::invalidIntelligenceTransition);
}

// NULL means the date is missing. Text that does not parse throws instead of passing for a missing
// date, which would move a queued row to the front of its band.
std::optional<SystemTime> optionalDate(const Statement& statement, int column) {
    if (statement.isNull(column)) return std::nullopt;
    auto time = parseDatetimeText(statement.columnText(column));
    if (!time) throw LibraryRecordDecodingError("intelligence_state has a date that is not in the stored form");
    return time;
}

// A name outside the table throws instead of falling back to a default, so a row with an unknown
// state is never treated as queued or settled.
template <typename E, std::size_t N>
E decodeColumn(const Statement& statement, int column, const json::EnumNames<E, N>& names, const char* name) {
    auto value = json::enumFromRaw(statement.columnText(column), names);
    if (!value) throw LibraryRecordDecodingError(std::string("intelligence_state.") + name + " has an unknown value");
    return *value;
}

// Reads the columns in kColumns order.
LibraryIntelligenceWork decodeWork(const Statement& s) {
    LibraryIntelligenceWork work;
    work.assetID = s.columnText(0);
    work.capabilityID = s.columnText(1);
    work.recipeIdentifier = s.columnText(2);
    work.revisionID = s.columnText(3);
    work.state = decodeColumn(s, 4, kLibraryIntelligenceStateNames, "state");
    work.priority = decodeColumn(s, 5, kLibraryIntelligencePriorityNames, "priority");
    work.workScale = decodeColumn(s, 6, kLibraryIntelligenceWorkScaleNames, "work_scale");
    work.attemptCount = s.columnInt64(7);
    work.queuedAt = optionalDate(s, 8);
    work.startedAt = optionalDate(s, 9);
    work.settledAt = optionalDate(s, 10);
    work.failureCode = s.columnOptionalText(11);
    work.artifactReference = s.columnOptionalBlob(12);
    work.generation = s.columnInt64(13);
    return work;
}

std::vector<LibraryIntelligenceWork> decodeAll(Statement& statement) {
    std::vector<LibraryIntelligenceWork> rows;
    while (statement.step()) rows.push_back(decodeWork(statement));
    return rows;
}

// Nothing becomes SQL NULL, which the queue reads rely on: SQLite sorts NULL before every date,
// and the paging code selects such rows with IS NULL.
void bindDate(Statement& statement, int index, const std::optional<SystemTime>& time) {
    if (time)
        statement.bind(index, formatDatetimeText(*time));
    else
        statement.bindNull(index);
}

// Binds the fourteen columns from index 1 in kColumns order.
void bindWork(Statement& s, const LibraryIntelligenceWork& work) {
    s.bind(1, work.assetID);
    s.bind(2, work.capabilityID);
    s.bind(3, work.recipeIdentifier);
    s.bind(4, work.revisionID);
    s.bind(5, rawValue(work.state));
    s.bind(6, rawValue(work.priority));
    s.bind(7, rawValue(work.workScale));
    s.bind(8, work.attemptCount);
    bindDate(s, 9, work.queuedAt);
    bindDate(s, 10, work.startedAt);
    bindDate(s, 11, work.settledAt);
    s.bind(12, work.failureCode);
    if (work.artifactReference)
        s.bind(13, *work.artifactReference);
    else
        s.bindNull(13);
    s.bind(14, work.generation);
}

void insertWork(Connection& connection, const LibraryIntelligenceWork& work) {
    Statement s = connection.prepare(std::string("INSERT INTO intelligence_state (") + kColumns +
                                     ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    bindWork(s, work);
    s.step();
}

enum class StoredRevision { rewritten, kept };

// kept: the row's revision stays as stored, so revision_id stays out of the
// SET list and SQLite codes neither the revision trigger nor the foreign-key
// check that a rewrite of the same value would run for nothing.
void updateWork(Connection& connection, const LibraryIntelligenceWork& work,
                StoredRevision revision = StoredRevision::rewritten) {
    // Kept on the connection: its triggers make the preparation dear, and every transition runs it.
    static constexpr const char* kSet =
        " state = ?5, priority = ?6, work_scale = ?7, attempt_count = ?8, queued_at = ?9, started_at = ?10,"
        " settled_at = ?11, failure_code = ?12, artifact_reference = ?13, generation = ?14";
    // Both forms use the same fourteen parameters, so bindWork serves either one. In the kept form
    // ?4 moves from the SET list to the WHERE clause, where it demands that the stored revision
    // equals the one in work.
    LentStatement s = connection.cached(
        revision == StoredRevision::kept
            ? std::string("UPDATE intelligence_state SET recipe_identifier = ?3,") + kSet +
                  " WHERE asset_id = ?1 AND capability_id = ?2 AND revision_id = ?4"
            : std::string("UPDATE intelligence_state SET recipe_identifier = ?3, revision_id = ?4,") + kSet +
                  " WHERE asset_id = ?1 AND capability_id = ?2");
    bindWork(*s, work);
    s->step();
    // Zero changed rows means the row is gone or, in the kept form, has another revision. Throwing
    // here comes before the event is appended, so no event describes a change that did not happen.
    if (connection.changes() != 1) throw LibraryStoreError(LibraryStoreError::Kind::staleIntelligenceGeneration);
}

// Gives back the attempt that a claim counted, for runs that should not use up the retry limit: 3
// becomes 2, and 0 stays 0.
std::int64_t returnedAttempt(std::int64_t count) { return count > 0 ? count - 1 : 0; }

// The limit is tested before adding because signed overflow is undefined behaviour in C++.
std::int64_t claimedAttempt(std::int64_t count) {
    if (count == std::numeric_limits<std::int64_t>::max())
        throw std::overflow_error("intelligence attempt count is at its largest value");
    return count + 1;
}

// One "?" per element of a set.
std::string placeholders(std::size_t count) {
    // A count of 3 gives "?, ?, ?". A count of 0 gives empty text, and SQLite accepts the
    // resulting "IN ()" as a set that matches no row.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
    return text;
}

}  // namespace

// Works on a connection the caller already holds, so a change can check and rewrite the row within
// the same write call. No row is an ordinary answer here; the callers decide whether it is an
// error.
std::optional<LibraryIntelligenceWork> LibraryIntelligenceWorkStore::readWork(Connection& connection,
                                                                              std::string_view assetID,
                                                                              std::string_view capabilityID) {
    LentStatement s = connection.cached(std::string("SELECT ") + kColumns +
                                        " FROM intelligence_state WHERE asset_id = ?1 AND capability_id = ?2");
    s->bind(1, assetID);
    s->bind(2, capabilityID);
    if (!s->step()) return std::nullopt;
    return decodeWork(*s);
}

// Identity and generation come from the work passed in, so the caller chooses which version of the
// item the event belongs to: the old one for "superseded", the new one for a state change.
void LibraryIntelligenceWorkStore::appendIntelligenceEvent(Connection& connection, const LibraryIntelligenceWork& work,
                                                           std::string_view eventKind, SystemTime now,
                                                           std::string_view source,
                                                           const std::optional<std::string>& failureCode) {
    LentStatement s = connection.cached(
        "INSERT INTO intelligence_events (asset_id, capability_id, recipe_identifier, revision_id, generation,"
        " event_kind, occurred_at, source, failure_code, context_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s->bind(1, work.assetID);
    s->bind(2, work.capabilityID);
    s->bind(3, work.recipeIdentifier);
    s->bind(4, work.revisionID);
    s->bind(5, work.generation);
    s->bind(6, eventKind);
    s->bind(7, formatDatetimeText(now));
    s->bind(8, source);
    s->bind(9, failureCode);
    s->bindNull(10);
    s->step();
}

// Keeps a window of event ids below the highest one. If the highest id exceeds the retention count
// by 5, the bound is 5 and the events with ids up to 5 are deleted. The window counts ids and not
// rows, so gaps in the ids leave fewer rows. On an empty table COALESCE yields 0 and the bound
// stays 0.
void LibraryIntelligenceWorkStore::trimIntelligenceEvents(Connection& connection) {
    std::int64_t maximum = 0;
    {
        // The inner block ends this SELECT's LentStatement before the DELETE on the same table
        // starts.
        LentStatement highest = connection.cached("SELECT COALESCE(MAX(event_id), 0) FROM intelligence_events");
        highest->step();
        maximum = highest->columnInt64(0);
    }
    const std::int64_t bound = maximum > kIntelligenceEventRetentionCount ? maximum - kIntelligenceEventRetentionCount : 0;
    LentStatement trim = connection.cached("DELETE FROM intelligence_events WHERE event_id <= ?1");
    trim->bind(1, bound);
    trim->step();
}

// Returns the stored item untouched when the same recipe and revision is still unsettled or has
// succeeded; the requested priority and scale are then ignored and no event is written. Otherwise
// the row is replaced by a fresh plan under a higher generation, which makes the guarded writes of
// any earlier run fail.
LibraryIntelligenceWork LibraryIntelligenceWorkStore::planIntelligenceWork(
    std::string_view assetID, std::string_view capabilityID, std::string_view recipeIdentifier,
    std::string_view revisionID, LibraryIntelligencePriority priority, LibraryIntelligenceWorkScale workScale,
    SystemTime now, std::string_view source) const {
    requireIdentifiers({assetID, capabilityID, recipeIdentifier, revisionID, source});
    now = truncateToMilliseconds(now);
    LibraryIntelligenceWork result;
    m_store.write([&](Connection& connection) {
        const auto old = readWork(connection, assetID, capabilityID);
        const bool sameWork = old && old->recipeIdentifier == recipeIdentifier && old->revisionID == revisionID;
        if (sameWork && (!isSettled(old->state) || old->state == State::succeeded)) {
            result = *old;
            return;
        }
        // Checked before anything is written, since the next generation is the old one plus one
        // and must not wrap round.
        if (old && old->generation == std::numeric_limits<std::int64_t>::max())
            throw std::overflow_error("intelligence generation is at its largest value");
        // Built from an empty item and not copied from the old one, so the dates, failure code and
        // artifact reference of the former generation do not carry over.
        LibraryIntelligenceWork next;
        next.assetID = std::string(assetID);
        next.capabilityID = std::string(capabilityID);
        next.recipeIdentifier = std::string(recipeIdentifier);
        next.revisionID = std::string(revisionID);
        next.state = State::planned;
        next.priority = priority;
        next.workScale = workScale;
        // Example: a row failed in generation 4 after 2 attempts. Planning the same recipe and
        // revision gives generation 5 with 2 attempts, so the retry limit still counts them; a new
        // revision gives generation 5 with 0 attempts. A first plan starts at generation 0.
        next.attemptCount = sameWork ? old->attemptCount : 0;
        next.generation = old ? old->generation + 1 : 0;
        if (old) {
            // Logged from the old item while its recipe, revision and generation are still at
            // hand; the update below overwrites them in the row.
            appendIntelligenceEvent(connection, *old, "superseded", now, source, std::nullopt);
            updateWork(connection, next);
        } else {
            insertWork(connection, next);
        }
        appendIntelligenceEvent(connection, next, rawValue(State::planned), now, source, std::nullopt);
        trimIntelligenceEvents(connection);
        result = next;
    });
    return result;
}

std::optional<LibraryIntelligenceWork> LibraryIntelligenceWorkStore::intelligenceWork(
    std::string_view assetID, std::string_view capabilityID) const {
    std::optional<LibraryIntelligenceWork> result;
    m_store.read([&](Connection& connection) { result = readWork(connection, assetID, capabilityID); });
    return result;
}

// A caller must name the item exactly as it last saw it. Another generation, recipe, revision or
// run is reported as stale, meaning the item moved on; a state other than from is reported as an
// invalid transition. Bad identifiers, a forbidden from-to pair and a reference of refused size
// throw before the write begins.
LibraryIntelligenceWork LibraryIntelligenceWorkStore::transitionIntelligenceWork(
    std::string_view assetID, std::string_view capabilityID, std::int64_t generation,
    std::string_view recipeIdentifier, std::string_view revisionID, LibraryIntelligenceState from,
    const std::optional<LibraryIntelligenceRun>& expectedRun, LibraryIntelligenceState to, SystemTime now,
    const std::optional<std::string>& failureCode, const std::optional<IntelligenceBytes>& artifactReference,
    std::string_view source) const {
    requireIdentifiers({assetID, capabilityID, recipeIdentifier, revisionID, source});
    if (!isAllowedIntelligenceTransition(from, to)) invalidTransition();
    requireArtifact(artifactReference);
    now = truncateToMilliseconds(now);
    LibraryIntelligenceWork result;
    m_store.write([&](Connection& connection) {
        const auto stored = readWork(connection, assetID, capabilityID);
        // stale() does not return, so stored may be dereferenced from here on.
        if (!stored) stale();
        if (stored->generation != generation || stored->recipeIdentifier != recipeIdentifier ||
            stored->revisionID != revisionID)
            stale();
        if (stored->state != from) invalidTransition();
        // The generation alone cannot tell two runs apart, because requeuing and starting again
        // keep it. A caller that ends a run passes its run so that an earlier attempt cannot
        // settle a later one; without an expected run the check is skipped.
        if (expectedRun && stored->run() != *expectedRun) stale();
        result = applyIntelligenceTransition(*stored, to, now, failureCode, artifactReference);
        updateWork(connection, result);
        appendIntelligenceEvent(connection, result, rawValue(to), now, source, failureCode);
        trimIntelligenceEvents(connection);
    });
    return result;
}

namespace {

// Spelled exactly as in the claim-order indexes, so SQLite reads them in order.
constexpr const char* kClaimBand = "(CASE s.priority WHEN 'interactive' THEN 0 WHEN 'nearline' THEN 1 ELSE 2 END)";

// Selects queued_at a second time as column 14, after the fourteen of kColumns, so a cursor can
// keep the date exactly as stored. The location test is an EXISTS and not a join, so an asset
// found in two available folders still gives one row. The capability, when given, is the first
// parameter to bind.
std::string queuedSelect(const std::optional<std::string>& capabilityID, bool requireAvailableLocation) {
    std::string sql = std::string("SELECT ") + kColumns + ", s.queued_at FROM intelligence_state s WHERE s.state = 'queued'";
    if (capabilityID) sql += " AND s.capability_id = ?";
    if (requireAvailableLocation)
        sql += " AND EXISTS (SELECT 1 FROM asset_locations l JOIN monitored_directories d"
               " ON d.directory_id = l.directory_id WHERE l.asset_id = s.asset_id AND d.availability = 'available')";
    return sql;
}

// Asset and capability break ties between equal dates, which makes the order total and paging
// repeatable. LIMIT is the last parameter here; a caller may append OFFSET after it.
std::string claimOrder() {
    return std::string(" ORDER BY ") + kClaimBand + ", s.queued_at, s.asset_id, s.capability_id LIMIT ?";
}

}  // namespace

// Has to give the same numbers as kClaimBand, because cursors made from these values are compared
// with that SQL expression. A mismatch would make a page resume in the wrong band.
std::int64_t LibraryIntelligenceQueueCursor::bandOf(LibraryIntelligencePriority priority) {
    switch (priority) {
    case LibraryIntelligencePriority::interactive: return 0;
    case LibraryIntelligencePriority::nearline: return 1;
    default: return 2;
    }
}

// Points past a whole priority: after interactive the band is 1. After the lowest priority it is
// 3, which lies beyond the last band of 2, so no whole band is left to read.
LibraryIntelligenceQueueCursor LibraryIntelligenceQueueCursor::afterBand(LibraryIntelligencePriority priority) {
    LibraryIntelligenceQueueCursor cursor;
    cursor.band = bandOf(priority) + 1;
    return cursor;
}

// The offset counts rows as they are at the time of the call. If 3 of the first 10 rows leave the
// queue between two pages, offset 10 passes over 3 rows not yet seen. The overload with a cursor
// resumes after a key and is not shifted in this way.
std::vector<LibraryIntelligenceWork> LibraryIntelligenceWorkStore::queuedIntelligenceWork(
    const std::optional<std::string>& capabilityID, bool requireAvailableLocation, std::int64_t limit,
    std::int64_t offset) const {
    const std::string sql = queuedSelect(capabilityID, requireAvailableLocation) + claimOrder() + " OFFSET ?";
    std::vector<LibraryIntelligenceWork> rows;
    m_store.read([&](Connection& connection) {
        Statement s = connection.prepare(sql);
        int index = 1;
        if (capabilityID) s.bind(index++, *capabilityID);
        s.bind(index++, limit);
        s.bind(index, offset);
        rows = decodeAll(s);
    });
    return rows;
}

namespace {

// A keyset page of the claim order, of one capability's source folder when
// `folder` is given (its value nothing: the rows without one).
LibraryIntelligenceQueuePage readClaimOrderPage(const LibraryStore& store, const std::optional<std::string>& capabilityID,
                                                const std::optional<std::optional<std::string>>& folder,
                                                bool requireAvailableLocation, std::int64_t limit,
                                                const LibraryIntelligenceQueueCursor& after) {
    // SQLite seeks a row-value bound only after an equal band (with the band
    // itself in the bound it walks the band from its start), so the page is
    // read as stretches of the claim order, each in one band and in index
    // order: what is left of the cursor's band, then each later band.
    enum class Stretch { all = 1, datesAfter, missingDatesAfter, dates };
    // Example: a cursor in band 1 with a date gives datesAfter for band 1, then all for band 2.
    // The same cursor without a date gives missingDatesAfter and dates for band 1, then all for
    // band 2. A cursor from the start of band 0 gives all for 0, 1 and 2. The order of this list
    // is the order of the page.
    std::vector<std::pair<std::int64_t, Stretch>> stretches;
    std::int64_t firstWholeBand = after.band;
    if (!after.fromBand) {
        if (after.queuedAt) {
            stretches.emplace_back(after.band, Stretch::datesAfter);
        } else {
            // A row without queued_at sorts first in its band.
            stretches.emplace_back(after.band, Stretch::missingDatesAfter);
            stretches.emplace_back(after.band, Stretch::dates);
        }
        // The cursor's own band was added in part just above, so whole bands start at the next
        // one.
        ++firstWholeBand;
    }
    // A negative band is raised to 0, so it reads the queue from its beginning.
    for (std::int64_t band = std::max<std::int64_t>(firstWholeBand, 0); band <= 2; ++band)
        stretches.emplace_back(band, Stretch::all);

    // IS and not =, because a bound NULL has to match rows without a folder and = never matches
    // NULL. The outer optional decides whether there is a folder condition at all, the inner one
    // whether the folder is a name or missing.
    const std::string select = queuedSelect(capabilityID, requireAvailableLocation) +
                               (folder ? " AND s.source_folder IS ?" : "") + " AND " + kClaimBand + " = ?";
    const auto sqlFor = [&](Stretch stretch) {
        std::string sql = select;
        switch (stretch) {
        case Stretch::all: break;
        // With one capability the index ends at asset_id; capability_id is equal anyway.
        case Stretch::datesAfter:
            // Row values compare from left to right: after (T, "b") come rows dated T with a later
            // asset, and all rows with a later date. Rows without a date compare as NULL and drop
            // out, which is right because they sort before every dated row and were already
            // passed.
            sql += capabilityID ? " AND (s.queued_at, s.asset_id) > (?, ?)"
                                : " AND (s.queued_at, s.asset_id, s.capability_id) > (?, ?, ?)";
            break;
        case Stretch::missingDatesAfter:
            // Within the undated rows only the asset, and without a fixed capability also the
            // capability, decides what comes next. The dated rows of the band follow in the next
            // stretch.
            sql += capabilityID ? " AND s.queued_at IS NULL AND s.asset_id > ?"
                                : " AND s.queued_at IS NULL AND (s.asset_id, s.capability_id) > (?, ?)";
            break;
        case Stretch::dates: sql += " AND s.queued_at IS NOT NULL"; break;
        }
        // The band is fixed by equality in each stretch, so the order does not need to name it.
        return sql + " ORDER BY s.queued_at, s.asset_id, s.capability_id LIMIT ?";
    };

    LibraryIntelligenceQueuePage page;
    // An empty page returns the cursor it was given, so the caller's position is kept and not
    // reset to the start.
    page.next = after;
    if (limit == 0) return page;
    store.read([&](Connection& connection) {
        for (const auto& [band, stretch] : stretches) {
            // Each stretch asks only for what is still missing: with a limit of 50 and 30 rows
            // read, the next one gets 20. A negative limit is passed on unchanged, and SQLite
            // takes it as no limit.
            const auto wanted = limit < 0 ? limit : limit - static_cast<std::int64_t>(page.rows.size());
            if (wanted == 0) break;
            // A claim reads a page or two of each shape; the parse is most of a short page's cost.
            LentStatement lent = connection.cached(sqlFor(stretch));
            Statement& s = *lent;
            // The parameters are unnumbered, so the binds must follow their order in the text:
            // capability, folder, band, the cursor's date, asset and capability, then the limit.
            // Each condition here mirrors the one that added the matching "?".
            int index = 1;
            if (capabilityID) s.bind(index++, *capabilityID);
            if (folder) {
                if (*folder) s.bind(index++, **folder);
                else s.bindNull(index++);
            }
            s.bind(index++, band);
            if (stretch == Stretch::datesAfter) s.bind(index++, *after.queuedAt);
            if (stretch == Stretch::datesAfter || stretch == Stretch::missingDatesAfter) {
                s.bind(index++, after.assetID);
                if (!capabilityID) s.bind(index++, after.capabilityID);
            }
            s.bind(index, wanted);
            while (s.step()) {
                page.rows.push_back(decodeWork(s));
                const auto& last = page.rows.back();
                // The cursor is taken from the row just read, with the date as stored text from
                // column 14. Each row also gets its own entry in keys, so a caller that uses only
                // part of a page can resume after the last row it took.
                page.next = LibraryIntelligenceQueueCursor{LibraryIntelligenceQueueCursor::bandOf(last.priority),
                                                           s.columnOptionalText(14), last.assetID, last.capabilityID,
                                                           false};
                page.keys.push_back(page.next);
            }
        }
    });
    return page;
}

}  // namespace

LibraryIntelligenceQueuePage LibraryIntelligenceWorkStore::queuedIntelligenceWork(
    const std::optional<std::string>& capabilityID, bool requireAvailableLocation, std::int64_t limit,
    const LibraryIntelligenceQueueCursor& after) const {
    // An empty outer optional leaves out the folder condition, so rows of every folder and rows
    // without one are read.
    return readClaimOrderPage(m_store, capabilityID, std::nullopt, requireAvailableLocation, limit, after);
}

LibraryIntelligenceQueuePage LibraryIntelligenceWorkStore::queuedIntelligenceWorkInFolder(
    std::string_view capabilityID, const std::optional<std::string>& sourceFolder, bool requireAvailableLocation,
    std::int64_t limit, const LibraryIntelligenceQueueCursor& after) const {
    // The folder is wrapped in an outer optional that is always set. An empty sourceFolder
    // therefore selects the rows without a folder and does not mean all folders.
    return readClaimOrderPage(m_store, std::string(capabilityID), sourceFolder, requireAvailableLocation, limit, after);
}

// Finds the distinct folders by seeking from one to the next instead of reading all queued rows.
// With queued rows in folders a, a and b it finds a, then the first folder above a, which is b,
// then nothing above b, and stops. Rows without a folder are reported once, as a leading empty
// entry.
std::vector<std::optional<std::string>> LibraryIntelligenceWorkStore::queuedIntelligenceSourceFolders(
    std::string_view capabilityID) const {
    std::vector<std::optional<std::string>> folders;
    m_store.read([&](Connection& connection) {
        const std::string base = "SELECT s.source_folder FROM intelligence_state s INDEXED BY"
                                 " intelligence_state_folder_claim_order WHERE s.capability_id = ?1 AND s.state = 'queued'";
        {
            LentStatement none = connection.cached(base + " AND s.source_folder IS NULL LIMIT 1");
            none->bind(1, capabilityID);
            if (none->step()) folders.emplace_back();
        }
        {
            LentStatement first = connection.cached(base + " AND s.source_folder IS NOT NULL ORDER BY s.source_folder LIMIT 1");
            first->bind(1, capabilityID);
            // Leaves only the lambda; an entry for rows without a folder that was added above is
            // still returned.
            if (!first->step()) return;
            folders.emplace_back(first->columnText(0));
        }
        LentStatement later = connection.cached(base + " AND s.source_folder > ?2 ORDER BY s.source_folder LIMIT 1");
        for (;;) {
            later->reset();
            // folders.back() holds a name here: the missing-folder entry is never last, since the
            // first named folder was added before the loop.
            later->bind(1, capabilityID).bind(2, *folders.back());
            if (!later->step()) break;
            folders.emplace_back(later->columnText(0));
        }
    });
    return folders;
}

std::vector<std::string> LibraryIntelligenceWorkStore::queuedIntelligenceCapabilities() const {
    std::vector<std::string> capabilities;
    m_store.read([&](Connection& connection) {
        // One seek to each next capability and one to its queued rows: the
        // rows of other states are never walked.
        LentStatement next = connection.cached("SELECT s.capability_id FROM intelligence_state s INDEXED BY"
                                               " intelligence_state_capability_claim_order WHERE s.capability_id > ?1"
                                               " ORDER BY s.capability_id LIMIT 1");
        LentStatement queued = connection.cached("SELECT 1 FROM intelligence_state s INDEXED BY"
                                                 " intelligence_state_capability_claim_order WHERE s.capability_id = ?1"
                                                 " AND s.state = 'queued' LIMIT 1");
        std::string after;
        // Each pass moves to the next higher capability id, so the result is ascending and free of
        // duplicates. A capability with no queued row still advances the search but is not added.
        for (;;) {
            next->reset();
            next->bind(1, after);
            if (!next->step()) break;
            after = next->columnText(0);
            queued->reset();
            queued->bind(1, after);
            if (queued->step()) capabilities.push_back(after);
        }
    });
    return capabilities;
}

// Claims a queued item by moving it to running. If the row is missing, no longer queued or has
// another generation, recipe or revision, the result is nothing and no event is written: losing a
// claim to someone else is an expected outcome and not an error.
std::optional<LibraryIntelligenceWork> LibraryIntelligenceWorkStore::startIntelligenceWork(
    const LibraryIntelligenceWork& work, SystemTime now, std::string_view source) const {
    requireIdentifiers({source});
    now = truncateToMilliseconds(now);
    std::optional<LibraryIntelligenceWork> result;
    m_store.write([&](Connection& connection) {
        const auto stored = readWork(connection, work.assetID, work.capabilityID);
        if (!stored || stored->state != State::queued || stored->generation != work.generation ||
            stored->recipeIdentifier != work.recipeIdentifier || stored->revisionID != work.revisionID)
            return;
        // Copied from the stored row and not from the caller's item, so a priority raised after
        // the caller read its page is kept.
        LibraryIntelligenceWork next = *stored;
        // The attempt is counted when the run starts, so a run that is interrupted without
        // settling has still been counted. The requeue methods below take it back where it should
        // not count.
        next.attemptCount = claimedAttempt(stored->attemptCount);
        // The time was cut to milliseconds above, so the returned item and the row hold the same
        // start. completeInterruptedIntelligenceWork compares whole items and would see finer
        // digits as a difference.
        next.startedAt = now;
        next.settledAt.reset();
        next.state = State::running;
        next.failureCode.reset();
        next.artifactReference.reset();
        // Allowed here because the stored revision was just found equal to the claimed one.
        updateWork(connection, next, StoredRevision::kept);
        appendIntelligenceEvent(connection, next, rawValue(State::running), now, source, std::nullopt);
        trimIntelligenceEvents(connection);
        result = next;
    });
    return result;
}

// Puts a running item back in the queue when its input is not on this computer. The attempt is
// returned, so waiting for a file does not use up the retry limit. An item that has moved on, even
// to a second run of the same generation, throws as stale.
LibraryIntelligenceWork LibraryIntelligenceWorkStore::requeueForCloudInput(const LibraryIntelligenceWork& work,
                                                                           SystemTime now) const {
    if (work.state != State::running) stale();
    now = truncateToMilliseconds(now);
    LibraryIntelligenceWork result;
    m_store.write([&](Connection& connection) {
        const auto stored = readWork(connection, work.assetID, work.capabilityID);
        if (!stored || stored->state != State::running || stored->generation != work.generation ||
            stored->recipeIdentifier != work.recipeIdentifier || stored->revisionID != work.revisionID ||
            stored->run() != work.run())
            stale();
        LibraryIntelligenceWork next = *stored;
        next.attemptCount = returnedAttempt(stored->attemptCount);
        // Strictly after its previous place, even when that lies in the future.
        const SystemTime nudged = stored->queuedAt.value_or(now) + std::chrono::milliseconds(10);
        // Example: queued at 12:00:00.000 and requeued at 12:05:00.000, the item gets
        // 12:05:00.000. If its place was 12:10:00.000, later than now, it gets 12:10:00.010. In
        // both cases it lands behind its old place, so the same item does not keep blocking the
        // head of its band.
        next.queuedAt = std::max(nudged, now);
        next.startedAt.reset();
        next.settledAt.reset();
        next.state = State::queued;
        next.failureCode.reset();
        updateWork(connection, next);
        // The row itself is left without a failure code, as a queued item has not failed; the
        // reason is kept only in this event.
        appendIntelligenceEvent(connection, next, rawValue(State::queued), now, kCloudInputSource,
                                std::string(kCloudInputFailureCode));
        trimIntelligenceEvents(connection);
        // Returns the row as read back from the database and not the value that was written.
        auto reread = readWork(connection, work.assetID, work.capabilityID);
        if (!reread) stale();
        result = *reread;
    });
    return result;
}

// Defers whatever is still marked running, for one capability or, without one, for all of them. It
// matches by state alone and checks no run, so it must not be called while such a run is still
// alive: that run's own settling would then be refused. The attempt count and the start date stay
// as they were.
std::int64_t LibraryIntelligenceWorkStore::markInterruptedIntelligenceWork(
    const std::optional<std::string>& capabilityID, SystemTime now, std::string_view source) const {
    requireIdentifiers({source});
    if (capabilityID) requireIdentifiers({*capabilityID});
    now = truncateToMilliseconds(now);
    std::int64_t count = 0;
    m_store.write([&](Connection& connection) {
        std::string sql = std::string("SELECT ") + kColumns + " FROM intelligence_state WHERE state = 'running'";
        if (capabilityID) sql += " AND capability_id = ?1";
        sql += " ORDER BY asset_id, capability_id";
        Statement select = connection.prepare(sql);
        if (capabilityID) select.bind(1, *capabilityID);
        // All rows are read before the first update. The updates change the state this SELECT
        // filters on, and SQLite does not define what a query still being stepped sees of such
        // changes.
        const auto rows = decodeAll(select);
        for (const auto& row : rows) {
            LibraryIntelligenceWork next = row;
            next.settledAt = now;
            next.state = State::deferred;
            next.failureCode = kInterruptedFailureCode;
            next.artifactReference.reset();
            updateWork(connection, next);
            appendIntelligenceEvent(connection, next, rawValue(State::deferred), now, source, next.failureCode);
        }
        trimIntelligenceEvents(connection);
        count = static_cast<std::int64_t>(rows.size());
    });
    return count;
}

std::vector<LibraryIntelligenceWork> LibraryIntelligenceWorkStore::interruptedIntelligenceWork(
    std::string_view capabilityID) const {
    requireIdentifiers({capabilityID});
    std::vector<LibraryIntelligenceWork> rows;
    m_store.read([&](Connection& connection) {
        // The literal 'interrupted' has to match kInterruptedFailureCode, which
        // markInterruptedIntelligenceWork writes. Items deferred for another reason, such as an
        // ownership hand-off, are not listed.
        Statement s = connection.prepare(std::string("SELECT ") + kColumns +
                                         " FROM intelligence_state WHERE capability_id = ?1 AND state = 'deferred'"
                                         " AND failure_code = 'interrupted' ORDER BY asset_id");
        s.bind(1, capabilityID);
        rows = decodeAll(s);
    });
    return rows;
}

// Queues again the items that were deferred with exactly this failure code. The generation is kept
// and the attempt is returned, so an item interrupted on its second attempt counts 1 while queued
// and 2 once it is started again.
std::int64_t LibraryIntelligenceWorkStore::requeueDeferredIntelligenceWork(const std::set<std::string>& capabilityIDs,
                                                                           std::string_view failureCode,
                                                                           SystemTime now,
                                                                           std::string_view source) const {
    requireIdentifiers({source, failureCode});
    for (const auto& id : capabilityIDs) requireIdentifiers({id});
    // An empty set names no capability, so there is nothing to requeue and no write is opened.
    if (capabilityIDs.empty()) return 0;
    now = truncateToMilliseconds(now);
    std::int64_t count = 0;
    m_store.write([&](Connection& connection) {
        Statement select = connection.prepare(std::string("SELECT ") + kColumns +
                                              " FROM intelligence_state WHERE capability_id IN (" +
                                              placeholders(capabilityIDs.size()) +
                                              ") AND state = 'deferred' AND failure_code = ?"
                                              " ORDER BY asset_id, capability_id");
        int index = 1;
        for (const auto& id : capabilityIDs) select.bind(index++, id);
        select.bind(index, failureCode);
        const auto rows = decodeAll(select);
        for (const auto& row : rows) {
            LibraryIntelligenceWork next = row;
            next.attemptCount = returnedAttempt(row.attemptCount);
            // All rows of the call get the same date, so within a band they are claimed in asset
            // order and behind items queued earlier.
            next.queuedAt = now;
            next.startedAt.reset();
            next.settledAt.reset();
            next.state = State::queued;
            next.failureCode.reset();
            next.artifactReference.reset();
            updateWork(connection, next);
            appendIntelligenceEvent(connection, next, rawValue(State::queued), now, source, std::nullopt);
        }
        trimIntelligenceEvents(connection);
        count = static_cast<std::int64_t>(rows.size());
    });
    return count;
}

// Raises queued items to interactive. No set means every queued item of the capability, while an
// empty set matches none. The result counts all matching rows: with 5 queued, 2 of them already
// interactive, 3 are rewritten and 5 is returned.
std::int64_t LibraryIntelligenceWorkStore::promoteQueuedIntelligenceWork(
    std::string_view capabilityID, const std::optional<std::set<std::string>>& assetIDs, SystemTime now,
    std::string_view source) const {
    requireIdentifiers({capabilityID, source});
    if (assetIDs)
        for (const auto& id : *assetIDs) requireIdentifiers({id});
    now = truncateToMilliseconds(now);
    std::int64_t count = 0;
    m_store.write([&](Connection& connection) {
        std::string sql = std::string("SELECT ") + kColumns +
                          " FROM intelligence_state WHERE capability_id = ? AND state = 'queued'";
        if (assetIDs) sql += " AND asset_id IN (" + placeholders(assetIDs->size()) + ")";
        sql += " ORDER BY asset_id";
        Statement select = connection.prepare(sql);
        int index = 1;
        select.bind(index++, capabilityID);
        if (assetIDs)
            for (const auto& id : *assetIDs) select.bind(index++, id);
        const auto rows = decodeAll(select);
        for (const auto& row : rows) {
            // Skipped so that repeating the request adds no further "run-now" events for the same
            // item.
            if (row.priority == LibraryIntelligencePriority::interactive) continue;
            LibraryIntelligenceWork next = row;
            // queued_at stays unchanged, so promoted items keep their order among themselves and
            // take their place among the interactive ones by their original date.
            next.priority = LibraryIntelligencePriority::interactive;
            updateWork(connection, next);
            appendIntelligenceEvent(connection, next, "run-now", now, source, std::nullopt);
        }
        trimIntelligenceEvents(connection);
        count = static_cast<std::int64_t>(rows.size());
    });
    return count;
}

// Marks succeeded items as out of date. While an item is succeeded, planning the same recipe and
// revision hands it back unchanged, so this step is needed before the work can be done again.
// Assets in another state are passed over and not counted.
std::int64_t LibraryIntelligenceWorkStore::markIntelligenceWorkStale(std::string_view capabilityID,
                                                                     const std::set<std::string>& assetIDs,
                                                                     SystemTime now, std::string_view source) const {
    requireIdentifiers({capabilityID, source});
    for (const auto& id : assetIDs) requireIdentifiers({id});
    if (assetIDs.empty()) return 0;
    now = truncateToMilliseconds(now);
    std::int64_t count = 0;
    m_store.write([&](Connection& connection) {
        Statement select = connection.prepare(std::string("SELECT ") + kColumns +
                                              " FROM intelligence_state WHERE capability_id = ? AND state = 'succeeded'"
                                              " AND asset_id IN (" + placeholders(assetIDs.size()) +
                                              ") ORDER BY asset_id");
        int index = 1;
        select.bind(index++, capabilityID);
        for (const auto& id : assetIDs) select.bind(index++, id);
        const auto rows = decodeAll(select);
        for (const auto& row : rows) {
            LibraryIntelligenceWork next = row;
            next.settledAt = now;
            next.state = State::stale;
            next.failureCode.reset();
            // A stale item no longer refers to its artifact. The method clears only the reference
            // in the row and does not touch the artifact.
            next.artifactReference.reset();
            updateWork(connection, next);
            appendIntelligenceEvent(connection, next, rawValue(State::stale), now, source, std::nullopt);
        }
        trimIntelligenceEvents(connection);
        count = static_cast<std::int64_t>(rows.size());
    });
    return count;
}

// Settles an interrupted item as succeeded when its artifact turns out to exist, without running
// it again. It sets the state directly and does not consult isAllowedIntelligenceTransition, so
// the state and failure code are checked here instead.
LibraryIntelligenceWork LibraryIntelligenceWorkStore::completeInterruptedIntelligenceWork(
    const LibraryIntelligenceWork& work, SystemTime now, const IntelligenceBytes& artifactReference,
    std::string_view source) const {
    requireArtifactReferenceSize(artifactReference.size());
    now = truncateToMilliseconds(now);
    LibraryIntelligenceWork result;
    m_store.write([&](Connection& connection) {
        const auto stored = readWork(connection, work.assetID, work.capabilityID);
        // Compares every field and not just the generation. Any change since the caller read the
        // item, such as a requeue or another start, is refused as stale.
        if (!stored || *stored != work) stale();
        if (stored->state != State::deferred || stored->failureCode != std::optional<std::string>(kInterruptedFailureCode))
            invalidTransition();
        LibraryIntelligenceWork next = *stored;
        next.settledAt = now;
        next.state = State::succeeded;
        next.failureCode.reset();
        next.artifactReference = artifactReference;
        updateWork(connection, next);
        appendIntelligenceEvent(connection, next, rawValue(State::succeeded), now, source, std::nullopt);
        trimIntelligenceEvents(connection);
        result = next;
    });
    return result;
}

// Summarises the queued items that could run now: the row's revision is the asset's current one, a
// location and its directory are available, and the capability is enabled for that directory. A
// queued row that fails one of these conditions is left out of both the count and the paths.
LibraryIntelligenceQueueSummary LibraryIntelligenceWorkStore::intelligenceQueueSummary(
    std::string_view capabilityID) const {
    static constexpr const char* kMatching =
        " FROM intelligence_state s"
        " JOIN assets a ON a.asset_id = s.asset_id AND a.current_revision_id = s.revision_id"
        " JOIN asset_locations l ON l.asset_id = s.asset_id AND l.availability = 'available'"
        " JOIN monitored_directories d ON d.directory_id = l.directory_id AND d.availability = 'available'"
        " JOIN directory_capabilities c ON c.directory_id = d.directory_id AND c.capability_id = s.capability_id"
        " AND c.enabled = 1"
        " WHERE s.state = 'queued' AND s.capability_id = ?1";
    requireIdentifiers({capabilityID});
    LibraryIntelligenceQueueSummary summary;
    m_store.read([&](Connection& connection) {
        // DISTINCT is needed because the joins give one row per location: an asset in two enabled
        // folders counts as 1 item, while both folders appear among the paths.
        Statement count = connection.prepare(std::string("SELECT COUNT(DISTINCT s.asset_id)") + kMatching);
        count.bind(1, capabilityID);
        if (count.step()) summary.itemCount = count.columnOptionalInt64(0).value_or(0);
        // Grouping reduces the rows to one per directory, and the directory whose oldest item has
        // waited longest comes first; equal dates are ordered by path. Both queries run in the
        // same read call.
        Statement paths = connection.prepare(std::string("SELECT d.canonical_path") + kMatching +
                                             " GROUP BY d.directory_id, d.canonical_path"
                                             " ORDER BY MIN(s.queued_at), d.canonical_path");
        paths.bind(1, capabilityID);
        while (paths.step()) summary.directoryPaths.push_back(paths.columnText(0));
    });
    return summary;
}

}  // namespace tovrin
