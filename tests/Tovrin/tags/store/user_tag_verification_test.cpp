/*
 * Checks the tag store's view of files on disk: tests create real files in the fixture's scratch
 * folder, observe them as sources, then change the disk or the record and compare the answer. One
 * path runs from observing a source through the availability check to writing its result into the
 * source row, which happens only while the row still matches what was checked. Other tests page
 * through tagged sources, map sources to current paths in slices, and list folders into an
 * inventory. The change must come after the observation, since the stored source has to describe
 * the earlier state.
 */
#include "tests/Tovrin/tags/store/tag_store_fixture.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <unistd.h>

namespace tovrin {
namespace {

using test::TagStoreTest;

class UserTagVerificationTest : public TagStoreTest {};

UserTagSource::Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The four classifications on real files: each row prepares a tagged file,
// then changes the disk the way the case says.
TEST_F(UserTagVerificationTest, EveryClassificationOnRealFiles) {
    struct Case {
        const char* name;
        std::function<UserTagSource(TagStoreTest&)> prepare;  // the stored source, after the disk changed
        std::string status;
        std::optional<std::string> currentName;  // where it is found, below the scratch folder
    };
    // Observation happens here, before a row touches the disk, so the returned source keeps the
    // old path and size.
    const auto stored = [this](const std::string& name) { return observe(file(name)); };
    const std::vector<Case> cases = {
        {"untouched, a name that is not UTF-8", [&](TagStoreTest&) { return stored("Clips/caf\xe9.mov"); }, "current",
         "Clips/caf\xe9.mov"},
        {"renamed in its folder",
         [&](TagStoreTest&) {
             const auto source = stored("Clips/before.mov");
             fs::rename(source.path, m_dir / "Clips" / "after.mov");
             return source;
         },
         "current", "Clips/after.mov"},
        {"grown",
         [&](TagStoreTest&) {
             // The temporary stream closes at the end of this statement, so the four added bytes
             // are on disk before the check runs. The path still matches, and the size alone makes
             // the file "changed".
             const auto source = stored("Clips/grown.mov");
             std::ofstream(source.path, std::ios::app) << "more";
             return source;
         },
         "changed", "Clips/grown.mov"},
        {"deleted",
         [&](TagStoreTest&) {
             const auto source = stored("Clips/gone.mov");
             fs::remove(source.path);
             return source;
         },
         "missing", std::nullopt},
        {"deleted, no volume recorded",
         [&](TagStoreTest&) {
             auto source = stored("Clips/plain.mov");
             // With no volume recorded there is nothing to compare with the mounted set, and the
             // expected answer is "missing", not "offline".
             source.volumeIdentifier.reset();
             fs::remove(source.path);
             return source;
         },
         "missing", std::nullopt},
        {"deleted, known by its path",
         [&](TagStoreTest&) {
             const auto source = UserTagSource::observe(file("Clips/bypath.mov"), Uuid::random(), true,
                                                        InjectedVolumeFacts(std::vector<VolumeFacts>{}));
             fs::remove(source.path);
             return source;
         },
         "missing", std::nullopt},
        {"on a drive that is not connected",
         [&](TagStoreTest&) {
             auto source = stored("Clips/drive.mov");
             // This identifier is absent from the mounted set, which is what separates "offline"
             // from "missing". The path and bookmark are replaced too, so that neither leads back
             // to the real file made above.
             source.volumeIdentifier = bytesOf("7d0c1b2a-unplugged");
             source.path = "/media/unplugged/drive.mov";
             source.bookmark.reset();
             return source;
         },
         "offline", std::nullopt},
    };
    // Read once and shared by the rows. The fixture's own volume has to be in it, because the
    // deleted files were observed there and are expected as "missing" rather than "offline".
    const auto mounted = m_store->mountedVolumeIdentifiers();
    EXPECT_TRUE(mounted.contains(bytesOf(test::kVolumeUUID)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UserTagSource source = c.prepare(*this);
        const auto results = m_store->checkAvailability({source}, mounted);
        ASSERT_EQ(results.size(), 1u);
        // The stored source comes back unaltered even when the file was found under another name.
        // In the rename row it still says before.mov, while the current one says after.mov with
        // the same bookmark.
        EXPECT_EQ(results[0].stored, source);
        EXPECT_EQ(results[0].status, c.status);
        if (c.currentName) {
            ASSERT_TRUE(results[0].current);
            EXPECT_EQ(results[0].current->path, m_root + "/" + *c.currentName);
            EXPECT_EQ(results[0].current->bookmark, source.bookmark);
        } else {
            EXPECT_FALSE(results[0].current);
        }
    }
}

TEST_F(UserTagVerificationTest, ARecordedCheckNamesTheFolderWhereTheFileWasFound) {
    const UserTagSource source = tagged(observe(file("Clips/before.mov")), {tag("Sunset")});
    // Moving to a new folder, not just to a new name, makes the verified folder differ from the
    // recorded one.
    fs::create_directory(m_dir / "Clips" / "Sorted");
    fs::rename(source.path, m_dir / "Clips" / "Sorted" / "after.mov");
    const auto result = m_store->checkAvailability({source}, m_store->mountedVolumeIdentifiers()).at(0);
    ASSERT_EQ(result.status, "current");
    m_store->write([&](Connection& db) {
        // The last argument is the source the check started from; the write returns true because
        // the row still matches it.
        EXPECT_TRUE(UserTagStore::recordSourceCheck(db, result.status, std::nullopt, result.current->path, source));
    });
    EXPECT_EQ(value("SELECT status FROM user_tag_sources"), "current");
    EXPECT_EQ(value("SELECT verified_path FROM user_tag_sources"), m_root + "/Clips/Sorted/after.mov");
    EXPECT_EQ(value("SELECT verified_directory FROM user_tag_sources"), m_root + "/Clips/Sorted");
    // The recorded folder stays at Clips although the file was found in Clips/Sorted: a check
    // fills the verified columns and leaves the original location alone.
    EXPECT_EQ(value("SELECT directory_path FROM user_tag_sources"), m_root + "/Clips");
    EXPECT_NE(value("SELECT verified_at FROM user_tag_sources"), "NULL");
}

TEST_F(UserTagVerificationTest, AStaleCheckWritesNothingAndAnUnknownStatusIsRefused) {
    const UserTagSource source = tagged(observe(file("a.mov")), {tag("Sunset")});
    // Re-recorded after the check read it: another size.
    UserTagSource rerecorded = source;
    rerecorded.byteCount += 1;
    m_store->write([&](Connection& db) { UserTagStore::projectSourceColumns(db, rerecorded); });
    m_store->write([&](Connection& db) {
        // Passes the source as it was before the re-recording. One byte of difference in size is
        // enough for the result to be dropped, and the return value is how a caller learns of it.
        EXPECT_FALSE(UserTagStore::recordSourceCheck(db, "missing", std::nullopt, std::nullopt, source));
    });
    // IFNULL is needed because joining text with NULL in SQL gives NULL, which would hide the
    // status as well.
    EXPECT_EQ(value("SELECT status || ':' || IFNULL(verified_at, '-') FROM user_tag_sources"), "unverified:-");
    m_store->write([&](Connection& db) {
        try {
            // Uses the re-recorded source, which matches the row, so the refusal can only come
            // from the status and not from staleness.
            UserTagStore::recordSourceCheck(db, "lost", std::nullopt, std::nullopt, rerecorded);
            ADD_FAILURE() << "an unknown status was recorded";
        } catch (const UserTagError& error) {
            EXPECT_EQ(error.kind(), UserTagError::Kind::invalidSource);
        }
    });
    EXPECT_EQ(value("SELECT status FROM user_tag_sources"), "unverified");
}

TEST_F(UserTagVerificationTest, PagesHoldOnlySourcesWithAssignmentsInIdOrder) {
    const UserTag sunset = tag("Sunset");
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(tagged(observe(file("f" + std::to_string(i) + ".mov")), {sunset}).id.string());
    tagged(observe(file("untagged.mov")), {});
    // Ids are random, so the expected order is made by sorting their text, the same order the
    // pages follow.
    std::sort(ids.begin(), ids.end());
    const auto first = m_store->sourcesPage(std::nullopt, 3);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].id.string(), ids[0]);
    // The cursor is the last id already seen and is itself excluded: the first page holds ids 0 to
    // 2, the next 3 and 4, and a page after the last id is empty.
    const auto rest = m_store->sourcesPage(first.back().id.string(), 3);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[1].id.string(), ids[4]);
    EXPECT_TRUE(m_store->sourcesPage(rest.back().id.string(), 3).empty());
}

