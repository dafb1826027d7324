// The application state's tag members: the Manage Tags flags and the
// navigation to a tag's files, with its folder choice.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/tags/tags_values.h"
#include "Tovrin/jobs/jobs.h"

#include "tests/support/app_state_changes.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;


// Holds one AppState built without a tag store and a log of the folder loads it starts. SetUp
// attaches the log before a test acts. A test then calls filterBrowserByTag, waits with
// navigated() for the recorded tag, and with loadsStarted() for the folder load that goes with it.
class AppStateTagsTest : public ::testing::Test {
protected:
    // No tag store: asking for a tag's folders fails.
    static AppState::Inputs withoutTagStore(test::AppStateServices& services) {
        // Clears the factory in the shared inputs before they are returned, because m_state is
        // constructed from the result in its member initializer and a later change would come too
        // late.
        services.inputs.makeUserTagStore = nullptr;
        return services.inputs;
    }

    // The declaration order matters: m_services takes its paths from m_folder, and m_state is
    // built from m_services. Destruction runs the other way, so the state goes before the services
    // and the folder it uses.
    test::TempFolder m_folder;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    AppState m_state{withoutTagStore(m_services)};
    std::vector<QUrl> m_navigated;

    // Each folder load started, as the location it shows.
    void SetUp() override {
        // A change that leaves no pending folder is skipped, so the log holds load starts only.
        QObject::connect(&m_state.browser(), &ObservableObject::changed, &m_state, [this](PropertyId id) {
            if (id == BrowserProperty::pendingFolderURL && m_state.browserListing().pendingFolderURL())
                m_navigated.push_back(
                    QUrl::fromLocalFile(QString::fromStdString(m_state.browserListing().pendingFolderURL()->string())));
        });
    }
    // Waits for the folder loads the navigation starts to end.
    bool loadsStarted(std::size_t count) {
        // Both conditions are needed. "Not loading" alone is already true before the navigation
        // begins, and the count alone would return while the last load still runs. The count is a
        // minimum, so tests compare m_navigated afterwards to rule out extra loads.
        return QTest::qWaitFor(
            [&] { return m_navigated.size() >= count && !m_state.browserListing().isLoadingFolder(); },
            test::eventWaitMs());
    }
    // The ids of the changes the body announces.
    std::vector<PropertyId> changesOf(const std::function<void()>& body) {
        // The spy exists only around the body, so changes announced by earlier steps are not in
        // the result.
        test::StateChangeSpy spy(m_state);
        body();
        return spy.ids();
    }
    // Waits for the recorded tag navigation only, not for the folder load; it returns at once if a
    // navigation is already recorded.
    bool navigated() {
        return QTest::qWaitFor([&] { return m_state.tags().browserTagNavigation().has_value(); }, test::eventWaitMs());
    }
};

TEST_F(AppStateTagsTest, TheSheetFlagsNotifyOnlyWhenTheyChange) {
    EXPECT_FALSE(m_state.tags().isManageTagsPresented());
    EXPECT_EQ(m_state.tags().manageTagsInitialFilter(), "");
    using P = TagsProperty;
    // The rows run in order on one state and build on each other: "present again" expects no
    // change only because "present" has already set the flag.
    const struct {
        const char* what;
        std::function<void()> body;
        std::vector<PropertyId> changes;
    } cases[] = {
        {"present", [&] { m_state.tags().setManageTagsPresented(true); }, {P::isManageTagsPresented}},
        {"present again", [&] { m_state.tags().setManageTagsPresented(true); }, {}},
        {"a filter", [&] { m_state.tags().setManageTagsInitialFilter("beach"); }, {P::manageTagsInitialFilter}},
        {"the same filter", [&] { m_state.tags().setManageTagsInitialFilter("beach"); }, {}},
        {"close", [&] { m_state.tags().setManageTagsPresented(false); }, {P::isManageTagsPresented}},
    };
    for (const auto& c : cases) EXPECT_EQ(changesOf(c.body), c.changes) << c.what;
    // One controller for the state's lifetime.
    EXPECT_EQ(&m_state.userTags(), &m_state.userTags());
}

