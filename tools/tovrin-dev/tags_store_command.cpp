// tovrin-dev commands of the tag database "user-tags.sqlite": opening and
// migrating it, loading archives, the availability check of the tag
// controller, and the scoped reads.
//
//   tags open --db FILE [--migrations N]        (N < 3: an older file, for tests)
//   tags archive --db FILE [--sources ID]... [--tags ID]...
//   tags check --db FILE [--volume-facts F]     (one JSON line per progress value, then the result)
//   tags observed --db FILE PATH...
//   tags folder --db FILE DIR... [--tags ID]... [--assignment-tags ID]...
//   tags durations --db FILE SOURCES.json
//   tags folder-paths --db FILE --tags ID...
//   tags folder-names --db FILE DIR
//   tags summaries --db FILE [--folder DIR]
//   tags current --db FILE [--folders DIR]...   (the stored sources' current files)
//
// An id option given as "--tags=" alone is an empty set. Every command takes
// --volume-facts F. A failure prints {"error": case or "database" or
// "decoding", "detail": ...} and exits 1.
#include "command_registry.h"
#include "core_application.h"
#include "tags_failure.h"
#include "volume_facts_option.h"

#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <iostream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// The commands here turn arguments into id and folder sets, open the tag database, ask the store
// one question and print the answer as JSON. Every command body runs inside reporting, so a
// failure anywhere in it reaches one shared handler. An id option has two distinct unset states
// that the callers pass on: absent gives nullopt, while given but empty gives an engaged, empty
// set. Two paths avoid openStore: an older file is built through a bare writer and a shortened
// migrator, and the availability check runs a controller inside an event loop until it signals the
// end.
std::optional<std::set<Uuid>> idSetOption(const Arguments& a, const std::string& name) {
    if (!a.has(name)) return std::nullopt;
    std::set<Uuid> ids;
    for (const std::string& text : a.values(name)) {
        // Empty texts are skipped rather than rejected, so "--tags=" reaches the return with no
        // ids inserted and yields an engaged, empty set instead of nullopt.
        if (text.empty()) continue;
        const auto id = Uuid::parse(text);
        if (!id) throw CommandError("--" + name + " " + text + ": not a UUID");
        ids.insert(*id);
    }
    return ids;
}

// Opening is not a plain read: a missing file can be created and pending migrations run here.
// Commands therefore check their usage before calling this where they can.
std::shared_ptr<UserTagStore> openStore(const Arguments& a) {
    return UserTagStore::open(a.required("db"), volumeFactsOption(a));
}

// The body's int is the command's exit code, which lets "tags check" return 1 for a failure that
// the controller stored instead of throwing.
int reporting(const std::function<int()>& body) { return reportingTagStoreFailures(body); }

// Duplicates collapse and the order becomes sorted. The texts are compared as typed, so "/a" and
// "/a/" stay two entries.
std::set<std::string> folderSet(const std::vector<std::string>& folders) {
    return std::set<std::string>(folders.begin(), folders.end());
}

