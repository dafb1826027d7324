// tovrin-dev support: the Support panel's model over the real journal of a
// support folder, and the crash report handler in a child that crashes.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/core/crash_reports.h"
#include "Tovrin/settings/support_settings_model.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"

#include <QFuture>

#include <sys/wait.h>
#include <csignal>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tovrin::dev {
namespace {
// Its own names: the unity build joins this file with others.
namespace support_commands {

namespace fs = std::filesystem;

// An absent option means the current time, while a malformed one throws rather than falling back
// to it.
SystemTime timeOption(const Arguments& a, const char* name) {
    const auto text = a.value(name);
    if (!text) return std::chrono::system_clock::now();
    const auto parsed = json::parseISO8601(*text);
    if (!parsed) throw CommandError(std::string("--") + name + " is not an ISO 8601 date-time");
    return *parsed;
}

fs::path supportFolder(const Arguments& a) {
    const fs::path folder = a.required("support");
    // With an error code, is_directory returns false instead of throwing, so a missing folder, a
    // plain file and a failed lookup all end in the same CommandError.
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw CommandError("not a support folder: " + folder.string());
    return folder;
}

// The journal and model that one command works with. A command makes its request on the model,
// passes the future to await, and only then reads the model's results.
struct ModelRun {
    // The model's clock returns the same now for the whole run, so a given --now makes
    // time-dependent output repeatable. A missing support folder throws here, before the model
    // exists.
    explicit ModelRun(const Arguments& a, SystemTime now)
        : journal(std::make_shared<DiagnosticJournal>(DiagnosticJournal::fileIn(supportFolder(a)))),
          model(journal, SupportSystemSummary::current(currentBuildInfo()), [now] { return now; }) {
        ensureCoreApplication();
    }
    // Checks only that the future finished. Whether the operation succeeded is read afterwards
    // from the model, through its messages or the exported path.
    void await(const QFuture<void>& future) {
        if (!awaitCondition([&] { return future.isFinished(); })) throw CommandError("the journal did not answer");
    }
    // Both keys are present in the result, with null where the model has no message.
    Json messages() const {
        return {{"journalMessage", model.journalMessage() ? Json(*model.journalMessage()) : Json(nullptr)},
                {"operationMessage", model.operationMessage() ? Json(*model.operationMessage()) : Json(nullptr)}};
    }
    // Must stay declared before model: members are initialised in declaration order, and model's
    // initialiser uses journal.
    std::shared_ptr<DiagnosticJournal> journal;
    SupportSettingsModel model;
};

// Range and area are set before the reload, and visibleEvents is read after it. A bad value for
// either throws before the journal is read.
int history(Arguments& a) {
    ModelRun run(a, timeOption(a, "now"));
    if (auto range = a.value("range")) {
        auto parsed = supportIssueRangeFromRaw(*range);
        if (!parsed) throw CommandError("--range is recent or all, not " + *range);
        run.model.setRange(*parsed);
    }
    if (auto area = a.value("area")) {
        auto parsed = fromRaw<TovrinErrorArea>(*area);
        if (!parsed) throw CommandError("--area is a three-letter area (APP, FIL, ... SUP), not " + *area);
        run.model.setArea(*parsed);
    }
    run.await(run.model.reload());
    Json events = Json::array();
    for (const auto& event : run.model.visibleEvents()) {
        const auto hint = supportRecoveryLine(event);
        events.push_back({{"id", event.id.lowercase()},
                          {"recordedAt", json::formatISO8601(event.recordedAt)},
                          {"code", rawValue(event.code)},
                          {"title", supportIssueTitle(rawValue(event.operation))},
                          {"codeLine", supportIssueCodeLine(event)},
                          {"hint", hint ? Json(*hint) : Json(nullptr)},
                          {"symbol", supportSeveritySymbol(event.severity)}});
    }
    Json out = run.messages();
    out["visibleEvents"] = events;
    printJson(out);
    return 0;
}

// Looks through events() rather than the visibleEvents() that history prints, and stops at the
// first matching id. An id that isn't found is an error, not an empty result.
int details(Arguments& a) {
    ModelRun run(a, std::chrono::system_clock::now());
    const auto id = Uuid::parse(a.required("id"));
    if (!id) throw CommandError("--id is not a UUID");
    run.await(run.model.reload());
    for (const auto& event : run.model.events())
        if (event.id == *id) {
            printJson({{"details", SupportSettingsModel::issueDetails(event)}});
            return 0;
        }
    throw CommandError("no issue " + id->lowercase() + " in the journal");
}

int clear(Arguments& a) {
    ModelRun run(a, std::chrono::system_clock::now());
    run.await(run.model.clearHistory());
    printJson(run.messages());
    // The messages are printed either way; the exit code is 1 when the model holds a journal
    // message after clearing. An operation message alone leaves it at 0.
    return run.model.journalMessage() ? 1 : 0;
}

int exportReport(Arguments& a) {
    ModelRun run(a, std::chrono::system_clock::now());
    std::vector<BackgroundActivityRecord> jobs;
    if (auto file = a.value("jobs")) {
        try {
            jobs = decodeBackgroundActivityRecords(readJsonFile(*file));
        } catch (const CommandError&) {
            throw;
        } catch (const std::exception& e) {
            throw CommandError(std::string("bad job records: ") + e.what());
        }
    }
    run.await(run.model.exportReport(a.required("dest"), std::move(jobs), timeOption(a, "created-at")));
    Json out = run.messages();
    out["path"] = run.model.lastExportedPath() ? Json(run.model.lastExportedPath()->string()) : Json(nullptr);
    printJson(out);
    // An exported path is the sign of success: without one, path prints as null and the exit code
    // is 1.
    return run.model.lastExportedPath() ? 0 : 1;
}

// Forks a child that crashes on purpose, then reports how it ended and what it left in the folder.
int crashSelftest(Arguments& a) {
    const fs::path folder = a.required("folder");
    const std::string name = a.required("signal");
    // 0 is no real signal, so it can mark an unknown name.
    const int signal = name == "ILL" ? SIGILL : name == "ABRT" ? SIGABRT : name == "SEGV" ? SIGSEGV : 0;
    if (!signal) throw CommandError("--signal is ILL, ABRT or SEGV");
    const pid_t child = ::fork();
    if (child < 0) throw CommandError("cannot fork");
    // The handler is installed in the child only, leaving the parent's signal handling alone. If
    // raise returns, _exit ends the child without flushing stdio buffers copied from the parent,
    // and the parent then sees exit code 0 instead of a signal.
    if (child == 0) {
        installCrashReportHandler(folder, crashReportHeader("selftest", "0", ""));
        ::raise(signal);
        ::_exit(0);
    }
    int status = 0;
    // A signal arriving in the parent can interrupt waitpid with EINTR, so the wait is repeated
    // until it gives another result.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    Json end = WIFSIGNALED(status) ? Json{{"killedBy", WTERMSIG(status)}} : Json{{"exitCode", WEXITSTATUS(status)}};
    Json reports = Json::array();
    std::error_code error;
    // A folder that can't be opened gives an empty loop instead of an exception, so reports stays
    // empty and the command returns 1.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::ifstream in(entry.path());
        Json lines = Json::array();
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        reports.push_back({{"name", entry.path().filename().string()}, {"lines", lines}});
    }
    printJson({{"child", end}, {"signal", signal}, {"reports", reports}});
    // Passes only if the child died from the very signal raised and the folder holds exactly one
    // entry. Every entry counts, so start with an empty folder: one leftover file plus the new
    // report makes 2, and the result is 1.
    return WIFSIGNALED(status) && WTERMSIG(status) == signal && reports.size() == 1 ? 0 : 1;
}

TOVRIN_DEV_COMMAND("support history", "The Support panel's visible issues and journal message", {}, history);
TOVRIN_DEV_COMMAND("support details", "One issue's details text", {}, details);
TOVRIN_DEV_COMMAND("support clear", "Clear the diagnostic history through the Support model", {}, clear);
TOVRIN_DEV_COMMAND("support export", "Export the diagnostic report through the Support model", {}, exportReport);
TOVRIN_DEV_COMMAND("support crash-selftest", "A child installs the crash handler and raises a signal", {},
                   crashSelftest);

}  // namespace support_commands
}  // namespace
}  // namespace tovrin::dev
