// The browser's live folder merge from outside: a merge of two listings and
// the question whether a change batch concerns a folder, both as JSON on
// standard input.
#include "command_registry.h"
#include "file_item_json.h"

#include "Tovrin/browser/browser.h"
#include "optional_json.h"

#include <iostream>
#include <iterator>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Reads to end of input, so it waits until the writer closes its end. Parsing with exceptions off
// turns bad JSON into a discarded value, so broken text and a valid non-object such as [1] both
// end in the same CommandError. Callers may then look up keys without checking the type again.
Json readStdin() {
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    Json input = Json::parse(text, nullptr, false);
    if (input.is_discarded() || !input.is_object()) throw CommandError("standard input is not a JSON object");
    return input;
}

using itemjson::itemFrom;
using itemjson::optionalField;
using itemjson::timeField;

// An absent time becomes null, so the key stays in the output.
Json timeJson(const std::optional<FileItem::Time>& time) {
    return time ? Json(json::formatISO8601(*time)) : Json(nullptr);
}

// The output has the same keys for each item. A picture of unknown size prints "pixelSize": null,
// a known one {"width": 640, "height": 360}.
Json itemJson(const FileItem& item) {
    return {{"id", item.id.string()},
            {"displayName", item.displayName},
            {"isDirectory", item.isDirectory},
            {"mediaKind", mediaKindName(item.mediaKind)},
            {"fileSize", optionalJson(item.fileSize)},
            {"modifiedDate", timeJson(item.modifiedDate)},
            {"fileIdentifier", optionalJson(item.fileIdentifier)},
            {"firstObservedAt", timeJson(item.firstObservedAt)},
            {"pixelSize", item.pixelSize ? Json{{"width", item.pixelSize->width}, {"height", item.pixelSize->height}}
                                         : Json(nullptr)},
            {"durationSeconds", optionalJson(item.durationSeconds)},
            {"metadataState", metadataLoadStateName(item.metadataState)},
            {"hasTranscript", item.hasTranscript},
            {"hasPartialTranscript", item.hasPartialTranscript}};
}

// A missing key means an empty list, so a caller may leave out "current" or "fresh". A key that is
// there must hold an array: an explicit null is refused too. The order of the array is kept.
std::vector<FileItem> itemsFrom(const Json& input, const char* key) {
    std::vector<FileItem> items;
    const auto it = input.find(key);
    if (it == input.end()) return items;
    if (!it->is_array()) throw CommandError(std::string("\"") + key + "\" must be an array of items");
    for (const Json& element : *it) items.push_back(itemFrom(element));
    return items;
}

// Starting from an array value makes an empty list print as [] and not as null.
Json pathsJson(const std::vector<std::filesystem::path>& paths) {
    Json out = Json::array();
    for (const auto& path : paths) out.push_back(path.string());
    return out;
}

// Duplicates collapse and the order of the input is lost, since the result is a sorted set. An
// element that is not a text makes get throw a Json exception, so calls belong inside the try
// blocks below, which turn it into a CommandError.
std::set<std::string> stringSet(const Json& input, const char* key) {
    const auto it = input.find(key);
    if (it == input.end()) return {};
    if (!it->is_array()) throw CommandError(std::string("\"") + key + "\" must be an array of texts");
    return it->get<std::set<std::string>>();
}

}  // namespace

