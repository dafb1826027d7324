#pragma once
// What decides whether a browser host applies anything, and when it puts a
// saved viewport back: the apply inputs a host compares with the last ones,
// the one data-source section, the scroll axis, and the per-host lifecycle
// that runs a restoration in at most three attempts a newer one cancels.
//
//   auto lifecycle = std::make_shared<BrowserHostLifecycle>(gate.scheduler());
//   if (lifecycle->shouldRestore(folder, mode, token)) lifecycle->startRestore([&] { return scrollTowardsSaved(); });
//
// Main thread only.

#include "Tovrin/browser/browser_vocabulary.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tovrin {

// The inputs a host is handed; equal inputs make it skip the apply. The items
// themselves are compared by their revision only.
struct BrowserHostApplyInputs {
    std::uint64_t itemsRevision = 0;
    std::optional<std::filesystem::path> selectedItemID;
    std::set<std::filesystem::path> selectedItemIDs;
    std::filesystem::path folderID;
    ViewerMode viewerMode = ViewerMode::browser;
    std::int64_t restoreToken = 0;
    friend bool operator==(const BrowserHostApplyInputs&, const BrowserHostApplyInputs&) = default;
};

// The one section of the hosts' item models.
enum class BrowserSection { main = 1 };

// The grid scrolls vertically, the gallery strip horizontally.
enum class BrowserHostScrollAxis { vertical = 1, horizontal };

// Runs an action later on the main thread.
using BrowserHostScheduler = std::function<void(std::function<void()> action)>;

// Holds actions while the user is in the middle of something (a button held
// on a host's viewport or scroll bar, a drag, an interactive resize) and runs
// them, each in its own event-loop turn, once nothing holds it. The widgets
// close and open it; headless code only schedules through it.
class TrackingGate final : public QObject {
    Q_OBJECT
public:
    explicit TrackingGate(QObject* parent = nullptr);

    // Nested: the gate is open again once every close has been opened.
    void close();
    void open();
    bool isOpen() const { return m_depth == 0; }

    // Runs the action by QTimer::singleShot(0) when open, else once it opens,
    // in the order scheduled.
    void schedule(std::function<void()> action);
    // A scheduler over this gate; it does nothing once the gate is gone.
    BrowserHostScheduler scheduler();

private:
    void flush();

    int m_depth = 0;
    std::vector<std::function<void()>> m_waiting;
};

class BrowserHostLifecycle final : public std::enable_shared_from_this<BrowserHostLifecycle> {
public:
    using URL = std::filesystem::path;
    // Answers true when another attempt is needed.
    using Attempt = std::function<bool()>;

    static constexpr int maximumRestoreAttempts = 3;

    // No scheduler: the process-wide gate's.
    explicit BrowserHostLifecycle(BrowserHostScheduler scheduler = {});

    bool isRestoring = false;
    std::optional<URL> lastAppliedFolderID;
    std::optional<ViewerMode> lastViewerMode;
    std::optional<std::int64_t> lastRestoreToken;
    BrowserHostScheduler restoreScheduler;
    std::int64_t restoreGeneration = 0;

    // A new folder always restores; in a viewer only a new folder does; in the
    // browser also a return from a viewer, the first apply or a new token.
    bool shouldRestore(const URL& folderID, ViewerMode viewerMode, std::int64_t restoreToken) const;
    // The last-applied fields take the inputs'.
    void noteApplied(const BrowserHostApplyInputs& inputs);
    // Raises the generation and schedules attempt 1.
    void startRestore(Attempt attempt);
    // One attempt of that generation, then the next one scheduled while the
    // attempt asks for it and fewer than three ran; stops when the lifecycle
    // is gone or a newer restoration began.
    static void runRestoreAttempt(std::weak_ptr<BrowserHostLifecycle> lifecycle, std::int64_t generation,
                                  Attempt attempt, int attemptNumber);
    // Through the process-wide tracking gate.
    static void scheduleOnMainRunLoop(std::function<void()> action);
    // The gate scheduleOnMainRunLoop uses (made on first use, main thread).
    static TrackingGate& sharedTrackingGate();
};

}  // namespace tovrin
