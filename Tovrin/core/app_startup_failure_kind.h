#pragma once
// Why the application could not start: the stage that failed, the kind the
// composition root reports and the recovery view is chosen by, and the
// failure record with its fixed wording. Stage and kind are coded by raw
// string (the case name).
//
//   auto kind = appStartupFailureKindFromRaw("corruptLibrary");   // corruptLibrary
//   rawValue(AppStartupFailureKind::unavailableStorage);          // "unavailableStorage"
//   auto text = AppStartupFailure::presentation(AppStartupFailureKind::unknown);

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

enum class AppStartupFailureKind {
    corruptLibrary = 1,
    unavailableStorage,
    incompatibleLibrary,
    ownershipUnavailable,
    invalidConfiguration,
    unknown,
};

inline constexpr json::EnumNames<AppStartupFailureKind, 6> kAppStartupFailureKindNames{{
    {AppStartupFailureKind::corruptLibrary, "corruptLibrary"},
    {AppStartupFailureKind::unavailableStorage, "unavailableStorage"},
    {AppStartupFailureKind::incompatibleLibrary, "incompatibleLibrary"},
    {AppStartupFailureKind::ownershipUnavailable, "ownershipUnavailable"},
    {AppStartupFailureKind::invalidConfiguration, "invalidConfiguration"},
    {AppStartupFailureKind::unknown, "unknown"},
}};

// Where start-up failed, in the order the composition root reaches them.
enum class AppStartupStage {
    launchConfiguration = 1,
    supportDirectory,
    ownershipLease,
    primaryLibrary,
    requiredServices,
};

inline constexpr json::EnumNames<AppStartupStage, 5> kAppStartupStageNames{{
    {AppStartupStage::launchConfiguration, "launchConfiguration"},
    {AppStartupStage::supportDirectory, "supportDirectory"},
    {AppStartupStage::ownershipLease, "ownershipLease"},
    {AppStartupStage::primaryLibrary, "primaryLibrary"},
    {AppStartupStage::requiredServices, "requiredServices"},
}};

// Pure; any thread.
std::string_view rawValue(AppStartupFailureKind kind);
std::optional<AppStartupFailureKind> appStartupFailureKindFromRaw(std::string_view raw);
std::string_view rawValue(AppStartupStage stage);
std::optional<AppStartupStage> appStartupStageFromRaw(std::string_view raw);

struct AppStartupFailurePresentation {
    std::string title;
    std::string message;
    std::string recoverySuggestion;
    friend bool operator==(const AppStartupFailurePresentation&, const AppStartupFailurePresentation&) = default;
};

// The record of a fatal start; made once, never changed.
struct AppStartupFailure {
    AppStartupFailureKind kind = AppStartupFailureKind::unknown;
    AppStartupStage stage = AppStartupStage::requiredServices;
    std::string title;
    std::string message;
    std::string recoverySuggestion;
    // Known once start-up established it; enables "Reveal Data Folder".
    std::optional<std::filesystem::path> supportDirectoryURL;
    std::string nativeErrorDomain;
    std::int64_t nativeErrorCode = 0;

    // The fixed wording of each kind.
    static AppStartupFailurePresentation presentation(AppStartupFailureKind kind);
    // A record with the kind's wording.
    static AppStartupFailure make(AppStartupFailureKind kind, AppStartupStage stage,
                                  std::optional<std::filesystem::path> supportDirectoryURL,
                                  std::string nativeErrorDomain, std::int64_t nativeErrorCode);

    // "Error reference: SQLite 26"
    std::string errorReference() const;

    friend bool operator==(const AppStartupFailure&, const AppStartupFailure&) = default;
};

// {"kind","stage","title","message","recoverySuggestion","supportDirectoryURL"
// (null when unknown),"nativeErrorDomain","nativeErrorCode"}
Json encodeAppStartupFailure(const AppStartupFailure& failure);

}  // namespace tovrin
