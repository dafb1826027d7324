#pragma once
// What the rename, move and transfer tests share: a state over the landed
// services of a temporary folder, its media folder listed, the companion
// service over a journal of that folder (the real one, unless a case makes
// it fail or hold its answer), a scripted destination chooser, the viewer
// calls and the tag-dependent refreshes recorded, and a virtual clock.

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/core/continuous_clock.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/recording_viewer_states.h"
#include "tests/support/temp_folder.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace tovrin::test {

namespace fs = std::filesystem;

inline const std::string kSidecar = ".transcript.json";

// The real companion service, which a case can make fail with an error,
// find no free name, or hold its file work until released.
class ScriptedCompanions final : public MediaCompanioning {
public:
    explicit ScriptedCompanions(const fs::path& journal)
        : m_service(MediaCompanionService::withJournalDirectory(journal)) {}

    std::exception_ptr failure;  // thrown by execute and executeBatch instead of the work
    bool noSuggestion = false;
    bool holds = false;
    mutable std::vector<std::function<void()>> held;
    mutable int executions = 0;

    QFuture<MediaCompanionResult> execute(MediaCompanionPlan plan) const override {
        return answer<MediaCompanionResult>([this, plan] { return m_service.performPlan(plan); });
    }
    QFuture<std::vector<MediaCompanionResult>> executeBatch(std::vector<MediaCompanionPlan> plans) const override {
        return answer<std::vector<MediaCompanionResult>>([this, plans] { return m_service.performBatch(plans); });
    }
    QFuture<std::optional<std::string>> suggestedRenameName(std::string media, std::string typedName) const override {
        return QtFuture::makeReadyFuture(noSuggestion ? std::nullopt : m_service.renameSuggestion(media, typedName));
    }
    QFuture<std::optional<std::string>> suggestedMoveName(std::string media, std::string folder) const override {
        return QtFuture::makeReadyFuture(noSuggestion ? std::nullopt : m_service.moveSuggestion(media, folder));
    }
    // Runs the held work, in order.
    void release() const {
        auto work = std::move(held);
        held.clear();
        for (auto& run : work) run();
    }

private:
    template <typename T>
    QFuture<T> answer(std::function<T()> work) const {
        ++executions;
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        auto run = [this, promise, work] {
            try {
                if (failure) std::rethrow_exception(failure);
                promise->addResult(work());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        };
        if (holds)
            held.push_back(run);
        else
            run();
        return promise->future();
    }

    MediaCompanionService m_service;
};

// Answers the move prompt with the folder given (none: cancelled) and records each question.
class ScriptedChooser final : public DirectoryChoosing {
public:
    std::optional<fs::path> answer;
    std::vector<std::vector<fs::path>> asked;
    std::optional<fs::path> chooseMoveDestination(const std::vector<fs::path>& sources) override {
        asked.push_back(sources);
        return answer;
    }
    std::optional<fs::path> chooseAccessRestoration(const std::optional<fs::path>&) override { return std::nullopt; }
};

// Counts the Moment Watch refreshes and passes everything else by.
class CountingControllers final : public SearchControllerCalls {
public:
    int tagDependentRefreshes = 0;
    void searchTranscripts(SearchController, const std::string&, const std::string&, bool) override {}
    void searchVisualText(const std::string&, const fs::path&, const std::set<VisualEmbeddingCandidateKind>&, bool,
                          bool) override {}
    void searchVisualReference(const fs::path&, MediaKind, std::optional<double>, std::optional<std::string>,
                               const fs::path&, const std::set<VisualEmbeddingCandidateKind>&, bool, bool) override {}
    void clear(SearchController) override {}
    void handleCorpusChange(const TranscriptCorpusChange&) override {}
    void refreshTagDependentWatches() override { ++tagDependentRefreshes; }
};

class FileMutationTest : public ::testing::Test {
protected:
    FileMutationTest() {
        fs::create_directories(m_folder / "media" / "Other");
        m_media = fs::canonical(m_folder / "media");
        m_other = m_media / "Other";
        m_services.inputs.mediaCompanion = m_companions;
        m_services.inputs.directoryChooser = m_chooser;
        m_services.inputs.continuousClock = [clock = &m_clock] { return clock->now(); };
        m_services.inputs.delayTimer = m_clock.timer();
    }