TEST(UserTagCurrentSources, SlicesAreAtMostFourOfEqualSize) {
    // The slice size is the count divided by four, rounded up, and the last slice takes the
    // remainder. So 101 gives 26, 26, 26 and 23, while 9 gives size 3 and needs only three slices.
    const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cases = {
        {0, {}}, {1, {1}}, {3, {1, 1, 1}}, {5, {2, 2, 1}}, {8, {2, 2, 2, 2}}, {9, {3, 3, 3}}, {101, {26, 26, 26, 23}}};
    for (const auto& [count, sizes] : cases) EXPECT_EQ(UserTagStore::currentSourceSliceSizes(count), sizes) << count;
}

TEST_F(UserTagVerificationTest, CurrentSourcesKeepUnchangedFilesAndTheEarliestOfASharedPath) {
    std::vector<UserTagSource> sources;
    for (int i = 0; i < 7; ++i) sources.push_back(observe(file("A/f" + std::to_string(i) + ".mov")));
    sources.push_back(observe(file("B/other.mov")));
    // Two records of one file, the later in another slice: the earlier wins.
    UserTagSource twin = sources[0];
    twin.id = Uuid::random();
    // The twin is the ninth source. Nine sources make slices of three, so it falls in the third
    // slice and its original in the first.
    sources.push_back(twin);
    std::ofstream(sources[3].path, std::ios::app) << "changed";
    fs::remove(sources[4].path);

    const auto all = m_store->currentSourcesByPath(sources, std::nullopt);
    // Nine records less the twin, the grown file and the deleted one leave six paths.
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(all.at(sources[0].path).id, sources[0].id);
    EXPECT_FALSE(all.contains(sources[3].path));
    EXPECT_FALSE(all.contains(sources[4].path));
    const auto inA = m_store->currentSourcesByPath(sources, std::set<std::string>{m_root + "/A"});
    EXPECT_EQ(inA.size(), 5u);
    EXPECT_FALSE(inA.contains(sources[7].path));
    // An empty set of folders admits nothing, unlike nullopt, which applies no folder filter.
    EXPECT_TRUE(m_store->currentSourcesByPath(sources, std::set<std::string>{}).empty());
    EXPECT_TRUE(m_store->currentSourcesByPath({}, std::nullopt).empty());

    // The map runs from path to id, and the earlier record of a shared path wins here too.
    const auto ids = m_store->currentPathsByID(sources);
    EXPECT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids.at(sources[0].path), sources[0].id);

    std::stop_source stop;
    // Stopping before the call makes the outcome certain: it throws instead of returning a partial
    // map.
    stop.request_stop();
    EXPECT_THROW(m_store->currentSourcesByPath(sources, std::nullopt, stop.get_token()), CancellationError);
}

