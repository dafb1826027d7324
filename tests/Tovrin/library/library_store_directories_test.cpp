/*
 * Exercises how the library store keeps monitored folders and what hangs on them: evidence of
 * identity, capability switches, paused processing, availability and the move to a new path. Every
 * test starts with an empty store from SetUp, writes with fixed times and reads the result back as
 * records or as raw SQL text. Functions called on LibraryStore itself take a Connection, so they
 * run inside a read or write callback and hand results out through captured variables. The raw
 * queries often have no WHERE clause, because they count on the rows that the same test has
 * written.
 */
#include "library_test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace tovrin {
namespace {

using test::at;
using test::expectStoreError;
using test::bytes;
using test::CountingGenerator;
using test::rows;
using test::scalar;
using Kind = LibraryStoreError::Kind;
using Rows = std::vector<std::vector<std::string>>;

// Runs on the file-backed store and the in-memory one alike.
class LibraryDirectories : public ::testing::TestWithParam<bool> {
protected:
    // A parameter of false opens a database file inside dir, true opens one in memory. Opening
    // here instead of in a constructor lets GetParam choose the store for the running test.
    void SetUp() override {
        store.emplace(GetParam() ? LibraryStore::openInMemory() : LibraryStore::open(dir.file("library.sqlite")));
    }
    // Being a member, this name hides test::at inside the fixture and its tests, which is why t1
    // and t2 below spell out the namespace. The result is empty when no folder is recorded at the
    // path.
    std::optional<LibraryMonitoredDirectory> at(const std::string& path) const {
        std::optional<LibraryMonitoredDirectory> d;
        store->read([&](Connection& db) { d = LibraryStore::monitoredDirectoryAtPath(db, path); });
        return d;
    }
    // The value comes back as text whatever its column type, so counts are compared with strings
    // such as "3".
    std::string sql(const std::string& query) const {
        std::string out;
        store->read([&](Connection& db) { out = scalar(db, query); });
        return out;
    }

    // Must stay declared before the store: members are destroyed in reverse order, so the database
    // closes before its directory object goes away.
    test::TempDir dir;
    std::optional<LibraryStore> store;
    // Both times carry a fraction of a second, so the checks on stored text would fail if
    // milliseconds were dropped.
    const SystemTime t1 = test::at("2025-03-01 09:05:07.250");
    const SystemTime t2 = test::at("2025-03-02 10:00:00.500");
};

// Registering a known path again merges instead of replacing. The first call stores only a
// bookmark and the second offers all four values, so "old-bm" stays while volume, file identifier
// and relative path are filled in.
TEST_P(LibraryDirectories, RegisteringFillsOnlyMissingEvidence) {
    CountingGenerator generator;
    const std::string id = store->registerMonitoredDirectory("/media/Clips", {bytes("old-bm"), {}, {}, std::nullopt}, t1,
                                                             generator.make());
    EXPECT_EQ(generator.calls, 1);
    // The pattern is a lowercase version 4 UUID: the third group starts with 4 and the fourth with
    // 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
    // Moves the folder off its initial state, so that a second registration resetting it to
    // available would show up below.
    store->setDirectoryAvailability(id, LibraryDirectoryAvailability::missing);

    const std::string again = store->registerMonitoredDirectory(
        "/media/Clips", {bytes("new-bm"), bytes("vol"), bytes("ino"), "Clips"}, t2, generator.make());
    EXPECT_EQ(again, id);
    // Still one call: a path that already has a record keeps its ID, and no new one is drawn from
    // the generator.
    EXPECT_EQ(generator.calls, 1);
    const auto d = at("/media/Clips");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bookmark, bytes("old-bm"));
    EXPECT_EQ(d->volumeIdentifier, bytes("vol"));
    EXPECT_EQ(d->fileResourceIdentifier, bytes("ino"));
    EXPECT_EQ(d->volumeRelativePath, "Clips");
    EXPECT_EQ(d->firstEnabledAt, t1);
    // Registration does not count as an observation, even when repeated at t2. Relinking, tested
    // further down, does set this time.
    EXPECT_EQ(d->lastObservedAt, std::nullopt);
    EXPECT_EQ(d->availability, LibraryDirectoryAvailability::missing);
    EXPECT_EQ(d->schemaVersion, 1);
    EXPECT_EQ(sql("SELECT first_enabled_at FROM monitored_directories"), "2025-03-01 09:05:07.250");
}

