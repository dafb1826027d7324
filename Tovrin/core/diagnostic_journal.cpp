/*
 * Keeps recent failures in memory as events, each with its JSON text, and builds the whole file
 * from those texts on every save. Public methods hand their work to State on its serial executor,
 * which is why the changing fields need no lock. A recorded failure first triggers loadIfNeeded,
 * is then sanitised and appended, and prune applies age, order, count and size before save writes
 * the document. A file that cannot be loaded leaves a failure that snapshots carry until clear.
 * The encode and decode functions define the event format that saving and loading share.
 */
#include "Tovrin/core/diagnostic_journal.h"

#include "TovrinIntelligenceCore/foundation/serial_executor.h"

#include <algorithm>
#include <numeric>

namespace tovrin {
namespace {

constexpr const char* kFileName = "recent-issues.json";
constexpr const char* kFolderName = "Diagnostics";
constexpr std::string_view kCorruptPrefix = "recent-issues.corrupt-";
constexpr const char* kSharedMessage = "Tovrin could not access its local diagnostic history.";

TovrinFailure journalFailure(TovrinErrorCode code, const char* title, const std::optional<std::error_code>& error) {
    // Without a system error, for example when the JSON does not decode, the context carries only
    // the persist stage.
    TovrinDiagnosticContext context = error ? TovrinDiagnosticContext::fromError(*error, TovrinDiagnosticStage::persist)
                                            : TovrinDiagnosticContext({.stage = TovrinDiagnosticStage::persist});
    return TovrinFailure(code, TovrinOperationID::diagnosticJournal, {title, kSharedMessage, std::nullopt},
                         std::move(context));
}

template <typename E>
E decodeRawMember(const Json& object, const char* key) {
    const std::string raw = json::requireString(object, key);
    if (auto value = fromRaw<E>(raw)) return *value;
    throw json::DecodingError(std::string("unknown value \"") + raw + "\" for \"" + key + "\"");
}

Uuid decodeUuidMember(const Json& object, const char* key) {
    if (auto id = Uuid::parse(json::requireString(object, key))) return *id;
    throw json::DecodingError(std::string("\"") + key + "\" is not a UUID");
}

// A stored event with its encoding, made once: pruning by size adds up these
// lengths instead of re-encoding the document after every removal.
struct Entry {
    // Declared before the other two members because both are derived from it, and members are
    // initialised in declaration order. Changing the event afterwards would leave its encoding,
    // and the size sums built on it, out of date.
    DiagnosticEvent event;
    std::string encoded;
    std::string sortKey;  // the id's upper-case string

    explicit Entry(DiagnosticEvent e)
        : event(std::move(e)), encoded(json::encodeCompact(encodeDiagnosticEvent(event))), sortKey(event.id.string()) {}
};

struct DocumentFrame {
    std::string prefix;  // up to and including the events array's '['
    std::string suffix;  // from its ']' to the end
};

const DocumentFrame& documentFrame() {
    static const DocumentFrame frame = [] {
        const std::string empty = json::encodeCompact(
            Json{{"events", Json::array()}, {"schemaVersion", DiagnosticJournal::kSchemaVersion}});
        // The document's only array is empty, so "[]" marks where the events belong: '[' ends the
        // prefix and ']' starts the suffix.
        const auto split = empty.find("[]");
        return DocumentFrame{empty.substr(0, split + 1), empty.substr(split + 1)};
    }();
    return frame;
}

}  // namespace

Json encodeDiagnosticEvent(const DiagnosticEvent& event) {
    Json object = {
        {"code", rawValue(event.code)},
        {"context", encodeDiagnosticContext(event.context)},
        {"correlationID", event.correlationID.string()},
        {"id", event.id.string()},
        {"operation", rawValue(event.operation)},
        {"recordedAt", json::encodeDate2001(event.recordedAt)},
        {"settlement", rawValue(event.settlement)},
        {"severity", rawValue(event.severity)},
    };
    // The key is left out when there is no recovery; decoding treats a missing key and null alike.
    if (event.recovery) object["recovery"] = rawValue(*event.recovery);
    return object;
}

DiagnosticEvent decodeDiagnosticEvent(const Json& object) {
    // A throw from here reaches loadIfNeeded, which then rejects the whole file and not just this
    // event.
    if (!object.is_object()) throw json::DecodingError("expected an object for an event");
    std::optional<TovrinRecoveryAction> recovery;
    if (auto it = object.find("recovery"); it != object.end() && !it->is_null())
        recovery = decodeRawMember<TovrinRecoveryAction>(object, "recovery");
    return DiagnosticEvent{
        .id = decodeUuidMember(object, "id"),
        .recordedAt = json::decodeDate2001(json::require(object, "recordedAt")),
        .code = decodeRawMember<TovrinErrorCode>(object, "code"),
        .operation = decodeRawMember<TovrinOperationID>(object, "operation"),
        .severity = decodeRawMember<TovrinFailureSeverity>(object, "severity"),
        .settlement = decodeRawMember<TovrinFailureSettlement>(object, "settlement"),
        .recovery = recovery,
        .context = decodeDiagnosticContext(json::require(object, "context")),
        .correlationID = decodeUuidMember(object, "correlationID"),
    };
}

DiagnosticEvent sanitizedDiagnosticEvent(DiagnosticEvent event) {
    event.context = event.context.sanitized();
    return event;
}

struct DiagnosticJournal::State {
    std::optional<std::filesystem::path> fileURL;
    DiagnosticJournalLimits limits;
    std::shared_ptr<FileOperations> files;

