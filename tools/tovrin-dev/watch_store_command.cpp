// tovrin-dev commands of the saved Moment Watches' database, on a real file:
//
//   watch store open      --db FILE [--through MIGRATION]
//   watch store list      --db FILE
//   watch store create    --db FILE --definition DEF.json
//   watch store update    --db FILE --definition DEF.json
//   watch store rename    --db FILE --id ID --name NAME [--at SECONDS]
//   watch store delete    --db FILE --id ID
//   watch store duplicate --db FILE --id ID [--name NAME] [--new-id UUID] [--at SECONDS]
//   watch store reorder   --db FILE [ID...]
//
// Every command opens the store (applying pending migrations, or those up to
// --through) and, but for open, prints the records afterwards: valid ones as
// {"id", "sidebarOrder", "valid": definition}, the others as {"id",
// "sidebarOrder", "unsupported": stored fields, JSON columns as hex}. Times
// given and printed by the store are seconds since 1970. A refusal prints
// {"error": case, "message": text} and exits 1.
#include "composition_arguments.h"

#include "Tovrin/momentwatch/momentwatch.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"

#include <chrono>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

double seconds1970(SystemTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

SystemTime timeOption(const Arguments& a) {
    const auto at = a.value("at");
    if (!at) return std::chrono::system_clock::now();
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
        std::chrono::duration<double>(parseDouble(*at, "--at"))));
}

Json recordJson(const MomentWatchStoredRecord& record) {
    Json out{{"id", record.id}, {"sidebarOrder", record.sidebarOrder}};
    if (const auto* valid = record.definition.valid()) {
        out["valid"] = encodeMomentWatchDefinition(*valid);
    } else {
        const auto& u = *record.definition.unsupported();
        out["unsupported"] = Json{{"storageID", u.storageID},         {"schemaVersion", u.schemaVersion},
                                  {"name", u.name},                   {"scopePaths", u.scopePaths},
                                  {"ruleJSON", hex(u.ruleJSON)},      {"resultPolicyJSON", hex(u.resultPolicyJSON)},
                                  {"createdAt", seconds1970(u.createdAt)}, {"updatedAt", seconds1970(u.updatedAt)},
                                  {"reason", u.reason}};
    }
    return out;
}

Json recordsJson(MomentWatchStore& store) {
    std::vector<MomentWatchStoredRecord> records;
    store.writer()->read([&](Connection& db) { records = MomentWatchStore::loadRecords(db); });
    Json out = Json::array();
    for (const auto& record : records) out.push_back(recordJson(record));
    return out;
}

std::unique_ptr<MomentWatchStore> openStore(const Arguments& a) {
    const std::string path = a.required("db");
    if (const auto through = a.value("through")) {
        Migrator migrator;
        try {
            migrator = MomentWatchStore::migrator(*through);
        } catch (const std::invalid_argument& e) {
            throw CommandError(e.what());
        }
        return MomentWatchStore::open(path, migrator);
    }
    return MomentWatchStore::open(path);
}

MomentWatchDefinition definitionOption(const Arguments& a) {
    const Json value = readJsonFile(a.required("definition"));
    try {
        return decodeMomentWatchDefinition(value);
    } catch (const json::DecodingError& e) {
        throw CommandError(std::string("--definition: ") + e.what());
    }
}

// Runs body; the store's and the model's refusals print as one JSON line.
int refusals(const std::function<int()>& body) {
    try {
        return body();
    } catch (const MomentWatchStoreError& e) {
        printJson({{"error", momentWatchStoreErrorKindName(e.kind())}, {"message", e.what()}});
    } catch (const MomentWatchModelError& e) {
        printJson({{"error", momentWatchModelErrorKindName(e.kind())}, {"message", e.what()}});
    }
    return 1;
}

void writeTransaction(MomentWatchStore& store, const std::function<void(Connection&)>& body) {
    store.writer()->write([&](Connection& db) { db.transaction([&] { body(db); }); });
}

int openCommand(Arguments& a) {
    auto store = openStore(a);
    printJson({{"applied", store->migrationsAppliedAtOpen()}, {"recorded", store->appliedMigrations()}});
    return 0;
}

int listCommand(Arguments& a) {
    auto store = openStore(a);
    printJson(recordsJson(*store));
    return 0;
}

int createCommand(Arguments& a) {
    return refusals([&] {
        const auto definition = definitionOption(a);
        auto store = openStore(a);
        store->create(definition);
        printJson(recordsJson(*store));
        return 0;
    });
}

int updateCommand(Arguments& a) {
    return refusals([&] {
        const auto definition = definitionOption(a);
        auto store = openStore(a);
        store->update(definition);
        printJson(recordsJson(*store));
        return 0;
    });
}

int renameCommand(Arguments& a) {
    return refusals([&] {
        auto store = openStore(a);
        store->rename(a.required("id"), a.required("name"), timeOption(a));
        printJson(recordsJson(*store));
        return 0;
    });
}

int deleteCommand(Arguments& a) {
    return refusals([&] {
        auto store = openStore(a);
        const std::string id = a.required("id");
        writeTransaction(*store, [&](Connection& db) { MomentWatchStore::deleteRecord(db, id); });
        printJson(recordsJson(*store));
        return 0;
    });
}

int duplicateCommand(Arguments& a) {
    return refusals([&] {
        auto store = openStore(a);
        Uuid newID = Uuid::random();
        if (const auto given = a.value("new-id")) {
            const auto parsed = Uuid::parse(*given);
            if (!parsed) throw CommandError("--new-id is not a UUID: " + *given);
            newID = *parsed;
        }
        std::optional<MomentWatchDefinition> copy;
        writeTransaction(*store, [&](Connection& db) {
            copy = MomentWatchStore::duplicateRecord(db, a.required("id"), newID, a.value("name"), timeOption(a));
        });
        printJson({{"definition", encodeMomentWatchDefinition(*copy)}, {"records", recordsJson(*store)}});
        return 0;
    });
}

int reorderCommand(Arguments& a) {
    return refusals([&] {
        auto store = openStore(a);
        writeTransaction(*store, [&](Connection& db) { MomentWatchStore::reorderRecords(db, a.positional()); });
        printJson(recordsJson(*store));
        return 0;
    });
}

}  // namespace

TOVRIN_DEV_COMMAND("watch store open", "Open a Moment Watch database, print the migrations: --db F [--through M]", {},
                   openCommand);
TOVRIN_DEV_COMMAND("watch store list", "Print the stored Moment Watches: --db F [--through M]", {}, listCommand);
TOVRIN_DEV_COMMAND("watch store create", "Store a Moment Watch: --db F --definition DEF.json", {}, createCommand);
TOVRIN_DEV_COMMAND("watch store update", "Replace a stored Moment Watch: --db F --definition DEF.json", {}, updateCommand);
TOVRIN_DEV_COMMAND("watch store rename", "Rename a stored Moment Watch: --db F --id ID --name N [--at SECONDS]", {},
                   renameCommand);
TOVRIN_DEV_COMMAND("watch store delete", "Delete a stored Moment Watch: --db F --id ID", {}, deleteCommand);
TOVRIN_DEV_COMMAND("watch store duplicate",
                   "Copy a stored Moment Watch: --db F --id ID [--name N] [--new-id UUID] [--at SECONDS]", {},
                   duplicateCommand);
TOVRIN_DEV_COMMAND("watch store reorder", "Set the sidebar order: --db F ID...", {}, reorderCommand);
