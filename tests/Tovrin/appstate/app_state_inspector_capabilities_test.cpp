// The inspector's Folder Intelligence rows over a real library database:
// the row table and titles, overtaken refreshes, links, a row's action and
// the UI-testing fixtures.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/library/library.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace tovrin {
namespace inspector_capabilities_test {

using Availability = LibraryDirectoryAvailability;
using Action = InspectorCapabilityAction;

// Runs the event loop while it waits, so work that has to come back to this thread can complete.
// False means the time limit passed, which is why callers wrap it in ASSERT_TRUE. A future that
// ended with an exception also counts as finished, and the exception is not rethrown here.
bool finished(QFuture<void> future) {
    return QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs());
}

std::vector<std::string> ids(const std::vector<InspectorFolderIntelligenceCapability>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
}

TEST(AppStateCapabilityRows, TheTableTitlesAndOrderOfTheRows) {
    const FileNameCollator titles;
    using Records = std::vector<LibraryDirectoryCapabilityState>;
    struct Case {
        const char* what;
        Records records;
        bool images;
        std::vector<InspectorFolderIntelligenceCapability> rows;
    };
    // The two rows a folder gets with no record at all: switched off, available and open to
    // toggling. The cases below state their expectations as changes to these.
    const InspectorFolderIntelligenceCapability transcription{
        "transcription", "Transcription", "waveform", false, Availability::available, Action::transcription, true};
    const InspectorFolderIntelligenceCapability visual{"visual-search", "Visual Search", "photo.badge.magnifyingglass",
                                                       false, Availability::available, Action::visualSearch, true};
    // Takes the row by value, so the shared default stays as it is for the other cases.
    auto with = [](InspectorFolderIntelligenceCapability row, bool enabled, Availability availability, bool canToggle) {
        row.enabled = enabled;
        row.availability = availability;
        row.canToggle = canToggle;
        return row;
    };
    // Transcription and Visual Search come first in each case, recorded or not. In the last case
    // "A First" would sort ahead of both by title, yet it is expected third. Without image
    // embeddings the Visual Search row stays visible but cannot be toggled.
    const Case cases[] = {
        {"an unmonitored folder", {}, true, {transcription, visual}},
        {"no image embeddings", {}, false, {transcription, with(visual, false, Availability::available, false)}},
        {"offline rows cannot toggle; the added default can",
         {{"transcription", true, 3, Availability::offline}},
         true,
         {with(transcription, true, Availability::offline, false), visual}},
        {"other capabilities follow the toggles whatever their title",
         {{"a-first", true, 1, Availability::available},
          {"future-scene-understanding", true, 1, Availability::available},
          {"visual-search", true, 1, Availability::available}},
         true,
         {transcription, with(visual, true, Availability::available, true),
          {"a-first", "A First", "sparkles", true, Availability::available, Action::manageOnly, false},
          {"future-scene-understanding", "Future Scene Understanding", "sparkles", true, Availability::available,
           Action::manageOnly, false}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntelligenceState::inspectorCapabilityRows(c.records, c.images, titles), c.rows) << c.what;

    // Hyphens, underscores and spaces all split words, and a run of them counts as one split, so
    // "__a--b_ c__" gives three words with no blanks at either end. An identifier made only of
    // separators gives an empty title. The first letter is raised outside ASCII too, as "état"
    // shows.
    const std::pair<const char*, const char*> names[] = {
        {"transcript-embedding", "Transcript Embedding"},
        {"future-scene-understanding", "Future Scene Understanding"},
        {"__a--b_ c__", "A B C"},
        {"état-des-lieux", "État Des Lieux"},
        {"x2-item10", "X2 Item10"},
        {"", ""},
        {"---", ""},
    };
    for (const auto& [identifier, title] : names)
        EXPECT_EQ(IntelligenceState::capabilityTitle(identifier), title) << identifier;
    // Titles sort as the file manager sorts names: digits by value.
    const auto rows = IntelligenceState::inspectorCapabilityRows(
        {{"item-10", false, 1, Availability::available}, {"item-9", false, 1, Availability::available}}, true, titles);
    // The records arrive as 10 then 9, and a plain text comparison would keep them so because "1"
    // sorts before "9". Only a comparison by number gives this order.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"transcription", "visual-search", "item-9", "item-10"}));
}

class AppStateCapabilitiesTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the paths are set. The link needs a
    // real folder behind it, because the cases resolve it with canonical().
    AppStateCapabilitiesTest() {
        std::filesystem::create_directories(m_a);
        std::filesystem::create_directories(m_b);
        std::filesystem::create_symlink(m_a, m_link);
    }
    // The mode is written into the shared inputs on each call, so a case can build a second state
    // with another mode over the same library.
    std::unique_ptr<AppState> makeState(AppRuntimeMode mode = AppRuntimeMode::production) {
        m_services.inputs.runtimeMode = mode;
        return m_services.makeState();
    }
    // Records under the resolved path, since the temporary folder may itself lie behind a link.
    // The folder has to exist, or canonical() throws.
    void enable(const char* capability, const std::filesystem::path& folder) {
        m_services.library->setCapability(capability, true, std::filesystem::canonical(folder).string(), {},
                                          std::chrono::system_clock::now());
    }

    // Declared first because the members below build their paths from it. Members are destroyed in
    // reverse order, so it also outlives the services that work inside it.
    test::TempFolder m_folder;
    std::filesystem::path m_a = m_folder / "A";
    std::filesystem::path m_b = m_folder / "B";
    std::filesystem::path m_link = m_folder / "A link";
    test::AppStateServices m_services{m_folder / "support", m_folder / "config", {.takesLease = false}};
};

TEST_F(AppStateCapabilitiesTest, AFolderThroughALinkShowsItsTargetsRowsAndNoStoreNoRows) {
    enable("transcription", m_a);
    enable("future-scene-understanding", m_a);
    auto state = makeState();
    ASSERT_TRUE(finished(state->intelligence().refreshInspectorCapabilities(std::nullopt)));
    EXPECT_TRUE(state->intelligence().inspectorFolderIntelligenceCapabilities().empty()) << "no folder was ever named";

    // The records were written under A's resolved path, so they appear here only if the refresh
    // resolves the link before it reads.
    ASSERT_TRUE(finished(state->intelligence().refreshInspectorCapabilities(m_link)));
    EXPECT_EQ(state->intelligence().inspectorCapabilitiesDirectory(), std::filesystem::canonical(m_a));
    const auto& rows = state->intelligence().inspectorFolderIntelligenceCapabilities();
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"transcription", "visual-search", "future-scene-understanding"}));
    EXPECT_TRUE(rows[0].enabled);

    // A refresh without a folder re-reads the remembered one.
    m_services.library->setCapability("transcription", false, std::filesystem::canonical(m_a).string(), {},
                                      std::chrono::system_clock::now());
    ASSERT_TRUE(finished(state->intelligence().refreshInspectorCapabilities()));
    EXPECT_FALSE(state->intelligence().inspectorFolderIntelligenceCapabilities()[0].enabled);

    // A still has its two records in the library, so the empty list below comes from the state
    // having no store. Even the two default rows are left out then.
    m_services.inputs.libraryStore = nullptr;
    m_services.inputs.imageEmbeddings = nullptr;
    m_services.inputs.visualSearch = nullptr;
    auto storeless = makeState();
    ASSERT_TRUE(finished(storeless->intelligence().refreshInspectorCapabilities(m_a)));
    EXPECT_TRUE(storeless->intelligence().inspectorFolderIntelligenceCapabilities().empty());
}