TOVRIN_DEV_COMMAND("browser merge",
                   "Live folder merge of {current, fresh, revisions, protected} on stdin; prints the result", {},
                   [](Arguments&) {
    const Json input = readStdin();
    // Conversions from here on may meet values of the wrong type. The catch rewords those Json
    // exceptions as one CommandError; the checks that name a key throw CommandError themselves.
    try {
        const auto current = itemsFrom(input, "current");
        const auto fresh = itemsFrom(input, "fresh");
        LiveFolderMerge::Revisions revisions;
        // Without "revisions" the merge runs with an empty map. The keys are item ids, the values
        // objects with up to three fields.
        if (auto it = input.find("revisions"); it != input.end()) {
            if (!it->is_object()) throw CommandError("\"revisions\" must map item ids to revisions");
            for (const auto& [id, value] : it->items())
                revisions.emplace(id, FileRevision{optionalField<std::uint64_t>(value, "identifier"),
                                                   optionalField<std::int64_t>(value, "size"),
                                                   timeField(value, "modifiedDate")});
        }
        LiveFolderMerge::Identities protectedIDs;
        // The texts go in one at a time because the identities are not plain strings.
        for (const auto& id : stringSet(input, "protected")) protectedIDs.insert(id);

        const auto result = LiveFolderMerge::merge(current, fresh, revisions, protectedIDs);
        // The renames start as an object, so that no renames print as {} while the two lists print
        // as [].
        Json items = Json::array(), enrich = Json::array(), renamed = Json::object();
        for (const auto& item : result.items) items.push_back(itemJson(item));
        // Ids are enough here, unlike "items", which carries the full fields.
        for (const auto& item : result.needsEnrichment) enrich.push_back(item.id.string());
        // Keyed by the old id: a.jpg renamed to b.jpg prints as {"a.jpg": "b.jpg"}.
        for (const auto& [from, to] : result.renamed) renamed[from.string()] = to.string();
        printJson({{"items", items},
                   {"added", pathsJson(result.added)},
                   {"removed", pathsJson(result.removed)},
                   {"changed", pathsJson(result.changed)},
                   {"renamed", renamed},
                   {"needsEnrichment", enrich},
                   {"deferredRemovals", pathsJson(result.deferredRemovals)}});
    } catch (const Json::exception& error) {
        throw CommandError(std::string("malformed merge input: ") + error.what());
    }
    return 0;
});

// The folder is passed on as typed and is not made absolute here. The paths of the batch are
// optional, each missing list counting as empty.
TOVRIN_DEV_COMMAND("browser affects",
                   "Whether the change batch on stdin {dirtyRootPaths, changedPaths, recoveryReasons} concerns --folder P",
                   {}, [](Arguments& a) {
    const std::string folder = a.required("folder");
    const Json input = readStdin();
    try {
        AssetChangeBatch batch;
        batch.dirtyRootPaths = stringSet(input, "dirtyRootPaths");
        batch.changedPaths = stringSet(input, "changedPaths");
        // A missing event id counts as 0; one of the wrong type throws and ends in the catch
        // below.
        batch.latestEventID = input.value("latestEventID", std::uint64_t{0});
        for (const auto& raw : stringSet(input, "recoveryReasons")) {
            // An unknown reason stops the command. Skipping it would answer for a different batch
            // than the one given.
            const auto reason = assetChangeRecoveryReasonFromRaw(raw);
            if (!reason) throw CommandError("unknown recovery reason: " + raw);
            batch.recoveryReasons.insert(*reason);
        }
        printJson({{"affects", LiveFolderMerge::batchAffectsFolder(batch, folder)}});
    } catch (const Json::exception& error) {
        throw CommandError(std::string("malformed batch: ") + error.what());
    }
    return 0;
});

// Takes exactly one path. The output repeats it as typed, while the key is worked out from the
// absolute path, so a relative path depends on the working directory.
TOVRIN_DEV_COMMAND("files volume-key", "The volume key of PATH that drop targets compare", {}, [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("usage: files volume-key PATH");
    const MountedVolumeFacts volumes;
    printJson({{"path", a.positional()[0]},
               {"volumeKey", fileVolumeKey(std::filesystem::absolute(a.positional()[0]), volumes).string()}});
    return 0;
});

// Prints the locations in the order knownLocations gives them.
TOVRIN_DEV_COMMAND("files favorites", "The known favourite locations of this user", {}, [](Arguments&) {
    Json out = Json::array();
    for (const auto& location : FavoriteLocation::knownLocations())
        out.push_back({{"name", location.name}, {"url", location.url.string()}, {"iconName", location.iconName}});
    printJson(out);
    return 0;
});
