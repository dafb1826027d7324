// tovrin-dev commands of the library database: open or migrate a file, and
// one subcommand per store operation on folders, capabilities, pause
// switches, change cursors, checkpoints and forget stages.
//
// Every command but "library open" takes --db FILE. Bytes are hex, times ISO
// 8601 through --now (default: the current time). A LibraryStoreError prints
// its message and exits 1.
//
// The census family (census, reconcile, apply, resolve-identity, targets,
// capability-targets, first-observed, migrate-legacy) takes its database and
// folders as positional arguments; --volume-facts FILE replaces the mounted
// volumes with a table (see InjectedVolumeFacts), so a volume's identity is
// the same wherever the command runs.
#include "command_registry.h"
#include "reconciliation_result_json.h"
#include "volume_facts_option.h"

#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/volumes/volumes.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "optional_json.h"

#include <chrono>
#include <iostream>
#include <iterator>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Offers operations on the library database, and on the folders it watches, as commands that print
// JSON. Most take --db FILE and go through run, which opens the store, calls the command's body
// and prints the Json it returns; static store functions that need a Connection are called inside
// store.read or store.write. The census family goes through runReporting instead, where the body
// prints its own result and exceptions become one-line errors. Helpers shared by both turn option
// text into typed values and rows into JSON. Bytes are printed in the hex form that the options
// accept.
std::string hex(const LibraryBytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        // The high half comes first: the byte 0x2f gives 2 and then 15, printed as "2f".
        out += digits[b >> 4];
        out += digits[b & 0xf];
    }
    return out;
}

// Reads back what hex writes and also accepts upper case. Empty text has an even length and gives
// zero bytes, not an error. The name is used only in the messages.
LibraryBytes parseHex(const std::string& name, const std::string& text) {
    const auto nibble = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw CommandError("--" + name + " must be hexadecimal bytes");
    };
    // Has to come before the loop, which takes two characters at a time and reads text[i + 1]. For
    // "2f" the loop computes 2 * 16 + 15 = 47.
    if (text.size() % 2) throw CommandError("--" + name + " must be hexadecimal bytes (an even number of digits)");
    LibraryBytes out;
    for (std::size_t i = 0; i < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(text[i]) * 16 + nibble(text[i + 1])));
    return out;
}

// Keeps an option that was not given (nullopt) apart from one given with empty text (zero bytes).
std::optional<LibraryBytes> optionalHex(Arguments& a, const std::string& name) {
    if (auto text = a.value(name)) return parseHex(name, *text);
    return std::nullopt;
}

// Accepts only ISO 8601, and refuses other text instead of falling back to the clock. Without the
// option each call reads the clock again, so a command that needs one instant throughout has to
// call this once and keep the result.
SystemTime timeOption(Arguments& a, const std::string& name = "now") {
    const auto text = a.value(name);
    if (!text) return std::chrono::system_clock::now();
    if (auto time = json::parseISO8601(*text)) return *time;
    throw CommandError("--" + name + " must be an ISO 8601 date-time such as 2026-12-16T21:24:07Z");
}

// The value is read as a signed 64-bit integer, so 9223372036854775807 is the largest accepted.
// The sign is tested before the cast, which would otherwise turn -1 into 18446744073709551615.
std::uint64_t unsignedOption(Arguments& a, const std::string& name) {
    const std::int64_t value = a.requiredInt(name);
    if (value < 0) throw CommandError("--" + name + " must not be negative");
    return static_cast<std::uint64_t>(value);
}

using tovrin::dev::optionalJson;
// Joins the overloads brought in by the using declaration above, so callers write optionalJson for
// each kind of field and the type picks the form: hex for bytes, date text for times, null for an
// absent value.
Json optionalJson(const std::optional<LibraryBytes>& bytes) { return bytes ? Json(hex(*bytes)) : Json(nullptr); }
Json optionalJson(const std::optional<SystemTime>& time) { return time ? Json(formatDatetimeText(*time)) : Json(nullptr); }

// Absent fields are printed as null instead of being left out, so each folder has the same keys in
// the projections, enabled-folders and summaries output.
Json directoryJson(const LibraryMonitoredDirectory& d) {
    return {{"directoryID", d.directoryID},
            {"canonicalPath", d.canonicalPath},
            {"bookmark", optionalJson(d.bookmark)},
            {"volumeIdentifier", optionalJson(d.volumeIdentifier)},
            {"fileResourceIdentifier", optionalJson(d.fileResourceIdentifier)},
            {"volumeRelativePath", optionalJson(d.volumeRelativePath)},
            {"firstEnabledAt", formatDatetimeText(d.firstEnabledAt)},
            {"lastObservedAt", optionalJson(d.lastObservedAt)},
            {"availability", rawValue(d.availability)},
            {"schemaVersion", d.schemaVersion}};
}

