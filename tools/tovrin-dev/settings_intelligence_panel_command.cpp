// tovrin-dev settings folder-row and settings recent-activity: what a folder
// row and the recent activity block of the Intelligence panel show, from a
// fixture, without a window.
//
//   settings folder-row --row JSON [--preparing-deletion] [--deleting] [--forgetting ID]
//                       [--incomplete PATH]... [--rescan-running]
//   settings recent-activity --fixture JSON
//
// JSON is the text itself or a file holding it. A row is {"path",
// "transcriptionEnabled", "visualSearchEnabled", "transcribedFileCount",
// "retainedAssetCount", "retainedVectorCount", "retainedWorkItemCount",
// "availability": "available"|"offline"|"missing"|"denied"|null,
// "hasStableFilesystemIdentity"}. A recent-activity fixture is {"recent":
// [{"filePath", "directoryPath", "language", "durationSeconds",
// "segmentCount", "indexedAt" (seconds since 1970)}], "hasLoaded",
// "activePath", "pendingRequests" (count), "statuses": {PATH: {"kind":
// "failed"|"partial"|"noAudio"|"queued"|..., "message", "finalizedThroughSeconds"}},
// "now" (seconds since 1970)}.
#include "command_registry.h"

#include "Tovrin/transcriptionsettings/intelligence_panel_presentation.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace tovrin::dev {
namespace {

// The first character after any leading whitespace decides how the argument is read. A brace means
// inline JSON and anything else is passed to readJsonFile as a path, so `{"path": "/a"}` is parsed
// directly while `row.json` is opened. Inline text that starts with a square bracket is therefore
// taken for a file name, and so is an empty argument.
Json fixtureJson(const std::string& given, const char* what) {
    const auto first = given.find_first_not_of(" \t\r\n");
    Json parsed;
    if (first != std::string::npos && given[first] == '{') {
        // With exceptions turned off, the parser hands back a discarded value on bad syntax, which
        // becomes a CommandError naming the argument at fault.
        parsed = Json::parse(given, nullptr, false);
        if (parsed.is_discarded()) throw CommandError(std::string("the ") + what + " is not valid JSON");
    } else {
        parsed = readJsonFile(given);
    }
    // Inline text that parses is already an object here, so this mainly stops a file whose top
    // level is an array, a string or a number. The decoders look up keys on the result and rely on
    // it being an object.
    if (!parsed.is_object()) throw CommandError(std::string("the ") + what + " is not an object");
    return parsed;
}

// Runs a decoder and turns the JSON library's own exceptions, such as a missing required key or a
// value of the wrong type, into a CommandError that says which fixture was unreadable. The
// decoders can then use at() and get() without checking each value themselves.
template <typename Decode>
auto decodedFixture(const Json& j, const char* what, Decode decode) {
    try {
        return decode(j);
    } catch (const CommandError&) {
        // Errors the decoders raise on purpose, such as a negative count or an unknown kind, keep
        // their exact wording. This handler has to stay ahead of the general one so that they
        // don't pick up the "unreadable" prefix.
        throw;
    } catch (const std::exception& e) {
        throw CommandError(std::string("unreadable ") + what + ": " + e.what());
    }
}

// Null gives an empty optional, which is distinct from all four named states. A name outside the
// list is an error rather than a fallback, so a typo in a fixture can't pass as a real state.
std::optional<LibraryDirectoryAvailability> availabilityFrom(const Json& j) {
    if (j.is_null()) return std::nullopt;
    const std::string name = j.get<std::string>();
    if (name == "available") return LibraryDirectoryAvailability::available;
    if (name == "offline") return LibraryDirectoryAvailability::offline;
    if (name == "missing") return LibraryDirectoryAvailability::missing;
    if (name == "denied") return LibraryDirectoryAvailability::denied;
    throw CommandError("unknown availability: " + name);
}

// An absent key counts as 0, but a key that is present with null is a type error, which
// decodedFixture reports. Negative values are refused here so that no count reaches the
// presentation code below zero.
std::int64_t count(const Json& j, const char* key) {
    const auto value = j.value(key, std::int64_t(0));
    if (value < 0) throw CommandError(std::string(key) + " is negative");
    return value;
}

// Only "path" is required. Other fields fall back to off, zero or empty, so a fixture need spell
// out only what it tests. An optional "directoryID" is read as well.
IntelligenceDirectoryAdminRow adminRowFrom(const Json& j) {
    IntelligenceDirectoryAdminRow row;
    row.path = j.at("path").get<std::string>();
    row.directoryID = j.value("directoryID", std::string());
    row.transcriptionEnabled = j.value("transcriptionEnabled", false);
    row.visualSearchEnabled = j.value("visualSearchEnabled", false);
    row.transcribedFileCount = count(j, "transcribedFileCount");
    row.retainedAssetCount = count(j, "retainedAssetCount");
    row.retainedVectorCount = count(j, "retainedVectorCount");
    row.retainedWorkItemCount = count(j, "retainedWorkItemCount");
    // A missing key is replaced by a null value, so leaving availability out and writing null give
    // the same empty optional.
    row.availability = availabilityFrom(j.contains("availability") ? j.at("availability") : Json());
    row.hasStableFilesystemIdentity = j.value("hasStableFilesystemIdentity", false);
    return row;
}

// Fractions are kept down to the clock's tick and the rest is cut off toward zero, so 1.5 becomes
// one and a half seconds after the epoch.
SystemTime secondsSince1970(double seconds) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(seconds)));
}

