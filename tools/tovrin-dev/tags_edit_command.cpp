// tovrin-dev commands of the tag store's edits: one edit with its change
// record, reverting a record, registering the files about to be tagged, and
// relocating tags after file moves.
//
//   tags edit --db FILE OP ARGS.json       (prints the record and "statementsWritten")
//   tags revert --db FILE CHANGE.json      (prints the inverse record and "statementsWritten")
//   tags resolve --db FILE PATH...         (the stored source of each file)
//   tags relocate plan --db FILE MOVES.json            (MOVES: [{"sourcePath", "destinationPath"}])
//   tags relocate observe RELOCATIONS.json             (no database)
//   tags relocate apply --db FILE RELOCATIONS.json [--backward]
//
// The arguments of each OP, as JSON:
//   assign           {"names": [text], "targets": [target], "sources": [source]}   ("sources" may be left out)
//   rename           {"tagID": id, "name": text}
//   delete           {"tagID": id}
//   remove           {"scope": "tag", "tagID": id, "targets": [target]}
//                    {"scope": "moments", "moments": [{"tagID", "sourceID", "range": interval}]}
//                    {"scope": "wholeFileTags" | "allTagsAndMoments", "sourceIDs": [id]}, each with an optional "actionName"
//   replace-moments  {"tagIDs": [id], "sourceID": id, "oldRanges": [interval], "newRanges": [interval], "actionName": text}
//   restore          a tags backup file, or a bare archive
//   locate           {"sourceID": id, "path": the file the user picked}
// Targets, sources and archives are in their backup form; an interval is
// {"startSeconds", "endSeconds"}. Every command takes --volume-facts F. A
// failure prints {"error": case, "detail": ...} and exits 1 (see tags_failure.h).
#include "command_registry.h"
#include "tags_edit_operation.h"
#include "tags_failure.h"
#include "volume_facts_option.h"

#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/tags/store/user_tag_store.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <sqlite3.h>

#include <string_view>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Counts the statements that write (INSERT, UPDATE, DELETE) on the store's
// one connection while it lives.
class WrittenStatements {
public:
    explicit WrittenStatements(const UserTagStore& store) : m_store(store) { attach(this); }
    ~WrittenStatements() {
        try {
            attach(nullptr);
        } catch (...) {
            // Only the count is lost; the connection closes with the store.
        }
    }
    WrittenStatements(const WrittenStatements&) = delete;
    WrittenStatements& operator=(const WrittenStatements&) = delete;

    std::int64_t count() const { return m_count; }

private:
    void attach(WrittenStatements* counter) const {
        m_store.write([&](Connection& db) {
            sqlite3_trace_v2(db.nativeHandle(), counter ? SQLITE_TRACE_PROFILE : 0, counter ? &callback : nullptr, counter);
        });
    }
    // Profile events: one per statement run, none for the foreign keys'
    // cascades inside it (the statement events repeat for those).
    static int callback(unsigned, void* context, void* statement, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        const std::string_view text = sql ? sql : "";
        if (text.starts_with("INSERT") || text.starts_with("UPDATE") || text.starts_with("DELETE"))
            ++static_cast<WrittenStatements*>(context)->m_count;
        return 0;
    }

    const UserTagStore& m_store;
    std::int64_t m_count = 0;
};

std::shared_ptr<UserTagStore> openEditStore(const Arguments& a) {
    return UserTagStore::open(a.required("db"), volumeFactsOption(a));
}

const std::string& positionalAt(const Arguments& a, std::size_t index, std::size_t count, const char* usage) {
    if (a.positional().size() != count) throw CommandError(std::string("usage: ") + usage);
    return a.positional()[index];
}

Uuid uuidMember(const Json& object, const char* key) { return tovrin::detail::requireUuid(object, key); }

const Json& arrayMember(const Json& object, const char* key) {
    const Json& value = json::require(object, key);
    if (!value.is_array()) throw json::DecodingError(std::string("\"") + key + "\" is not an array");
    return value;
}

// Ranges go through the store's own check, so a bad one is invalidRange.
MomentInterval rangeOf(const Json& value) {
    if (!value.is_object()) throw json::DecodingError("a range is not an object");
    return UserTagStore::checkedRange(json::requireNumber(value, "startSeconds"), json::requireNumber(value, "endSeconds"));
}

std::vector<MomentInterval> rangesOf(const Json& array) {
    std::vector<MomentInterval> ranges;
    for (const auto& value : array) ranges.push_back(rangeOf(value));
    return ranges;
}

