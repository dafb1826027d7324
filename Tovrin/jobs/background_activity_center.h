#pragma once
// The registry of every job the user sees: services register jobs, report
// phase and throttled progress, answer the user's controls and settle them;
// the list is kept in the jobs history file across launches.
//
//   BackgroundActivityCenter center(supportDir / "jobs-history.json", 50, now, systemClock, 2.0);
//   center.start(id, BackgroundActivityKind::clipExport, "Export", std::nullopt, "Preparing…", now,
//                {.cancel = [&] { exporter.cancel(); }});
//   center.updateProgress(id, "Writing…", 0.4);
//   center.finish(id, BackgroundActivityState::succeeded, "Done", std::nullopt, std::nullopt, outputs, now);
//
// Main thread only: every operation, handler, observer and recordDidSettle
// runs there, synchronously, after the record has changed. With
// Environment::saveOffMainThread the history is encoded and written on a
// writer thread of the centre's own (saves that queue up meanwhile become one
// write of the newest records), and didSave and save failures are told there. Calls about a job
// the centre does not hold (or that already settled) are ignored. Nothing
// fails towards the caller; a history that cannot be read or written is
// reported in the jobs area.

#include "Tovrin/jobs/background_activity.h"

#include "Tovrin/core/tovrin_failure.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct BackgroundActivityHandlers {
    std::function<void()> cancel = {};
    std::function<void()> pause = {};
    std::function<void()> resume = {};
    std::function<void()> retry = {};
    std::function<void()> runNow = {};
    std::function<void()> skipCurrent = {};
};

// Seams of the centre: the production one leaves the functions empty and saves off the main thread.
struct BackgroundActivityCenterEnvironment {
    // The wall clock that names an isolated history; the system clock when empty.
    std::function<SystemTime()> wallClock;
    // Where jobs-area failures go; reportFailure(failure, jobs) when empty.
    std::function<void(const TovrinFailure&)> report;
    // Told after every save attempt with a history file, whether it was written.
    std::function<void(bool written)> didSave;
    // The application's centre: the main thread only copies the records.
    bool saveOffMainThread = false;
};

class BackgroundActivityCenter {
public:
    using Handler = std::function<void()>;
    using Clock = std::function<SystemTime()>;

    static constexpr const char* kHistoryFileName = "jobs-history.json";
    static constexpr std::size_t kOutcomeLimit = 100;

    using Environment = BackgroundActivityCenterEnvironment;

    // Loads the history (a missing location or file gives no records), turns
    // unfinished jobs into interrupted ones and removes their partial files,
    // drops superseded deferrals, trims, and saves when anything changed.
    BackgroundActivityCenter(std::optional<std::filesystem::path> historyFile, int historyLimit, SystemTime launchDate,
                             Clock progressNow, double minimumProgressUpdateIntervalSeconds,
                             Environment environment = {});
    // Waits for the writer thread's saves, if any.
    ~BackgroundActivityCenter();
    BackgroundActivityCenter(const BackgroundActivityCenter&) = delete;
    BackgroundActivityCenter& operator=(const BackgroundActivityCenter&) = delete;

    const std::vector<BackgroundActivityRecord>& records() const { return m_records; }
    // Oldest start first / newest settle first; both stable.
    std::vector<BackgroundActivityRecord> activeRecords() const;
    std::vector<BackgroundActivityRecord> settledRecords() const;

    int historyLimit() const { return m_historyLimit; }
    const std::optional<std::filesystem::path>& historyFile() const { return m_historyFile; }
    double minimumProgressUpdateIntervalSeconds() const { return m_minimumIntervalSeconds; }

    // Observers hear of every change of records (never of an equal assignment).
    int addObserver(std::function<void()> observer);
    void removeObserver(int token);

    // Called with a copy of each record that settles through finish.
    void setRecordDidSettle(std::function<void(const BackgroundActivityRecord&)> callback);

    // Registering jobs.
    void start(const Uuid& id, BackgroundActivityKind kind, std::string title, std::optional<std::string> magnitude,
               std::optional<std::string> phase, SystemTime startedAt, BackgroundActivityHandlers handlers = {});
    void startPaused(const Uuid& id, BackgroundActivityKind kind, std::string title,
                     std::optional<std::string> magnitude, std::string phase, SystemTime startedAt, Handler resume);
    void recordDeferred(const Uuid& id, BackgroundActivityKind kind, std::string title,
                        std::optional<std::string> magnitude, SystemTime startedAt, SystemTime endedAt,
                        std::string message);

    // Reporting. updateProgress publishes at most once per interval per job
    // and never lowers the published progress; it never saves.
    void updateProgress(const Uuid& id, std::optional<std::string> phase, std::optional<double> progress);
    void setTranscriptionOutcomes(const Uuid& id, const std::vector<TranscriptionItemOutcome>& outcomes,
                                  std::int64_t totalCount);
    void setPartialOutputPaths(const Uuid& id, std::vector<std::string> paths);