    // Touched only on the executor.
    bool didLoad = false;
    std::vector<Entry> stored;  // oldest first after every prune
    std::optional<TovrinFailure> loadFailure;
    std::optional<TovrinFailure> writeFailure;

    // Last, so that it drains and joins before the fields above go away.
    SerialExecutor executor{"diagnostic-journal"};

    template <typename F>
    auto run(F&& work) {
        // Work already on the executor runs directly, because waiting there for a queued task
        // would block the worker that has to run it. Elsewhere get() waits for the result, which
        // lets callers pass references into the work.
        if (executor.isCurrent()) return work();
        return executor.submit(std::forward<F>(work)).get();
    }

    std::string encodedDocument() const {
        const auto& frame = documentFrame();
        std::string out;
        out.reserve(encodedSize(0));
        out += frame.prefix;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (i) out += ',';
            out += stored[i].encoded;
        }
        out += frame.suffix;
        return out;
    }

    // Bytes of the document holding the events from index first on.
    std::size_t encodedSize(std::size_t first) const {
        const auto& frame = documentFrame();
        std::size_t total = frame.prefix.size() + frame.suffix.size();
        // Counts one comma between neighbouring events, which must match how encodedDocument()
        // joins them.
        for (std::size_t i = first; i < stored.size(); ++i) total += stored[i].encoded.size() + (i > first ? 1 : 0);
        return total;
    }

    void prune(SystemTime now) {
        const auto maximumAge = std::chrono::duration_cast<SystemTime::duration>(
            std::chrono::duration<double>(limits.maximumAgeSeconds));
        const SystemTime cutoff = now - maximumAge;
        // The comparison is strict, so an event exactly as old as the limit is kept.
        std::erase_if(stored, [&](const Entry& e) { return e.event.recordedAt < cutoff; });

        // The count and size cuts below erase from the front, so the list has to be oldest first
        // by then. Events with equal times are ordered by id, which makes the choice of what to
        // drop repeatable.
        const auto earlier = [](const Entry& a, const Entry& b) {
            if (a.event.recordedAt != b.event.recordedAt) return a.event.recordedAt < b.event.recordedAt;
            return a.sortKey < b.sortKey;
        };
        // Usually only the new last event is out of place, if any.
        if (!std::is_sorted(stored.begin(), stored.end(), earlier)) std::stable_sort(stored.begin(), stored.end(), earlier);

        // A negative limit counts as 0 and drops every event. With 1003 stored and a limit of
        // 1000, the first three go.
        const auto maximumCount = static_cast<std::size_t>(std::max<std::int64_t>(limits.maximumEventCount, 0));
        if (stored.size() > maximumCount)
            stored.erase(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(stored.size() - maximumCount));

        // Dropping the oldest event shortens the document by its encoding and
        // the comma that followed it, so the loop is arithmetic on the sizes.
        const auto maximumBytes = static_cast<std::size_t>(std::max<std::int64_t>(limits.maximumByteCount, 0));
        // With a frame of 30 bytes and events of 100, 120 and 80, the size is 332 including two
        // commas. Under a limit of 240, dropping the first event takes off 101, leaving 231, and
        // the loop stops. A limit smaller than the frame empties the list.
        std::size_t size = encodedSize(0);
        std::size_t first = 0;
        while (first < stored.size() && size > maximumBytes) {
            size -= stored[first].encoded.size() + (first + 1 < stored.size() ? 1 : 0);
            ++first;
        }
        stored.erase(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(first));
    }

