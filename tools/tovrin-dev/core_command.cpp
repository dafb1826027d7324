// tovrin-dev commands of the failure model, the diagnostic journal, the
// support folder and the protected migration guard.
#include "command_registry.h"

#include "Tovrin/core/core.h"
#include "Tovrin/database/database.h"

#include <chrono>
#include <sstream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Second spelling of an area for parseArea, used only when the raw value does not match. export_
// carries its underscore because export is a C++ keyword; on the command line it is plain
// "export". An area missing from this table can still be given by its raw value.
constexpr std::pair<TovrinErrorArea, const char*> kAreaCaseNames[] = {
    {TovrinErrorArea::app, "app"},         {TovrinErrorArea::file, "file"},   {TovrinErrorArea::media, "media"},
    {TovrinErrorArea::transcription, "transcription"}, {TovrinErrorArea::index, "index"},
    {TovrinErrorArea::search, "search"},   {TovrinErrorArea::watch, "watch"}, {TovrinErrorArea::export_, "export"},
    {TovrinErrorArea::jobs, "jobs"},       {TovrinErrorArea::support, "support"},
};

// Tries the support code first and the case name second, so TVR-FIL-0003 is settled by the first
// line and renameFailed by the second. Text that is neither throws, so callers hold a valid code
// without checking.
TovrinErrorCode parseCode(const std::string& text) {
    if (auto code = fromRaw<TovrinErrorCode>(text)) return *code;
    if (auto code = errorCodeFromCaseName(text)) return *code;
    throw CommandError("unknown error code \"" + text + "\" (a support code such as TVR-FIL-0003, or a name such as renameFailed)");
}

TovrinOperationID parseOperation(const std::string& text) {
    if (auto operation = fromRaw<TovrinOperationID>(text)) return *operation;
    throw CommandError("unknown operation \"" + text + "\" (a dotted name such as filesystem.rename)");
}

TovrinErrorArea parseArea(const std::string& text) {
    if (auto area = fromRaw<TovrinErrorArea>(text)) return *area;
    // "FIL" has already returned above; "file" gets here and is found in the table. The comparison
    // is exact, so "File" does not match an entry.
    for (const auto& [area, name] : kAreaCaseNames)
        if (text == name) return area;
    throw CommandError("unknown area \"" + text + "\" (such as FIL or file)");
}

TovrinDiagnosticStage parseStage(const std::string& text) {
    if (auto stage = fromRaw<TovrinDiagnosticStage>(text)) return *stage;
    throw CommandError("unknown stage \"" + text + "\"");
}

Json catalogueJson(TovrinErrorCode code) {
    const auto& entry = catalogEntry(code);
    const auto codeArea = area(code);
    Json out = {
        {"name", caseName(code)},
        {"supportCode", rawValue(code)},
        {"area", rawValue(codeArea)},
        {"category", loggerCategory(codeArea)},
        {"severity", rawValue(entry.severity)},
        {"settlement", rawValue(entry.settlement)},
    };
    // The recovery key is left out when the entry has none, not set to null, so a reader of the
    // JSON has to test for its presence.
    if (entry.recovery) out["recovery"] = rawValue(*entry.recovery);
    return out;
}

// Title and message fall back to general wording, while a missing suggestion stays absent in the
// presentation.
TovrinFailurePresentation presentationFrom(Arguments& args) {
    return {args.value("title").value_or("Operation Failed"),
            args.value("message").value_or("The operation could not be completed."), args.value("suggestion")};
}

std::filesystem::path supportDirectory(bool create) {
    std::error_code error;
    auto path = appSupportDirectory(create, error);
    // Turns the error code into a CommandError, so a path that comes back from here belongs to a
    // successful lookup.
    if (error) throw CommandError("the support folder is unavailable: " + error.message());
    return path;
}

Json failureOrNull(const std::optional<TovrinFailure>& failure) {
    return failure ? encodeFailure(*failure) : Json(nullptr);
}

