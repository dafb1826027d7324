#pragma once
// The checks an offered update passes before a driver may go on with it:
// an https download on the download host under "/releases/" ending in the
// package suffix, with no user, password, port, query, fragment or dot
// segments; strict version texts; a strictly newer whole-number build; and
// release notes, when there are any, over https on the web host.
//
//   OfferedUpdate offer{"https://downloads.example/releases/Tovrin-1.1.0.dmg", "1.1.0", "12", "11", std::nullopt};
//   firstBrokenVettingRule(offer, {"downloads.example", "example", ".dmg"});   // none: it passes
//
// Pure; any thread.

#include <optional>
#include <string>

namespace tovrin {

struct OfferedUpdate {
    std::optional<std::string> downloadURL;
    std::string displayVersion;
    std::string buildVersion;
    // The running build's "build" of build-info.json; empty when missing.
    std::string runningBuildVersion;
    std::optional<std::string> releaseNotesURL;
};

struct UpdateVettingRules {
    std::string downloadHost;
    std::string webHost;
    std::string packageSuffix;
};

// The hosts compiled in (TOVRIN_UPDATE_DOWNLOAD_HOST, TOVRIN_UPDATE_WEB_HOST);
// empty by default, and then no address matches.
const char* productionUpdateDownloadHost();
const char* productionUpdateWebHost();

// The first rule broken, 1 to 7 in the order above; none when all pass.
std::optional<int> firstBrokenVettingRule(const OfferedUpdate& update, const UpdateVettingRules& rules);
inline bool passesVetting(const OfferedUpdate& update, const UpdateVettingRules& rules) {
    return !firstBrokenVettingRule(update, rules);
}

}  // namespace tovrin
