#pragma once
// A coordinator over real stores, file actions and catalogue under one
// temporary folder, for the tests of its folder passes and maintenance
// operations: the transcript store factory may fail a number of times first,
// work a pass queues waits in the durable queue (no worker runs), and the
// corpus changes are collected.
//
//   struct Reconcile : ::testing::Test, test::StoresWorld {};
//   storeFailures = 1;  // the next opening fails
//   EXPECT_EQ(kind(path), TranscriptStatus::Kind::transcribed);

#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcripts.h"
#include "tests/support/room_to_spare.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin::test {

// The first column of the first row of a query of the index, with one optional bound text.
inline std::int64_t queryInt(TranscriptStore& store, const std::string& sql, const std::string& bound = {}) {
    std::int64_t value = 0;
    store.writer()->read([&](Connection& c) {
        Statement s = c.prepare(sql);
        if (!bound.empty()) s.bind(1, bound);
        if (s.step()) value = s.columnInt64(0);
    });
    return value;
}

inline void executeSql(TranscriptStore& store, const std::string& text) {
    store.writer()->write([&](Connection& c) { c.execute(text); });
}

struct StoresWorld {
    TempFolder temp;
    std::filesystem::path root = std::filesystem::canonical(temp.path());
    std::filesystem::path media = root / "Media";
    std::filesystem::path other = root / "Other";
    std::filesystem::path support = root / "Support";
    std::shared_ptr<TranscriptStore> store;
    std::shared_ptr<LibraryStore> library;
    int storeFailures = 0;  // calls that fail before one succeeds
    int storeCalls = 0;
    int libraryCalls = 0;
    std::unique_ptr<TranscriptionCoordinator> coordinator;
    std::vector<TranscriptCorpusChange> changes;

    StoresWorld() {
        for (const auto& dir : {media, other, support}) std::filesystem::create_directories(dir);
        store = std::make_shared<TranscriptStore>(support / "transcripts.sqlite");
        library = std::make_shared<LibraryStore>(LibraryStore::open(support / "library.sqlite"));
        coordinator = std::make_unique<TranscriptionCoordinator>(
            std::make_shared<SpeechAnalyzerEngine>(SpeechAnalyzerEngine::Configuration{}),
            std::make_shared<FileCatalogService>(), std::make_shared<FileActionService>(),
            test::schedulerWithRoomToSpare(),
            [this]() -> std::shared_ptr<TranscriptStore> {
                ++storeCalls;
                if (storeFailures > 0) {
                    --storeFailures;
                    throw std::runtime_error("database is locked");
                }
                return store;
            },
            [this] {
                ++libraryCalls;
                return library;
            },
            nullptr, TranscriptionCoordinator::defaultBookmarkResolver);
        coordinator->setRecipeIdentifier("transcription-v1:PocketSphinx:sidecar-4:locale-en-US");
        coordinator->setQuiescingForOwnershipHandoff(true);
        coordinator->setCorpusDidChange([this](const TranscriptCorpusChange& change) { changes.push_back(change); });
    }
    ~StoresWorld() { finish(); }
    // Lets queued continuations run, then ends the coordinator; a world that
    // adds what the coordinator reports to calls it first from its own destructor.
    void finish() {
        if (!coordinator) return;
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        coordinator.reset();
    }
    StoresWorld(const StoresWorld&) = delete;
    StoresWorld& operator=(const StoresWorld&) = delete;

    std::optional<TranscriptStatus::Kind> kind(const std::string& path) const {
        const auto it = coordinator->statusByPath().find(path);
        if (it == coordinator->statusByPath().end()) return std::nullopt;
        return it->second.kind();
    }
    std::int64_t count(const std::string& sql, const std::string& bound = {}) { return queryInt(*store, sql, bound); }
    void sql(const std::string& text) { executeSql(*store, text); }
};

}  // namespace tovrin::test
