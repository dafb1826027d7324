// tovrin-dev commands of the coordinator's transcript maintenance: the
// sidecar files of a folder, relink candidates for a vanished media file,
// same-volume answers and the media bookmark back-fill over a support
// folder's "transcripts.sqlite" (--support DIR; the application's support
// folder when absent).
#include "command_registry.h"

#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/volumes/volumes.h"

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace tm = transcription_maintenance;

// With --support the folder is created before the store is opened, because SQLite creates a
// missing database file but not the folders above it. An existing folder is left as it is. Each
// call opens a store of its own, which the caller owns through the returned pointer.
std::unique_ptr<TranscriptStore> openTranscripts(const Arguments& a) {
    if (const auto support = a.value("support")) {
        std::filesystem::create_directories(*support);
        return std::make_unique<TranscriptStore>(std::filesystem::path(*support) / TranscriptStore::kDatabaseFileName);
    }
    return TranscriptStore::openDefault();
}

// The size and date keys are present even when the item has no value for them: they then hold
// null, so a reader can tell an unknown size from a size of 0.
Json itemJson(const FileItem& item) {
    Json j = {{"path", item.url.string()}, {"isDirectory", item.isDirectory}};
    j["fileSize"] = item.fileSize ? Json(*item.fileSize) : Json(nullptr);
    j["modifiedDate"] = item.modifiedDate ? Json(json::formatISO8601(*item.modifiedDate)) : Json(nullptr);
    return j;
}

// The folder's audio and video files keyed by resolved path, as the reconciliation hands them over.
std::map<std::string, FileItem> mediaListing(const std::vector<FileItem>& items) {
    std::map<std::string, FileItem> listing;
    // Directories are skipped even if they carry a media kind. emplace keeps the first entry for a
    // key, so when a file and a symbolic link to it resolve to one path, the item listed first
    // stays and the later one is dropped.
    for (const FileItem& item : items)
        if (!item.isDirectory && (item.mediaKind == MediaKind::audio || item.mediaKind == MediaKind::video))
            listing.emplace(tm::resolvedPath(item.url), item);
    return listing;
}

}  // namespace

TOVRIN_DEV_COMMAND("transcription sidecars", "The regular sidecar files of FOLDER, in byte order, as a JSON array", {},
                   [](Arguments& a) {
                       const auto folder = a.positional(1, "transcription sidecars FOLDER")[0];
                       Json out = Json::array();
                       try {
                           for (const auto& path : tm::listSidecarFiles(folder)) out.push_back(path.string());
                       } catch (const std::filesystem::filesystem_error& e) {
                           // The error code's message gives the reason alone; e.what() may also
                           // carry a path, which would repeat the folder already named here.
                           // Exceptions of other types pass through unchanged.
                           throw CommandError(std::string("cannot list ") + folder + ": " + e.code().message());
                       }
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription relink-candidates",
                   "Files of FOLDER that may be the moved VANISHED media of its index row: VANISHED FOLDER "
                   "[--support DIR] [--leave-out PATH]...",
                   {}, [](Arguments& a) {
                       const auto& args = a.positional(2, "transcription relink-candidates VANISHED FOLDER");
                       // The same function makes the keys of the media listing, so the vanished
                       // path, the folder and the listing are all in one form. A path put in as
                       // typed, say through a symbolic link, could miss its index row.
                       const std::string vanished = tm::resolvedPath(args[0]);
                       const std::string folder = tm::resolvedPath(args[1]);
                       auto store = openTranscripts(a);
                       const auto summary = store->summary(vanished);
                       // The summary is dereferenced for the candidate search below, so a missing
                       // row has to end the command here. A row that exists but has no candidates
                       // is no error: it prints an empty array.
                       if (!summary) throw CommandError("no index row for " + vanished);
                       const auto listing = mediaListing(FileCatalogService::listFolderNow(folder).items);
                       // The values are held in a named variable so that the begin and end
                       // iterators come from one container. The set then folds a repeated
                       // --leave-out into one entry.
                       const auto leaveOutValues = a.values("leave-out");
                       const std::set<std::string> leaveOut(leaveOutValues.begin(), leaveOutValues.end());
                       const auto candidates =
                           tm::relinkCandidates(*summary, vanished, listing, store->summaries(folder), leaveOut);
                       Json out = Json::array();
                       for (const auto& item : candidates) out.push_back(itemJson(item));
                       // The recorded size is looked up on its own for the output, where it can be
                       // compared with each candidate's fileSize; null means that none was found.
                       const auto size = tm::recordedMediaSize(vanished);
                       printJson({{"vanished", vanished},
                                  {"recordedSize", size ? Json(*size) : Json(nullptr)},
                                  {"candidates", out}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("transcription same-volume", "Whether A and B lie on one volume: A B", {}, [](Arguments& a) {
    const auto& args = a.positional(2, "transcription same-volume A B");
    // Both paths are echoed as they were typed, without resolving them first.
    printJson({{"a", args[0]}, {"b", args[1]}, {"sameVolume", tm::isOnSameVolume(args[0], args[1])}});
    return 0;
});

TOVRIN_DEV_COMMAND("transcription backfill-bookmarks",
                   "Store bookmarks for FOLDER's indexed media that have none: FOLDER [--support DIR]", {},
                   [](Arguments& a) {
                       const std::string folder = tm::resolvedPath(a.positional(1, "transcription backfill-bookmarks FOLDER")[0]);
                       auto store = openTranscripts(a);
                       const auto items = FileCatalogService::listFolderNow(folder).items;
                       // The back-fill has to come before the bookmarks are read below, so that
                       // the output also covers those it has just stored. The summaries and the
                       // file list are both taken for the same resolved folder.
                       const auto written = tm::backfillMediaBookmarks(store->summaries(folder), items, folder, *store);
                       Json bookmarks = Json::object();
                       for (const auto& [path, bytes] : store->bookmarks(folder)) {
                           // Each stored bookmark is resolved again as a check of the round trip.
                           // One that does not resolve keeps its path as a key with null as its
                           // value, so it remains visible in the output.
                           const auto resolved = resolveMediaLocator(bytes);
                           bookmarks[path] = resolved ? Json(*resolved) : Json(nullptr);
                       }
                       printJson({{"folder", folder}, {"written", written}, {"resolved", bookmarks}});
                       return 0;
                   });