// Shared by the prepare, advance and pending commands, so a forget looks the same at each step and
// can be compared between them.
Json intentJson(const LibraryForgetIntent& f) {
    return {{"directoryID", f.directoryID},
            {"canonicalPath", f.canonicalPath},
            {"stage", rawValue(f.stage)},
            {"createdAt", formatDatetimeText(f.createdAt)},
            {"updatedAt", formatDatetimeText(f.updatedAt)}};
}

// The values fill the members by position, so their order here must follow the order of the
// struct's declaration. Evidence that was not given stays nullopt. Both register and
// set-capability build their evidence this way.
LibraryDirectoryRegistration registration(Arguments& a) {
    return {optionalHex(a, "bookmark"), optionalHex(a, "volume-identifier"), optionalHex(a, "file-resource-identifier"),
            a.value("volume-relative-path")};
}

LibraryStore openStore(Arguments& a) { return LibraryStore::open(a.required("db")); }

// Runs a command body, turning the store's own refusals into one-line errors.
int run(Arguments& a, const std::function<Json(LibraryStore&)>& body) {
    // Opening the store is inside the try, so a refusal while opening is reported like one from
    // the body. The JSON is printed only after the body has returned, so a body that throws leaves
    // no partial output. Exceptions other than LibraryStoreError pass through unchanged.
    try {
        LibraryStore store = openStore(a);
        printJson(body(store));
        return 0;
    } catch (const LibraryStoreError& error) {
        throw CommandError(error.what());
    }
}

// The match is exact and in lower case. Other spellings are refused instead of being read as
// false, so a typing mistake cannot switch a capability off or resume one.
bool parseBool(const std::string& name, const std::string& text) {
    if (text == "true" || text == "1" || text == "on") return true;
    if (text == "false" || text == "0" || text == "off") return false;
    throw CommandError("--" + name + " must be true or false");
}

// Unknown text is refused here, while the arguments are being evaluated, so the store function
// that would take the value is not entered.
LibraryDirectoryAvailability parseAvailability(const std::string& text) {
    if (auto value = libraryDirectoryAvailabilityFromRaw(text)) return *value;
    throw CommandError("unknown availability \"" + text + "\" (available, offline, missing, denied)");
}

LibraryForgetStage parseStage(const std::string& text) {
    if (auto value = libraryForgetStageFromRaw(text)) return *value;
    throw CommandError("unknown forget stage \"" + text + "\"");
}


// "migrations" lists every applied identifier in order; "appliedByThisOpen" the ones this call ran.
TOVRIN_DEV_COMMAND("library open", "Open (create or migrate) a library file: library open DB [--in-memory]", {"in-memory"},
                   [](Arguments& a) {
                       std::string path = a.value("db").value_or("");
                       // A non-empty --db wins over the positional path, and an empty --db counts
                       // as not given. With --in-memory a path is not needed, is not opened if
                       // given, and is printed as null.
                       if (path.empty() && !a.positional().empty()) path = a.positional().front();
                       const bool inMemory = a.has("in-memory");
                       if (path.empty() && !inMemory) throw CommandError("library open needs DB or --in-memory");
                       // Does not go through run, because a failure is part of this command's
                       // output: it is printed as JSON with its start-up failure kind, and the
                       // exit code is 1.
                       try {
                           LibraryStore store = inMemory ? LibraryStore::openInMemory() : LibraryStore::open(path);
                           Json tables = Json::array();
                           store.read([&](Connection& db) {
                               // In LIKE an underscore matches any character, so it is escaped
                               // with ~ to hide only names that begin with "sqlite_", SQLite's own
                               // tables. Without the escape a table called "sqlitedata" would be
                               // hidden as well.
                               Statement s = db.prepare(
                                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite~_%' "
                                   "ESCAPE '~' ORDER BY name");
                               while (s.step()) tables.push_back(s.columnText(0));
                           });
                           printJson({{"path", inMemory ? Json(nullptr) : Json(path)},
                                      {"migrations", store.recordedMigrations()},
                                      {"appliedByThisOpen", store.appliedMigrations()},
                                      {"tables", tables}});
                           return 0;
                       } catch (const std::exception& error) {
                           // The failure kind is worked out from the exception in flight, so it
                           // has to be asked for inside this handler.
                           printJson({{"error", error.what()},
                                      {"startupFailureKind",
                                       rawValue(LibraryStore::startupFailureKind(std::current_exception()))}});
                           return 1;
                       }
                   });