UserTagTarget targetOf(const Json& value) {
    if (!value.is_object()) throw json::DecodingError("a tag target is not an object");
    const Json& extent = json::require(value, "extent");
    if (extent.is_object() && extent.contains("range") && !extent.contains("wholeFile"))
        return {uuidMember(value, "sourceID"), UserTagExtent::range(rangeOf(json::require(extent["range"], "_0")))};
    return decodeUserTagTarget(value);
}

std::set<Uuid> idSetOf(const Json& array) {
    std::set<Uuid> ids;
    for (const auto& value : array) ids.insert(tovrin::detail::decodeUuid(value));
    return ids;
}

UserTagStore::RemovalScope scopeOf(const Json& args) {
    const std::string scope = json::requireString(args, "scope");
    if (scope == "tag") {
        std::unordered_set<UserTagTarget> targets;
        for (const auto& value : arrayMember(args, "targets")) targets.insert(targetOf(value));
        return UserTagStore::RemovalScope::tag(uuidMember(args, "tagID"), std::move(targets));
    }
    if (scope == "moments") {
        std::unordered_set<UserTagStore::MomentRemovalTarget> moments;
        for (const auto& value : arrayMember(args, "moments"))
            moments.insert({uuidMember(value, "tagID"), uuidMember(value, "sourceID"), rangeOf(json::require(value, "range"))});
        return UserTagStore::RemovalScope::moments(std::move(moments));
    }
    if (scope == "wholeFileTags") return UserTagStore::RemovalScope::wholeFileTags(idSetOf(arrayMember(args, "sourceIDs")));
    if (scope == "allTagsAndMoments")
        return UserTagStore::RemovalScope::allTagsAndMoments(idSetOf(arrayMember(args, "sourceIDs")));
    throw CommandError("unknown scope \"" + scope + "\": tag, moments, wholeFileTags or allTagsAndMoments");
}

UserTagArchive backupOf(const std::string& path) {
    std::string bytes;
    if (auto error = readFile(path, bytes)) throw CommandError("cannot read " + path + ": " + error.message());
    const Json value = json::parse(bytes);
    if (!value.is_object() || !value.contains("kind")) return decodeUserTagArchive(value);  // validated by the restore
    const auto read = decodeTagsBackup(bytes);
    if (read.error) throw CommandError(read.error->message());
    return *read.payload;
}

UserTagSource observedFile(const std::string& path, const UserTagStore& store) {
    return UserTagSource::observe(path, Uuid::random(), true, store.volumes());
}

}  // namespace

namespace tovrin::dev {

UserTagStore::Change runTagEdit(const UserTagStore& store, const std::string& op, const Json& args) {
    if (!args.is_object()) throw CommandError("the arguments of \"" + op + "\" are not an object");
    if (op == "restore") return store.restore(backupOf(json::requireString(args, "backup")));
    if (op == "assign") {
        std::vector<std::string> names;
        for (const auto& name : arrayMember(args, "names")) {
            if (!name.is_string()) throw json::DecodingError("a name is not a string");
            names.push_back(name.get<std::string>());
        }
        std::vector<UserTagTarget> targets;
        for (const auto& value : arrayMember(args, "targets")) targets.push_back(targetOf(value));
        std::vector<UserTagSource> sources;
        if (args.contains("sources"))
            for (const auto& value : arrayMember(args, "sources")) sources.push_back(decodeUserTagSource(value));
        return store.assignTags(names, targets, sources);
    }
    if (op == "rename") return store.renameTag(uuidMember(args, "tagID"), json::requireString(args, "name"));
    if (op == "delete") return store.deleteTag(uuidMember(args, "tagID"));
    if (op == "remove") return store.remove(scopeOf(args), json::optionalString(args, "actionName"));
    if (op == "replace-moments")
        return store.replaceMoments(idSetOf(arrayMember(args, "tagIDs")), uuidMember(args, "sourceID"),
                                    rangesOf(arrayMember(args, "oldRanges")), rangesOf(arrayMember(args, "newRanges")),
                                    json::requireString(args, "actionName"));
    if (op == "locate")
        return store.locateSource(uuidMember(args, "sourceID"), observedFile(json::requireString(args, "path"), store));
    throw CommandError("unknown edit \"" + op + "\": assign, rename, delete, remove, replace-moments, restore or locate");
}

}  // namespace tovrin::dev

