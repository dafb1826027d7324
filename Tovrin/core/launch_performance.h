#pragma once
// Launch intervals: each start-up stage and construction is timed as one
// interval on the "LaunchPerformance" category, so a trace of a launch shows
// where the time went. With tracing off an interval costs one atomic load.
//
//   auto store = LaunchPerformance::measure("LibraryStoreOpen", [&] { return openStore(); });

#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <array>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

class QSettings;

namespace tovrin {

// The five launch milestones: opened together, as early as the process
// can, and each closed by the part of the application that reaches it, at
// most once. Ends before begin, and every end after the first, do nothing.
// Any thread (guarded by its mutex); the process has one, below.
class LaunchMilestones {
public:
    enum class Milestone { delegateReady, sceneReady, firstFrame, firstContent, systemOpenViewer };
    static constexpr std::array<const char*, 5> kNames{"LaunchDelegateReady", "LaunchSceneReady", "LaunchFirstFrame",
                                                       "LaunchFirstContent", "SystemOpenViewer"};
    static constexpr const char* name(Milestone milestone) { return kNames[static_cast<std::size_t>(milestone)]; }

    explicit LaunchMilestones(const Signposter& signposter) : m_signposter(signposter) {}

    // Opens every milestone in order; true the first time, later calls do nothing.
    bool begin();
    void end(Milestone milestone);
    bool hasBegun() const;
    bool isOpen(Milestone milestone) const;

private:
    const Signposter& m_signposter;
    mutable std::mutex m_mutex;
    bool m_begun = false;
    std::array<std::optional<SignpostIntervalState>, 5> m_slots;
};

class LaunchPerformance {
public:
    // Shared by every launch interval; made on first use.
    static const Signposter& signposter();

    // Ends an interval begun with `name`. A state that has already ended
    // emits the end with "[Error] Interval already ended".
    static void endInterval(std::string_view name, SignpostIntervalState& state) { signposter().endInterval(name, state); }

    // The process's milestones. begin() is the first call of main() after
    // the installer's commands; each end closes its milestone once.
    static LaunchMilestones& milestones();
    static void begin() { milestones().begin(); }
    // The delegate's launch completion.
    static void endLaunchDelegateReady() { milestones().end(LaunchMilestones::Milestone::delegateReady); }
    // The first step of the primary content's launch task.
    static void endLaunchSceneReady() { milestones().end(LaunchMilestones::Milestone::sceneReady); }
    // The first time a library window is visible.
    static void endLaunchFirstFrame() { milestones().end(LaunchMilestones::Milestone::firstFrame); }
    // The first folder content shown, or the first file opened from outside.
    static void endLaunchFirstContent() { milestones().end(LaunchMilestones::Milestone::firstContent); }
    // A file opened from outside shown in its viewer.
    static void endLaunchFirstContentAndSystemOpenViewer() {
        endLaunchFirstContent();
        milestones().end(LaunchMilestones::Milestone::systemOpenViewer);
    }

    // The names the folder loading calls: begin() and endLaunchFirstContent().
    static void beginFirstContent() { begin(); }
    static void markFirstContentShown() { endLaunchFirstContent(); }

    // Runs one synchronous construction inside the interval `name` and returns
    // what it returns. The interval covers the construction only; one that
    // throws ends the interval before the error leaves.
    template <typename Construction>
    static auto measure(std::string_view name, Construction&& construction) {
        SignpostIntervalState state = signposter().beginInterval(name);
        try {
            auto result = std::forward<Construction>(construction)();
            endInterval(name, state);
            return result;
        } catch (...) {
            endInterval(name, state);
            throw;
        }
    }

    // The flag that the one-time copy of the former product's defaults ran.
    static constexpr const char* kLegacyDefaultsMigrationKey = "didMigrateLegacyQuillbayDefaults";
    // Copies, once, every key of the former product's domain that defaults
    // lacks (a missing value, not a false or empty one), in ascending key
    // order, then sets the flag; values already there are kept and the former
    // domain is left as it is. Without a former domain only the flag is set.
    static void migrateLegacyDefaults(QSettings& defaults, QSettings* legacyDomain);
};

}  // namespace tovrin