// "kind" is required and selects the factory. "message" is read only for failed and unreadable,
// and "finalizedThroughSeconds" only for partial and transcribed; on other kinds these keys are
// ignored without an error.
TranscriptStatus statusFrom(const Json& j) {
    const std::string kind = j.at("kind").get<std::string>();
    if (kind == "failed") return TranscriptStatus::failed(j.value("message", std::string()));
    if (kind == "noAudio") return TranscriptStatus::noAudio();
    if (kind == "queued") return TranscriptStatus::queued();
    if (kind == "transcribing") return TranscriptStatus::transcribing();
    if (kind == "none") return TranscriptStatus::none();
    if (kind == "unreadable") return TranscriptStatus::unreadable(j.value("message", std::string()));
    // Both kinds carry a summary in which only the finalized position is set, 0 when absent; its
    // other fields keep their defaults.
    if (kind == "partial" || kind == "transcribed") {
        TranscriptSummary summary;
        summary.finalizedThroughSeconds = j.value("finalizedThroughSeconds", 0.0);
        return kind == "partial" ? TranscriptStatus::partial(summary) : TranscriptStatus::transcribed(summary);
    }
    throw CommandError("unknown status kind: " + kind);
}

// Flattens the presentation into JSON for printing. Text that doesn't apply is written as null
// instead of being left out, so the set of keys stays the same from row to row.
Json folderRowJson(const DirectoryRowPresentation& shown) {
    Json menu = Json::array();
    for (const auto& item : shown.menu) {
        // Dividers are handled first because the code below dereferences item.command, which is
        // done only for entries that are real commands.
        if (item.isDivider()) {
            menu.push_back({{"divider", true}});
            continue;
        }
        menu.push_back({{"command", directoryRowCommandName(*item.command)},
                        {"title", item.title},
                        {"enabled", item.enabled},
                        {"destructive", item.destructive},
                        {"help", item.help},
                        {"identifier", item.identifier.empty() ? Json() : Json(item.identifier)}});
    }
    // The identity warning is filled in only when the row needs reconnection, and the folder
    // symbol is "accent" as soon as any capability is on.
    return {{"folderName", shown.folderName},
            {"available", shown.available},
            {"stateText", shown.stateText},
            {"pathLine", shown.pathLine},
            {"opacity", shown.opacity},
            {"identityWarning", shown.needsReconnection ? Json(kIdentityWarningText) : Json()},
            {"folderSymbolRole", shown.anyCapabilityOn ? "accent" : "secondaryText"},
            {"openHelp", shown.openHelp},
            {"openAccessibilityLabel", shown.openAccessibleName},
            {"counts", shown.countsLine},
            {"details", shown.detailsLine},
            {"transcriptionHelp", shown.transcriptionHelp},
            {"visualSearchHelp", shown.visualSearchHelp},
            {"identifiers",
             {{"open", shown.openIdentifier},
              {"transcriptionToggle", shown.transcriptionToggleIdentifier},
              {"visualSearchToggle", shown.visualSearchToggleIdentifier},
              {"menu", shown.menuIdentifier}}},
            {"menu", menu}};
}

// The list in braces names the options that are plain switches, the same three read with has()
// below. "forgetting" and "incomplete" are left out of it because they take a value.
TOVRIN_DEV_COMMAND("settings folder-row",
                   "What a folder row of the Intelligence panel shows: --row JSON (text or file) "
                   "[--preparing-deletion] [--deleting] [--forgetting ID] [--incomplete PATH]... [--rescan-running]",
                   {"preparing-deletion", "deleting", "rescan-running"}, [](Arguments& a) {
                       const Json fixture = fixtureJson(a.required("row"), "row");
                       const auto row = decodedFixture(fixture, "row", adminRowFrom);
                       // These inputs stand for work in progress in the panel, which the row
                       // fixture itself doesn't hold. They come from the command line, so one row
                       // file can be shown in several states.
                       DirectoryRowInputs inputs;
                       inputs.isPreparingDeletion = a.has("preparing-deletion");
                       inputs.isDeletingTranscripts = a.has("deleting");
                       inputs.forgettingDirectoryID = a.value("forgetting");
                       for (const auto& path : a.values("incomplete")) inputs.incompleteDeletionPaths.insert(path);
                       inputs.isManualRescanRunning = a.has("rescan-running");
                       printJson(folderRowJson(presentDirectoryRow(row, inputs)));
                       return 0;
                   });