TOVRIN_DEV_COMMAND("tags open", "Create or migrate a tag database and list the migrations applied", {},
                   [](Arguments& a) {
    return reporting([&] {
        // Without the option the count is the full one, which selects the ordinary store path
        // below.
        const auto count = a.optionalInt("migrations").value_or(std::int64_t(UserTagStore::kMigrationCount));
        // The range check has to precede the cast to std::size_t further down, where -1 would turn
        // into a huge count.
        if (count < 0 || count > std::int64_t(UserTagStore::kMigrationCount))
            throw CommandError("--migrations takes 0 to 3");
        // With three migrations in total, 0, 1 and 2 take this branch and 3 falls through to the
        // normal open, which also applies the volume facts.
        if (count < std::int64_t(UserTagStore::kMigrationCount)) {
            // An older file, as an earlier version left it: no repair either.
            const auto writer = UserTagStore::openWriter(a.required("db"));
            const Migrator migrator = UserTagStore::makeMigrator(std::size_t(count));
            std::vector<std::string> applied, recorded;
            // Both lists are filled in one write call, and appliedNames runs after migrate so that
            // it sees what that run recorded.
            writer->write([&](Connection& db) {
                applied = migrator.migrate(db);
                recorded = migrator.appliedNames(db);
            });
            printJson(Json{{"applied", applied}, {"recorded", recorded}});
            return 0;
        }
        // The migrations have already run by the time openStore returns; the store only reports
        // them afterwards.
        const auto store = openStore(a);
        printJson(Json{{"applied", store->appliedMigrations()}, {"recorded", store->recordedMigrations()}});
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags archive", "Load the tag database (or a part of it) as one archive", {}, [](Arguments& a) {
    return reporting([&] {
        const auto store = openStore(a);
        const auto sources = idSetOption(a, "sources");
        const auto tags = idSetOption(a, "tags");
        UserTagArchive archive;
        // The archive is declared outside the callback so that it outlives the connection's use;
        // encoding and printing happen once the read has ended.
        store->read([&](Connection& db) {
            archive = UserTagStore::loadArchive(db, UserTagRowLayout::current, sources, tags, true);
        });
        printJson(encodeUserTagArchive(archive));
        return 0;
    });
});

// Starting from an explicit array makes an empty list print as [] rather than null. The order of
// the list is kept.
Json unavailableJson(const std::vector<UserTagUnavailable>& list) {
    Json out = Json::array();
    for (const auto& item : list)
        out.push_back({{"id", item.id().string()}, {"path", item.source.path}, {"reason", item.reason}});
    return out;
}

// The check is asynchronous: refreshAvailability starts it, the event loop delivers progress, and
// the end signal quits the loop. Only then are the unavailable sources read from the controller.
TOVRIN_DEV_COMMAND("tags check", "Check every tagged file against the disk as the Manage Tags view does", {},
                   [](Arguments& a) {
    return reporting([&] {
        const std::string db = a.required("db");
        const auto volumes = volumeFactsOption(a);
        QCoreApplication& app = ensureCoreApplication();
        // Declared before the controller, so it is destroyed after it and stays usable for the
        // controller's whole life.
        TaskLauncher launcher(4);
        // The lambda copies the path and volume facts, so it depends on no local of this body
        // whenever the controller calls it.
        UserTagController controller(launcher, nullptr, [db, volumes] { return UserTagStore::open(db, volumes); });
        // Other property changes are filtered out. Progress without a value prints as null, and
        // std::endl flushes so that a reader of the pipe gets each line at once.
        QObject::connect(&controller, &ObservableObject::changed, &controller, [&](PropertyId id) {
            if (id != UserTagController::verificationProgressKey) return;
            const auto progress = controller.verificationProgress();
            std::cout << json::encodeCompact(Json{{"verificationProgress", progress ? Json(*progress) : Json()}})
                      << std::endl;
        });
        // Connected before the check starts, so the end signal has a listener from the beginning;
        // app.exec() returns through this quit.
        QObject::connect(&controller, &UserTagController::availabilityCheckEnded, &app, [&] { app.quit(); });
        controller.refreshAvailability();
        app.exec();
        Json result = {{"unavailable", unavailableJson(controller.unavailableSources())}};
        // An error adds a key but does not replace the list: whatever was found is still printed,
        // and the exit code becomes 1.
        if (const auto& message = controller.errorMessage()) result["errorMessage"] = *message;
        std::cout << json::encodeCompact(result) << std::endl;
        return controller.errorMessage() ? 1 : 0;
    });
});

TOVRIN_DEV_COMMAND("tags observed", "The tags of files as they are on disk now", {}, [](Arguments& a) {
    return reporting([&] {
        // Tested before the store is opened, so a call without paths does not create or migrate a
        // file.
        if (a.positional().empty()) throw CommandError("usage: tags observed --db FILE PATH...");
        const auto store = openStore(a);
        std::vector<UserTagSource> observed;
        for (const auto& path : a.positional()) {
            try {
                // The id is random for each path and each run, so it says nothing about the id of
                // a stored source.
                observed.push_back(UserTagSource::observe(path, Uuid::random(), false, store->volumes()));
            } catch (const std::system_error& error) {
                // The path is added because one bad file ends the whole command: nothing is
                // printed for the paths already observed.
                throw CommandError(path + ": " + error.what());
            }
        }
        printJson(encodeUserTagArchive(store->archiveForObservedSources(observed)));
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags folder", "The tags of everything in folders, or of every file carrying some tags", {},
                   [](Arguments& a) {
    return reporting([&] {
        const auto store = openStore(a);
        // No DIR is a valid call and passes an empty folder set, which is how files are selected
        // by tags alone.
        const auto archive = store->archiveForFolders(folderSet(a.positional()), idSetOption(a, "tags"),
                                                      idSetOption(a, "assignment-tags"), std::nullopt);
        printJson(encodeUserTagArchive(archive));
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags durations", "Durations stored for the given sources' file versions", {}, [](Arguments& a) {
    return reporting([&] {
        if (a.positional().size() != 1) throw CommandError("usage: tags durations --db FILE SOURCES.json");
        const Json value = readJsonFile(a.positional().front());
        if (!value.is_array()) throw CommandError("expected an array of tag sources");
        std::vector<UserTagSource> sources;
        // All sources are decoded before the database is opened, so a malformed entry fails
        // without touching it.
        for (const auto& item : value) sources.push_back(decodeUserTagSource(item));
        Json out = Json::object();
        for (const auto& [id, seconds] : openStore(a)->storedDurations(sources)) out[id.string()] = seconds;
        printJson(out);
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags folder-paths", "The folders of the files carrying any of the tags", {}, [](Arguments& a) {
    return reporting([&] {
        const auto tags = idSetOption(a, "tags");
        // Only an absent option is a usage error; "--tags=" passes with an empty set.
        if (!tags) throw CommandError("usage: tags folder-paths --db FILE --tags ID...");
        const auto folders = openStore(a)->folderPaths(*tags);
        printJson(Json(std::vector<std::string>(folders.begin(), folders.end())));
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags folder-names", "The names of the tags used in one folder", {}, [](Arguments& a) {
    return reporting([&] {
        if (a.positional().size() != 1) throw CommandError("usage: tags folder-names --db FILE DIR");
        printJson(Json(openStore(a)->tagNamesInFolder(a.positional().front())));
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags summaries", "One row per tag for the tag lists", {}, [](Arguments& a) {
    return reporting([&] {
        Json rows = Json::array();
        for (const auto& row : openStore(a)->summaries(a.value("folder"))) {
            // A tag without a last use keeps its "lastUsed" key with null, so the rows all have
            // the same keys.
            rows.push_back({{"id", row.id.string()},
                            {"name", row.name},
                            {"files", row.files},
                            {"ranges", row.ranges},
                            {"folders", row.folders},
                            {"unavailable", row.unavailable},
                            {"lastUsed", row.lastUsed ? Json(*row.lastUsed) : Json()}});
        }
        printJson(rows);
        return 0;
    });
});

TOVRIN_DEV_COMMAND("tags current", "Where the stored tagged files are now, unchanged, keyed by path", {},
                   [](Arguments& a) {
    return reporting([&] {
        const auto store = openStore(a);
        std::vector<UserTagSource> sources;
        store->read([&](Connection& db) {
            // Both filters are nullopt, so no source is left out by id or tag; only the archive's
            // sources are kept.
            sources = UserTagStore::loadArchive(db, UserTagRowLayout::current, std::nullopt, std::nullopt, true).sources;
        });
        // Unlike idSetOption, folderSet drops no empty text, so an empty "--folders=" value stays
        // in the set as an empty string.
        const std::optional<std::set<std::string>> folders =
            a.has("folders") ? std::optional(folderSet(a.values("folders"))) : std::nullopt;
        Json byPath = Json::object(), idsByPath = Json::object();
        for (const auto& [path, source] : store->currentSourcesByPath(sources, folders))
            byPath[path] = encodeUserTagSource(source);
        // The folders narrow only sourcesByPath. This second lookup gets the sources without them,
        // so pathsByID can hold paths that the first object lacks.
        for (const auto& [path, id] : store->currentPathsByID(sources)) idsByPath[path] = id.string();
        printJson(Json{{"sourcesByPath", byPath}, {"pathsByID", idsByPath}});
        return 0;
    });
});

}  // namespace