// Switching a capability registers the folder when its path is new and otherwise reuses its ID.
// The switch lives in one row per folder and capability, which is updated in place.
TEST_P(LibraryDirectories, CapabilitiesSwitchInPlaceAndKeepTheirConfiguration) {
    // Even switching off creates both rows: the folder as available, and the capability as
    // disabled with configuration version 1 and no configuration.
    const std::string id = store->setCapability("transcription", false, "/media/New", {}, t1);
    auto d = at("/media/New");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->availability, LibraryDirectoryAvailability::available);
    EXPECT_EQ(d->firstEnabledAt, t1);
    // In SQL, joining text with NULL gives NULL, so without coalesce the whole string would be
    // lost instead of ending in NULL.
    EXPECT_EQ(sql("SELECT enabled || '/' || configuration_version || '/' || coalesce(configuration_json, 'NULL')"
                  " FROM directory_capabilities"),
              "0/1/NULL");
    // A configuration changed elsewhere survives switching on again.
    store->write([](Connection& db) {
        // No WHERE clause is needed, as a single capability row exists so far. Version 4 differs
        // from the initial 1, so a reset would be noticed.
        db.execute("UPDATE directory_capabilities SET configuration_version = 4, configuration_json = x'7b7d'");
    });
    EXPECT_EQ(store->setCapability("transcription", true, "/media/New", {}, t2), id);
    // Only the switch and the update time change, to 1 and t2. The version and the blob, shown
    // through hex, are those written directly above.
    EXPECT_EQ(sql("SELECT enabled || '/' || configuration_version || '/' || hex(configuration_json) || '/' || updated_at"
                  " FROM directory_capabilities"),
              "1/4/7B7D/2025-03-02 10:00:00.500");

    // Adds three rows to the transcription one, four in all. Alpha is written last but expected
    // first in the projections, which shows the order by path, and it is listed although it is
    // disabled.
    store->setCapability("visual-search", true, "/media/New", {}, t2);
    store->setCapability("visual-search", true, "/media/Other", {}, t2);
    store->setCapability("visual-search", false, "/media/Alpha", {}, t2);
    const auto projections = store->capabilityProjections("visual-search");
    ASSERT_EQ(projections.size(), 3u);
    EXPECT_EQ(projections[0].directory.canonicalPath, "/media/Alpha");
    EXPECT_FALSE(projections[0].enabled);
    EXPECT_EQ(projections[1].directory, *at("/media/New"));
    EXPECT_TRUE(projections[1].enabled);
    // The same folder has version 4 for transcription: a configuration belongs to the pair of
    // folder and capability, not to the folder.
    EXPECT_EQ(projections[1].configurationVersion, 1);
    EXPECT_EQ(store->enabledDirectoryPaths("visual-search"), (std::set<std::string>{"/media/New", "/media/Other"}));
    EXPECT_EQ(store->enabledDirectoryPaths("transcription"), (std::set<std::string>{"/media/New"}));
    // A well-formed but unknown identifier yields an empty set, whereas an empty identifier is an
    // error, as the next test shows.
    EXPECT_TRUE(store->enabledDirectoryPaths("unknown-capability").empty());

    store->read([&](Connection& db) {
        const auto states = LibraryStore::capabilityStates(db, "/media/New");
        EXPECT_EQ(states, (std::vector<LibraryDirectoryCapabilityState>{
                              {"transcription", true, 4, LibraryDirectoryAvailability::available},
                              {"visual-search", true, 1, LibraryDirectoryAvailability::available}}));
        EXPECT_TRUE(LibraryStore::capabilityStates(db, "/media/Unknown").empty());
        std::vector<std::string> enabled;
        // New has two enabled capabilities yet must appear once, and Alpha, whose only capability
        // is off, must not appear.
        for (const auto& folder : LibraryStore::directoriesWithEnabledCapabilities(db)) enabled.push_back(folder.canonicalPath);
        EXPECT_EQ(enabled, (std::vector<std::string>{"/media/New", "/media/Other"}));
    });

    store->removeCapability("visual-search", "/media/New");
    // Removing from a path that is not monitored is accepted and changes nothing. The four rows
    // therefore drop by one to three, Alpha's disabled row among them.
    store->removeCapability("visual-search", "/media/NotMonitored");
    EXPECT_EQ(store->enabledDirectoryPaths("visual-search"), (std::set<std::string>{"/media/Other"}));
    EXPECT_EQ(sql("SELECT count(*) FROM directory_capabilities"), "3");
}