    // Settling and removing.
    void finish(const Uuid& id, BackgroundActivityState state, std::optional<std::string> message,
                std::optional<std::string> recoverySuggestion, std::optional<BackgroundActivityFailure> failure,
                std::vector<BackgroundActivityOutput> outputs, SystemTime endedAt);
    void remove(const Uuid& id);
    // Takes back a job that turned out to have nothing to do, whatever its
    // state, with its handlers; it never settles, so nobody is told it ended.
    void discard(const Uuid& id);
    void clearSettled();

    // Every active record in order, then the historyLimit newest settled ones.
    void trimHistory();
    // Writes the whole list; a failure is reported, the list stays.
    void saveHistory();
    // Returns once every save asked for so far is on disk (or failed).
    void flushHistory();

    // The user's controls: each checks state, flag and handler, withdraws the
    // flag and calls the handler; anything missing makes it do nothing.
    void requestCancel(const Uuid& id);
    void requestPause(const Uuid& id);
    void requestResume(const Uuid& id);
    void requestSkipCurrent(const Uuid& id);
    void requestRetry(const Uuid& id);
    void requestRunNow(const Uuid& id);

    // The services' answers.
    void confirmPause(const Uuid& id, std::string phase);
    void confirmResume(const Uuid& id, std::string phase);
    // The resume the service starts itself (a folder turned on again): a
    // paused job runs again with phase, as confirmResume; other states stay.
    void resumeFromPause(const Uuid& id, std::string phase) { confirmResume(id, std::move(phase)); }
    void returnToRunning(const Uuid& id, std::string phase);
    void markPaused(const Uuid& id, std::string phase);
    void markCancelling(const Uuid& id);
    // Only on a running job; returns whether it applied.
    bool attachPauseControls(const Uuid& id, std::string phase, Handler pause, Handler resume, Handler retry);

    // Availability switches; they never save.
    void setSkipCurrentAvailable(const Uuid& id, bool available);
    void setRunNowAvailable(const Uuid& id, bool available);
    // Takes the job's Run Now handler away (it is not offered again when the
    // job settles deferred) and clears its flag, in any state; never saves.
    void withdrawRunNow(const Uuid& id);

    // The history file's pieces, usable on their own.
    static std::vector<BackgroundActivityRecord> loadHistory(const std::optional<std::filesystem::path>& historyFile,
                                                             const Environment& environment = {});
    // Returns whether the record was interrupted.
    static bool recoverLoadedRecord(BackgroundActivityRecord& record, SystemTime launchDate);
    // Deletes ".tovrin-partial-" files, their name-prefixed companions and
    // their "._" twins, and the audio chapter writer's ".tovrin-chapters-<UUID>"
    // folders with what is in them; everything else stays. Silent on errors.
    static void removePartialOutputs(const std::vector<std::string>& paths);

private:
    struct HistoryWriter;
    static void writeHistory(const std::filesystem::path& file, const std::vector<BackgroundActivityRecord>& records,
                             const Environment& environment);

    struct PendingProgress {
        std::optional<std::string> phase;
        std::optional<double> progress;
    };
    enum class HandlerKind { cancel = 1, pause, resume, retry, runNow, skipCurrent };

    BackgroundActivityRecord* firstRecord(const Uuid& id);
    BackgroundActivityRecord* activeRecord(const Uuid& id);
    // Replaces the list, notifying observers only when it differs.
    void assign(std::vector<BackgroundActivityRecord> records);
    // Changes the first record with the id through a copy, then assigns.
    void changeFirst(const Uuid& id, const std::function<void(BackgroundActivityRecord&)>& change);
    void eraseAll(const Uuid& id);
    void forgetProgress(const Uuid& id);
    std::map<Uuid, Handler>& table(HandlerKind kind);
    bool has(HandlerKind kind, const Uuid& id);
    Handler handler(HandlerKind kind, const Uuid& id);
    void forget(HandlerKind kind, const Uuid& id);
    void report(const TovrinFailure& failure) const;
    static void reportWith(const Environment& environment, const TovrinFailure& failure);
    void notify();
    // The user-interface requests on an active record: check, change, call, save.
    template <typename Check, typename Change>
    void requestOnActive(const Uuid& id, HandlerKind kind, Check check, Change change);

    std::vector<BackgroundActivityRecord> m_records;
    std::map<Uuid, Handler> m_cancelHandlers;
    std::map<Uuid, Handler> m_pauseHandlers;
    std::map<Uuid, Handler> m_resumeHandlers;
    std::map<Uuid, Handler> m_retryHandlers;
    std::map<Uuid, Handler> m_runNowHandlers;
    std::map<Uuid, Handler> m_skipCurrentHandlers;
    int m_historyLimit = 1;
    std::optional<std::filesystem::path> m_historyFile;
    Clock m_progressNow;
    double m_minimumIntervalSeconds = 0;
    std::map<Uuid, SystemTime> m_lastProgressPublication;
    std::map<Uuid, PendingProgress> m_pendingProgress;
    std::function<void(const BackgroundActivityRecord&)> m_recordDidSettle;
    Environment m_environment;
    std::map<int, std::function<void()>> m_observers;
    int m_nextObserverToken = 1;
    // With saveOffMainThread; shared, so its deleter is bound where it is made.
    std::shared_ptr<HistoryWriter> m_writer;
};

}  // namespace tovrin