    AppState& state() {
        if (!m_state) {
            m_state = m_services.makeState();
            m_state->viewers().setViewerStateCalls(std::make_shared<RecordingViewerStates>(m_viewerCalls));
            m_state->search().setSearchControllerCalls(m_controllers);
        }
        return *m_state;
    }
    // Files (with content) in the media folder, then the folder listed.
    void load(std::initializer_list<const char*> names) {
        for (const char* name : names) touch(name);
        QFuture<FolderLoadOutcome> loaded = state().browser().loadFolder(m_media);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, test::eventWaitMs()));
        ASSERT_EQ(loaded.result(), FolderLoadOutcome::loaded);
        // The listed items settle first, so a case compares finished entries.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                m_clock.advance(std::chrono::milliseconds(250));
                return !state().browser().isEnrichingMetadata() && state().browser().enrichmentWorkOutstanding() == 0;
            }, test::eventWaitMs()));
    }
    void touch(const fs::path& name, const std::string& text = "x") { std::ofstream(m_media / name) << text; }
    bool exists(const fs::path& path) const { return fs::exists(path.is_absolute() ? path : m_media / path); }
    template <typename T>
    T await(QFuture<T> future) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
        if constexpr (!std::is_void_v<T>) return future.result();
    }
    // The listed item of that name (a failure when there is none).
    FileItem item(const std::string& name) {
        for (const FileItem& each : state().browser().folderSnapshot().items)
            if (each.displayName == name) return each;
        ADD_FAILURE() << "no listed " << name;
        return {};
    }
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (const FileItem& each : state().browser().folderSnapshot().items) names.push_back(each.displayName);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string focusName() {
        const auto& focus = state().browser().selectedItemID();
        return focus ? focus->filename().string() : std::string();
    }
    std::set<std::string> selectionNames() {
        std::set<std::string> names;
        for (const auto& id : state().browser().selectedItemIDs()) names.insert(id.filename().string());
        return names;
    }
    void select(std::initializer_list<const char*> names, const char* focus) {
        std::set<fs::path> ids;
        for (const char* name : names) ids.insert(m_media / name);
        state().browser().setSelectedItemIDs(ids);
        state().browser().setSelectedItemID(m_media / focus);
    }
    // What the coordinator counts for the folder now (0 when nothing holds it).
    std::int64_t barrierCount(const fs::path& folder) const {
        const auto& counts = m_services.transcription->companionMutationBarrierCounts();
        const auto found = counts.find(folder.string());
        return found == counts.end() ? 0 : found->second;
    }
    std::int64_t barrierTotal() const {
        std::int64_t total = 0;
        for (const auto& [folder, count] : m_services.transcription->companionMutationBarrierCounts()) total += count;
        return total;
    }

    TempFolder m_folder;
    fs::path m_media;
    fs::path m_other;
    VirtualContinuousClock m_clock;
    std::shared_ptr<ScriptedCompanions> m_companions =
        std::make_shared<ScriptedCompanions>(m_folder / "support" / "mutations");
    std::shared_ptr<ScriptedChooser> m_chooser = std::make_shared<ScriptedChooser>();
    std::shared_ptr<CountingControllers> m_controllers = std::make_shared<CountingControllers>();
    AppStateServices m_services{m_folder / "support", m_folder / "config",
                                {.withVisualSearch = false, .takesLease = false}};
    std::vector<Json> m_viewerCalls;
    std::unique_ptr<AppState> m_state;
};

}  // namespace tovrin::test