TOVRIN_DEV_COMMAND("library register",
                   "Register a folder: --db FILE --path P [--bookmark HEX] [--volume-identifier HEX] "
                   "[--file-resource-identifier HEX] [--volume-relative-path T] [--now ISO]",
                   {}, [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // The printed directoryID is what the commands with a --directory
                           // option expect, so a script registers a folder first and keeps this
                           // value.
                           return Json{{"directoryID", store.registerMonitoredDirectory(a.required("path"), registration(a),
                                                                                       timeOption(a))}};
                       });
                   });

TOVRIN_DEV_COMMAND("library set-capability",
                   "Switch a capability for a folder: --db FILE --capability ID --enabled true|false --path P "
                   "[evidence as for register] [--now ISO]",
                   {}, [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // Parsed before the store function is called, so a bad value changes no
                           // capability, though the database has been opened by then. The folder
                           // is given by path and evidence, as in register, not by its ID.
                           const bool enabled = parseBool("enabled", a.required("enabled"));
                           return Json{{"directoryID", store.setCapability(a.required("capability"), enabled,
                                                                           a.required("path"), registration(a),
                                                                           timeOption(a))}};
                       });
                   });

TOVRIN_DEV_COMMAND("library remove-capability", "Remove a capability row: --db FILE --capability ID --path P", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           store.removeCapability(a.required("capability"), a.required("path"));
                           // Says that the call returned without throwing; it does not tell
                           // whether there was a row to remove.
                           return Json{{"removed", true}};
                       });
                   });

TOVRIN_DEV_COMMAND("library relink",
                   "Move a folder's record after verifying its identity: --db FILE --path RECORDED --new-path P "
                   "--volume-identifier HEX [--file-resource-identifier HEX] [--volume-relative-path T] "
                   "[--bookmark HEX] [--now ISO]",
                   {}, [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // The volume identifier is required here although register leaves it
                           // optional, because the record is moved only on evidence of identity.
                           // The other two parts stay optional.
                           const FilesystemResourceIdentityEvidence evidence{
                               parseHex("volume-identifier", a.required("volume-identifier")),
                               optionalHex(a, "file-resource-identifier"), a.value("volume-relative-path")};
                           // Declared outside the callback, which has no return value here, so the
                           // ID is carried out by reference. Other commands that call static store
                           // functions use the same pattern.
                           std::string id;
                           store.write([&](Connection& db) {
                               // The --path option has to be the path as recorded in the database,
                               // since it names the record; --new-path is where the record is to
                               // point afterwards. The bookmark is passed apart from the evidence.
                               id = LibraryStore::relinkMonitoredDirectory(db, a.required("path"), evidence,
                                                                           a.required("new-path"),
                                                                           optionalHex(a, "bookmark"), timeOption(a));
                           });
                           return Json{{"directoryID", id}};
                       });
                   });

TOVRIN_DEV_COMMAND("library set-availability", "Record availability: --db FILE --directory ID --availability A", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // Both options are required, and the availability text is converted
                           // before the store is called, so an unknown word leaves the recorded
                           // value as it was.
                           store.setDirectoryAvailability(a.required("directory"),
                                                          parseAvailability(a.required("availability")));
                           return Json{{"updated", true}};
                       });
                   });

TOVRIN_DEV_COMMAND("library projections", "Folders with a capability row: --db FILE --capability ID", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // Starts as an array so that a capability without folders prints [] and
                           // not null. Each entry carries its enabled value, because a row can
                           // exist while its capability is switched off.
                           Json out = Json::array();
                           for (const auto& p : store.capabilityProjections(a.required("capability")))
                               out.push_back({{"directory", directoryJson(p.directory)},
                                              {"enabled", p.enabled},
                                              {"configurationVersion", p.configurationVersion}});
                           return out;
                       });
                   });

TOVRIN_DEV_COMMAND("library capability-states", "Capability rows of one folder: --db FILE --path P", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // The counterpart of the projections command: there one capability is
                           // listed over its folders, here one folder over its capabilities. A
                           // folder without rows gives [].
                           Json out = Json::array();
                           store.read([&](Connection& db) {
                               for (const auto& s : LibraryStore::capabilityStates(db, a.required("path")))
                                   out.push_back({{"capabilityID", s.capabilityID},
                                                  {"enabled", s.enabled},
                                                  {"configurationVersion", s.configurationVersion},
                                                  {"availability", rawValue(s.availability)}});
                           });
                           return out;
                       });
                   });

TOVRIN_DEV_COMMAND("library enabled-folders",
                   "Paths with a capability on (--capability ID), or every folder with any capability on: --db FILE", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           Json out = Json::array();
                           // The two forms print different elements: with --capability the array
                           // holds plain path strings, without it whole folder objects as built by
                           // directoryJson. A reader of the output has to know which form was
                           // asked for.
                           if (auto capability = a.value("capability")) {
                               for (const auto& path : store.enabledDirectoryPaths(*capability)) out.push_back(path);
                               return out;
                           }
                           store.read([&](Connection& db) {
                               for (const auto& d : LibraryStore::directoriesWithEnabledCapabilities(db))
                                   out.push_back(directoryJson(d));
                           });
                           return out;
                       });
                   });

