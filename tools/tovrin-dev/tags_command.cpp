// tovrin-dev commands of the user tag values: observing a file as a tag
// source, the identity test of two records, extent keys, assignment order,
// whether a tag can be added, and checking a tags backup.
//
//   tags observe PATH [--bookmark] [--volume-facts FILE]
//   tags same A.json B.json
//   tags validate BACKUP.json
//   tags storage-key EXTENT.json
//   tags sort ASSIGNMENTS.json
//   tags can-add --archive FILE --name N --targets FILE [--count N]
//
// A tag error prints {"error": case, ...} and exits 1. The tag database
// commands are in tags_store_command.cpp.
#include "command_registry.h"
#include "tags_failure.h"
#include "volume_facts_option.h"

#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/tags/tags.h"
#include "Tovrin/volumes/volume_facts.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <system_error>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Returns the first positional argument after checking how many there are. The count must be at
// least 1, as front() needs an element, and the reference lives as long as the arguments do.
const std::string& onlyTagPositional(const Arguments& a, std::size_t count, const char* usage) {
    if (a.positional().size() != count) throw CommandError(std::string("usage: ") + usage);
    return a.positional().front();
}

// Null without a key; otherwise an object with one member, whose name tells which kind of key it
// is. The identifiers are written as base64 text.
Json identityKeyJson(const std::optional<UserTagSource::IdentityKey>& key) {
    if (!key) return nullptr;
    if (const auto* p = std::get_if<UserTagSource::IdentityKey::Persistent>(&key->value))
        return Json{{"persistent",
                     {{"volumeIdentifier", json::encodeBase64(p->volumeIdentifier)},
                      {"fileResourceIdentifier", json::encodeBase64(p->fileResourceIdentifier)},
                      {"createdAt", p->createdAt}}}};
    // std::get throws if the variant holds anything else, so a further kind of key would need its
    // own branch before this line.
    const auto& l = std::get<UserTagSource::IdentityKey::Locator>(key->value);
    Json locator = {{"volumeIdentifier", json::encodeBase64(l.volumeIdentifier)},
                    {"volumeRelativePath", l.volumeRelativePath},
                    {"byteCount", l.byteCount},
                    {"modifiedAt", l.modifiedAt}};
    json::setOptional(locator, "createdAt", l.createdAt);
    return Json{{"locator", std::move(locator)}};
}

// Decodes a file with the given decoder; a decoding failure names the file.
template <typename Decode>
auto decodeFile(const std::string& path, Decode decode) {
    // Read outside the try, so a failure to read the file keeps its own message.
    const Json value = readJsonFile(path);
    try {
        return decode(value);
    } catch (const json::DecodingError& error) {
        // Only decoding errors are reworded. A UserTagError thrown by a decoder passes through to
        // the command, where "tags can-add" turns it into its JSON failure.
        throw CommandError(path + ": " + error.what());
    }
}

TOVRIN_DEV_COMMAND("tags observe", "Observe a file as a tag source: its record, identity key and usability",
                   {"bookmark"}, [](Arguments& a) {
    const std::string& path = onlyTagPositional(a, 1, "tags observe PATH [--bookmark] [--volume-facts FILE]");
    const auto volumes = volumeFactsOption(a);
    try {
        // The record gets a random id, so two runs on the same file print different ids in
        // "source".
        const UserTagSource source = UserTagSource::observe(path, Uuid::random(), a.has("bookmark"), *volumes);
        printJson(Json{{"source", encodeUserTagSource(source)},
                       {"identityKey", identityKeyJson(source.identityKey())},
                       {"knownBy", source.isIdentifiedByPath() ? "path" : "volume"},
                       {"usable", source.hasUsableIdentity()}});
        return 0;
    } catch (const UserTagError& error) {
        return userTagFailure(error);
    } catch (const std::system_error& error) {
        // File system failures are printed as JSON with the error number, so a script can tell
        // them apart without reading the text.
        printJson(Json{{"error", "system"}, {"errno", error.code().value()}, {"detail", error.what()}});
        return 1;
    }
});

// The question is put to the first record, so the order of the files is part of the input. Both
// answers exit 0; the result is in the JSON.
TOVRIN_DEV_COMMAND("tags same", "Whether two tag source records are the same file (the first one asks)", {},
                   [](Arguments& a) {
    if (a.positional().size() != 2) throw CommandError("usage: tags same A.json B.json");
    const auto first = decodeFile(a.positional()[0], decodeUserTagSource);
    const auto second = decodeFile(a.positional()[1], decodeUserTagSource);
    printJson(Json{{"same", first.hasSameIdentity(second)}});
    return 0;
});

