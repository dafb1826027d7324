#pragma once
// The headless coordinator the transcription maintenance commands drive over
// a support folder (--support DIR: "transcripts.sqlite", "library.sqlite",
// "jobs-history.json"), with the real file actions (the freedesktop Trash),
// catalogue and jobs centre; --trace-corpus adds the published corpus changes
// to the output, and every output carries the coordinator's storeErrorMessage.
//
//   auto s = openTranscriptionSession(a, {.lazyStore = true});
//   const bool saved = awaitFuture(s->coordinator->setTranscriptionEnabled(folder, true));
//   Json out = {...};
//   addSessionTrace(out, a, *s);
//
// Main thread only; waiting runs the event loop.

#include "command_registry.h"
#include "core_application.h"
#include "device_snapshot_option.h"
#include "journal_option.h"
#include "transcript_status_name.h"

#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/fileops/media_companion_service.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcripts.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>

namespace tovrin::dev {

// Runs the event loop until the future finishes; its result, or its exception
// rethrown. CommandError (exit 3) after the timeout.
template <typename T>
T awaitFuture(QFuture<T> future, double timeoutSeconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!future.isFinished()) {
        if (std::chrono::steady_clock::now() > deadline) throw CommandError("timed out", 3);
        awaitEvents();
    }
    if constexpr (std::is_void_v<T>) future.waitForFinished();
    else return future.result();
}

inline Json corpusChangeJson(const TranscriptCorpusChange& change) {
    Json scope = change.affectedScope.isAllDirectories() ? Json("allDirectories") : Json::array();
    if (const auto* folders = change.affectedScope.directoryPaths())
        for (const auto& folder : *folders) scope.push_back(folder);
    return {{"revision", change.revision},
            {"reason", rawValue(change.reason)},
            {"affectedScope", scope},
            {"phase", change.phase == TranscriptCorpusChangePhase::settled ? "settled" : "rebuilding"}};
}

inline Json transcriptStatusJson(const TranscriptStatus& status) {
    Json out = {{"status", transcriptStatusKindName(status.kind())}};
    if (const auto* message = status.message()) out["message"] = *message;
    if (const auto* summary = status.summary()) out["summary"] = transcriptSummaryJson(*summary);
    return out;
}

struct TranscriptionSession {
    std::filesystem::path support;
    std::shared_ptr<TranscriptStore> transcripts;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<FileActionService> fileActions;
    std::shared_ptr<MediaCompanionService> companions;
    std::shared_ptr<BackgroundActivityCenter> center;
    std::unique_ptr<TranscriptionCoordinator> coordinator;
    Json corpusChanges = Json::array();
    // Every status the coordinator set during the command, the last one per path.
    Json statuses = Json::object();

    ~TranscriptionSession() {
        // Let posted continuations run before the coordinator goes.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        coordinator.reset();
    }
};

struct TranscriptionSessionOptions {
    // The transcript index opens through the coordinator's factory on first
    // need, so an index that cannot be opened is reported as the application
    // reports it.
    bool lazyStore = false;
    // The jobs centre's shortest time between two progress publications of a job.
    double progressInterval = 2.0;
    // The enabled folders as the launch step loads them from the library.
    bool loadsEnabledFolders = false;
};

inline std::unique_ptr<TranscriptionSession> openTranscriptionSession(const Arguments& a,
                                                                      TranscriptionSessionOptions options = {}) {
    ensureCoreApplication();
    auto s = std::make_unique<TranscriptionSession>();
    s->support = a.required("support");
    std::filesystem::create_directories(s->support);
    s->fileActions = std::make_shared<FileActionService>(executorWithJournalOption(a));
    s->companions = std::make_shared<MediaCompanionService>();
    s->companions->mutationExecutor = s->fileActions->mutationExecutor;
    if (!options.lazyStore)
        s->transcripts = std::make_shared<TranscriptStore>(s->support / TranscriptStore::kDatabaseFileName);
    try {
        s->library = std::make_shared<LibraryStore>(LibraryStore::open(s->support / LibraryStore::kFileName));
    } catch (const std::exception& e) {
        throw CommandError(std::string("the library store could not be opened: ") + e.what());
    }
    s->center = std::make_shared<BackgroundActivityCenter>(
        s->support / BackgroundActivityCenter::kHistoryFileName, 50, std::chrono::system_clock::now(),
        [] { return std::chrono::system_clock::now(); }, options.progressInterval);
    auto library = s->library;
    TranscriptionSession* raw = s.get();
    s->coordinator = std::make_unique<TranscriptionCoordinator>(
        // The engine is built but never runs here: no command starts the worker.
        std::make_shared<SpeechAnalyzerEngine>(SpeechAnalyzerEngine::Configuration{}),
        std::make_shared<FileCatalogService>(), s->fileActions, dev::makeScheduler(),
        [raw] {
            if (!raw->transcripts)
                raw->transcripts = std::make_shared<TranscriptStore>(raw->support / TranscriptStore::kDatabaseFileName);
            return raw->transcripts;
        },
        [library] { return library; }, nullptr, TranscriptionCoordinator::defaultBookmarkResolver);
    s->coordinator->setActivityCenter(s->center);
    s->coordinator->setCorpusDidChange([raw](const TranscriptCorpusChange& change) {
        raw->corpusChanges.push_back(corpusChangeJson(change));
    });
    s->coordinator->setStatusDidChange([raw](const std::string& path, const TranscriptStatus& status) {
        raw->statuses[path] = transcriptStatusJson(status);
    });
    if (options.loadsEnabledFolders)
        s->coordinator->setEnabledDirectories(TranscriptionCoordinator::enabledTranscriptionDirectories(*s->library));
    if (options.lazyStore) return s;
    // The exclusions as the launch step loads them (a status pass refreshes them itself).
    std::set<std::string> excluded;
    for (const auto& exclusion : s->transcripts->exclusions()) excluded.insert(exclusion.filePath);
    s->coordinator->setAutomaticExclusionPaths(excluded);
    return s;
}

inline void addSessionTrace(Json& out, const Arguments& a, const TranscriptionSession& s) {
    if (a.has("trace-corpus")) out["corpusChanges"] = s.corpusChanges;
    out["storeErrorMessage"] = s.coordinator->storeErrorMessage() ? Json(*s.coordinator->storeErrorMessage()) : Json(nullptr);
}

// The failures the commands report land in the journal that "journal list" reads.
struct ReportingJournal {
    std::shared_ptr<DiagnosticJournal> journal;
    ReportingJournal() {
        std::error_code error;
        const auto folder = appSupportDirectory(true, error);
        if (error) throw CommandError("the support folder is unavailable: " + error.message());
        journal = std::make_shared<DiagnosticJournal>(DiagnosticJournal::fileIn(folder));
        TovrinDiagnosticRouter::shared().attach(journal);
    }
    ~ReportingJournal() {
        journal->drain();
        TovrinDiagnosticRouter::shared().attach(nullptr);
    }
    ReportingJournal(const ReportingJournal&) = delete;
    ReportingJournal& operator=(const ReportingJournal&) = delete;
};

}  // namespace tovrin::dev