// The active path and the pending requests are reduced to yes or no, since recentActivityBlock is
// given nothing more about them.
struct RecentActivityFixture {
    std::vector<TranscriptStore::RecentTranscriptRow> recent;
    bool hasLoaded = false;
    bool hasActivePath = false;
    bool hasPendingRequests = false;
    std::map<std::string, TranscriptStatus> statuses;
    SystemTime now;
};

// An empty object is a valid fixture: no rows, nothing loaded, no statuses and the current time.
// Each entry in "recent" must have a "filePath", and entries keep the order in which they were
// written.
RecentActivityFixture recentFixtureFrom(const Json& j) {
    RecentActivityFixture f;
    if (j.contains("recent"))
        for (const auto& r : j.at("recent")) {
            TranscriptStore::RecentTranscriptRow row;
            row.filePath = r.at("filePath").get<std::string>();
            row.directoryPath = r.value("directoryPath", std::string());
            row.language = r.value("language", std::string());
            row.durationSeconds = r.value("durationSeconds", 0.0);
            row.segmentCount = count(r, "segmentCount");
            row.indexedAt = secondsSince1970(r.value("indexedAt", 0.0));
            f.recent.push_back(std::move(row));
        }
    f.hasLoaded = j.value("hasLoaded", false);
    // Only presence matters: any non-null value counts as active, even an empty string.
    f.hasActivePath = j.contains("activePath") && !j.at("activePath").is_null();
    // Going through count means 3 gives true, 0 or a missing key gives false, and -1 is refused.
    f.hasPendingRequests = count(j, "pendingRequests") > 0;
    if (j.contains("statuses"))
        for (const auto& [path, status] : j.at("statuses").items()) f.statuses.emplace(path, statusFrom(status));
    // Fix "now" in the fixture to get repeatable output. Without it the relative times are
    // measured from the real clock and change between runs.
    f.now = j.contains("now") ? secondsSince1970(j.at("now").get<double>()) : std::chrono::system_clock::now();
    return f;
}

TOVRIN_DEV_COMMAND("settings recent-activity",
                   "What the Intelligence panel's recent activity shows: --fixture JSON (text or file) with the "
                   "recent rows, hasLoaded, activePath, pendingRequests and statuses; prints the block chosen, "
                   "the rows, the issues, whether Retry All Failed shows and the retry confirmation",
                   {}, [](Arguments& a) {
                       const Json fixture = fixtureJson(a.required("fixture"), "fixture");
                       const auto f = decodedFixture(fixture, "fixture", recentFixtureFrom);
                       // The choice of block rests on these four flags alone; statuses play no
                       // part in it.
                       const auto block = recentActivityBlock(!f.recent.empty(), f.hasLoaded, f.hasActivePath,
                                                              f.hasPendingRequests);
                       // Rows are built whatever block was chosen, but printed only when that
                       // block is the rows one; otherwise the output has an empty array.
                       Json rows = Json::array();
                       for (const auto& row : f.recent)
                           rows.push_back({{"fileName", recentFileName(row.filePath)},
                                           {"directoryPath", row.directoryPath},
                                           {"summary", recentTranscriptSummary(row)},
                                           {"indexed", relativeIndexedText(row.indexedAt, f.now)}});
                       Json issues = Json::array();
                       for (const auto& [path, reason] : TranscriptionAdminModel::skippedOrFailedItems(f.statuses))
                           issues.push_back({{"path", path}, {"fileName", recentFileName(path)}, {"reason", reason}});
                       // This count is kept apart from the issues list, and Retry All Failed needs
                       // both a listed issue and a count of at least 1. Two issues with a count of
                       // 0 print false.
                       const int retryable = TranscriptionAdminModel::retryableFailureCount(f.statuses);
                       const auto alert = bulkRetryAlert(BulkTranscriptionAction::retryFailures, retryable);
                       // The same alert is built with no action, and printed as "alertClosing", to
                       // show its text once the chosen action has been cleared.
                       const auto fallback = bulkRetryAlert(std::nullopt, retryable);
                       // Issues, the retry count and both alerts are printed for every block, so
                       // they can be checked even when the hint is showing.
                       printJson({{"block", recentActivityBlockName(block)},
                                  {"hint", block == RecentActivityBlock::hint ? Json(kNothingTranscribedHint) : Json()},
                                  {"rows", block == RecentActivityBlock::rows ? rows : Json::array()},
                                  {"issues", issues},
                                  {"retryableFailureCount", retryable},
                                  {"showsRetryAllFailed", !issues.empty() && retryable >= 1},
                                  {"alert",
                                   {{"title", alert.title},
                                    {"message", alert.message},
                                    {"confirm", bulkRetryConfirmTitle(BulkTranscriptionAction::retryFailures)}}},
                                  {"alertClosing",
                                   {{"title", fallback.title},
                                    {"message", fallback.message},
                                    {"confirm", bulkRetryConfirmTitle(std::nullopt)}}}});
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