    void quarantineUnreadableFile() {
        if (!fileURL) return;
        bool present = false;
        // If the check itself fails, nothing is touched.
        if (files->exists(*fileURL, present) || !present) return;
        // A folder there is not ours to move or empty; it stays, and writes fail.
        std::error_code ignored;
        if (std::filesystem::is_directory(*fileURL, ignored)) return;
        // The random id gives each copy its own name, and the prefix and extension are what
        // clear() looks for when it deletes them.
        const auto aside = fileURL->parent_path() / (std::string(kCorruptPrefix) + Uuid::random().lowercase() + ".json");
        if (!files->rename(*fileURL, aside, true) && !files->setPermissions(aside, kFileMode)) return;
        (void)files->remove(*fileURL);
    }

    void loadIfNeeded(SystemTime now) {
        if (didLoad) return;
        // Set before reading, so a failed load is not tried again and later calls work with what
        // is in memory.
        didLoad = true;
        if (!fileURL) return;
        bool present = false;
        // Only a confirmed absence ends here without a failure. If the check itself fails, the
        // read below is still tried and can report its own error.
        if (!files->exists(*fileURL, present) && !present) return;

        std::optional<std::error_code> readError;
        try {
            std::string bytes;
            if (auto ec = files->readFile(*fileURL, bytes)) {
                // Kept outside the exception so that the failure built below can carry the system
                // error; a format error leaves it empty.
                readError = ec;
                throw json::DecodingError("unreadable");
            }
            const Json document = json::parse(bytes);
            if (!document.is_object()) throw json::DecodingError("expected an object");
            if (json::requireInt64(document, "schemaVersion") != kSchemaVersion)
                throw json::DecodingError("unsupported schema version");
            const Json& events = json::require(document, "events");
            if (!events.is_array()) throw json::DecodingError("expected an array of events");
            std::vector<Entry> loaded;
            loaded.reserve(events.size());
            for (const auto& event : events) loaded.emplace_back(decodeDiagnosticEvent(event));
            stored = std::move(loaded);
            prune(now);
            return;
        } catch (const std::exception&) {
        }
        stored.clear();
        loadFailure = journalFailure(TovrinErrorCode::journalLoadFailed, "Diagnostic History Unavailable", readError);
        quarantineUnreadableFile();
    }

    std::optional<TovrinFailure> save() {
        if (!fileURL) {
            writeFailure.reset();
            return std::nullopt;
        }
        const auto folder = fileURL->parent_path();
        // Each step runs only if those before it succeeded. The last one can fail after the file
        // was written, so a returned failure does not mean that the old content is still there.
        std::error_code error = files->createDirectories(folder, kFolderMode);
        if (!error) error = files->setPermissions(folder, kFolderMode);
        if (!error) error = files->writeAtomically(*fileURL, encodedDocument(), kFileMode);
        if (!error) error = files->setPermissions(*fileURL, kFileMode);
        if (error) {
            // Kept as well as returned, so that snapshots go on showing it until a later save or
            // clear succeeds.
            writeFailure = journalFailure(TovrinErrorCode::journalWriteFailed, "Diagnostic History Not Saved", error);
            return writeFailure;
        }
        writeFailure.reset();
        return std::nullopt;
    }

    std::optional<TovrinFailure> record(const TovrinFailure& failure, SystemTime now) {
        // Notices leave before loadIfNeeded, so they cause no file access.
        if (failure.severity == TovrinFailureSeverity::notice) return std::nullopt;
        loadIfNeeded(now);
        // A failure decoded from another process's record may carry a stored context.
        stored.emplace_back(sanitizedDiagnosticEvent(DiagnosticEvent{
            .id = Uuid::random(),
            .recordedAt = now,
            .code = failure.code,
            .operation = failure.operation,
            .severity = failure.severity,
            .settlement = failure.settlement,
            .recovery = failure.recovery,
            .context = failure.diagnosticContext,
            .correlationID = failure.correlationID,
        }));
        // The new event can itself be dropped here, for instance when its encoding alone exceeds
        // the byte limit; the save still runs.
        prune(now);
        return save();
    }

