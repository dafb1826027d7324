// Core utilities from outside: classification, the diagnostic report and its
// ZIP, backups, tree copy and the Escape policy.
#include "command_registry.h"
#include "escape_key_names.h"

#include "Tovrin/backups/backups.h"
#include "Tovrin/core/core.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/diagnosticreport/diagnosticreport.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>

using namespace tovrin;
using namespace tovrin::dev;

namespace {


// Gives the core utilities a command line: file classification, the diagnostic report, stored
// ZIPs, backups, tree copies, byte counts and the Escape policy. A command reads its options and
// input files, turns JSON into library types through the decoding helpers, makes the library call
// and prints one JSON value when it succeeds. Errors from the library, whether returned or thrown,
// are reworded as CommandError with a hint about which input was at fault. Where a file is
// written, the inputs are read and decoded first, so bad input leaves the output path alone.
std::string readBytes(const std::string& path) {
    std::string bytes;
    if (auto error = readFile(path, bytes)) throw CommandError("cannot read " + path + ": " + error.message());
    return bytes;
}

SystemTime dateOption(const Arguments& a, const std::string& name) {
    const auto text = a.value(name);
    // A missing option means now, but a malformed one is an error, so a typing mistake can't
    // quietly stamp the current time.
    if (!text) return std::chrono::system_clock::now();
    const auto date = json::parseISO8601(*text);
    if (!date) throw CommandError("--" + name + " is not an ISO 8601 date-time: " + *text);
    return *date;
}

// The spelling must match exactly. As every other word throws, callers can test for tags and treat
// the else branch as Moment Watches.
TovrinBackupKind backupKindOption(const Arguments& a) {
    const std::string kind = a.required("kind");
    if (kind == "tags") return TovrinBackupKind::tags;
    if (kind == "moment-watches") return TovrinBackupKind::momentWatches;
    throw CommandError("--kind must be tags or moment-watches, not " + kind);
}

// Keeps the order and any duplicates of the list it is given.
Json watchesJson(const std::vector<MomentWatchDefinition>& watches) {
    Json list = Json::array();
    for (const auto& w : watches) list.push_back(encodeMomentWatchDefinition(w));
    return list;
}

// Being noreturn, it lets callers read the payload straight after the error test without an else
// branch.
[[noreturn]] void failBackup(const TovrinBackupError& error) { throw CommandError(error.message()); }

// Looks up a string member in a table of names. A missing key and an explicit null both give the
// fallback, while a value of another type or an unknown name throws, so a misspelt name isn't
// taken for the default.
template <typename E, std::size_t N>
E enumOption(const Json& object, const char* key, const std::array<std::pair<E, const char*>, N>& names, E fallback) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw CommandError(std::string("\"") + key + "\" must be a string");
    for (const auto& [value, raw] : names)
        if (*it == raw) return value;
    throw CommandError(std::string("unknown ") + key + " \"" + it->get<std::string>() + "\"");
}

