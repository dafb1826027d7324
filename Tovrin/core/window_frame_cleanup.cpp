/*
 * Matching keys are gathered into a list first, then removed one by one, and the store is
 * synchronised once at the end.
 */
#include "Tovrin/core/window_frame_cleanup.h"

#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <string>
#include <vector>

namespace tovrin {

bool isLegacyWindowFrameKey(std::string_view key) {
    return key.starts_with("NSWindow Frame ") && key.find("Tovrin.ContentView") != std::string_view::npos &&
           key.find("Tovrin.(unknown context at $") != std::string_view::npos;
}

int cleanupLegacyWindowFrames(PreferencesStore& store, std::string_view domain) {
    std::vector<std::string> stale;
    // An absent key list is treated like an empty one, so the function returns 0.
    if (auto keys = store.persistentDomainKeys(domain))
        for (auto& key : *keys)
            if (isLegacyWindowFrameKey(key)) stale.push_back(std::move(key));
    if (stale.empty()) return 0;

    for (const auto& key : stale) store.removeKey(domain, key);
    const bool synchronized = store.synchronize();
    // Counts the keys passed to removeKey, even when synchronize reported false.
    const int count = int(stale.size());
    Logger(kAppLogSubsystem, "App")
        .write(LogLevel::notice, "Legacy window frame cleanup count=" + std::to_string(count) +
                                     " synchronized=" + (synchronized ? "true" : "false"));
    return count;
}

}  // namespace tovrin
