#pragma once
// Merging a Moment Watch backup into the watches that exist now: duplicates
// are skipped by fingerprint, clashing names get a " (Restored)" suffix, and
// tags the restored queries need but that do not exist are reported. Pure;
// any thread.
//
//   auto plan = MomentWatchBackup::planRestore(backup, existing, currentTagKeys);
//   create(plan.definitions);
//   show(MomentWatchBackup::restoreSummary(plan.definitions.size(), plan.alreadyPresentCount, plan.missingTagNames));

#include "Tovrin/momentwatch/moment_watch_definition.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

struct MomentWatchRestorePlan {
    std::vector<MomentWatchDefinition> definitions;  // to create, in backup order
    int alreadyPresentCount = 0;
    std::vector<std::string> missingTagNames;  // each once, in order of discovery
};

class MomentWatchBackup {
public:
    // The duplicate-detection key: name, query, "follows" or "", the sorted
    // scope paths joined by U+001F and the compact sorted result policy,
    // joined by U+001E.
    static std::string fingerprint(const MomentWatchDefinition& definition);

    // currentTagKeys: the normalised keys under which a tag exists now (names
    // and aliases); empty when the tag store cannot be read.
    static MomentWatchRestorePlan planRestore(const std::vector<MomentWatchDefinition>& backup,
                                              const std::vector<MomentWatchDefinition>& existing,
                                              const std::set<std::string>& currentTagKeys);

    // "Restored 2 Moment Watches. 1 was already here. No current tag is named …"
    static std::string restoreSummary(std::size_t restoredCount, int alreadyPresentCount,
                                      const std::vector<std::string>& missingTagNames);
};

}  // namespace tovrin