TOVRIN_DEV_COMMAND("library set-paused", "Pause or resume a capability: --db FILE --capability ID --paused true|false "
                   "[--now ISO]",
                   {}, [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // Kept in a variable because it is used twice, for the store and for
                           // the reply. The reply repeats the requested value and is not read
                           // back; the is-paused command asks the store.
                           const bool paused = parseBool("paused", a.required("paused"));
                           store.setProcessingPaused(a.required("capability"), paused, timeOption(a));
                           return Json{{"paused", paused}};
                       });
                   });

TOVRIN_DEV_COMMAND("library is-paused", "Whether a capability is paused: --db FILE --capability ID", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // The switch belongs to the capability as a whole, so no folder is
                           // asked for here or in set-paused.
                           return Json{{"paused", store.isProcessingPaused(a.required("capability"))}};
                       });
                   });

TOVRIN_DEV_COMMAND("library change-cursor", "One change cursor: --db FILE --directory ID --device N", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // Stays null when the store has no cursor for this pair of folder and
                           // device, so an absent cursor is printed as null with exit code 0 and
                           // not reported as an error.
                           Json out = nullptr;
                           store.read([&](Connection& db) {
                               // A cursor is looked up by the folder and the device together, so
                               // both have to be given; the same folder with another device number
                               // is a different lookup.
                               if (auto c = LibraryStore::changeCursor(db, a.required("directory"),
                                                                       unsignedOption(a, "device")))
                                   out = {{"directoryID", c->directoryID},
                                          {"deviceID", c->deviceID},
                                          {"lastEventID", c->lastEventID},
                                          {"needsFullScan", c->needsFullScan},
                                          {"updatedAt", formatDatetimeText(c->updatedAt)}};
                           });
                           return out;
                       });
                   });

TOVRIN_DEV_COMMAND("library checkpoint record",
                   "Record a migration checkpoint: --db FILE --migration ID --fingerprint F --state S "
                   "[--last-key K] --copied N [--now ISO] [--completed-at ISO]",
                   {}, [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // The members are filled by position, in the order of the struct's
                           // declaration. The completion time starts as nullopt, which leaves the
                           // checkpoint without one unless the next line sets it.
                           LibraryMigrationCheckpoint checkpoint{a.required("migration"), a.required("fingerprint"),
                                                                 a.required("state"), a.value("last-key"),
                                                                 a.requiredInt("copied"), timeOption(a), std::nullopt};
                           // The test with has is needed because timeOption gives the current time
                           // for an absent option, which would put a completion time on each
                           // checkpoint recorded.
                           if (a.has("completed-at")) checkpoint.completedAt = timeOption(a, "completed-at");
                           store.write([&](Connection& db) { LibraryStore::recordMigrationCheckpoint(db, checkpoint); });
                           return Json{{"recorded", true}};
                       });
                   });

TOVRIN_DEV_COMMAND("library checkpoint completed", "Whether a data migration finished: --db FILE --migration ID", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           return Json{{"completed", store.isMigrationCompleted(a.required("migration"))}};
                       });
                   });

TOVRIN_DEV_COMMAND("library prepare-forget", "Start forgetting a folder: --db FILE --directory ID [--now ISO]", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // The first step of a forget. It gives an intent with a stage, which
                           // advance-forget moves on, finalize-forget ends, and pending-forgets
                           // lists while it is unfinished.
                           return intentJson(store.prepareForget(a.required("directory"), timeOption(a)));
                       });
                   });

TOVRIN_DEV_COMMAND("library advance-forget", "Advance a forget: --db FILE --directory ID --stage S [--now ISO]", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           LibraryForgetIntent intent;
                           store.write([&](Connection& db) {
                               // The stage is named by the caller, not counted up from the current
                               // one. An unknown name is refused by parseStage before
                               // advanceForgetStage is entered; whether a known one may follow the
                               // recorded stage is left to the store.
                               intent = LibraryStore::advanceForgetStage(db, a.required("directory"),
                                                                         parseStage(a.required("stage")), timeOption(a));
                           });
                           return intentJson(intent);
                       });
                   });

TOVRIN_DEV_COMMAND("library finalize-forget", "Finish a forget: --db FILE --directory ID [--now ISO]", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           LibraryForgetFinalization result;
                           store.write([&](Connection& db) {
                               // The command makes no check of the stage itself. If the store
                               // refuses with a LibraryStoreError, run turns that into a one-line
                               // error and no result is printed.
                               result = LibraryStore::finalizeForget(db, a.required("directory"), timeOption(a));
                           });
                           return Json{{"directoryID", result.directoryID},
                                       {"removedLocationCount", result.removedLocationCount},
                                       {"removedOrphanAssetIDs", result.removedOrphanAssetIDs}};
                       });
                   });