TEST_F(AppStateTagsTest, AGivenFolderIsShownWithTheTag) {
    const fs::path folder = m_folder / "Clips";
    fs::create_directories(folder);
    // The state is handed the link, so its path differs from the real folder's and the checks
    // below can tell whether it was resolved.
    fs::create_directory_symlink(folder, m_folder / "link");
    m_state.tags().setManageTagsPresented(true);
    const Uuid tag = Uuid::random();
    m_state.tags().filterBrowserByTag(tag, QUrl::fromLocalFile(QString::fromStdString((m_folder / "link").string())));
    EXPECT_FALSE(m_state.tags().isManageTagsPresented());  // closed at once
    ASSERT_TRUE(navigated());
    const std::string resolved = fs::canonical(folder).string();
    EXPECT_EQ(*m_state.tags().browserTagNavigation(), (BrowserTagNavigation{tag, resolved}));
    ASSERT_TRUE(loadsStarted(1));
    EXPECT_EQ(m_state.locationsDestination().currentFolder(), resolved);
    // The whole list is compared: one load, of the resolved folder, and none for the link's own
    // path.
    EXPECT_EQ(m_navigated, (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(resolved))}));
}

TEST_F(AppStateTagsTest, WithoutAFolderTheTagsFoldersAreAskedAndAFailureGivesNone) {
    // The controller has no store: no folders, the tag is still recorded, nothing navigates.
    const Uuid tag = Uuid::random();
    m_state.tags().filterBrowserByTag(tag);
    ASSERT_TRUE(navigated());
    EXPECT_EQ(*m_state.tags().browserTagNavigation(), (BrowserTagNavigation{tag, std::nullopt}));
    EXPECT_TRUE(m_navigated.empty());
}

TEST_F(AppStateTagsTest, ALaterNavigationReplacesAnEarlierOne) {
    fs::create_directories(m_folder / "A");
    fs::create_directories(m_folder / "B");
    // Every announced value is kept, because the final value alone could not show that the first
    // tag had been recorded and then replaced.
    std::vector<std::optional<BrowserTagNavigation>> recorded;
    QObject::connect(&m_state.tags(), &ObservableObject::changed, &m_state, [&](PropertyId id) {
        if (id == TagsProperty::browserTagNavigation) recorded.push_back(m_state.tags().browserTagNavigation());
    });
    const Uuid first = Uuid::random(), second = Uuid::random();
    const auto url = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString((m_folder / name).string())); };
    // No events run between the two calls, so the second request comes in before the test has
    // waited for the first.
    m_state.tags().filterBrowserByTag(first, url("A"));
    m_state.tags().filterBrowserByTag(second, url("B"));
    ASSERT_TRUE(navigated());
    // Runs the events still pending, so that a late record for the first tag would be in the list
    // before its size is checked.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded.front()->tagID, second);
    ASSERT_TRUE(loadsStarted(1));
    EXPECT_EQ(m_navigated, (std::vector<QUrl>{url("B")}));
}

TEST_F(AppStateTagsTest, TheFolderChoiceTakesTheFirstExistingFolder) {
    fs::create_directories(m_folder / "real");
    std::ofstream(m_folder / "file.txt") << "x";
    fs::create_directory_symlink(m_folder / "real", m_folder / "alias");
    const std::string real = fs::canonical(m_folder / "real").string();
    const auto path = [&](const char* name) { return (m_folder / name).string(); };
    // In the second row "gone" is missing and "file.txt" is no folder, so "alias" is taken, and
    // the result is the path it resolves to. In the last row the undecodable name is passed over
    // and the search goes on to "real".
    const struct {
        const char* what;
        std::vector<std::string> candidates;
        std::optional<std::string> chosen;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"missing, a file, then a link to a folder", {path("gone"), path("file.txt"), path("alias"), path("real")}, real},
        {"only missing", {path("gone"), ""}, std::nullopt},
        {"a name that is not UTF-8", {path("\xFF\xFE"), path("real")}, real},
    };
    // This folder is not created and no candidate lies in it, so a result can only come from the
    // candidate list.
    const fs::path elsewhere = m_folder / "elsewhere";
    for (const auto& c : cases) {
        const auto chosen = TagsState::chooseTaggedFolder(elsewhere, c.candidates, &TagsState::folderExists, {});
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->string()) : std::nullopt, c.chosen) << c.what;
    }

    std::stop_source stop;
    // The stop is requested before the call, so even an existing first candidate must give the
    // exception and not a folder.
    stop.request_stop();
    EXPECT_THROW(TagsState::chooseTaggedFolder(elsewhere, {path("real")}, &TagsState::folderExists, stop.get_token()),
                 CancellationError);
}

}  // namespace
}  // namespace tovrin
