/*
 * Times the stages of a launch as signpost intervals and carries older settings over once. The
 * milestones open together under one mutex, and closing one empties its slot, so an empty slot is
 * what makes a repeated or early end do nothing. The signposter and the milestones are
 * function-local statics, made on first use and shared by the whole process.
 */
#include "Tovrin/core/launch_performance.h"

#include <QSettings>

#include <algorithm>

namespace tovrin {

bool LaunchMilestones::begin() {
    std::lock_guard lock(m_mutex);
    if (m_begun) return false;
    m_begun = true;
    // Stored whether or not tracing is on, so each end is still once only.
    for (std::size_t i = 0; i < kNames.size(); ++i) m_slots[i] = m_signposter.beginInterval(kNames[i]);
    return true;
}

void LaunchMilestones::end(Milestone milestone) {
    std::lock_guard lock(m_mutex);
    auto& slot = m_slots[static_cast<std::size_t>(milestone)];
    if (!slot) return;
    m_signposter.endInterval(name(milestone), *slot);
    slot.reset();
}

bool LaunchMilestones::hasBegun() const {
    std::lock_guard lock(m_mutex);
    return m_begun;
}

bool LaunchMilestones::isOpen(Milestone milestone) const {
    std::lock_guard lock(m_mutex);
    return m_slots[static_cast<std::size_t>(milestone)].has_value();
}

const Signposter& LaunchPerformance::signposter() {
    static const Signposter launch("com.tovrin.mac", "LaunchPerformance");
    return launch;
}

LaunchMilestones& LaunchPerformance::milestones() {
    // The milestones keep a reference to the signposter, so calling signposter() here also makes
    // sure it is built first and destroyed last.
    static LaunchMilestones process(signposter());
    return process;
}

void LaunchPerformance::migrateLegacyDefaults(QSettings& defaults, QSettings* legacyDomain) {
    if (defaults.value(kLegacyDefaultsMigrationKey).toBool()) return;
    if (legacyDomain) {
        QStringList keys = legacyDomain->allKeys();
        std::sort(keys.begin(), keys.end());
        for (const auto& key : keys)
            if (!defaults.contains(key)) defaults.setValue(key, legacyDomain->value(key));
    }
    // Set after the copy, so a run that stops midway starts again and skips the keys already
    // present.
    defaults.setValue(kLegacyDefaultsMigrationKey, true);
}

}  // namespace tovrin
