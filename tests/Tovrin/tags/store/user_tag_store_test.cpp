/*
 * Exercises opening, migrating, loading and editing the tag database, mostly by writing rows with
 * plain SQL and then looking at what the store makes of them. Opening runs the outstanding
 * migrations and fills in assignments whose columns are missing, so tests that prepare an older or
 * incomplete file have to reopen the store before they look. Loading decodes each row strictly and
 * checks the archive as a whole, while the filters narrow only sources and assignments. Edits and
 * restores are stricter about paths than loading is. The store and database path come from the
 * fixture, and tests with several cases rebuild the database where one case would disturb the
 * next.
 */
#include "tests/Tovrin/tags/store/tag_store_fixture.h"

#include <functional>

namespace tovrin {
namespace {

using test::TagStoreTest;

// In the order they are applied. The tests below cut this list at a position to say which
// migrations an older file already has and which are still due.
const std::vector<std::string> kMigrations = {"v1-user-tags", "v2-user-tag-authorship-dates", "v3-user-tag-columns"};

// Adds a way to write rows the schema itself would refuse, which the store's own connection cannot
// be used for.
class UserTagStoreTest : public TagStoreTest {
protected:
    // A second connection with the checks off, to damage rows as a broken writer would.
    void damage(const std::string& text) const {
        // Without foreign keys a row may name a tag or source that does not exist, and an id can
        // be changed while other rows still refer to it.
        DatabaseOptions options;
        options.foreignKeys = false;
        Connection raw = Connection::open(m_database, options);
        // Lifts the CHECK constraints for this connection only, so the store's own connections
        // keep theirs.
        raw.execute("PRAGMA ignore_check_constraints = ON");
        raw.execute(text);
    }
};

// Distinguishes what the latest opening ran from what the file has recorded: a second opening runs
// nothing, yet still finds all three names.
TEST_F(UserTagStoreTest, AFreshFileGetsTheThreeMigrationsOnceWithEveryIndex) {
    EXPECT_EQ(m_store->appliedMigrations(), kMigrations);
    reopen();
    EXPECT_TRUE(m_store->appliedMigrations().empty());
    EXPECT_EQ(m_store->recordedMigrations(), kMigrations);
    // A query works without its index and is merely slower, so a lost index would go unnoticed
    // unless it is looked up by name.
    for (const char* index :
         {"user_tag_assignments_source", "user_tag_sources_directory", "user_tag_sources_path",
          "user_tag_sources_identity", "user_tag_assignments_tag_time", "user_tag_sources_summary",
          "user_tag_assignments_summary", "user_tag_assignments_unprojected"})
        EXPECT_EQ(value(std::string("SELECT type FROM sqlite_schema WHERE name = '") + index + "'"), "index") << index;
    EXPECT_EQ(value("SELECT type FROM sqlite_schema WHERE name = 'user_tag_redirects'"), "table");
}

// Files an earlier version left: only the first one or two migrations, the
// sources as payload JSON only.
TEST_F(UserTagStoreTest, AnOlderFileMigratesWithBackfillAndLosesNoTag) {
    // Both starting points have to end in the same state, because the first migration alone
    // already holds payloads and extents as JSON.
    for (const std::size_t earlier : {1u, 2u}) {
        SCOPED_TRACE(earlier);
        removeDatabase();
        {
            // Opening the writer by itself does not migrate, which lets the file stop after the
            // given number of migrations. The inner scope closes it before the rows are inserted
            // and the store reopens.
            auto writer = UserTagStore::openWriter(m_database);
            writer->write([&](Connection& db) { UserTagStore::makeMigrator(earlier).migrate(db); });
        }
        // A source an earlier version recorded without a bookmark or any identity evidence.
        const std::string path = file("Clips/Beach.MOV");
        // Observed without a bookmark and with no known volume. The two resets below also remove
        // what the observation derives from the path alone, leaving a source with no identity
        // evidence.
        UserTagSource source =
            UserTagSource::observe(path, Uuid::random(), false, InjectedVolumeFacts(std::vector<VolumeFacts>{}));
        source.volumeIdentifier.reset();
        source.volumeRelativePath.reset();
        const Uuid roadTrip = Uuid::random(), sunset = Uuid::random();
        {
            DatabaseOptions options;
            Connection db = Connection::open(m_database, options);
            db.execute("INSERT INTO user_tags (id, name, name_key) VALUES ('" + roadTrip.string() +
                       "', 'Road Trip', 'road trip'), ('" + sunset.string() + "', 'Sunset', 'sunset')");
            // Only id and payload are written, as the columns for path, size and the rest do not
            // exist before the third migration.
            Statement insert = db.prepare("INSERT INTO user_tag_sources (id, payload) VALUES (?, ?)");
            const std::string payload = json::encodeCompact(encodeUserTagSource(source));
            insert.bind(1, source.id.string()).bindBlob(2, payload.data(), payload.size());
            insert.step();
            const auto extentText = [](const UserTagExtent& e) { return json::encodeCompact(encodeUserTagExtent(e)); };
            // Fractional on purpose of the comparison below: 1.5 and 4 have to come back from JSON
            // as the numbers 1.5 and 4.0.
            const UserTagExtent range = UserTagExtent::range(MomentInterval(1.5, 4));
            // The key for a whole file is the fixed word file, and for a range it is computed from
            // the bounds. Both rows also carry the extent as JSON, from which the migration fills
            // the new columns.
            db.execute("INSERT INTO user_tag_assignments (tag_id, source_id, extent_key, extent) VALUES ('" +
                       roadTrip.string() + "', '" + source.id.string() + "', 'file', '" +
                       extentText(UserTagExtent::wholeFile()) + "'), ('" + sunset.string() + "', '" +
                       source.id.string() + "', '" + range.storageKey() + "', '" + extentText(range) + "')");
            db.execute("INSERT INTO user_tag_aliases (name_key, tag_id) VALUES ('trip', '" + roadTrip.string() + "')");
        }

        reopen();
        // With one earlier migration the reopening runs the last two, and with two it runs just
        // the third.
        EXPECT_EQ(m_store->appliedMigrations(), std::vector<std::string>(kMigrations.begin() + long(earlier), kMigrations.end()));
        const std::string row = "SELECT %s FROM user_tag_sources WHERE id = '" + source.id.string() + "'";
        // Puts a column name into the query in place of the marker. This is plain text
        // replacement, as a column name cannot be bound as a parameter.
        const auto column = [&](const char* name) {
            std::string query = row;
            query.replace(query.find("%s"), 2, name);
            return value(query);
        };
        EXPECT_EQ(column("path"), path);
        // The folder is derived from the path in the payload, which never stored it by itself.
        EXPECT_EQ(column("directory_path"), m_root + "/Clips");
        for (const char* none : {"bookmark", "volume_identifier", "file_resource_identifier", "volume_relative_path",
                                 "duration_seconds", "verified_at", "verified_path", "verified_directory"})
            EXPECT_EQ(column(none), "NULL") << none;
        // No check is on record for a migrated row, so it starts unverified and its check columns
        // stay NULL.
        EXPECT_EQ(column("status"), "unverified");
        // The kind is recognised although the file's extension is written in capitals.
        EXPECT_EQ(column("media_kind"), "video");
        EXPECT_EQ(column("byte_count"), "5");
        // Joining text with NULL gives NULL in SQL, so the missing bounds are replaced by a dash.
        // Otherwise the whole result would be NULL and would not show which part was absent.
        EXPECT_EQ(value("SELECT target_kind || ':' || IFNULL(start_seconds, '-') || ':' || IFNULL(end_seconds, '-') "
                        "FROM user_tag_assignments WHERE tag_id = '" + roadTrip.string() + "'"),
                  "file:-:-");
        EXPECT_EQ(value("SELECT target_kind || ':' || start_seconds || ':' || end_seconds "
                        "FROM user_tag_assignments WHERE tag_id = '" + sunset.string() + "'"),
                  "range:1.5:4.0");

        const UserTagArchive archive = load();
        ASSERT_EQ(archive.tags.size(), 2u);
        // The dates migration 2 adds read back as the reference date itself.
        EXPECT_EQ(archive.tags[0].createdAt, 0);
        EXPECT_EQ(archive.tags[0].updatedAt, 0);
        // The source read back from the columns equals the one that went in as a payload, so the
        // backfill neither lost nor invented a field.
        EXPECT_EQ(archive.sources, std::vector<UserTagSource>{source});
        ASSERT_EQ(archive.assignments.size(), 2u);
        EXPECT_EQ(archive.assignments[0].assignedAt, 0);
        EXPECT_EQ(archive.aliases.at("trip"), roadTrip);
    }
}

// A migration takes effect completely or not at all, so a file that fails can still be opened by
// whatever could read it before.
TEST_F(UserTagStoreTest, AFailedColumnMigrationLeavesTheOlderFileAsItWas) {
    removeDatabase();
    UserTagStore::openWriter(m_database)->write([&](Connection& db) {
        UserTagStore::makeMigrator(2).migrate(db);
        // The third migration has to read this payload to fill its columns, so text that is not
        // JSON makes it fail after the first two have succeeded.
        db.execute("INSERT INTO user_tag_sources (id, payload) VALUES ('" + Uuid::random().string() + "', 'not json')");
    });
    EXPECT_THROW(reopen(), MigrationError);
    DatabaseOptions options;
    // Opened directly, since opening through the store would try the failing migration again.
    Connection db = Connection::open(m_database, options);
    EXPECT_EQ(UserTagStore::makeMigrator().appliedNames(db), std::vector<std::string>(kMigrations.begin(), kMigrations.begin() + 2));
    // The added columns are gone as well, not just the record of the migration, so the schema
    // change was rolled back with the data.
    EXPECT_EQ(db.tableColumns("user_tag_sources"), (std::vector<std::string>{"id", "payload"}));
}

// Covers rows that appear after the migrations have run, such as those of a writer that fills in
// the JSON extent but not the newer columns.
TEST_F(UserTagStoreTest, RepairProjectsAssignmentsWithoutATargetKindAtTheNextOpening) {
    const UserTag sunset = tag("Sunset");
    const UserTagSource source = tagged(observe(file("a.mov")), {sunset}, MomentInterval(2, 8));
    // The JSON extent stays in place, and it is the source the repair works from.
    sql("UPDATE user_tag_assignments SET target_kind = NULL, start_seconds = NULL, end_seconds = NULL");
    reopen();
    // No migration ran, so the values below come from the repair that each opening does.
    EXPECT_TRUE(m_store->appliedMigrations().empty());
    EXPECT_EQ(value("SELECT target_kind || ':' || start_seconds || ':' || end_seconds FROM user_tag_assignments"),
              "range:2.0:8.0");
    EXPECT_EQ(load().assignments.at(0).target.extent, UserTagExtent::range(MomentInterval(2, 8)));
    // The repair returns how many rows it filled in, so zero here means the opening left nothing
    // to do.
    m_store->write([](Connection& db) { EXPECT_EQ(UserTagStore::repairUnprojectedAssignments(db), 0u); });
    (void)source;
}

// A damaged row fails the whole load instead of being skipped, because a skipped row would look
// like a tag the user never set.
TEST_F(UserTagStoreTest, RowsThatDoNotDecodeFailTheLoadWithTheirError) {
    // Builds a test for one kind of error. The other predicates look at the type alone, since
    // their errors come from the row decoder, the interval and the JSON reader.
    const auto tagError = [](UserTagError::Kind kind) {
        return [kind](const std::exception& e) {
            const auto* error = dynamic_cast<const UserTagError*>(&e);
            return error && error->kind() == kind;
        };
    };
    const auto decoding = [](const std::exception& e) { return dynamic_cast<const UserTagRowDecodingError*>(&e) != nullptr; };
    const auto interval = [](const std::exception& e) { return dynamic_cast<const MomentIntervalError*>(&e) != nullptr; };
    const auto badJson = [](const std::exception& e) { return dynamic_cast<const json::DecodingError*>(&e) != nullptr; };
    const std::string sources = "UPDATE user_tag_sources SET ";
    const std::string assignments = "UPDATE user_tag_assignments SET ";
    struct Case {
        const char* name;
        std::string damage;  // %T is the tag's id
        std::function<bool(const std::exception&)> expected;
    };
    // The expected error tells the stage that noticed the damage. A NULL or malformed id breaks a
    // rule of the tags, a value of the wrong SQL type fails in decoding, and the range from 5 to 2
    // is refused by the interval itself. The last case decodes row by row and fails only when the
    // archive is checked as a whole, as its alias key is not in lower case.
    const std::vector<Case> cases = {
        {"source id is no UUID", sources + "id = 'not-a-uuid'", tagError(UserTagError::Kind::invalidSource)},
        {"source id is a number", sources + "id = 42", tagError(UserTagError::Kind::invalidSource)},
        {"path NULL", sources + "path = NULL", tagError(UserTagError::Kind::invalidSource)},
        {"byte_count NULL", sources + "byte_count = NULL", tagError(UserTagError::Kind::invalidSource)},
        {"modified_at NULL", sources + "modified_at = NULL", tagError(UserTagError::Kind::invalidSource)},
        {"byte_count text", sources + "byte_count = 'twelve'", decoding},
        {"modified_at text", sources + "modified_at = 'yesterday'", decoding},
        {"bookmark text", sources + "bookmark = 'abc'", decoding},
        {"path a blob", sources + "path = x'2f61'", decoding},
        {"tag name blank", "UPDATE user_tags SET name = '   '", tagError(UserTagError::Kind::invalidName)},
        {"tag date text", "UPDATE user_tags SET created_at = 'then'", decoding},
        {"assignment tag id", assignments + "tag_id = 'x'", tagError(UserTagError::Kind::invalidSource)},
        {"assignment source id", assignments + "source_id = 7", tagError(UserTagError::Kind::invalidSource)},
        {"unknown kind", assignments + "target_kind = 'slice'", tagError(UserTagError::Kind::invalidRange)},
        {"range without end", assignments + "end_seconds = NULL", tagError(UserTagError::Kind::invalidRange)},
        {"range reversed", assignments + "start_seconds = 5, end_seconds = 2", interval},
        {"range bound text", assignments + "start_seconds = 'soon'", decoding},
        {"unprojected, bad JSON", assignments + "target_kind = NULL, extent = '{\"slice\":{}}'", badJson},
        {"redirect id", "INSERT INTO user_tag_redirects VALUES ('retired', '%T')", tagError(UserTagError::Kind::invalidSource)},
        {"alias tag id", "INSERT INTO user_tag_aliases VALUES ('dusk', 'nobody')", tagError(UserTagError::Kind::invalidSource)},
        {"archive rule", "INSERT INTO user_tag_aliases VALUES ('Dusk', '%T')", tagError(UserTagError::Kind::nameInUse)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database for each case, so that exactly one thing is wrong when the load runs.
        removeDatabase();
        reopen();
        const UserTag sunset = tag("Sunset");
        // One tag, one source and one range assignment, so an UPDATE without a WHERE clause hits
        // exactly the row meant.
        tagged(observe(file("a.mov")), {sunset}, MomentInterval(1, 2));
        std::string text = c.damage;
        // The tag's id is new in every case, so it can be filled in only now.
        if (const auto at = text.find("%T"); at != std::string::npos) text.replace(at, 2, sunset.id.string());
        damage(text);
        try {
            load();
            // Records the failure without throwing, so the handler below does not mistake it for
            // the expected error.
            ADD_FAILURE() << "the load succeeded";
        } catch (const std::exception& error) {
            // The handler takes the error by reference, which keeps its real type for the casts
            // and for the name printed on failure.
            EXPECT_TRUE(c.expected(error)) << typeid(error).name() << ": " << error.what();
        }
    }
}

// The decoder looks its columns up by name, so a query that selects too few of them gets an error
// and not a source with empty fields.
TEST_F(UserTagStoreTest, RowDecodersNameAMissingColumn) {
    tagged(observe(file("a.mov")), {});
    m_store->read([](Connection& db) {
        Statement partial = db.prepare("SELECT id, path FROM user_tag_sources");
        ASSERT_TRUE(partial.step());
        EXPECT_THROW(UserTagStore::decodeSourceRow(partial), UserTagRowDecodingError);
    });
}

// Tags, aliases and redirects come back in full whatever the filter, so that names and retired ids
// can still be resolved against a partial load.
TEST_F(UserTagStoreTest, FilteredLoadsKeepEveryTagAndNarrowSourcesAndAssignments) {
    const UserTag sunset = tag("Sunset"), beach = tag("Beach");
    // Two tags on the first file and one on the second make three assignments, which the counts
    // below are taken from.
    const UserTagSource a = tagged(observe(file("a.mov")), {sunset, beach});
    const UserTagSource b = tagged(observe(file("b.mov")), {beach});
    sql("INSERT INTO user_tag_aliases VALUES ('dusk', '" + sunset.id.string() + "')");
    const Uuid retired = Uuid::random();
    sql("INSERT INTO user_tag_redirects VALUES ('" + retired.string() + "', '" + beach.id.string() + "')");

    struct Case {
        const char* name;
        // No value means no filter, whereas an empty set lets nothing through. Mixing the two up
        // would turn a request for no sources into a load of everything.
        std::optional<std::set<Uuid>> sources, tags;
        std::size_t sourceCount, assignmentCount;
    };
    // The source filter narrows both sources and assignments. The tag filter narrows assignments
    // alone, so an empty tag set still returns both sources.
    const std::vector<Case> cases = {
        {"no filters", std::nullopt, std::nullopt, 2, 3},
        {"empty source set", std::set<Uuid>{}, std::nullopt, 0, 0},
        {"one source", std::set<Uuid>{a.id}, std::nullopt, 1, 2},
        {"unknown source", std::set<Uuid>{Uuid::random()}, std::nullopt, 0, 0},
        {"one tag, every source", std::nullopt, std::set<Uuid>{beach.id}, 2, 2},
        {"empty tag set", std::nullopt, std::set<Uuid>{}, 2, 0},
        {"source and tag", std::set<Uuid>{a.id}, std::set<Uuid>{beach.id}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UserTagArchive archive = load(c.sources, c.tags);
        EXPECT_EQ(archive.tags.size(), 2u);
        EXPECT_EQ(archive.aliases.size(), 1u);
        EXPECT_EQ(archive.redirects.at(retired), beach.id);
        EXPECT_EQ(archive.sources.size(), c.sourceCount);
        EXPECT_EQ(archive.assignments.size(), c.assignmentCount);
        for (const auto& assignment : archive.assignments) {
            // The braces keep the test macro, which expands to an if with an else of its own, from
            // tangling with this if.
            if (c.tags) { EXPECT_TRUE(c.tags->contains(assignment.tagID)); }
            if (c.sources) { EXPECT_TRUE(c.sources->contains(assignment.target.sourceID)); }
        }
    }
    (void)b;
}

TEST_F(UserTagStoreTest, IdSetsOfAnySizeStayOneStatementUnderALowParameterLimit) {
    const UserTag sunset = tag("Sunset");
    std::set<Uuid> ids;
    for (int i = 0; i < 20; ++i) ids.insert(tagged(observe(file("f" + std::to_string(i) + ".mov")), {sunset}).id);
    // These ids match no row, so they only make the set larger: 320 source ids in all, of which 20
    // are found.
    for (int i = 0; i < 300; ++i) ids.insert(Uuid::random());
    // With three parameters allowed, one placeholder per id would fail at once. The load therefore
    // has to hand the ids over in some other way than one by one.
    limitParameters(3);
    const UserTagArchive archive = load(ids, std::set<Uuid>{sunset.id});
    EXPECT_EQ(archive.sources.size(), 20u);
    EXPECT_EQ(archive.assignments.size(), 20u);
}

// A redirect or alias without its tag would make a later load fail, so the database itself removes
// them with the tag.
TEST_F(UserTagStoreTest, ADeletedTagTakesItsRedirectsAndAliasesAlong) {
    const UserTag sunset = tag("Sunset");
    sql("INSERT INTO user_tag_redirects VALUES ('" + Uuid::random().string() + "', '" + sunset.id.string() + "')");
    sql("INSERT INTO user_tag_aliases VALUES ('dusk', '" + sunset.id.string() + "')");
    // A plain DELETE, without the store's own removal, shows that the schema does the clean-up.
    sql("DELETE FROM user_tags");
    EXPECT_EQ(value("SELECT COUNT(*) FROM user_tag_redirects"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM user_tag_aliases"), "0");
}

TEST_F(UserTagStoreTest, AStoredPathOutOfNormalFormStaysUsableButNoEditOrRestoreBringsOneIn) {
    // A row an earlier version took from a backup, as it was written.
    const UserTag beach = tag("Beach");
    UserTagSource earlier = observe(file("Clips/a.mov"));
    // Leads to the same file as Clips/a.mov but is not in normal form, because of the step up and
    // back down.
    earlier.path = m_root + "/Clips/../Clips/a.mov";
    tagged(earlier, {beach});
    UserTagArchive stored;
    ASSERT_NO_THROW(stored = m_store->archive());
    ASSERT_EQ(stored.sources.size(), 1u);
    EXPECT_EQ(stored.sources[0].path, earlier.path);
    EXPECT_NO_THROW(m_store->renameTag(beach.id, "Shore"));  // other edits go on

    // Runs an edit that must fail with invalidSource, and compares the archive before and after to
    // show that no part of it was kept.
    const auto refused = [&](const std::function<void()>& edit) {
        const UserTagArchive before = m_store->archive();
        try {
            edit();
            ADD_FAILURE() << "accepted";
        } catch (const UserTagError& error) {
            EXPECT_EQ(error.kind(), UserTagError::Kind::invalidSource);
        }
        EXPECT_EQ(m_store->archive(), before);
    };
    {
        SCOPED_TRACE("a restore of the same rows");
        // Even an archive the store has just produced is refused, since a restore checks paths
        // that a load lets through.
        refused([&] { m_store->restore(m_store->archive()); });
    }
    using namespace std::string_literals;
    // The s suffix on the second name matters: a plain literal would end at the zero byte, leaving
    // the harmless path Clips/b and testing nothing.
    for (const std::string& path : {m_root + "/Clips/./b.mov", m_root + "/Clips/b\0.mov"s}) {
        SCOPED_TRACE(::testing::PrintToString(path));
        UserTagSource added = observe(file("Clips/b.mov"));
        // Replaced after observing, because the file has to be observed under a name that really
        // exists.
        added.path = path;
        // The source is new and passed along with the assignment, so refusing its path has to
        // refuse the assignment too.
        refused([&] { m_store->assignTags({"Beach"}, {{added.id, UserTagExtent::wholeFile()}}, {added}); });
    }
}

// Writing a source's columns resets everything learned by a check, even when the source has not
// changed. Code that calls this has to expect the file to need checking again.
TEST_F(UserTagStoreTest, ReprojectingAnUnchangedSourceClearsItsDurationAndCheck) {
    const UserTagSource source = tagged(observe(file("a.mov")), {tag("Sunset")});
    m_store->write([&](Connection& db) {
        // Returns true when the check was recorded. The path and source passed here are those
        // stored, so it applies to this row.
        EXPECT_TRUE(UserTagStore::recordSourceCheck(db, "current", 12.5, source.path, source));
    });
    EXPECT_EQ(value("SELECT status || ':' || duration_seconds FROM user_tag_sources"), "current:12.5");
    m_store->write([&](Connection& db) { UserTagStore::projectSourceColumns(db, source); });
    // The dashes stand for NULL, so the duration, the time of the check and the checked path are
    // all cleared together with the status.
    EXPECT_EQ(value("SELECT status || ':' || IFNULL(duration_seconds, '-') || ':' || IFNULL(verified_at, '-') || ':' || "
                    "IFNULL(verified_path, '-') FROM user_tag_sources"),
              "unverified:-:-:-");
}

}  // namespace
}  // namespace tovrin
