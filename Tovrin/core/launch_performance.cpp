#include "Tovrin/core/launch_performance.h"

#include <QSettings>

#include <algorithm>

namespace tovrin {

const Signposter& LaunchPerformance::signposter() {
    static const Signposter launch("com.tovrin.mac", "LaunchPerformance");
    return launch;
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