// Absent and null both count as false. Numbers and strings such as "true" are refused, not
// converted.
bool flag(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return false;
    if (!it->is_boolean()) throw CommandError(std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

EscapeKeySituation decodeSituation(const Json& object) {
    // Without this test a JSON number would look like an object with no keys, and the value() call
    // further down would throw the JSON library's own exception in place of a CommandError.
    if (!object.is_object()) throw CommandError("the situation must be a JSON object");
    EscapeKeySituation situation;
    situation.presentsModal = flag(object, "presentsModal");
    situation.responder = enumOption(object, "responder", kEscapeKeyResponderNames, EscapeKeyResponder::other);
    // overlayPane stays unset unless the key holds something, which keeps "no pane" apart from a
    // named one. The guard has already ruled out missing and null, so the library fallback passed
    // here is not used.
    if (auto it = object.find("overlayPane"); it != object.end() && !it->is_null())
        situation.overlayPane = enumOption(object, "overlayPane", kEscapeKeyOverlayPaneNames, EscapeKeyOverlayPane::library);
    // A missing context reads as an empty object and takes the defaults, kind browser with the
    // flags off. An explicit null is kept as null and then refused by the next line.
    const Json context = object.value("context", Json::object());
    if (!context.is_object()) throw CommandError("\"context\" must be an object");
    situation.context.kind = enumOption(context, "kind", kEscapeKeyContextKindNames, EscapeKeyContextKind::browser);
    situation.context.isImmersive = flag(context, "isImmersive");
    situation.context.hasSelection = flag(context, "hasSelection");
    situation.context.hasMultipleSelection = flag(context, "hasMultipleSelection");
    situation.context.hasDismissibleFilter = flag(context, "hasDismissibleFilter");
    return situation;
}

int classify(Arguments& a) {
    const std::string name = a.required("name");
    const auto mime = a.value("mime");
    // The view points into mime, which lives until the function returns. No --mime is passed as
    // nullopt, which differs from an empty type.
    const auto result = classifyMediaKind(name, mime ? std::optional<std::string_view>(*mime) : std::nullopt,
                                          a.has("directory"));
    printJson({{"kind", mediaKindName(result.kind)},
               {"renderer", result.renderer ? Json(documentRendererRaw(*result.renderer)) : Json(nullptr)}});
    return 0;
}

int reportExport(Arguments& a) {
    const std::filesystem::path destination = a.required("dest");
    const std::filesystem::path supportDir = a.required("support-dir");
    const SystemTime createdAt = dateOption(a, "created-at");

    std::vector<SanitizedDiagnosticJob> jobs;
    const Json jobList = readJsonFile(a.required("jobs"));
    if (!jobList.is_array()) throw CommandError("the jobs file must hold a JSON array");
    for (const auto& item : jobList) {
        try {
            // Records are decoded and then converted one by one, so the report input holds the
            // converted jobs and not the raw ones. The first bad record ends the export before
            // anything is written.
            jobs.push_back(SanitizedDiagnosticJob::from(decodeBackgroundActivityRecord(item)));
        } catch (const std::exception& e) {
            throw CommandError(std::string("bad job record: ") + e.what());
        }
    }

    DiagnosticJournal journal(DiagnosticJournal::fileIn(supportDir));
    // The snapshot is taken at the real time even when --created-at is given. That option sets the
    // date in the report input and doesn't move the journal's view.
    const auto snapshot = journal.snapshot(std::chrono::system_clock::now());
    const DiagnosticReportInput input{createdAt, SupportSystemSummary::current(currentBuildInfo()), snapshot.events,
                                      std::move(jobs)};
    std::filesystem::path written;
    // The exporter fills in written, and that path is what gets printed instead of the --dest
    // text.
    if (auto error = DiagnosticReportExporter::exportReport(input, destination, &written))
        throw CommandError("report not exported: " + error.message());
    printJson({{"path", written.string()}});
    return 0;
}

int zip(Arguments& a) {
    const std::string out = a.required("out");
    const auto date = json::parseISO8601(a.required("date"));
    if (!date) throw CommandError("--date is not an ISO 8601 date-time");
    std::vector<ZipEntry> entries;
    for (const auto& spec : a.positional()) {
        // The split is at the first equals sign, so a=b=c stores the file b=c under the name a. A
        // name therefore can't hold an equals sign, but a path can.
        const auto eq = spec.find('=');
        if (eq == std::string::npos) throw CommandError("entries are NAME=FILE, not " + spec);
        entries.push_back({spec.substr(0, eq), readBytes(spec.substr(eq + 1))});
    }
    // The contents and the finished archive are held in memory, so large inputs cost that much.
    // One date serves the whole archive, and entries go in as they were typed.
    const auto result = StoredZIPArchive::archive(entries, *date);
    if (result.error) throw CommandError(result.error.message());
    if (auto error = writeFileAtomically(out, result.bytes)) throw CommandError("cannot write " + out + ": " + error.message());
    printJson({{"path", out}, {"entries", entries.size()}, {"bytes", result.bytes.size()}});
    return 0;
}

int backupEncode(Arguments& a) {
    const TovrinBackupKind kind = backupKindOption(a);
    const Json payload = readJsonFile(a.required("in"));
    const std::string out = a.required("out");
    const SystemTime createdAt = dateOption(a, "created-at");
    std::string bytes;
    try {
        if (kind == TovrinBackupKind::tags) {
            bytes = encodeTagsBackup(decodeUserTagArchive(payload), createdAt);
        } else {
            std::vector<MomentWatchDefinition> watches;
            // The reference points into payload, which must stay alive until the loop has ended.
            const Json& list = json::require(payload, "watches");
            if (!list.is_array()) throw json::DecodingError("\"watches\" is not an array");
            for (const auto& item : list) watches.push_back(decodeMomentWatchDefinition(item));
            bytes = encodeMomentWatchBackup(watches, createdAt);
        }
    } catch (const CommandError&) {
        // Handlers are tried in order, so a CommandError leaves with its own message before the
        // next handler could put "bad payload" in front of it.
        throw;
    } catch (const std::exception& e) {
        throw CommandError(std::string("bad payload: ") + e.what());
    }
    // Encoding is complete at this point, so a payload that can't be decoded doesn't touch the
    // output file.
    if (auto error = writeFileAtomically(out, bytes)) throw CommandError("cannot write " + out + ": " + error.message());
    printJson({{"path", out}, {"kind", backupKindRaw(kind)}});
    return 0;
}

// Prints the payload in the shape that backup encode reads, including the object with a "watches"
// array, so the output can be fed back as --in.
int backupDecode(Arguments& a) {
    const TovrinBackupKind kind = backupKindOption(a);
    const std::string bytes = readBytes(a.required("in"));
    if (kind == TovrinBackupKind::tags) {
        auto read = decodeTagsBackup(bytes);
        // The error has to be tested first, since the payload is dereferenced without a check of
        // its own.
        if (read.error) failBackup(*read.error);
        printJson(encodeUserTagArchive(*read.payload));
    } else {
        auto read = decodeMomentWatchBackup(bytes);
        if (read.error) failBackup(*read.error);
        printJson({{"watches", watchesJson(*read.payload)}});
    }
    return 0;
}

// Works out a restore and prints it without applying it. The existing definitions come as a bare
// array, unlike the "watches" object of the encode payload.
int backupPlan(Arguments& a) {
    auto read = decodeMomentWatchBackup(readBytes(a.required("backup")));
    if (read.error) failBackup(*read.error);
    std::vector<MomentWatchDefinition> existing;
    const Json existingList = readJsonFile(a.required("existing"));
    if (!existingList.is_array()) throw CommandError("the existing definitions must be a JSON array");
    try {
        for (const auto& item : existingList) existing.push_back(decodeMomentWatchDefinition(item));
    } catch (const std::exception& e) {
        throw CommandError(std::string("bad existing definition: ") + e.what());
    }
    std::set<std::string> keys;
    const Json keyList = readJsonFile(a.required("tag-keys"));
    if (!keyList.is_array()) throw CommandError("the tag keys must be a JSON array of strings");
    for (const auto& key : keyList) {
        if (!key.is_string()) throw CommandError("the tag keys must be a JSON array of strings");
        // The set drops repeated keys, so listing a tag twice changes nothing.
        keys.insert(key.get<std::string>());
    }
    const auto plan = MomentWatchBackup::planRestore(*read.payload, existing, keys);
    printJson({{"definitions", watchesJson(plan.definitions)},
               {"alreadyPresentCount", plan.alreadyPresentCount},
               {"missingTagNames", plan.missingTagNames},
               {"summary",
                MomentWatchBackup::restoreSummary(plan.definitions.size(), plan.alreadyPresentCount, plan.missingTagNames)}});
    return 0;
}

int copyTree(Arguments& a) {
    const auto& positional = a.positional();
    if (positional.size() != 2) throw CommandError("usage: copy-tree SRC DST [--cancel-after-bytes N]");
    const auto cancelAfter = a.optionalInt("cancel-after-bytes");
    // This count links the copy to the cancel test and is printed at the end, so all three must
    // use the same variable.
    std::int64_t total = 0;
    Json totals = Json::array();
    std::string result = "copied";
    try {
        copyItemTree(
            positional[0], positional[1], total, [&](std::int64_t t) { totals.push_back(t); },
            [&] { return cancelAfter && total >= *cancelAfter; });
    } catch (const CancellationError&) {
        // Cancelling is an expected result here: the progress so far is still printed and the exit
        // status is 1. A system error instead ends the command without that JSON.
        result = "cancelled";
    } catch (const std::system_error& e) {
        throw CommandError(std::string("copy failed: ") + e.what());
    }
    printJson({{"progress", totals}, {"totalBytes", total}, {"result", result}});
    return result == "copied" ? 0 : 1;
}

int byteCount(Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("usage: byte-count PATH");
    try {
        printJson({{"bytes", totalByteCount(a.positional()[0])}});
    } catch (const std::system_error& e) {
        throw CommandError(e.what());
    }
    return 0;
}

int escapeAction(Arguments& a) {
    Json situation;
    try {
        // The try covers just the parsing. Wrong members are reported later by decodeSituation in
        // its own words, without the "not JSON" prefix.
        situation = json::parse(a.required("situation"));
    } catch (const json::DecodingError& e) {
        throw CommandError(std::string("--situation is not JSON: ") + e.what());
    }
    printJson({{"action", escapeKeyActionName(EscapeKeyPolicy::action(decodeSituation(situation)))}});
    return 0;
}

}  // namespace

// "directory" is listed as an option that takes no value, and classify tests for its presence.
TOVRIN_DEV_COMMAND("classify", "Classify a file: --name N [--mime TYPE] [--directory]", {"directory"}, classify);
TOVRIN_DEV_COMMAND("report export",
                   "Export the diagnostic report: --dest PATH --support-dir DIR --jobs JOBS.json [--created-at ISO]",
                   {}, reportExport);
TOVRIN_DEV_COMMAND("zip", "Write a stored ZIP: --out F --date ISO NAME=FILE...", {}, zip);
TOVRIN_DEV_COMMAND("backup encode", "Write a backup: --kind tags|moment-watches --in PAYLOAD.json --out F", {},
                   backupEncode);
TOVRIN_DEV_COMMAND("backup decode", "Read a backup's payload: --kind tags|moment-watches --in F", {}, backupDecode);
TOVRIN_DEV_COMMAND("backup plan", "Plan a Moment Watch restore: --backup F --existing DEFS.json --tag-keys KEYS.json",
                   {}, backupPlan);
TOVRIN_DEV_COMMAND("copy-tree", "Copy a file or tree: SRC DST [--cancel-after-bytes N]", {}, copyTree);
TOVRIN_DEV_COMMAND("byte-count", "Bytes of regular-file content under PATH", {}, byteCount);
TOVRIN_DEV_COMMAND("escape-action", "Decide the Escape key's action: --situation JSON", {}, escapeAction);
