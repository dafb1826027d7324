#include "Tovrin/core/launch_performance.h"

#include <QSettings>

#include <algorithm>
#include <mutex>
#include <optional>

namespace tovrin {

namespace {

constexpr const char* kFirstContent = "LaunchFirstContent";

// One launch per process, so one first content; guarded by its mutex.
struct FirstContent {
    std::mutex mutex;
    bool begun = false;
    std::optional<SignpostIntervalState> open;
};

FirstContent& firstContent() {
    static FirstContent state;
    return state;
}

}  // namespace

const Signposter& LaunchPerformance::signposter() {
    static const Signposter launch("com.tovrin.mac", "LaunchPerformance");
    return launch;
}

void LaunchPerformance::beginFirstContent() {
    FirstContent& state = firstContent();
    std::lock_guard lock(state.mutex);
    if (state.begun) return;
    state.begun = true;
    state.open = signposter().beginInterval(kFirstContent);
}

void LaunchPerformance::markFirstContentShown() {
    FirstContent& state = firstContent();
    std::lock_guard lock(state.mutex);
    if (!state.open) return;
    endInterval(kFirstContent, *state.open);
    state.open.reset();
}

void LaunchPerformance::migrateLegacyDefaults(QSettings& defaults, QSettings* legacyDomain) {
    if (defaults.value(kLegacyDefaultsMigrationKey).toBool()) return;
    if (legacyDomain) {
        QStringList keys = legacyDomain->allKeys();
        std::sort(keys.begin(), keys.end());
        for (const auto& key : keys)
            if (!defaults.contains(key)) defaults.setValue(key, legacyDomain->value(key));
    }
    defaults.setValue(kLegacyDefaultsMigrationKey, true);
}

}  // namespace tovrin
