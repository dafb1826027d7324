/*
 * Reads the origin recorded in a media file's transcript sidecar and works out where each source
 * is now. One routine does the reading for two entry points: a direct call, and a background task
 * that reports back on the main thread. A source resolves to its recorded path if that exists,
 * otherwise to the path the transcript store has for its asset. The remaining functions turn the
 * result into JSON, groups and labels for display.
 */
#include "Tovrin/clipexport/provenance/clip_provenance_data.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <system_error>
#include <unordered_map>

namespace tovrin {

namespace {

// Follows symbolic links, as opening the file would. The path is used as
// bytes, so names that are not UTF-8 are found too.
bool fileExists(const std::string& path) {
    // The error_code overload does not throw for a file system failure; a path that cannot be
    // examined counts as missing.
    std::error_code error;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(path), error) && !error;
}

// Gives nullopt when the sidecar does not load or records no origin. A null `store` skips the
// index lookup, and a null `stop` means the read cannot be cancelled.
std::optional<ClipProvenanceData> readChecked(const std::filesystem::path& media, const TranscriptStore* store,
                                              const std::stop_token* stop) {
    auto loaded = TranscriptSidecar::load(media);
    if (!loaded) return std::nullopt;
    TranscriptDocument& document = loaded.value();
    if (!document.origin || document.origin->empty()) return std::nullopt;

    ClipProvenanceData data;
    data.mediaURL = media.string();
    // The loaded document is local and not used for these fields again, so they are moved out
    // instead of copied.
    data.origin = std::move(*document.origin);
    data.context = std::move(document.originContext);
    data.exportedAt = document.createdAt;
    for (const ClipOriginEntry& entry : data.origin) {
        // Checked per entry, since each may touch the disk or the index. Cancellation leaves by
        // exception, which load() catches apart from other failures.
        if (stop) checkCancellation(*stop);
        // Only resolved sources are in the map. A missing one is tried again for its next entry,
        // which may carry an asset ID the earlier one lacked.
        if (data.resolvedPaths.contains(entry.sourcePath)) continue;
        if (fileExists(entry.sourcePath)) {
            data.resolvedPaths.emplace(entry.sourcePath, entry.sourcePath);
            continue;
        }
        if (!entry.sourceAssetID || !store) continue;
        std::optional<std::string> indexed;
        try {
            indexed = store->filePath(*entry.sourceAssetID);
        } catch (const std::exception&) {
            continue;  // an index that cannot be read leaves the source unresolved
        }
        // The indexed path must exist too. The key stays the recorded path: a file moved from
        // /m/a.mov to /n/a.mov is found under /m/a.mov.
        if (indexed && fileExists(*indexed)) data.resolvedPaths.emplace(entry.sourcePath, *indexed);
    }
    return data;
}

}  // namespace

std::optional<std::string> ClipProvenanceData::resolvedPath(const std::string& recordedPath) const {
    const auto found = resolvedPaths.find(recordedPath);
    if (found == resolvedPaths.end()) return std::nullopt;
    return found->second;
}

std::optional<ClipProvenanceData> ClipProvenanceData::read(const std::filesystem::path& media,
                                                           const TranscriptStore* store) {
    try {
        return readChecked(media, store, nullptr);
    } catch (const std::exception&) {
        return std::nullopt;  // nothing of a load escapes: no card is all a failure shows
    }
}

// Calls `done` with nullopt when the read fails, but not at all when the task is cancelled or the
// receiver is gone. The task shares ownership of the store, so it stays alive during the read.
TaskHandle ClipProvenanceData::load(TaskLauncher& launcher, std::filesystem::path media,
                                    std::shared_ptr<const TranscriptStore> store, QObject* receiver, Completion done) {
    const QPointer<QObject> target(receiver);
    return launcher.launch(
        "clipexport.provenance",
        [media = std::move(media), store = std::move(store), target, done = std::move(done)](std::stop_token stop) {
            std::optional<ClipProvenanceData> data;
            try {
                data = readChecked(media, store.get(), &stop);
            } catch (const CancellationError&) {
                return;
            } catch (const std::exception&) {
                data.reset();
            }
            // Catches a stop that came after the last entry was checked. Once the call below is
            // posted, a later stop no longer holds it back.
            if (stop.stop_requested()) return;
            // The receiver is only looked at on the main thread, where it lives
            // and where it may be deleted in the meantime.
            QMetaObject::invokeMethod(
                qApp,
                [target, done, data = std::move(data)]() mutable {
                    if (target) done(std::move(data));
                },
                Qt::QueuedConnection);
        });
}

Json ClipProvenanceData::toJson() const {
    Json entries = Json::array();
    for (const ClipOriginEntry& entry : origin) {
        Json item{{"sourcePath", entry.sourcePath},
                  {"sourceStart", entry.sourceStart},
                  {"sourceEnd", entry.sourceEnd},
                  {"clipOffset", entry.clipOffset}};
        // Absent values are written as null, so the key is present in every entry; context and
        // query follow the same rule.
        item["sourceAssetID"] = entry.sourceAssetID ? Json(*entry.sourceAssetID) : Json();
        entries.push_back(std::move(item));
    }
    Json contextJson;
    if (context) {
        contextJson = Json{{"exportMode", context->exportMode}, {"paddingSeconds", context->paddingSeconds}};
        contextJson["query"] = context->query ? Json(*context->query) : Json();
    }
    Json resolved = Json::object();
    for (const auto& [recorded, current] : resolvedPaths) resolved[recorded] = current;
    return Json{{"mediaURL", mediaURL},
                {"origin", std::move(entries)},
                {"context", std::move(contextJson)},
                {"exportedAt", json::formatISO8601(exportedAt)},
                {"resolvedPaths", std::move(resolved)}};
}

// Groups keep the order of first appearance and entries their recorded order: sources A, B, A give
// A with two entries, then B with one.
std::vector<ClipProvenanceSourceGroup> clipProvenanceSourceGroups(const std::vector<ClipOriginEntry>& origin) {
    std::vector<ClipProvenanceSourceGroup> groups;
    std::unordered_map<std::string, std::size_t> positions;
    for (const ClipOriginEntry& entry : origin) {
        // groups.size() is the index a new group is about to get; for a known path nothing is
        // inserted and the old index is returned. Indexes stay valid when the vector grows, unlike
        // pointers.
        const auto [at, isNew] = positions.try_emplace(entry.sourcePath, groups.size());
        if (isNew) groups.push_back({entry.sourcePath, {}});
        groups[at->second].entries.push_back(entry);
    }
    return groups;
}

std::string clipProvenanceModeLabel(std::string_view storedMode) {
    // Tested before the general lookup so that this wording wins. A mode the lookup does not know
    // is shown as stored.
    if (storedMode == "precise") return "Precise (re-encode)";
    if (const auto mode = clipExportModeFromRawValue(storedMode)) return clipExportModeTitle(*mode);
    return std::string(storedMode);
}

// An entry from 2 to 5 gives 3; one whose end lies before its start gives 0, not a negative
// length.
double clipOriginEntryLength(const ClipOriginEntry& entry) {
    const double length = entry.sourceEnd - entry.sourceStart;
    return length > 0 ? length : 0;
}

}  // namespace tovrin