namespace {

UserTagStore::Change runEdit(const UserTagStore& store, const std::string& op, const std::string& argsPath) {
    if (op == "restore") return store.restore(backupOf(argsPath));
    const Json args = readJsonFile(argsPath);
    if (!args.is_object()) throw CommandError(argsPath + ": the arguments are not an object");
    return runTagEdit(store, op, args);
}

// Prints the record the write returns with the number of statements it wrote.
void printCountedChange(const UserTagStore& store, const std::function<UserTagStore::Change()>& write) {
    UserTagStore::Change change;
    std::int64_t statements = 0;
    {
        WrittenStatements written(store);
        change = write();
        statements = written.count();
    }
    Json out = encodeUserTagChange(change);
    out["statementsWritten"] = statements;
    printJson(out);
}

Json relocationsJson(const std::vector<UserTagStore::Relocation>& relocations) {
    Json array = Json::array();
    for (const auto& relocation : relocations) array.push_back(encodeUserTagRelocation(relocation));
    return array;
}

std::vector<UserTagStore::Relocation> relocationsOf(const std::string& path) {
    const Json value = readJsonFile(path);
    if (!value.is_array()) throw CommandError(path + ": expected an array of relocations");
    std::vector<UserTagStore::Relocation> relocations;
    for (const auto& item : value) relocations.push_back(decodeUserTagRelocation(item));
    return relocations;
}

TOVRIN_DEV_COMMAND("tags edit", "Run one tag edit and print its change record and the statements it wrote", {},
                   [](Arguments& a) {
    return reportingTagStoreFailures([&] {
        const std::string& op = positionalAt(a, 0, 2, "tags edit --db FILE OP ARGS.json");
        const auto store = openEditStore(a);
        printCountedChange(*store, [&] { return runEdit(*store, op, a.positional()[1]); });
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags revert", "Revert a change record while the tags are in its after state; print the inverse", {},
                   [](Arguments& a) {
    return reportingTagStoreFailures([&] {
        const std::string& path = positionalAt(a, 0, 1, "tags revert --db FILE CHANGE.json");
        const UserTagStore::Change change = decodeUserTagChange(readJsonFile(path));
        const auto store = openEditStore(a);
        printCountedChange(*store, [&] { return store->revert(change); });
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags resolve", "The stored tag source of each file, registering the files not known yet", {},
                   [](Arguments& a) {
    return reportingTagStoreFailures([&] {
        if (a.positional().empty()) throw CommandError("usage: tags resolve --db FILE PATH...");
        const auto store = openEditStore(a);
        std::vector<UserTagSource> observed;
        for (const auto& path : a.positional()) observed.push_back(observedFile(path, *store));
        Json out = Json::array();
        for (const auto& source : store->resolveSources(observed)) out.push_back(encodeUserTagSource(source));
        printJson(out);
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags relocate plan", "The tag relocations a batch of moves would carry, before anything moves", {},
                   [](Arguments& a) {
    return reportingTagStoreFailures([&] {
        const Json moves = readJsonFile(positionalAt(a, 0, 1, "tags relocate plan --db FILE MOVES.json"));
        if (!moves.is_array()) throw CommandError("expected an array of moves");
        std::vector<UserTagStore::MovedItem> items;
        for (const auto& move : moves)
            items.push_back({json::requireString(move, "sourcePath"), json::requireString(move, "destinationPath")});
        printJson(relocationsJson(openEditStore(a)->planRelocations(items)));
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags relocate observe", "The planned relocations with their files observed at the destinations", {},
                   [](Arguments& a) {
    return reportingTagStoreFailures([&] {
        const auto relocations = relocationsOf(positionalAt(a, 0, 1, "tags relocate observe RELOCATIONS.json"));
        const auto volumes = volumeFactsOption(a);
        printJson(relocationsJson(UserTagStore::observeRelocationDestinations(relocations, *volumes)));
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags relocate apply", "Point the relocated tag sources at their files, forward or --backward",
                   {"backward"}, [](Arguments& a) {
    return reportingTagStoreFailures([&] {
        const auto relocations =
            relocationsOf(positionalAt(a, 0, 1, "tags relocate apply --db FILE RELOCATIONS.json [--backward]"));
        openEditStore(a)->applyRelocations(relocations, !a.has("backward"));
        printJson(relocationsJson(relocations));
        return 0;
    });
});

}  // namespace