// Detaches the journal from the shared router however the command ends.
struct AttachedJournal {
    std::shared_ptr<DiagnosticJournal> journal;
    explicit AttachedJournal(std::shared_ptr<DiagnosticJournal> j) : journal(std::move(j)) {
        // Attaches the member, not the parameter j, which the initializer has already moved from
        // and left empty.
        TovrinDiagnosticRouter::shared().attach(journal);
    }
    // Leaves the shared router with no journal instead of putting back an earlier one, so two of
    // these must not overlap.
    ~AttachedJournal() { TovrinDiagnosticRouter::shared().attach(nullptr); }
};

std::vector<std::string> splitList(const std::vector<std::string>& values) {
    std::vector<std::string> out;
    for (const auto& value : values) {
        std::stringstream in(value);
        // "a,,b" gives a, an empty piece and b, and the empty piece is dropped. Spaces and
        // duplicates are kept, and repeated options add to one list in the order given.
        for (std::string item; std::getline(in, item, ',');)
            if (!item.empty()) out.push_back(item);
    }
    return out;
}

}  // namespace

TOVRIN_DEV_COMMAND("support-dir", "Resolve the support folder, moving the legacy folder in first [--create]", {"create"},
                   [](Arguments& args) {
                       const bool create = args.has("create");
                       // Resolved before the checks below, so "exists" and "legacyExists" describe
                       // the folders as they are after any move.
                       const auto path = supportDirectory(create);
                       // A check that fails reads as false in the output and does not end the
                       // command.
                       std::error_code ignored;
                       printJson({{"path", path.string()},
                                  {"exists", std::filesystem::is_directory(path, ignored)},
                                  {"legacyPath", (path.parent_path() / kLegacySupportFolderName).string()},
                                  {"legacyExists", std::filesystem::exists(path.parent_path() / kLegacySupportFolderName, ignored)}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("failure describe", "Catalogue entry, JSON and error description of a code [--operation O]", {},
                   [](Arguments& args) {
                       if (args.positional().size() != 1) throw CommandError("usage: failure describe CODE");
                       const auto code = parseCode(args.positional()[0]);
                       // The default takes the same parse as a given name, so app.launch has to
                       // remain a known operation.
                       const auto operation = parseOperation(args.value("operation").value_or("app.launch"));
                       const TovrinFailure failure(code, operation, presentationFrom(args));
                       printJson({{"catalogEntry", catalogueJson(code)},
                                  {"failure", encodeFailure(failure)},
                                  {"errorDescription", failure.errorDescription()}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND(
    "failure report",
    "Report a failure through the reporter into the journal: --code C --operation O --area A [--native-domain D] "
    "[--native-code N] [--stage S] [--items N] [--attempts N] [--at SECONDS_SINCE_2001]",
    {}, [](Arguments& args) {
        // Every option is read and checked before the support folder is touched, so a mistyped
        // code or stage ends the command without creating the folder or writing to the journal.
        const auto code = parseCode(args.required("code"));
        const auto operation = parseOperation(args.required("operation"));
        const auto reportArea = parseArea(args.required("area"));
        TovrinDiagnosticContext::Values values;
        values.nativeErrorDomain = args.value("native-domain");
        values.nativeErrorCode = args.optionalInt("native-code");
        if (auto stage = args.value("stage")) values.stage = parseStage(*stage);
        values.itemCount = args.optionalInt("items");
        values.attemptCount = args.optionalInt("attempts");
        const auto at = args.optionalDouble("at");
        const TovrinFailure failure(code, operation, presentationFrom(args), TovrinDiagnosticContext(values));

        const auto journalFile = DiagnosticJournal::fileIn(supportDirectory(true));
        AttachedJournal attached(std::make_shared<DiagnosticJournal>(journalFile));
        if (at) {
            // A router whose clock is the given time, attached to the same journal.
            TovrinDiagnosticRouter router([time = json::fromSecondsSince2001(*at)] { return time; });
            // The journal is now attached to both routers, but the failure goes through this local
            // one alone, so it is recorded once and with the --at time.
            router.attach(attached.journal);
            reportFailure(failure, reportArea, router);
        } else {
            reportFailure(failure, reportArea);
        }
        // The drain has to come before the snapshot: writeFailure is read from that snapshot, and
        // a write still pending would not show in it.
        attached.journal->drain();
        // Checked at the event's own time, so that an old --at is not pruned away here.
        const auto snapshot = attached.journal->snapshot(at ? json::fromSecondsSince2001(*at) : std::chrono::system_clock::now());
        // A report that could not be written counts as a failed command; the failure's JSON is
        // printed only when no write failure is found.
        if (snapshot.writeFailure)
            throw CommandError(snapshot.writeFailure->presentation.message + " Code: " + rawValue(snapshot.writeFailure->code));
        printJson(encodeFailure(failure));
        return 0;
    });

TOVRIN_DEV_COMMAND("journal list", "The diagnostic journal's events and failures", {}, [](Arguments&) {
    // Listing passes false, so it does not ask for the support folder to be created, unlike
    // failure report.
    const auto journalFile = DiagnosticJournal::fileIn(supportDirectory(false));
    DiagnosticJournal journal(journalFile);
    const auto snapshot = journal.snapshot(std::chrono::system_clock::now());
    Json events = Json::array();
    for (const auto& event : snapshot.events) events.push_back(encodeDiagnosticEvent(event));
    // Load and write failures are part of the listing here: they appear beside the events, as null
    // when there are none, and the exit status stays 0.
    printJson({{"file", journalFile.string()},
               {"events", events},
               {"loadFailure", failureOrNull(snapshot.loadFailure)},
               {"writeFailure", failureOrNull(snapshot.writeFailure)}});
    return 0;
});

TOVRIN_DEV_COMMAND("journal clear", "Delete the diagnostic journal and its kept-aside copies", {}, [](Arguments&) {
    const auto journalFile = DiagnosticJournal::fileIn(supportDirectory(false));
    DiagnosticJournal journal(journalFile);
    // clear() returns a failure only when something went wrong, so an empty result leads on to the
    // success output.
    if (auto failure = journal.clear())
        throw CommandError(failure->presentation.message + " Code: " + rawValue(failure->code));
    printJson({{"file", journalFile.string()}, {"cleared", true}, {"message", "Diagnostic history cleared."}});
    return 0;
});

TOVRIN_DEV_COMMAND(
    "migrate", "Run one guarded migration: --db FILE --protected TABLE[,TABLE] --name NAME --sql STATEMENTS", {},
    [](Arguments& args) {
        const std::filesystem::path file = args.required("db");
        const auto tables = splitList(args.values("protected"));
        // Catches a missing option as well as one such as "," that splits into nothing; the guard
        // would otherwise run with no table to protect.
        if (tables.empty()) throw CommandError("--protected names no table");
        const auto name = args.required("name");
        const auto sql = args.required("sql");
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(file, ignored)) throw CommandError("no database file at " + file.string());

        DatabaseOptions options;
        // Goes with the file check above: this command works on an existing database and must not
        // make a new one when the path is wrong.
        options.create = false;
        auto connection = Connection::open(file, options);
        // Names this database already recorded stay known, so one file can take several runs.
        Migrator migrator;
        // With v1 recorded and --name v2, v1 is added with an empty body and v2 with the given
        // SQL. A recorded name equal to --name is skipped here, so it is added once, below, with
        // its real body.
        for (const auto& recorded : migrator.appliedNames(connection))
            if (recorded != name) migrator.add(recorded, [](Connection&) {});
        // The migrator keeps this function, so it holds its own copies of tables and sql; the
        // inner function refers to that copy of sql. The statements run inside the guard, on the
        // connection the guard hands over.
        migrator.add(name, [tables, sql](Connection& c) {
            ProtectedDatabaseMigration::run(c, tables, [&sql](Connection& c) { c.execute(sql); });
        });
        std::vector<std::string> applied;
        try {
            applied = migrator.migrate(connection);
        } catch (const MigrationError& error) {
            // Only a MigrationError is reworded as a command error; other exceptions pass through
            // unchanged.
            throw CommandError(error.what());
        }
        // "applied" holds what this run returned, while "recorded" is read again from the database
        // afterwards and so includes names from earlier runs.
        printJson({{"database", file.string()},
                   {"name", name},
                   {"protected", tables},
                   {"applied", applied},
                   {"recorded", migrator.appliedNames(connection)}});
        return 0;
    });
