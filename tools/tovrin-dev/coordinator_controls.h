#pragma once
// The controls half of `tovrin-dev coordinator run`: one-time batches
// (--once PATH… [--replace]) and actions at run events
// (--at EVENT:ACTION[:ARGUMENT], repeatable, each fired once, in order).
//
//   EVENT   first-progress | settled:N | idle
//   ACTION  pause:FOLDER | resume:FOLDER | stop:FOLDER | run-now:FOLDER | exclude:MEDIA | skip | cancel-batch
//           | quiesce | yield:REASON | retry-failed | exit
//
// first-progress: the running file's job activity has moved past its start; settled:N: N file
// outcomes are on the jobs; idle: the run's own work finished, no worker, no
// active file and no pending or enrolling request. "exit" ends the process at once, as a crash does
// (SIGKILL: nothing runs at exit). --fail-at settings-save makes every later
// save of a folder's setting fail (armed before the first action runs).
//
//   CoordinatorControls controls(arguments);
//   await(controls.becomeOwner(coordinator, library));  // before the folders are enabled
//   controls.start(coordinator, center, library);
//   while (!(idle && controls.isDone())) processEvents();
//   json["controls"] = controls.log();
//
// Main thread only.

#include "command_registry.h"

#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"
#include "Tovrin/transcriptioncoordinator/transcriptioncoordinator.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::dev {

class CoordinatorControls {
public:
    struct At {
        enum class Event { firstProgress = 1, settled, idle };
        Event event = Event::idle;
        std::int64_t settledCount = 0;
        std::string action;
        std::string argument;
        bool fired = false;
    };

    // The flags this half adds to the command.
    static std::vector<std::string> flags() { return {"replace"}; }

    // Throws CommandError for an option it cannot read.
    explicit CoordinatorControls(const Arguments& arguments);
    CoordinatorControls(const CoordinatorControls&) = delete;
    CoordinatorControls& operator=(const CoordinatorControls&) = delete;
    ~CoordinatorControls();

    // Whether an --at text is of this half's grammar (the other entries are the run's own).
    static bool claims(const std::string& text);
    bool hasOnce() const { return !m_oncePaths.empty(); }

    // Becomes the intelligence owner as the lifecycle collection does: work a
    // hand-off deferred is queued again, then the coordinator's launch step
    // (recovery of interrupted work, enabled folders, first status pass).
    QFuture<void> becomeOwner(std::shared_ptr<TranscriptionCoordinator> coordinator,
                              std::shared_ptr<LibraryStore> library);
    // Starts the one-time batch and watches for the events. runSettled tells
    // whether the run's own work (enabling its folders, the passes change
    // monitoring started) has finished: idle waits for it too, so that an
    // action at idle never fires before the folders' files were queued.
    void start(TranscriptionCoordinator& coordinator, std::shared_ptr<BackgroundActivityCenter> center,
               std::shared_ptr<LibraryStore> library, std::function<bool()> runSettled = {});
    // Nothing more to start or fire: every action fired and finished (an
    // action whose event never comes keeps the run going until its timeout).
    bool isDone() const;
    // The batch's enqueue finished and no action is running.
    bool isBusy() const { return m_inFlight > 0; }
    // What was done, in order: {"at", "action", "argument"}.
    const Json& log() const { return m_log; }

    static std::optional<IntelligenceDeferralReason> reasonFromRaw(const std::string& raw);
    static At parseAt(const std::string& text);

private:
    void check();
    void fire(At& at);
    void track(QFuture<void> future);
    bool eventHappened(const At& at) const;
    std::int64_t settledOutcomes() const;
    void armSettingsFault();

    std::vector<std::string> m_oncePaths;
    bool m_replace = false;
    bool m_failSettingsSave = false;
    std::vector<At> m_ats;
    TranscriptionCoordinator* m_coordinator = nullptr;
    std::shared_ptr<BackgroundActivityCenter> m_center;
    std::shared_ptr<LibraryStore> m_library;
    std::function<bool()> m_runSettled;
    int m_observer = 0;
    int m_inFlight = 0;
    bool m_sawProgress = false;
    bool m_faultArmed = false;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<IntelligenceWorkerLifecycleCollection> m_workers;
    Json m_log = Json::array();
};

}  // namespace tovrin::dev
