#pragma once
// What the update machinery needs from the build: the feed address and the
// Ed25519 public key, read from the "updates" object of build-info.json. Only
// the application "com.tovrin.mac" with a fully hardened setup has one; any
// missing, mistyped or weaker entry gives none. Builds write no "updates"
// object unless TOVRIN_UPDATE_FEED_URL is configured, so distribution and
// source builds have no configuration.
//
//   auto configuration = UpdateConfiguration::read(kUpdateApplicationIdentifier, info.values);
//   UpdateConfiguration::check(identifier, dictionary, feed).failedCheck;   // 1…13, or none
//
// Pure; never logs, never throws. Any thread.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <QUrl>

#include <optional>
#include <string>

namespace tovrin {

inline constexpr const char* kUpdateApplicationIdentifier = "com.tovrin.mac";
// The log subsystem whose logging the hardened setup switches off.
inline constexpr const char* kUpdateLogSubsystem = "com.tovrin.mac.updates";
// The production feed address compiled in (TOVRIN_UPDATE_FEED_URL); empty by
// default, and then no feed address matches.
const char* productionUpdateFeedURL();

// Whether an address may be the production feed: "https" with a host, no
// user or password, no fragment, and a path in normal form (no empty, "." or
// ".." segment, encoded or not). The configure step refuses any other
// TOVRIN_UPDATE_FEED_URL by the same rule (cmake/TovrinUpdateFeed.cmake).
bool isAcceptableUpdateFeedAddress(const std::string& address);

namespace UpdateConfigurationKey {
inline constexpr const char* updates = "updates";
inline constexpr const char* feedURL = "feedURL";
inline constexpr const char* publicKey = "publicKey";
inline constexpr const char* requireSignedFeed = "requireSignedFeed";
inline constexpr const char* verifyBeforeExtraction = "verifyBeforeExtraction";
inline constexpr const char* signedFeedFailureExpiration = "signedFeedFailureExpiration";
inline constexpr const char* allowAutomaticUpdates = "allowAutomaticUpdates";
inline constexpr const char* automaticallyUpdate = "automaticallyUpdate";
inline constexpr const char* systemProfiling = "systemProfiling";
inline constexpr const char* scripts = "scripts";
inline constexpr const char* logPreferences = "OSLogPreferences";
inline constexpr const char* installerLauncherService = "installerLauncherService";
}  // namespace UpdateConfigurationKey

struct UpdateConfigurationReading;

struct UpdateConfiguration {
    QUrl feedURL;
    std::string publicKey;  // the Base64 text as found

    // The checks in order, stopping at the first that fails: the identifier,
    // the feed and key texts, the feed address (the production address, and
    // that one acceptable as a feed), the key's 32 bytes, the
    // signed feed, verification before extraction, the expiration interval 0,
    // no automatic updates, no automatic install, no system profiling and no
    // scripts, the framework's logging off, no installer launcher service.
    // dictionary is the whole build-info object (an empty object when there
    // is no file).
    static UpdateConfigurationReading check(const std::optional<std::string>& identifier, const Json& dictionary,
                         const std::string& productionFeedURL = productionUpdateFeedURL());
    static std::optional<UpdateConfiguration> read(const std::optional<std::string>& identifier, const Json& dictionary,
                                                   const std::string& productionFeedURL = productionUpdateFeedURL());

    Json toJson() const;
    friend bool operator==(const UpdateConfiguration&, const UpdateConfiguration&) = default;
};

struct UpdateConfigurationReading {
    std::optional<UpdateConfiguration> configuration;
    std::optional<int> failedCheck;  // the first check that failed, 1…13
};

}  // namespace tovrin
