/*
 * Builds an application state over a temporary folder and a tag database that the tests can also
 * write to directly. The constructor writes the media file and hands the state a factory for the
 * same database file and volume facts that store() uses. A test adds tags and Moments as rows,
 * calls loadRanges() to bring them into the state, acts on the widgets, and reads the outcome back
 * through moments().
 */
#pragma once
// A state over a real tag database with one tagged file, Clips/a.mov, for
// the viewer chrome's widget tests: its Moments written directly, read back
// from the store, and loaded as the viewer's tagged ranges.

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/tags/store/user_tag_store.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tovrin::test {

// The using declarations make these row helpers public here, so the fixture below can call them
// without deriving from the store's own test class.
struct ChromeTagRows : TagStoreTest {
    using TagStoreTest::insertAssignment;
    using TagStoreTest::insertSource;
    using TagStoreTest::insertTag;
};

class ViewerChromeTest : public ::testing::Test {
protected:
    ViewerChromeTest() {
        useFixedFontAndLocale();
        std::filesystem::create_directories(m_clips);
        std::ofstream(m_media) << "a small stand-in for a movie";
        std::filesystem::create_directories(m_tagFile.parent_path());
        // Must be set before makeState(), so that the state works on the test's file. The lambda
        // holds its own copies of the path and the volumes pointer.
        m_services.inputs.makeUserTagStore = [file = m_tagFile, volumes = m_volumes] {
            return UserTagStore::open(file, volumes);
        };
        m_state = m_services.makeState();
    }

    UserTag addTag(const std::string& name) {
        const UserTag made{Uuid::random(), UserTagName::make(name), 700'000'000, 700'000'000};
        store()->write([&](Connection& db) { ChromeTagRows::insertTag(db, made); });
        return made;
    }
    // The first call also writes the source row for the media file. Later calls reuse m_source, so
    // every Moment a test adds hangs on one source.
    void addMoment(const UserTag& tag, const MomentInterval& range) {
        if (!m_source) {
            m_source = UserTagSource::observe(m_media.string(), Uuid::random(), true, *m_volumes);
            store()->write([&](Connection& db) { ChromeTagRows::insertSource(db, *m_source); });
        }
        store()->write([&](Connection& db) {
            ChromeTagRows::insertAssignment(db, {tag.id, {m_source->id, UserTagExtent::range(range)}, 700'000'100});
        });
    }
    // Assignments without an interval are skipped, and the result is sorted, so tests can compare
    // it without regard to row order.
    std::vector<MomentInterval> moments(const UserTag& tag) {
        std::vector<MomentInterval> out;
        for (const UserTagAssignment& a : store()->archive().assignments)
            if (a.tagID == tag.id && a.target.extent.interval()) out.push_back(*a.target.extent.interval());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::shared_ptr<UserTagStore> store() {
        if (!m_store) m_store = UserTagStore::open(m_tagFile, m_volumes);
        return m_store;
    }
    // ASSERT_TRUE returns from this function only. After a timeout the calling test goes on with
    // its ranges not loaded, though it is already marked as failed.
    void loadRanges() {
        m_state->tags().loadViewerTagRanges(m_media, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_state->tags().isLoadingViewerTagRanges(); }, test::eventWaitMs()));
    }
    // Waits for the tag controller's running change (and its verification) to end.
    bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, test::eventWaitMs()); }

    // Members are initialised in this order, and the paths below are derived from the folder, so
    // it must come first. It is also destroyed last, after the stores and the state that use files
    // in it.
    TempFolder m_folder;
    // canonical() resolves links and needs an existing path, so it is applied to the folder and
    // not to Clips, which the constructor creates only later.
    std::filesystem::path m_clips = std::filesystem::canonical(m_folder.path()) / "Clips";
    std::filesystem::path m_media = m_clips / "a.mov";
    std::filesystem::path m_tagFile = m_folder / "tags" / UserTagStore::kFileName;
    std::shared_ptr<InjectedVolumeFacts> m_volumes = volumeAt(m_folder.path(), true);
    AppStateServices m_services{m_folder / "support", m_folder / "config",
                                {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    // Declared after m_services, so the state is gone before the services that made it.
    std::unique_ptr<AppState> m_state;
    std::shared_ptr<UserTagStore> m_store;
    std::optional<UserTagSource> m_source;
};

}  // namespace tovrin::test