TOVRIN_DEV_COMMAND("library pending-forgets", "Unfinished forgets, oldest first: --db FILE", {}, [](Arguments& a) {
    return run(a, [&](LibraryStore& store) {
        Json out = Json::array();
        store.read([&](Connection& db) {
            // The order of the output is the order in which the store returns the intents; nothing
            // is sorted here.
            for (const auto& intent : LibraryStore::pendingForgetIntents(db)) out.push_back(intentJson(intent));
        });
        return out;
    });
});

TOVRIN_DEV_COMMAND("library exclusive-assets", "Assets only this folder holds: --db FILE --directory ID", {},
                   [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           Json out;
                           store.read([&](Connection& db) {
                               out = LibraryStore::exclusiveAssetIDs(db, a.required("directory"));
                           });
                           // A default-constructed Json is null, so this makes sure that the
                           // answer is an array even if nothing was put into it.
                           return out.is_null() ? Json::array() : out;
                       });
                   });

TOVRIN_DEV_COMMAND("library surviving-locations", "Where this folder's assets live elsewhere: --db FILE --directory ID",
                   {}, [](Arguments& a) {
                       return run(a, [&](LibraryStore& store) {
                           // Starts as an object so that a folder whose assets live nowhere else
                           // prints {} and not null.
                           Json out = Json::object();
                           store.read([&](Connection& db) {
                               // The entries are keyed by asset, so each asset has one place in
                               // the output, and the ID is repeated inside the value for readers
                               // that drop the key.
                               for (const auto& [asset, l] : LibraryStore::survivingAssetLocations(db, a.required("directory")))
                                   out[asset] = {{"assetID", l.assetID},
                                                 {"canonicalPath", l.canonicalPath},
                                                 {"directoryPath", l.directoryPath}};
                           });
                           return out;
                       });
                   });

TOVRIN_DEV_COMMAND("library summaries", "What the library retains per folder: --db FILE", {}, [](Arguments& a) {
    return run(a, [&](LibraryStore& store) {
        Json out = Json::array();
        store.read([&](Connection& db) {
            // Each summary nests the whole folder object under "directory" and keeps the counts
            // beside it, so the keys of the two cannot collide.
            for (const auto& s : LibraryStore::retainedDirectorySummaries(db))
                out.push_back({{"directory", directoryJson(s.directory)},
                               {"transcriptionEnabled", s.transcriptionEnabled},
                               {"visualSearchEnabled", s.visualSearchEnabled},
                               {"assetCount", s.assetCount},
                               {"workItemCount", s.workItemCount}});
        });
        return out;
    });
});

}  // namespace

// Directory census, reconciliation and their application.
namespace {

// The index counts from 0, so index 2 needs at least three positional arguments; with fewer, the
// command's usage line is the error. The result refers into the argument list, and the callers
// copy it into a string of their own.
const std::string& positionalAt(Arguments& a, std::size_t index, const char* usage) {
    if (a.positional().size() <= index) throw CommandError(std::string("usage: ") + usage);
    return a.positional()[index];
}

Json observationJson(const FilesystemAssetObservation& o) {
    // Held in a variable because the string below is built from its begin and end, which must
    // belong to the same object; two separate calls could give iterators into two different
    // temporaries. Unlike the other byte fields, the revision is printed as text, one character
    // for each byte, and not as hex.
    const LibraryBytes revision = o.revisionValue();
    return {{"path", o.canonicalPath},
            {"size", o.fileSize},
            {"modifiedAt", o.modifiedAt},
            {"changedAt", o.changedAt ? Json(*o.changedAt) : Json(nullptr)},
            {"bookmark", optionalJson(o.bookmark)},
            {"volumeIdentifier", optionalJson(o.volumeIdentifier)},
            {"fileResourceIdentifier", optionalJson(o.fileResourceIdentifier)},
            {"volumeRelativePath", optionalJson(o.volumeRelativePath)},
            {"transcriptAssetID", o.transcriptAssetID ? Json(o.transcriptAssetID->lowercase()) : Json(nullptr)},
            {"revisionValue", std::string(revision.begin(), revision.end())}};
}

// Keeps the order in which the census lists its files. Both census and reconcile print through
// here, so their observations can be compared directly.
Json observationsJson(const std::vector<FilesystemAssetObservation>& observations) {
    Json list = Json::array();
    for (const auto& o : observations) list.push_back(observationJson(o));
    return list;
}

// An absent target becomes null, so a lookup that finds nothing still prints valid JSON and ends
// with exit code 0.
Json targetJson(const std::optional<LibraryIntelligenceTarget>& t) {
    if (!t) return nullptr;
    return {{"assetID", t->assetID}, {"revisionID", t->revisionID}, {"canonicalPath", t->canonicalPath}};
}

// Adds the folder's ID to what targetJson prints. It takes a plain value, so a caller with an
// optional result has to handle the empty case itself, as capability-targets does with --asset.
Json capabilityTargetJson(const LibraryCapabilityTarget& t) {
    return {{"assetID", t.assetID}, {"revisionID", t.revisionID}, {"directoryID", t.directoryID},
            {"canonicalPath", t.canonicalPath}};
}

// The counterpart of optionalHex for the JSON read from stdin: a field without text gives nullopt,
// while text that is not hex is an error naming the key.
std::optional<LibraryBytes> hexField(const Json& object, const char* key) {
    const auto text = json::optionalString(object, key);
    if (!text) return std::nullopt;
    return parseHex(key, *text);
}

// Failures of the census family print their own message, whatever their type.
int runReporting(const std::function<void()>& body) {
    // Handlers are tried in order, so the two specific types stand before std::exception. A
    // CommandError is passed on as it is, because wrapping it again would keep its message but
    // lose anything else it carries. A body that returns normally counts as success; it has
    // printed its own result by then.
    try {
        body();
        return 0;
    } catch (const CommandError&) {
        throw;
    } catch (const CancellationError&) {
        throw CommandError("cancelled");
    } catch (const std::exception& error) {
        throw CommandError(error.what());
    }
}

}  // namespace

