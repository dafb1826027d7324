/*
 * Turns a start-up failure into wording for the user, a one-line reference and JSON.
 * AppStartupFailure::make looks the wording up by kind through presentation and stores it in the
 * record beside the caller's stage, path and native error. errorReference and
 * encodeAppStartupFailure then read that record, so the JSON carries the stored text without a
 * second lookup. Nothing here keeps state between calls.
 */
#include "Tovrin/core/app_startup_failure_kind.h"

namespace tovrin {

std::string_view rawValue(AppStartupFailureKind kind) {
    return json::enumRaw(kind, kAppStartupFailureKindNames);
}

std::optional<AppStartupFailureKind> appStartupFailureKindFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kAppStartupFailureKindNames);
}

std::string_view rawValue(AppStartupStage stage) { return json::enumRaw(stage, kAppStartupStageNames); }

std::optional<AppStartupStage> appStartupStageFromRaw(std::string_view raw) {
    return json::enumFromRaw(raw, kAppStartupStageNames);
}

AppStartupFailurePresentation AppStartupFailure::presentation(AppStartupFailureKind kind) {
    // The kind alone picks the text, so failures of one kind at different stages read the same.
    switch (kind) {
    case AppStartupFailureKind::corruptLibrary:
        return {"Tovrin\u2019s Library Needs Attention",
                "Tovrin could not safely open its local library database. Your media and transcript sidecars were not "
                "changed.",
                "Keep this window open while you review the data folder or contact support. Tovrin will not replace the "
                "database automatically."};
    case AppStartupFailureKind::unavailableStorage:
        return {"Tovrin\u2019s Storage Is Unavailable",
                "Tovrin could not safely access its local application data. Your media was not changed.",
                "Check free space and permissions, then try again."};
    case AppStartupFailureKind::incompatibleLibrary:
        return {"This Library Is Not Compatible",
                "This Tovrin build cannot safely open the existing local library database.",
                "Install the Tovrin version that created the library or contact support. The database was not replaced."};
    case AppStartupFailureKind::ownershipUnavailable:
        return {"Tovrin Is Already Using Its Library",
                "Another Tovrin process or background handoff still owns the local intelligence library.",
                "Wait for the other process to finish or quit it, then try again."};
    case AppStartupFailureKind::invalidConfiguration:
        return {"Tovrin Could Not Start Safely", "The requested launch configuration is invalid.",
                "Quit Tovrin and reopen it normally."};
    // Leaves the switch instead of returning, so the wording below also serves a value that is no
    // enumerator, such as 0 (the enumerators start at 1).
    case AppStartupFailureKind::unknown: break;
    }
    return {"Tovrin Could Not Start Safely",
            "A required local service could not be prepared. Your media and existing application data were not changed.",
            "Try again. If the problem continues, preserve the data folder and contact support."};
}

AppStartupFailure AppStartupFailure::make(AppStartupFailureKind kind, AppStartupStage stage,
                                          std::optional<std::filesystem::path> supportDirectoryURL,
                                          std::string nativeErrorDomain, std::int64_t nativeErrorCode) {
    auto text = presentation(kind);
    // The values are matched to the record's fields by position. Several neighbours are plain
    // strings, so swapping two of them, here or in the struct, would still compile and put text in
    // the wrong field.
    return {kind,
            stage,
            std::move(text.title),
            std::move(text.message),
            std::move(text.recoverySuggestion),
            std::move(supportDirectoryURL),
            std::move(nativeErrorDomain),
            nativeErrorCode};
}

std::string AppStartupFailure::errorReference() const {
    // An empty domain leaves two spaces before the code.
    return "Error reference: " + nativeErrorDomain + " " + std::to_string(nativeErrorCode);
}

// Every key is written each time: an absent directory becomes null rather than a missing key. A
// present one is written as a plain path string, not in URL form, despite its key.
Json encodeAppStartupFailure(const AppStartupFailure& failure) {
    return Json{{"kind", std::string(rawValue(failure.kind))},
                {"stage", std::string(rawValue(failure.stage))},
                {"title", failure.title},
                {"message", failure.message},
                {"recoverySuggestion", failure.recoverySuggestion},
                {"supportDirectoryURL",
                 failure.supportDirectoryURL ? Json(failure.supportDirectoryURL->string()) : Json(nullptr)},
                {"nativeErrorDomain", failure.nativeErrorDomain},
                {"nativeErrorCode", failure.nativeErrorCode}};
}

}  // namespace tovrin
