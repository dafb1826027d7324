#pragma once
// Launch intervals: each start-up stage and construction is timed as one
// interval on the "LaunchPerformance" category, so a trace of a launch shows
// where the time went. With tracing off an interval costs one atomic load.
//
//   auto store = LaunchPerformance::measure("LibraryStoreOpen", [&] { return openStore(); });

#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <string_view>
#include <utility>

class QSettings;

namespace tovrin {

class LaunchPerformance {
public:
    // Shared by every launch interval; made on first use.
    static const Signposter& signposter();

    // Ends an interval begun with `name`. A state that has already ended
    // emits the end with "[Error] Interval already ended".
    static void endInterval(std::string_view name, SignpostIntervalState& state) { signposter().endInterval(name, state); }

    // "LaunchFirstContent": begun by the shell once per process (a second
    // begin does nothing), ended by the first listing shown. The end
    // forgets it, so later calls do nothing, and so does an end the shell
    // never began. Any thread.
    static void beginFirstContent();
    static void markFirstContentShown();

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