// Bad arguments are refused before anything is generated or stored. Where both are wrong the path
// is reported first: an empty capability with "/media/" gives invalidAbsolutePath, and with the
// valid "/media" it gives invalidIdentifier. Relative paths, a trailing slash and ".." components
// all count as invalid.
TEST_P(LibraryDirectories, ArgumentsAreCheckedBeforeTheDatabase) {
    CountingGenerator generator;
    expectStoreError(Kind::invalidAbsolutePath, [&] { store->registerMonitoredDirectory("media", {}, t1, generator.make()); });
    expectStoreError(Kind::invalidAbsolutePath, [&] { store->setCapability("", true, "/media/", {}, t1); });
    expectStoreError(Kind::invalidIdentifier, [&] { store->setCapability("", true, "/media", {}, t1); });
    expectStoreError(Kind::invalidAbsolutePath, [&] { store->removeCapability("", "/a/../b"); });
    expectStoreError(Kind::invalidIdentifier, [&] { store->removeCapability("", "/a"); });
    expectStoreError(Kind::invalidIdentifier, [&] { store->setDirectoryAvailability("", LibraryDirectoryAvailability::offline); });
    expectStoreError(Kind::invalidIdentifier, [&] { store->capabilityProjections(""); });
    expectStoreError(Kind::invalidIdentifier, [&] { store->enabledDirectoryPaths(""); });
    expectStoreError(Kind::invalidIdentifier, [&] { store->setProcessingPaused("", true, t1); });
    expectStoreError(Kind::invalidIdentifier, [&] { store->isProcessingPaused(""); });
    EXPECT_EQ(generator.calls, 0);
    EXPECT_EQ(sql("SELECT count(*) FROM monitored_directories"), "0");
}

// A capability without a control row reads as not paused. Resuming keeps the row and updates it,
// hence a count of 1 with the time t2 at the end.
TEST_P(LibraryDirectories, ProcessingPausesPerCapability) {
    EXPECT_FALSE(store->isProcessingPaused("visual-search"));
    store->setProcessingPaused("visual-search", true, t1);
    EXPECT_TRUE(store->isProcessingPaused("visual-search"));
    EXPECT_FALSE(store->isProcessingPaused("transcription"));
    store->setProcessingPaused("visual-search", false, t2);
    EXPECT_FALSE(store->isProcessingPaused("visual-search"));
    EXPECT_EQ(sql("SELECT count(*) || '/' || max(updated_at) FROM intelligence_capability_controls"),
              "1/2025-03-02 10:00:00.500");
}

