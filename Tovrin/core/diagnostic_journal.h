#pragma once
// The bounded on-disk history of recent failures ("recent-issues.json").
// Failures of severity warning, error and fault become events; the history is
// kept within a count, an age and an encoded size, and the file is rewritten
// after every change.
//
//   auto journal = std::make_shared<DiagnosticJournal>(DiagnosticJournal::fileIn(supportDir));
//   TovrinDiagnosticRouter::shared().attach(journal);
//   ...
//   auto snapshot = journal->snapshot(std::chrono::system_clock::now());
//
// Every operation runs on the journal's own serial executor, one at a time;
// the blocking calls below wait for it (calling them from that executor runs
// them inline). Any thread may call.

#include "Tovrin/core/file_operations.h"
#include "Tovrin/core/tovrin_failure.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

struct DiagnosticEvent {
    Uuid id;
    SystemTime recordedAt;
    TovrinErrorCode code;
    TovrinOperationID operation;
    TovrinFailureSeverity severity;
    TovrinFailureSettlement settlement;
    std::optional<TovrinRecoveryAction> recovery;
    TovrinDiagnosticContext context;
    Uuid correlationID;

    friend bool operator==(const DiagnosticEvent&, const DiagnosticEvent&) = default;
};

// The event object of the journal file.
Json encodeDiagnosticEvent(const DiagnosticEvent& event);
// Throws json::DecodingError when a required key is missing or invalid.
// The context is kept as the file holds it.
DiagnosticEvent decodeDiagnosticEvent(const Json& object);
// The event with its context sanitised as the journal sanitises what it
// records; anything read back from the file goes through this before export.
DiagnosticEvent sanitizedDiagnosticEvent(DiagnosticEvent event);

struct DiagnosticJournalLimits {
    std::int64_t maximumEventCount = 1000;
    double maximumAgeSeconds = 1'209'600;  // 14 days
    std::int64_t maximumByteCount = 4'194'304;
    friend bool operator==(const DiagnosticJournalLimits&, const DiagnosticJournalLimits&) = default;
};

struct DiagnosticJournalSnapshot {
    std::vector<DiagnosticEvent> events;  // oldest first
    std::optional<TovrinFailure> loadFailure;
    std::optional<TovrinFailure> writeFailure;
};

class DiagnosticJournal {
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr unsigned kFolderMode = 0700;
    static constexpr unsigned kFileMode = 0600;

    // No file means a journal that lives in memory only. A non-empty initial
    // list counts as loaded: the file is then never read.
    explicit DiagnosticJournal(std::optional<std::filesystem::path> fileURL, DiagnosticJournalLimits limits = {},
                               std::shared_ptr<FileOperations> files = FileOperations::system(),
                               std::vector<DiagnosticEvent> initialEvents = {});
    ~DiagnosticJournal();
    DiagnosticJournal(const DiagnosticJournal&) = delete;
    DiagnosticJournal& operator=(const DiagnosticJournal&) = delete;

    // "<support folder>/Diagnostics/recent-issues.json".
    static std::filesystem::path fileIn(const std::filesystem::path& supportDirectory);

    const std::optional<std::filesystem::path>& fileURL() const;
    const DiagnosticJournalLimits& limits() const;

    // Appends one event (notices are ignored), prunes at now and writes the
    // file. Returns the write failure, or nullopt.
    std::optional<TovrinFailure> record(const TovrinFailure& failure, SystemTime now);
    // Queues a record without waiting; the time is read when it runs, from
    // clock (the system clock when empty).
    void recordDetached(TovrinFailure failure, std::function<SystemTime()> clock = {});
    // Loads if needed and prunes at now, writing back only when pruning dropped events.
    DiagnosticJournalSnapshot snapshot(SystemTime now);
    // Empties the history and both failures and deletes the file and its
    // kept-aside copies. Returns the clear failure, or nullopt.
    std::optional<TovrinFailure> clear();
    // Blocks until everything queued before this call has run.
    void drain();

    // The exact bytes the file holds for the current events.
    std::string encodedDocument();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace tovrin