TOVRIN_DEV_COMMAND("tags storage-key", "The tag store's key of an extent", {}, [](Arguments& a) {
    const auto extent = decodeFile(onlyTagPositional(a, 1, "tags storage-key EXTENT.json"), decodeUserTagExtent);
    printJson(Json{{"storageKey", extent.storageKey()}});
    return 0;
});

TOVRIN_DEV_COMMAND("tags sort", "Assignments in the order assignment lists are kept", {}, [](Arguments& a) {
    const auto assignments =
        decodeFile(onlyTagPositional(a, 1, "tags sort ASSIGNMENTS.json"), [](const Json& value) {
            // Thrown as a decoding error so that decodeFile adds the file's path to the message.
            if (!value.is_array()) throw json::DecodingError("expected an array of assignments");
            std::vector<UserTagAssignment> list;
            for (const auto& item : value) list.push_back(decodeUserTagAssignment(item));
            return list;
        });
    // Positions are sorted instead of the assignments, so the output can also tell where each one
    // came from. If the third of three sorts first and the others keep their order, "order" is [2,
    // 0, 1].
    std::vector<std::size_t> order(assignments.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Stable, so assignments that neither sort before the other stay in input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        return UserTagAssignment::sortsBefore(assignments[l], assignments[r]);
    });
    Json sorted = Json::array();
    for (const std::size_t index : order) sorted.push_back(encodeUserTagAssignment(assignments[index]));
    printJson(Json{{"order", order}, {"assignments", std::move(sorted)}});
    return 0;
});

// Prints the answer as JSON and exits 0 for yes and no alike; a tag error on the way exits through
// userTagFailure.
TOVRIN_DEV_COMMAND("tags can-add", "Whether a tag can still be added to a set of targets", {}, [](Arguments& a) {
    try {
        const auto archive = decodeFile(a.required("archive"), decodeUserTagArchive);
        const auto targets = decodeFile(a.required("targets"), [](const Json& value) {
            if (!value.is_array()) throw json::DecodingError("expected an array of targets");
            // A set, so a target listed twice in the file counts once.
            std::unordered_set<UserTagTarget> set;
            for (const auto& item : value) set.insert(decodeUserTagTarget(item));
            return set;
        });
        // The count is optional and is handed on as such when the option is absent.
        printJson(Json{{"canAdd", archive.canAddTag(a.required("name"), targets, a.optionalInt("count"))}});
        return 0;
    } catch (const UserTagError& error) {
        return userTagFailure(error);
    }
});

// Two passes over the same bytes: the first decides whether the backup is valid, the second runs
// after a refusal to find a name for the broken rule.
TOVRIN_DEV_COMMAND("tags validate", "Check a tags backup as restoring does", {}, [](Arguments& a) {
    const std::string& path = onlyTagPositional(a, 1, "tags validate BACKUP.json");
    std::string bytes;
    // Read as raw bytes, since the backup decoder does its own parsing and malformed JSON should
    // come out as an invalid backup.
    if (auto error = readFile(path, bytes)) throw CommandError("cannot read " + path + ": " + error.message());
    const auto read = decodeTagsBackup(bytes);
    if (!read.error) {
        // The payload is dereferenced only on this path, where no error was reported.
        const auto& archive = *read.payload;
        printJson(Json{{"valid", true},
                       {"tags", archive.tags.size()},
                       {"sources", archive.sources.size()},
                       {"assignments", archive.assignments.size()}});
        return 0;
    }
    Json out = {{"valid", false}, {"message", read.error->message()}};
    // Name the broken rule when the payload decodes but fails validation.
    try {
        // This pass cannot change the verdict, as "valid" is already false. It may fail in other
        // ways, such as on malformed JSON, and then the output simply has no "error" member.
        const Json root = json::parse(bytes);
        // An object with "kind" is taken as an envelope holding the archive under "payload";
        // anything else is taken as the archive itself. An envelope without a payload makes at()
        // throw, which the last handler absorbs.
        const Json& payload = root.is_object() && root.contains("kind") ? root.at("payload") : root;
        // Called for the exception that validation throws; the returned value is not used.
        decodeUserTagArchive(payload).validated();
    } catch (const UserTagError& error) {
        out["error"] = userTagErrorKindName(error.kind());
    } catch (const std::exception&) {
    }
    printJson(out);
    return 1;
});

}  // namespace