// A stored volume must match, and without one nothing is checked. After that a stored file
// identifier decides alone, so a matching one passes even with the path "elsewhere". Only without
// a stored file identifier must a stored relative path match.
TEST_P(LibraryDirectories, RelinkingNeedsTheRecordedIdentity) {
    struct Case {
        const char* label;
        // The stored evidence starts with the bookmark, the found evidence with the volume. The
        // initializers below are therefore shifted by one place against each other.
        LibraryDirectoryRegistration stored;
        FilesystemResourceIdentityEvidence found;
        bool passes;
    };
    const Case cases[] = {
        {"no stored volume: anything passes", {}, {bytes("other"), std::nullopt, std::nullopt}, true},
        {"same volume and file", {{}, bytes("v"), bytes("ino"), "A"}, {bytes("v"), bytes("ino"), "elsewhere"}, true},
        {"other volume", {{}, bytes("v"), bytes("ino"), "A"}, {bytes("w"), bytes("ino"), "A"}, false},
        {"other file", {{}, bytes("v"), bytes("ino"), "A"}, {bytes("v"), bytes("ino2"), "A"}, false},
        {"file identifier missing though paths agree", {{}, bytes("v"), bytes("ino"), "A"}, {bytes("v"), std::nullopt, "A"}, false},
        {"no stored file: paths agree", {{}, bytes("v"), {}, "A"}, {bytes("v"), bytes("x"), "A"}, true},
        {"no stored file: paths differ", {{}, bytes("v"), {}, "A"}, {bytes("v"), bytes("x"), "B"}, false},
        {"no stored file: path missing", {{}, bytes("v"), {}, "A"}, {bytes("v"), bytes("x"), std::nullopt}, false},
        {"only a stored volume", {{}, bytes("v"), {}, {}}, {bytes("v"), std::nullopt, std::nullopt}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one store, so each gets its own numbered pair of paths, from1 with to1
        // and so on, and cannot collide with an earlier move.
        const std::string from = "/media/from" + std::to_string(++n);
        const std::string to = "/media/to" + std::to_string(n);
        const std::string id = store->registerMonitoredDirectory(from, c.stored, t1);
        try {
            // Every other case through the store's own write, which tells whether it checked.
            if (n % 2) {
                // The result tells whether there was an identity to check, not whether the move
                // worked: the first case moves its folder and still returns false. Both routes
                // meet passing and refused cases, as 1 and 9 pass here while 3, 5 and 7 throw.
                EXPECT_EQ(store->relocateMonitoredDirectory(from, c.found, to, bytes("new-bm"), t2),
                          c.stored.volumeIdentifier.has_value());
            } else {
                store->write([&](Connection& db) {
                    EXPECT_EQ(LibraryStore::relinkMonitoredDirectory(db, from, c.found, to, bytes("new-bm"), t2), id);
                });
            }
            // Reached only when nothing was thrown, so a case that should have been refused is
            // reported here.
            EXPECT_TRUE(c.passes) << "relinked";
        } catch (const LibraryStoreError& error) {
            EXPECT_FALSE(c.passes) << error.what();
            EXPECT_EQ(error.kind(), Kind::unverifiedDirectoryIdentity);
        }
        const auto moved = at(to);
        // A refused move must leave the record at its old path and create none at the new one.
        if (!c.passes) {
            EXPECT_FALSE(moved);
            EXPECT_TRUE(at(from));
            continue;
        }
        ASSERT_TRUE(moved);
        EXPECT_FALSE(at(from));
        // The folder keeps its ID but becomes offline, and takes over the found evidence. In the
        // second case the relative path changes from "A" to "elsewhere".
        EXPECT_EQ(moved->directoryID, id);
        EXPECT_EQ(moved->availability, LibraryDirectoryAvailability::offline);
        EXPECT_EQ(moved->lastObservedAt, t2);
        EXPECT_EQ(moved->bookmark, bytes("new-bm"));
        EXPECT_EQ(moved->volumeIdentifier, c.found.volumeIdentifier);
        EXPECT_EQ(moved->fileResourceIdentifier, c.found.fileResourceIdentifier);
        EXPECT_EQ(moved->volumeRelativePath, c.found.volumeRelativePath);
    }
    // No folder at the recorded path, or a new path some other folder has.
    store->registerMonitoredDirectory("/media/taken", {}, t1);
    store->registerMonitoredDirectory("/media/mover", {}, t1);
    // An unknown source path is reported as an unverified identity, not as a missing directory.
    expectStoreError(Kind::unverifiedDirectoryIdentity, [&] {
        store->write([&](Connection& db) {
            LibraryStore::relinkMonitoredDirectory(db, "/media/nowhere", {bytes("v"), {}, {}}, "/media/x", {}, t2);
        });
    });
    // The mover has no stored evidence, so the identity check lets it through and the database
    // itself rejects the occupied path.
    EXPECT_THROW(store->write([&](Connection& db) {
        LibraryStore::relinkMonitoredDirectory(db, "/media/mover", {bytes("v"), {}, {}}, "/media/taken", {}, t2);
    }),
                 DatabaseError);
    // A successful move would have set this to offline, so it also shows that no part of the
    // update was kept.
    EXPECT_EQ(at("/media/mover")->availability, LibraryDirectoryAvailability::available);
    expectStoreError(Kind::invalidAbsolutePath,
                     [&] { store->relocateMonitoredDirectory("media/mover", {bytes("v"), {}, {}}, "/media/y", {}, t2); });
    EXPECT_TRUE(at("/media/mover"));
}

TEST_P(LibraryDirectories, AvailabilityIsRecordedAndUnknownTextReadsAsMissing) {
    const std::string id = store->setCapability("transcription", true, "/media/A", {}, t1);
    store->setDirectoryAvailability(id, LibraryDirectoryAvailability::denied);
    // An unknown ID is ignored: it raises no error, and the folder set to denied just before stays
    // denied.
    store->setDirectoryAvailability("no-such-folder", LibraryDirectoryAvailability::offline);
    EXPECT_EQ(at("/media/A")->availability, LibraryDirectoryAvailability::denied);
    store->write([](Connection& db) {
        // Lifts the CHECK constraints on this connection so that a value outside the known set can
        // be stored, then restores them for later writes.
        db.execute("PRAGMA ignore_check_constraints = ON");
        db.execute("UPDATE monitored_directories SET availability = 'archived'");
        db.execute("PRAGMA ignore_check_constraints = OFF");
    });
    store->read([](Connection& db) {
        const auto states = LibraryStore::capabilityStates(db, "/media/A");
        // Stops the callback before the index below could reach into an empty vector.
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0].availability, LibraryDirectoryAvailability::missing);
    });
}

// The lambda turns the parameter into a readable suffix for the test name, File for false and
// InMemory for true.
INSTANTIATE_TEST_SUITE_P(FileAndMemory, LibraryDirectories, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InMemory" : "File"; });

}  // namespace
}  // namespace tovrin