TEST_F(UserTagVerificationTest, TheInventoryListsHiddenNamesAndFollowsNoLinks) {
    const std::string a = folder("A");
    const std::string clip = file("A/clip.mov");
    const std::string hidden = file("A/.hidden.mov");
    fs::create_directory(m_dir / "A" / "sub");
    fs::create_symlink(clip, m_dir / "A" / "link.mov");
    // A named pipe blocks a plain open for reading until a writer appears, so an entry like this
    // must be classified without opening it.
    ASSERT_EQ(::mkfifo((m_dir / "A" / "pipe").c_str(), 0600), 0);
    const std::string missing = m_root + "/missing";

    const auto listed = UserTagStore::listFolder(a);
    // Collected in a map because a file system promises no order for folder entries.
    std::map<std::string, bool> regular;
    for (const auto& entry : listed) regular[entry.path] = entry.isRegularFile;
    EXPECT_EQ(regular, (std::map<std::string, bool>{{clip, true}, {hidden, true}, {a + "/link.mov", false},
                                                     {a + "/pipe", false}, {a + "/sub", false}}));

    const auto observe = [this](const std::string& path) { return m_store->observeNewSource(path); };
    // The missing folder comes first in the list: it adds no entries, does not stop the build, and
    // still counts among the directories.
    const auto inventory = UserTagSource::DirectoryInventory::build({missing, a}, UserTagStore::listFolder, true,
                                                                    observe, true, {});
    EXPECT_EQ(inventory.directories, (std::set<std::string>{missing, a}));
    // The link is observed as the file it leads to; only real regular files count as paths.
    std::multiset<std::string> paths;
    // A multiset keeps the clip twice, once for itself and once through the link. The pipe and the
    // subfolder give no source.
    for (const auto& source : inventory.sources) paths.insert(source.path);
    EXPECT_EQ(paths, (std::multiset<std::string>{clip, clip, hidden}));
    EXPECT_EQ(inventory.regularPaths, (std::set<std::string>{clip, hidden}));

    // With sources turned off, the regular paths are still gathered from the listing.
    const auto withoutSources =
        UserTagSource::DirectoryInventory::build({a}, UserTagStore::listFolder, false, observe, true, {});
    EXPECT_TRUE(withoutSources.sources.empty());
    EXPECT_EQ(withoutSources.regularPaths, (std::set<std::string>{clip, hidden}));

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(UserTagSource::DirectoryInventory::build({a}, UserTagStore::listFolder, true, observe, true,
                                                          stop.get_token()),
                 CancellationError);
}

}  // namespace
}  // namespace tovrin