TOVRIN_DEV_COMMAND("library census", "The census of one folder: library census DIR [--volume-facts FILE]", {},
                   [](Arguments& a) {
                       // Read outside runReporting, so a call without a folder ends with the usage
                       // line before a census is started.
                       const std::string dir = positionalAt(a, 0, "library census DIR [--volume-facts FILE]");
                       return runReporting([&] {
                           // A single walk of the folder, with no database involved. The service
                           // is a temporary, used for this one call and gone after the statement.
                           const DirectoryCensus c = DirectoryCensusService(volumeFactsOption(a)).census(dir);
                           printJson({{"rootPath", c.rootPath},
                                      {"deviceID", c.deviceID},
                                      {"observations", observationsJson(c.observations)}});
                       });
                   });

TOVRIN_DEV_COMMAND("library reconcile",
                   "Two censuses 0.25 s apart, the stable files and the unstable paths: library reconcile DIR "
                   "[--volume-facts FILE]",
                   {}, [](Arguments& a) {
                       const std::string dir = positionalAt(a, 0, "library reconcile DIR [--volume-facts FILE]");
                       return runReporting([&] {
                           // The reconciler takes its census service as a shared pointer, so the
                           // volume facts chosen here hold for both of its passes.
                           const DirectoryReconciler reconciler(std::make_shared<DirectoryCensusService>(volumeFactsOption(a)));
                           const DirectoryReconciliation r = reconciler.reconcile(dir);
                           printJson({{"rootPath", r.rootPath},
                                      {"deviceID", r.deviceID},
                                      {"observations", observationsJson(r.observations)},
                                      {"unstablePaths", r.unstablePaths}});
                       });
                   });

TOVRIN_DEV_COMMAND("library apply",
                   "Reconcile a monitored folder and apply it: library apply DB DIRID DIR [--volume-facts FILE] "
                   "[--now ISO]",
                   {}, [](Arguments& a) {
                       const char* usage = "library apply DB DIRID DIR [--volume-facts FILE] [--now ISO]";
                       const std::string db = positionalAt(a, 0, usage);
                       const std::string directoryID = positionalAt(a, 1, usage);
                       const std::string dir = positionalAt(a, 2, usage);
                       // Taken once, before the two passes over the folder, so the recorded time
                       // is that of the start and not of the end of the walk.
                       const SystemTime now = timeOption(a);
                       return runReporting([&] {
                           // Kept in a variable because it is used twice, by the census service
                           // and for the evidence of the root. Both must see the same table, or
                           // the root and its files could be given different volume identities.
                           const auto volumes = volumeFactsOption(a);
                           // Opened before the folder is walked, so a database that cannot be
                           // opened ends the command without the wait.
                           LibraryStore store = LibraryStore::open(db);
                           const DirectoryReconciler reconciler(std::make_shared<DirectoryCensusService>(volumes));
                           const DirectoryReconciliation census = reconciler.reconcile(dir);
                           // As a single reconciliation pass does: the stored cursor's event, a fresh
                           // locator of the root and the root's evidence.
                           std::uint64_t lastEventID = 0;
                           // The cursor is looked up with the device number found by the census,
                           // so this has to follow the reconciliation. If there is no cursor for
                           // this folder on that device, lastEventID stays 0.
                           store.read([&](Connection& c) {
                               if (const auto cursor = LibraryStore::changeCursor(c, directoryID, census.deviceID))
                                   lastEventID = cursor->lastEventID;
                           });
                           // The locator and the evidence are built from the census's own rootPath
                           // and not from the DIR argument, so they describe the same path as the
                           // observations. The flag before the time is true as soon as one path
                           // was unstable.
                           const auto result = store.applyDirectoryCensus(
                               directoryID, census, makeFolderLocator(census.rootPath),
                               FilesystemResourceIdentityEvidence::forURL(census.rootPath, *volumes), lastEventID,
                               !census.unstablePaths.empty(), now);
                           Json out = reconciliationResultJson(result);
                           // Added here because the list comes from the census, while the rest of
                           // the output is what the store returned.
                           out["unstablePaths"] = census.unstablePaths;
                           printJson(out);
                       });
                   });

