// tovrin-dev settings transcription-text: the texts of the transcription
// settings' folder section from a fixture, without a window.
//
//   settings transcription-text --inventory FILE.json   the delete confirmation
//   settings transcription-text --row FILE.json         the rescan and forget confirmations
//   settings transcription-text --result FILE.json      the cleanup card of a deletion result
//
// An inventory is {"directoryPath", "sidecarsByMediaPath": {MEDIA: SIDECAR},
// "indexedMediaPaths": [...], "queuedCount", "hasActiveTranscription"}; a row
// {"path", "retainedAssetCount", "retainedVectorCount"}; a result
// {"directoryPath", "trashedSidecars", "removedIndexRows", "failures":
// [{"stage": "trash", "path", "message"}]}.
#include "command_registry.h"

#include "Tovrin/transcriptionsettings/transcription_settings_texts.h"

#include <string>

namespace tovrin::dev {
namespace {

// Any error of the fixture's shape becomes one line and a non-zero exit.
template <typename Decode>
auto decoded(const std::string& file, const char* what, Decode decode) {
    // The file is read before the try block, so whatever readJsonFile throws leaves here in its
    // own words, without the "unreadable" prefix added below.
    const Json fixture = readJsonFile(file);
    // The decoders look members up by name, so an array or a bare number is turned away first,
    // with a message that names the kind of fixture.
    if (!fixture.is_object()) throw CommandError(std::string("the ") + what + " fixture is not an object");
    try {
        return decode(fixture);
    } catch (const CommandError&) {
        // Refusals worded by the decoders themselves, such as "queuedCount is negative", pass
        // through unchanged. This handler has to stand before the general one, which would reword
        // them.
        throw;
    } catch (const std::exception& e) {
        // A required member that is missing, or one of the wrong type, ends here: a row with
        // {"path": 5} gives "unreadable row: " followed by the JSON library's own text.
        throw CommandError(std::string("unreadable ") + what + ": " + e.what());
    }
}

Json alertJson(const SettingsAlertText& alert) { return {{"title", alert.title}, {"message", alert.message}}; }

// Only directoryPath is required. Other members fall back to empty, zero or false when they are
// absent, but a member that is present with the wrong type still throws, and for the count and the
// flag that includes null.
TranscriptDeletionInventory inventoryFrom(const Json& j) {
    TranscriptDeletionInventory inventory;
    inventory.directoryPath = j.at("directoryPath").get<std::string>();
    if (j.contains("sidecarsByMediaPath"))
        for (const auto& [media, sidecar] : j.at("sidecarsByMediaPath").items())
            inventory.sidecarsByMediaPath.emplace(media, sidecar.get<std::string>());
    if (j.contains("indexedMediaPaths"))
        for (const auto& media : j.at("indexedMediaPaths")) inventory.indexedMediaPaths.insert(media.get<std::string>());
    // The type of the default decides what value() reads, so std::int64_t(0) keeps counts beyond
    // the range of int whole; a plain 0 would narrow them.
    inventory.queuedCount = j.value("queuedCount", std::int64_t(0));
    inventory.hasActiveTranscription = j.value("hasActiveTranscription", false);
    // Zero is accepted and -1 is refused. The error passes through decoded() without a prefix.
    if (inventory.queuedCount < 0) throw CommandError("queuedCount is negative");
    return inventory;
}

IntelligenceDirectoryAdminRow rowFrom(const Json& j) {
    IntelligenceDirectoryAdminRow row;
    row.path = j.at("path").get<std::string>();
    // An optional member; when the fixture leaves it out, the row carries an empty string.
    row.directoryID = j.value("directoryID", std::string());
    row.retainedAssetCount = j.value("retainedAssetCount", std::int64_t(0));
    row.retainedVectorCount = j.value("retainedVectorCount", std::int64_t(0));
    return row;
}

TranscriptDirectoryDeletionResult resultFrom(const Json& j) {
    TranscriptDirectoryDeletionResult result;
    result.directoryPath = j.at("directoryPath").get<std::string>();
    result.trashedSidecars = j.value("trashedSidecars", std::int64_t(0));
    result.removedIndexRows = j.value("removedIndexRows", std::int64_t(0));
    if (j.contains("failures"))
        for (const auto& f : j.at("failures")) {
            const std::string stage = f.at("stage").get<std::string>();
            // A stage that cannot be parsed stops the whole fixture, so a misspelt one is reported
            // by name instead of dropping out of the issue list.
            const auto parsed = transcriptDeletionStageFromRaw(stage);
            if (!parsed) throw CommandError("unknown failure stage: " + stage);
            // Failures keep the fixture's order, and the issue lines are printed in that same
            // order. The stage and path of each are required; the message may be absent.
            result.failures.push_back({*parsed, f.at("path").get<std::string>(), f.value("message", std::string())});
        }
    return result;
}

TOVRIN_DEV_COMMAND("settings transcription-text",
                   "The texts of the transcription settings' folder section: --inventory FILE.json (the delete "
                   "confirmation), --row FILE.json (the rescan and forget confirmations) or --result FILE.json (the "
                   "cleanup card's case, summary and issue lines)",
                   {}, [](Arguments& a) {
                       const auto inventoryFile = a.value("inventory");
                       const auto rowFile = a.value("row");
                       const auto resultFile = a.value("result");
                       // Each option counts as 0 or 1 and the sum must be 1: no option gives 0,
                       // --inventory together with --row gives 2, and both are refused before a
                       // file is read.
                       if (int(bool(inventoryFile)) + int(bool(rowFile)) + int(bool(resultFile)) != 1)
                           throw CommandError("give exactly one of --inventory, --row and --result", 2);
                       if (inventoryFile) {
                           const auto inventory = decoded(*inventoryFile, "inventory", inventoryFrom);
                           printJson({{"fileCount", transcriptDeletionFileCount(inventory)},
                                      {"alert", alertJson(transcriptDeletionAlert(inventory))}});
                       } else if (rowFile) {
                           const auto row = decoded(*rowFile, "row", rowFrom);
                           // The rescan text needs the path alone, while the forget text is built
                           // from the whole row with its counts.
                           printJson({{"rescan", alertJson(folderRescanAlert(row.path))},
                                      {"forget", alertJson(libraryDataForgetAlert(row))}});
                       } else {
                           const auto result = decoded(*resultFile, "result", resultFrom);
                           // The case is worked out from a pointer to the local result, which
                           // stays alive to the end of this branch. Any member not named here
                           // keeps its default.
                           const auto cleanupCase = transcriptCleanupCase({.lastDeletionResult = &result});
                           // Starting from an explicit array makes a result without failures print
                           // [] and not null. The title of the issues is null in that case; with
                           // two failures it is made from the number 2.
                           Json issues = Json::array();
                           for (const auto& failure : result.failures) issues.push_back(transcriptDeletionIssueLine(failure));
                           printJson({{"case", transcriptCleanupCaseName(cleanupCase)},
                                      {"heading", transcriptCleanupText(cleanupCase)},
                                      {"summary", transcriptDeletionSummary(result)},
                                      {"issuesTitle", result.failures.empty()
                                                          ? Json()
                                                          : Json(unresolvedIssuesTitle(std::int64_t(result.failures.size())))},
                                      {"issues", issues}});
                       }
                       return 0;
                   });

}  // namespace
}  // namespace tovrin::dev