TEST_F(AppStateCapabilitiesTest, OnlyTheRefreshStartedLastAssignsItsRowsAndAFailedReadShowsTheDefaults) {
    enable("future-scene-understanding", m_a);
    auto state = makeState();
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::string heldPath = std::filesystem::canonical(m_a).string();
    // Stands in for the store's read. A's read blocks until the case releases it, so it has to run
    // off the test's thread and must not hold up B's. The predicate also covers a release that
    // comes before the wait begins.
    state->intelligence().setCapabilityStatesRead([&](const LibraryStore& store, const std::string& path) {
        if (path == heldPath) {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
        }
        // B's failure has to end in the two default rows and a finished future, not in an error
        // for the caller.
        if (path.ends_with("/B")) throw std::runtime_error("the read failed");
        // A gets the real answer, which includes "future-scene-understanding". That third row is
        // what would give A away if its late result were assigned.
        std::vector<LibraryDirectoryCapabilityState> states;
        store.read([&](Connection& connection) { states = LibraryStore::capabilityStates(connection, path); });
        return states;
    });
    // The order of these two calls decides the outcome: A starts first and ends last, B starts
    // last and ends first.
    const QFuture<void> first = state->intelligence().refreshInspectorCapabilities(m_a);
    const QFuture<void> second = state->intelligence().refreshInspectorCapabilities(m_b);
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(ids(state->intelligence().inspectorFolderIntelligenceCapabilities()),
              (std::vector<std::string>{"transcription", "visual-search"}));
    {
        // The flag changes under the mutex, so the reader cannot test it, miss the notification
        // and then sleep for good.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(finished(first));
    EXPECT_EQ(ids(state->intelligence().inspectorFolderIntelligenceCapabilities()),
              (std::vector<std::string>{"transcription", "visual-search"}))
        << "A's late answer is dropped";
    // A's refresh counts although its rows were dropped: the number follows refreshes started, not
    // results assigned.
    EXPECT_EQ(state->intelligence().inspectorCapabilitiesRefreshGeneration(), 2u);
}

TEST_F(AppStateCapabilitiesTest, ARowsActionTogglesItsCapabilityOrOpensTheSettings) {
    auto state = makeState();
    const auto calls = [&] {
        std::vector<std::string> out;
        for (const auto& call : state->recordedCalls()) out.push_back(call.operation + " " + call.argument);
        return out;
    };
    // Only the action is filled in, so the action alone must select what happens.
    InspectorFolderIntelligenceCapability row;
    row.action = Action::transcription;
    state->intelligence().performInspectorCapabilityAction(row, m_a);
    row.action = Action::visualSearch;
    // A different folder from the call before, so the two pending requests cannot be mistaken for
    // each other.
    state->intelligence().performInspectorCapabilityAction(row, m_b);
    EXPECT_EQ(state->intelligence().pendingTranscriptionEnableDirectory(), std::optional<std::filesystem::path>(m_a))
        << "a folder that is off asks to confirm";
    EXPECT_EQ(state->search().pendingVisualSearchEnableDirectory(), m_b) << "turning Visual Search on asks first";
    EXPECT_TRUE(calls().empty());
    row.action = Action::manageOnly;
    // Starts on another panel, so that finding transcription selected afterwards proves the action
    // changed it.
    state->window().setSelectedSettingsPanel(SettingsPanel::output);
    state->intelligence().performInspectorCapabilityAction(row, m_a);
    EXPECT_EQ(state->window().selectedSettingsPanel(), SettingsPanel::transcription);
    // One request after three actions: the two that ask for confirmation did not open the
    // settings.
    EXPECT_EQ(state->window().settingsPresentationRequest(), 1);
    EXPECT_TRUE(calls().empty()) << "the settings open without a recorded call";
}

TEST_F(AppStateCapabilitiesTest, TheUITestingFixturesRecordCapabilitiesOnlyWhenUITesting) {
    // Reads the library directly instead of the state's rows, so it shows what was stored.
    // Resolving the folder lets a case seed through the link and look under A.
    const auto states = [&](const std::filesystem::path& folder) {
        std::vector<std::string> out;
        m_services.library->read([&](Connection& connection) {
            for (const auto& state : LibraryStore::capabilityStates(connection, std::filesystem::canonical(folder).string()))
                out.push_back(state.capabilityID + (state.enabled ? "=on" : "=off"));
        });
        return out;
    };
    {
        // The scope ends this state before the UI-testing one is built over the same library. In
        // production the futures still finish, but nothing is written.
        auto production = makeState();
        ASSERT_TRUE(finished(production->intelligence().seedUITestFolderIntelligence({m_a}, false)));
        ASSERT_TRUE(finished(production->intelligence().seedUITestFutureCapability(m_b)));
        EXPECT_TRUE(states(m_a).empty());
        EXPECT_TRUE(states(m_b).empty());
    }
    auto state = makeState(AppRuntimeMode::uiTesting);
    // A is named through its link, and the records must still land under A itself.
    ASSERT_TRUE(finished(state->intelligence().seedUITestFolderIntelligence({m_link, m_b}, false)));
    const std::vector<std::string> seeded{"ui-test-future-folder-intelligence=on", "visual-search=on"};
    EXPECT_EQ(states(m_a), seeded);
    EXPECT_EQ(states(m_b), seeded);
    // "many-scopes": transcription too, through the coordinator.
    const std::filesystem::path c = m_folder / "C";
    std::filesystem::create_directories(c);
    ASSERT_TRUE(finished(state->intelligence().seedUITestFolderIntelligence({c}, true)));
    EXPECT_EQ(states(c), (std::vector<std::string>{"transcription=on", "ui-test-future-folder-intelligence=on",
                                                    "visual-search=on"}));

    ASSERT_TRUE(finished(state->intelligence().seedUITestFutureCapability(m_link)));
    // Transcription was never recorded for A, so its row is the default one. The other two follow
    // by title, "Future…" before "Ui…".
    EXPECT_EQ(ids(state->intelligence().inspectorFolderIntelligenceCapabilities()),
              (std::vector<std::string>{"transcription", "visual-search", "future-scene-understanding",
                                        "ui-test-future-folder-intelligence"}));
    EXPECT_EQ(state->intelligence().inspectorCapabilitiesDirectory(), std::filesystem::canonical(m_a));
    // The folder is recorded with its locator, so the library can find it again.
    m_services.library->read([&](Connection& connection) {
        const auto directory = LibraryStore::monitoredDirectoryAtPath(connection, std::filesystem::canonical(m_a).string());
        // A failed ASSERT leaves only this lambda, which is enough to keep the next line from
        // reading an empty optional.
        ASSERT_TRUE(directory.has_value());
        EXPECT_TRUE(directory->bookmark.has_value());
    });
    const auto refreshes = std::count_if(state->recordedCalls().begin(), state->recordedCalls().end(),
                                         [](const auto& call) { return call.operation == "refreshMonitoredDirectories"; });
    // Three seeding calls on this state, three refreshes: the first call seeded two folders and
    // still asked for only one. The production state's calls are not in this list.
    EXPECT_EQ(refreshes, 3);
}

}  // namespace inspector_capabilities_test
}  // namespace tovrin