// stdin: {"savedVolumeIdentifier": hex|null, "savedFileResourceIdentifier": hex|null,
//         "savedVolumeRelativePath": text|null, "onRemovableVolume": bool,
//         "candidates": [{"origin": "bookmark"|"savedPath"|"mountedVolume",
//                         "evidence": {"volumeIdentifier": hex, "fileResourceIdentifier": hex|null,
//                                      "volumeRelativePath": text|null} | null}]}
TOVRIN_DEV_COMMAND("library resolve-identity",
                   "Which candidate place is a monitored folder (JSON on stdin): library resolve-identity", {},
                   [](Arguments&) {
                       // Reads standard input to its end, keeping white space. The extra
                       // parentheses around the first iterator are needed: without them C++ would
                       // read the line as the declaration of a function.
                       const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
                       return runReporting([&] {
                           // Parsed inside runReporting so that malformed JSON becomes a one-line
                           // error like the other failures of this command.
                           const Json input = json::parse(text);
                           if (!input.is_object()) throw CommandError("resolve-identity reads one JSON object on stdin");
                           std::vector<MonitoredDirectoryIdentityCandidate> candidates;
                           // A named empty array, so that the reference below can bind to either
                           // side of the choice without a copy. An input without "candidates" is
                           // then handled as one with an empty list.
                           const Json empty = Json::array();
                           const Json& list = input.contains("candidates") ? input.at("candidates") : empty;
                           if (!list.is_array()) throw CommandError("\"candidates\" must be an array");
                           for (const Json& item : list) {
                               MonitoredDirectoryIdentityCandidate c;
                               c.origin = json::decodeEnum(json::require(item, "origin"),
                                                           kMonitoredDirectoryCandidateOriginNames);
                               // Evidence may be left out or null, and the candidate then keeps
                               // its empty evidence instead of being dropped.
                               if (item.contains("evidence") && !item.at("evidence").is_null()) {
                                   const Json& e = item.at("evidence");
                                   // Once evidence is given, its volume identifier is required,
                                   // while the file identifier and the relative path may be
                                   // absent.
                                   c.evidence = FilesystemResourceIdentityEvidence{
                                       parseHex("volumeIdentifier", json::requireString(e, "volumeIdentifier")),
                                       hexField(e, "fileResourceIdentifier"), json::optionalString(e, "volumeRelativePath")};
                               }
                               // Each item is added in input order, including those without
                               // evidence, so an index into this list is also an index into the
                               // caller's array.
                               candidates.push_back(std::move(c));
                           }
                           // The saved identity is passed first and the candidates last. Saved
                           // fields that were not given stay nullopt, and an absent
                           // onRemovableVolume counts as false.
                           const auto r = resolveMonitoredDirectoryIdentity(
                               hexField(input, "savedVolumeIdentifier"), hexField(input, "savedFileResourceIdentifier"),
                               json::optionalString(input, "savedVolumeRelativePath"),
                               json::optionalBool(input, "onRemovableVolume").value_or(false), candidates);
                           printJson({{"decision", json::enumRaw(r.decision, kMonitoredDirectoryIdentityDecisionNames)},
                                      {"reason", rawValue(r.reason)},
                                      {"candidateIndex", r.candidateIndex ? Json(*r.candidateIndex) : Json(nullptr)}});
                       });
                   });