    DiagnosticJournalSnapshot snapshot(SystemTime now) {
        loadIfNeeded(now);
        const auto before = stored.size();
        prune(now);
        // The result can be discarded because save() also stores its failure in writeFailure,
        // which is copied into this snapshot below.
        if (stored.size() != before) (void)save();
        DiagnosticJournalSnapshot out;
        out.events.reserve(stored.size());
        for (const auto& entry : stored) out.events.push_back(entry.event);
        out.loadFailure = loadFailure;
        out.writeFailure = writeFailure;
        return out;
    }

    std::optional<TovrinFailure> clear() {
        // Counts as loaded even if nothing was read, so that a later call does not bring back
        // events from the file being deleted.
        didLoad = true;
        stored.clear();
        loadFailure.reset();
        writeFailure.reset();
        if (!fileURL) return std::nullopt;
        const auto folder = fileURL->parent_path();
        bool present = false;
        if (!files->exists(folder, present) && !present) return std::nullopt;

        std::vector<std::string> names;
        std::error_code error = files->listDirectory(folder, names);
        const auto ownName = fileURL->filename().string();
        for (const auto& name : names) {
            // A listing error or the first failed removal ends the loop. The events in memory are
            // already gone by then.
            if (error) break;
            // Matches names such as "recent-issues.corrupt-1.json"; other files in the folder are
            // left alone.
            const bool isCorruptCopy = name.starts_with(kCorruptPrefix) && std::filesystem::path(name).extension() == ".json";
            if (name == ownName || isCorruptCopy) error = files->remove(folder / name);
        }
        if (error) {
            writeFailure = journalFailure(TovrinErrorCode::journalWriteFailed, "Diagnostic History Not Cleared", error);
            return writeFailure;
        }
        return std::nullopt;
    }
};

DiagnosticJournal::DiagnosticJournal(std::optional<std::filesystem::path> fileURL, DiagnosticJournalLimits limits,
                                     std::shared_ptr<FileOperations> files, std::vector<DiagnosticEvent> initialEvents)
    : m_state(std::make_unique<State>()) {
    m_state->fileURL = std::move(fileURL);
    m_state->limits = limits;
    m_state->files = files ? std::move(files) : FileOperations::system();
    // Initial events are stored in the order given; the first record or snapshot sorts and prunes
    // them.
    m_state->didLoad = !initialEvents.empty();
    m_state->stored.reserve(initialEvents.size());
    for (auto& event : initialEvents) m_state->stored.emplace_back(std::move(event));
}

// Defined here because destroying the unique_ptr needs the complete State type.
DiagnosticJournal::~DiagnosticJournal() = default;

std::filesystem::path DiagnosticJournal::fileIn(const std::filesystem::path& supportDirectory) {
    return supportDirectory / kFolderName / kFileName;
}

// Both getters read without the executor, since these fields are set only in the constructor.
const std::optional<std::filesystem::path>& DiagnosticJournal::fileURL() const { return m_state->fileURL; }
const DiagnosticJournalLimits& DiagnosticJournal::limits() const { return m_state->limits; }

std::optional<TovrinFailure> DiagnosticJournal::record(const TovrinFailure& failure, SystemTime now) {
    State* state = m_state.get();
    // Capturing failure by reference works because run() returns only after the work is done.
    return state->run([state, &failure, now] { return state->record(failure, now); });
}

void DiagnosticJournal::recordDetached(TovrinFailure failure, std::function<SystemTime()> clock) {
    State* state = m_state.get();
    // The caller does not wait, so the task owns its failure and clock. The bare State pointer
    // stays valid because the executor finishes its queue before State's fields are destroyed. A
    // write failure shows up later in snapshot().
    state->executor.post([state, failure = std::move(failure), clock = std::move(clock)] {
        (void)state->record(failure, clock ? clock() : std::chrono::system_clock::now());
    });
}

DiagnosticJournalSnapshot DiagnosticJournal::snapshot(SystemTime now) {
    State* state = m_state.get();
    return state->run([state, now] { return state->snapshot(now); });
}

std::optional<TovrinFailure> DiagnosticJournal::clear() {
    State* state = m_state.get();
    return state->run([state] { return state->clear(); });
}

void DiagnosticJournal::drain() {
    // On the executor itself this does nothing, as waiting there for its own queue would never
    // end.
    if (!m_state->executor.isCurrent()) m_state->executor.drain();
}

std::string DiagnosticJournal::encodedDocument() {
    State* state = m_state.get();
    // Shows what is in memory at that moment; it neither loads nor prunes first.
    return state->run([state] { return state->encodedDocument(); });
}

}  // namespace tovrin