TOVRIN_DEV_COMMAND("library targets",
                   "The source of a work item or path: library targets DB (--asset A --revision R | --path P)", {},
                   [](Arguments& a) {
                       const std::string db = positionalAt(a, 0, "library targets DB (--asset A --revision R | --path P)");
                       return runReporting([&] {
                           LibraryStore store = LibraryStore::open(db);
                           // With --path the other two options are not looked at. Without it both
                           // --asset and --revision are required. In either form a lookup that
                           // finds nothing prints null.
                           if (const auto path = a.value("path")) {
                               printJson(targetJson(store.intelligenceTargetAtPath(*path)));
                               return;
                           }
                           // Only the asset and the revision are set, the two values the command
                           // line gives; the other members keep their defaults.
                           LibraryIntelligenceWork work;
                           work.assetID = a.required("asset");
                           work.revisionID = a.required("revision");
                           printJson(targetJson(store.intelligenceTargetForWork(work)));
                       });
                   });

TOVRIN_DEV_COMMAND("library capability-targets",
                   "Capability targets: library capability-targets DB --capability C [--including-disabled | --folder P "
                   "| --asset A --revision R]",
                   {"including-disabled"}, [](Arguments& a) {
                       const std::string db = positionalAt(a, 0, "library capability-targets DB --capability C ...");
                       return runReporting([&] {
                           LibraryStore store = LibraryStore::open(db);
                           const std::string capability = a.required("capability");
                           // The options are tried in a fixed order: --asset, then --folder, then
                           // --including-disabled, and the plain list if none is given. The first
                           // one present decides. Only this form prints a single object or null;
                           // the others print an array.
                           if (const auto asset = a.value("asset")) {
                               const auto t = store.capabilityTarget(capability, *asset, a.required("revision"));
                               printJson(t ? capabilityTargetJson(*t) : Json(nullptr));
                               return;
                           }
                           std::vector<LibraryCapabilityTarget> targets;
                           // A given folder wins over --including-disabled, so the two do not
                           // combine.
                           if (const auto folder = a.value("folder"))
                               targets = store.capabilityTargetsInFolder(capability, *folder);
                           else if (a.has("including-disabled"))
                               targets = store.capabilityTargetsIncludingDisabled(capability);
                           else
                               targets = store.capabilityTargets(capability);
                           Json list = Json::array();
                           for (const auto& t : targets) list.push_back(capabilityTargetJson(t));
                           printJson(list);
                       });
                   });

TOVRIN_DEV_COMMAND("library first-observed", "When the media at paths was first observed: library first-observed DB PATH...",
                   {}, [](Arguments& a) {
                       const std::string db = positionalAt(a, 0, "library first-observed DB PATH...");
                       return runReporting([&] {
                           LibraryStore store = LibraryStore::open(db);
                           // Skipping the first element is valid because positionalAt has already
                           // shown that there is one, the database. With nothing after it the list
                           // of paths is empty.
                           const std::vector<std::string> paths(a.positional().begin() + 1, a.positional().end());
                           Json out = Json::object();
                           // The output is keyed by path and built from what the store returns, so
                           // it holds the paths for which the store gave a date.
                           for (const auto& [path, date] : store.firstObservedDates(paths)) out[path] = formatDatetimeText(date);
                           printJson(out);
                       });
                   });

TOVRIN_DEV_COMMAND("library migrate-legacy",
                   "Carry the transcript database's legacy transcription folders into the library: library "
                   "migrate-legacy DB TRANSCRIPTS_DB [--volume-facts FILE] [--now ISO]",
                   {}, [](Arguments& a) {
                       const char* usage = "library migrate-legacy DB TRANSCRIPTS_DB [--volume-facts FILE]";
                       const std::string db = positionalAt(a, 0, usage);
                       const std::string transcriptsDB = positionalAt(a, 1, usage);
                       // Read once, and the registry below is given a clock that returns this
                       // value, so all times it asks for during the migration are equal, however
                       // long that takes.
                       const SystemTime now = timeOption(a);
                       return runReporting([&] {
                           LibraryStore library = LibraryStore::open(db);
                           TranscriptStore transcripts(transcriptsDB);
                           // Built last, after both databases are open, because it works on the
                           // two of them. Being declared after them, it is also destroyed before
                           // them.
                           MonitoredDirectoryRegistry registry(library, transcripts, volumeFactsOption(a));
                           registry.migrateLegacyDirectories([&] { return now; });
                           Json folders = Json::array();
                           // Read back from the library after the migration, not collected from
                           // it, so the output shows what is now stored and can include folders
                           // that were there before this run.
                           for (const auto& p : library.capabilityProjections(MonitoredDirectoryRegistry::kCapabilityID))
                               folders.push_back({{"canonicalPath", p.directory.canonicalPath}, {"enabled", p.enabled}});
                           // The completion state also comes from the library, under the
                           // registry's own migration ID, so it reports the recorded state and not
                           // merely that the call returned.
                           printJson({{"completed", library.isMigrationCompleted(MonitoredDirectoryRegistry::kMigrationID)},
                                      {"folders", folders}});
                       });
                   });
