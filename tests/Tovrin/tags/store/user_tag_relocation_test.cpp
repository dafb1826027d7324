// Registering the files about to be tagged, and relocating tag sources after
// the application moved files, on real files of a scratch volume.
#include "tag_store_fixture.h"
#include "user_tag_error_of.h"

#include "tests/support/sqlite_dump.h"
#include "tests/support/sqlite_statement_log.h"

#include <fstream>
#include <functional>

namespace tovrin::test {
namespace {

using Kind = UserTagError::Kind;
using Relocation = UserTagStore::Relocation;

// Fixture for moves on disk: the test renames real files itself, and the store only learns of it
// through plan, observed and applyRelocations. The helpers keep those steps apart, because
// planning looks at the files before the rename and observing looks at them after it.
class UserTagRelocationTest : public TagStoreTest {
protected:
    // Equal digests before and after a call show that a refused call left the database content as
    // it was.
    std::string digest() const { return sqliteDumpDigest(m_database); }
    // Counts the write statements that reach the store's own connection while body runs. This is
    // stricter than comparing digests, since an update that rewrites a row with the same values
    // leaves the digest equal but still counts here.
    std::size_t writesOf(const std::function<void()>& body) const {
        SqlStatementLog log([&](const auto& run) { m_store->write(run); });
        body();
        return log.writes().size();
    }
    // The check status is a column beside the source's own fields and is not part of
    // UserTagSource, so it is read with SQL.
    std::string status(const Uuid& id) const {
        return value("SELECT status FROM user_tag_sources WHERE id = '" + id.string() + "'");
    }
    // Records a passed check with a duration of 4 seconds, so that a later "unverified" proves the
    // store reset the status. A freshly registered source would prove nothing.
    void markCurrent(const UserTagSource& source) const {
        m_store->write([&](Connection& db) { UserTagStore::recordSourceCheck(db, "current", 4.0, source.path, source); });
    }
    // A registered file with a whole-file tag and a Moment.
    UserTagSource tagFile(const std::string& relative, const std::string& bytes = "12345") {
        // Registering comes first because the assignments refer to the id the store settled on,
        // which for a known file is the stored one and not the one just observed.
        const UserTagSource source = m_store->resolveSources({observe(file(relative, bytes))}).at(0);
        // Two targets under one tag give two assignments per file, the whole file and the range
        // from 1 to 2 seconds. The last argument is empty because the source is already stored.
        m_store->assignTags({"Tagged"}, {{source.id, {}}, {source.id, UserTagExtent::range(MomentInterval(1, 2))}}, {});
        return source;
    }
    // Builds the name only and creates nothing, so it also serves for destinations that do not
    // exist yet.
    std::string path(const std::string& relative) const { return m_root + "/" + relative; }
    // Takes pairs of old and new names relative to the volume root. Call it while the files are
    // still under their old names, because planning compares the stored sources with what is on
    // disk.
    std::vector<Relocation> plan(const std::vector<std::pair<std::string, std::string>>& moves) const {
        std::vector<UserTagStore::MovedItem> items;
        for (const auto& [from, to] : moves) items.push_back({path(from), path(to)});
        return m_store->planRelocations(items);
    }
    void rename(const std::string& from, const std::string& to) const {
        // A rename does not create missing folders, so the destination's parent has to exist
        // first.
        fs::create_directories(fs::path(path(to)).parent_path());
        fs::rename(path(from), path(to));
    }
    // Looks at the files under their new names and returns the relocations with that observation
    // filled in. It throws when a destination is no longer the file that was planned.
    std::vector<Relocation> observed(const std::vector<Relocation>& relocations) const {
        return UserTagStore::observeRelocationDestinations(relocations, *m_volumes);
    }
    // Reads the source afresh from the database by id. A missing source throws, which fails the
    // test at once instead of comparing against an empty value.
    UserTagSource stored(const Uuid& id) const {
        for (const auto& source : load().sources)
            if (source.id == id) return source;
        throw std::out_of_range("no source " + id.string());
    }
};

// ---- Registration --------------------------------------------------------------

TEST_F(UserTagRelocationTest, AKnownFileComesBackAsStoredOrRefreshed) {
    // Starts from a checked source, so that the rename further down has a "current" status to
    // lose.
    const UserTagSource a = tagFile("a.mov");
    markCurrent(a);

    // Unmoved, with a locator: as stored, and nothing written.
    std::vector<UserTagSource> resolved;
    EXPECT_EQ(writesOf([&] { resolved = m_store->resolveSources({observe(a.path)}); }), 0u);
    // The whole source is compared, so the id, locator and path all have to be the stored ones and
    // not those of the new observation.
    EXPECT_EQ(resolved, std::vector{a});

    // The same file twice in one call, once new: both entries get one id.
    const std::string c = file("c.mov", "c");
    resolved = m_store->resolveSources({observe(c), observe(c)});
    EXPECT_EQ(resolved.at(0).id, resolved.at(1).id);

    // Renamed on its volume: the stored id, refreshed, to be checked again.
    rename("a.mov", "moved/a2.mov");
    // The stored path no longer matches, so the file has to be recognised by its identity on the
    // volume.
    resolved = m_store->resolveSources({observe(path("moved/a2.mov"))});
    EXPECT_EQ(resolved.at(0).id, a.id);
    EXPECT_EQ(resolved.at(0).path, path("moved/a2.mov"));
    EXPECT_EQ(resolved.at(0).volumeRelativePath, "moved/a2.mov");
    EXPECT_NE(resolved.at(0).bookmark, a.bookmark);
    // The earlier check was made at the old path, so it no longer counts once the path is
    // rewritten.
    EXPECT_EQ(status(a.id), "unverified");
    // What the call returns and what it stored have to agree, or a caller would go on working with
    // a source the database does not hold.
    EXPECT_EQ(stored(a.id), resolved.at(0));

    // Stored without a locator at the same path: refreshed, and gains one.
    const UserTagSource b = observe(file("b.mov", "bb"), false);
    m_store->resolveSources({b});
    resolved = m_store->resolveSources({observe(b.path)});
    EXPECT_EQ(resolved.at(0).id, b.id);
    EXPECT_TRUE(resolved.at(0).bookmark.has_value());
    EXPECT_EQ(stored(b.id).bookmark, resolved.at(0).bookmark);
}

// Each case must fail with its own kind of error and leave the database unchanged.
TEST_F(UserTagRelocationTest, RegistrationRefusals) {
    // A second view of the same scratch folder that reports no file resource identifiers, so files
    // can be told apart only by path and recorded evidence.
    const auto noResourceIDs = volumeAt(m_dir.path(), false);
    using Run = std::function<void()>;

    struct Case {
        const char* name;
        std::shared_ptr<const VolumeFactsProvider> volumes;
        // Splitting the setup from the failing call lets the loop take its digest in between. The
        // returned call outlives the setup's frame, so it captures the setup's locals by value.
        std::function<Run()> prepare;  // on a fresh database; returns the call that must fail
        Kind expected;
    };
    const std::vector<Case> cases = {
        {"the tagged file changed since", m_volumes,
         [&]() -> Run {
             const UserTagSource a = tagFile("changed.mov");
             // The file grows from 5 to 9 bytes while the stored source still says 5, so
             // registering it again would mix old tags with new content.
             std::ofstream(a.path, std::ios::app) << "more";
             return [&, a] { m_store->resolveSources({observe(a.path)}); };
         },
         Kind::staleChange},
        {"two stored sources are the file", m_volumes,
         [&]() -> Run {
             UserTagSource twin = observe(file("twin.mov", "t"));
             // The rows are written directly, differing only in their id. Two sources then match
             // one file, and the store refuses to pick one of them.
             m_store->write([&](Connection& db) {
                 insertSource(db, twin);
                 twin.id = Uuid::random();
                 insertSource(db, twin);
             });
             return [&, twin] { m_store->resolveSources({observe(twin.path)}); };
         },
         Kind::ambiguousIdentity},
        {"without resource identifiers, another file where a tagged one was", noResourceIDs,
         [&]() -> Run {
             const std::string here = file("loc.mov", "first");
             m_store->resolveSources({UserTagSource::observe(here, Uuid::random(), true, *noResourceIDs)});
             // The rename replaces the file at the same path. The path still matches, but the
             // content goes from 5 bytes to 12, and that evidence is what gives the other file
             // away.
             fs::rename(file("loc.tmp", "another file"), here);
             return [&, here] {
                 m_store->resolveSources({UserTagSource::observe(here, Uuid::random(), true, *noResourceIDs)});
             };
         },
         Kind::staleChange},
        {"a new file that cannot be recognised again", noResourceIDs,
         [&]() -> Run {
             // The volume's root itself: without resource identifiers an empty relative path tells nothing.
             const std::string here = file("n.mov");
             // Makes the file its own volume root, which leaves its relative path empty.
             const auto atTheFile = volumeAt(here, false);
             return [&, here, atTheFile] {
                 m_store->resolveSources({UserTagSource::observe(here, Uuid::random(), true, *atTheFile)});
             };
         },
         Kind::invalidSource},
        {"a new file under a stored source's id", m_volumes,
         [&]() -> Run {
             UserTagSource other = observe(file("other.mov", "o"));
             // A different file carries an id that already belongs to first.mov. Accepting it
             // would hand that file's tags over to this one.
             other.id = tagFile("first.mov").id;
             return [&, other] { m_store->resolveSources({other}); };
         },
         Kind::invalidSource},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets an empty database and its own volume facts, so no source from an earlier
        // case can match.
        removeDatabase();
        reopen(c.volumes);
        const Run run = c.prepare();
        // Taken after the setup, which itself writes rows, and before the call that must fail.
        const std::string before = digest();
        EXPECT_EQ(userTagErrorOf(run), c.expected);
        EXPECT_EQ(digest(), before);
    }
}

// Where no volume identity can be had at all: tagged by its path, found again
// there, and carried along by the application's own moves.
TEST_F(UserTagRelocationTest, AFileWithoutAnyVolumeIdentityIsTaggedByItsPath) {
    // With an empty list of volumes no path belongs to a known volume. The store has to be
    // reopened to work with the replaced facts.
    m_volumes = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{});
    reopen();
    const UserTagSource clip = tagFile("clip.mov");
    EXPECT_TRUE(clip.isIdentifiedByPath());
    EXPECT_EQ(m_store->resolveSources({observe(clip.path)}).at(0).id, clip.id);

    // Nothing but the path identifies this file, so planning has to happen before the rename.
    // Afterwards the stored path would lead nowhere.
    auto relocations = plan({{"clip.mov", "moved/clip.mov"}});
    ASSERT_EQ(relocations.size(), 1u);
    rename("clip.mov", "moved/clip.mov");
    m_store->applyRelocations(observed(relocations), true);
    const UserTagSource moved = stored(clip.id);
    EXPECT_EQ(moved.path, path("moved/clip.mov"));
    // Without a volume the relative path is the absolute one minus its leading slash, so it has to
    // be rewritten together with the path.
    EXPECT_EQ(moved.volumeRelativePath, path("moved/clip.mov").substr(1));
    EXPECT_TRUE(moved.isIdentifiedByPath());
    // Both assignments made by tagFile, the whole file and the range, are still there after the
    // move.
    EXPECT_EQ(load().assignments.size(), 2u);
    EXPECT_EQ(m_store->resolveSources({observe(moved.path)}).at(0).id, clip.id);
}

// ---- Relocation ----------------------------------------------------------------

TEST_F(UserTagRelocationTest, ARenamedFileTakesItsTagsAlongAndAppliesTwiceAndBack) {
    const UserTagSource clip = tagFile("clip.mov");
    markCurrent(clip);
    // Kept to show that a relocation rewrites the source alone. Assignments refer to the source by
    // id, so they need no change.
    const auto assignments = load().assignments;

    auto relocations = plan({{"clip.mov", "renamed.mov"}});
    ASSERT_EQ(relocations.size(), 1u);
    // The plan holds the stored source as it was, which is what lets the same relocation be
    // applied backwards later.
    EXPECT_EQ(relocations[0].before, clip);
    EXPECT_EQ(relocations[0].observedSource.bookmark, clip.bookmark);
    EXPECT_EQ(relocations[0].destinationPath, path("renamed.mov"));
    rename("clip.mov", "renamed.mov");
    relocations = observed(relocations);
    // Planning cannot know the destination's new locator, because the file is not there yet.
    // Observing after the rename supplies it.
    ASSERT_TRUE(relocations[0].destinationObservation.has_value());
    EXPECT_TRUE(relocations[0].destinationObservation->bookmark.has_value());

    m_store->applyRelocations(relocations, true);
    EXPECT_EQ(stored(clip.id).path, path("renamed.mov"));
    EXPECT_EQ(status(clip.id), "unverified");
    EXPECT_EQ(load().assignments, assignments);

    // Again, as a replay at launch does: accepted, and nothing differs.
    EXPECT_EQ(writesOf([&] { m_store->applyRelocations(relocations, true); }), 0u);
    // The same relocations serve for undo: passing false applies them from destination back to
    // origin, once the file itself is back.
    rename("renamed.mov", "clip.mov");
    m_store->applyRelocations(relocations, false);
    EXPECT_EQ(stored(clip.id).path, clip.path);
    EXPECT_EQ(writesOf([&] { m_store->applyRelocations({}, true); }), 0u);
}

// A folder move must match whole path components, byte for byte, and not just a common beginning
// of the name.
TEST_F(UserTagRelocationTest, AFolderTakesEveryTaggedFileBelowItAndNoLookAlike) {
    const std::vector<std::string> inside = {"Clips/a.mov", "Clips/deep/er/b.mov"};
    // Space and dot sort before the slash and 0 directly after it, so a careless prefix or range
    // comparison on "Clips" would take in one of these neighbours.
    const std::vector<std::string> outside = {"Clips 2/c.mov", "Clips2/d.mov", "Clips.old/e.mov", "Clips0/f.mov",
                                              "Clip/g.mov",
                                              "caf\xC3\xA9/h.mov"};  // the folder moved is the decomposed spelling
    const std::string raw = "raw\xFF";                               // no UTF-8
    for (const auto& name : inside) tagFile(name);
    for (const auto& name : outside) tagFile(name);
    tagFile(raw + "/i.mov");
    // This spelling is an e followed by the combining accent CC 81, while the tagged file sits
    // under the single character C3 A9. The bytes differ though both look the same.
    folder("cafe\xCC\x81");

    // Three moves give three relocations: two from Clips, one from the raw name and none from the
    // last folder.
    auto relocations = plan({{"Clips", "Moved"}, {raw, "raw\xFE"}, {"cafe\xCC\x81", "elsewhere"}});
    std::set<std::string> destinations;
    for (const auto& r : relocations) destinations.insert(r.destinationPath);
    EXPECT_EQ(destinations, (std::set<std::string>{path("Moved/a.mov"), path("Moved/deep/er/b.mov"),
                                                   path("raw\xFE/i.mov")}));
    rename("Clips", "Moved");
    rename(raw, "raw\xFE");
    m_store->applyRelocations(observed(relocations), true);
    EXPECT_EQ(value("SELECT count(*) FROM user_tag_sources WHERE path LIKE '%/Moved/%'"), "2");
    // The four that remain are "Clips 2", "Clips2", "Clips.old" and "Clips0". "Clip" lacks the s,
    // and the two moved files are gone from here.
    EXPECT_EQ(value("SELECT count(*) FROM user_tag_sources WHERE path LIKE '%/Clips%'"), "4");
    // The folder column has to follow the path, as it is stored separately and would otherwise
    // still name the old folder.
    EXPECT_EQ(value("SELECT directory_path FROM user_tag_sources WHERE path LIKE '%/b.mov'"), path("Moved/deep/er"));
}

TEST_F(UserTagRelocationTest, AFileMovedOutsideTheApplicationIsFoundByItsIdentityOrLocator) {
    const UserTagSource a = tagFile("F/a.mov");
    const UserTagSource x = tagFile("F/x.mov", "x");
    // Renamed on disk without a relocation, so the database still says F/a.mov and F/x.mov.
    rename("F/a.mov", "F/b.mov");  // the stored paths are out of date
    rename("F/x.mov", "F/y.mov");

    // The moved file itself, found by its resource identifier.
    auto relocations = plan({{"F/b.mov", "G/b.mov"}});
    ASSERT_EQ(relocations.size(), 1u);
    EXPECT_EQ(relocations[0].before.id, a.id);
    // The relocation carries both views: the stored source with its outdated path, and the file as
    // found just now.
    EXPECT_EQ(relocations[0].observedSource.path, path("F/b.mov"));
    EXPECT_EQ(relocations[0].destinationPath, path("G/b.mov"));

    // Its folder: every source of the volume is a candidate, and the locator
    // leads to where each one is now.
    relocations = plan({{"F", "H"}});
    std::map<Uuid, std::string> byID;
    for (const auto& r : relocations) byID[r.before.id] = r.destinationPath;
    // The destination follows the present name, not the stored one: F/a.mov is now F/b.mov and
    // therefore goes to H/b.mov.
    EXPECT_EQ(byID, (std::map<Uuid, std::string>{{a.id, path("H/b.mov")}, {x.id, path("H/y.mov")}}));
}

// A plan may come back empty without an error, so the application can pass any move to it,
// including moves of untagged files.
TEST_F(UserTagRelocationTest, WhatYieldsNoRelocation) {
    const UserTagSource a = tagFile("a.mov");
    tagFile("real/b.mov");
    fs::create_directory_symlink(path("real"), path("link"));
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::pair<std::string, std::string>> moves;
    };
    // The cases share one database and run in order. The last one replaces the tagged a.mov, so a
    // case added after it would no longer find that file.
    const std::vector<Case> cases = {
        {"a batch that touches no tagged file", [&] { file("untagged.mov"); }, {{"untagged.mov", "u.mov"}}},
        {"a move named through a symbolic link", [] {}, {{"link/b.mov", "c.mov"}}},
        {"another file at the stored path, and the tagged one gone",
         [&] { fs::rename(file("a.tmp", "another"), a.path); },
         {{"a.mov", "z.mov"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        EXPECT_TRUE(plan(c.moves).empty());
    }
}

// The checks come before the first write, so one bad relocation in a batch leaves the others
// unapplied too.
TEST_F(UserTagRelocationTest, ChangedFilesAndDeletedSourcesStopTheRelocationBeforeAnyWrite) {
    const UserTagSource a = tagFile("a.mov");
    const UserTagSource b = tagFile("b.mov", "bb");

    // The file grows between planning and the look at its destination.
    auto relocations = plan({{"a.mov", "a2.mov"}});
    rename("a.mov", "a2.mov");
    // The file goes from 5 to 10 bytes after it was planned, so the tags may no longer fit what is
    // there.
    std::ofstream(path("a2.mov"), std::ios::app) << "grown";
    EXPECT_EQ(userTagErrorOf([&] { observed(relocations); }), Kind::staleChange);
    // Back again: the source was never rewritten, so there is nothing to do.
    rename("a2.mov", "a.mov");
    // The stored path was still a.mov, so undoing a relocation that was never applied is accepted
    // and writes nothing.
    EXPECT_EQ(writesOf([&] { m_store->applyRelocations(relocations, false); }), 0u);
    // Forward with the planned relocations: the destination is not the file planned.
    rename("a.mov", "a2.mov");
    const std::string before = digest();
    // These relocations never received a destination observation, because observing threw.
    // Applying them still notices the changed file by itself.
    EXPECT_EQ(userTagErrorOf([&] { m_store->applyRelocations(relocations, true); }), Kind::staleChange);
    EXPECT_EQ(digest(), before);

    // A source deleted between planning and applying: nothing changes.
    relocations = plan({{"a2.mov", "a3.mov"}, {"b.mov", "b2.mov"}});
    ASSERT_EQ(relocations.size(), 2u);
    rename("a2.mov", "a3.mov");
    rename("b.mov", "b2.mov");
    relocations = observed(relocations);
    // The tags and Moments of b go first, so that the archive restored below has no assignment
    // pointing at a source it lacks.
    m_store->remove(UserTagStore::RemovalScope::allTagsAndMoments({b.id}));
    UserTagArchive without = m_store->archive();
    std::erase_if(without.sources, [&](const UserTagSource& s) { return s.id == b.id; });
    m_store->restore(without);
    // The digest is taken after the restore, since that is the state the refused call has to
    // preserve.
    const std::string withoutB = digest();
    EXPECT_EQ(userTagErrorOf([&] { m_store->applyRelocations(relocations, true); }), Kind::invalidSource);
    EXPECT_EQ(digest(), withoutB);
    // The relocation of this file was valid by itself, yet it was not applied, because the other
    // one in the batch failed.
    EXPECT_EQ(stored(a.id).path, a.path);
}

// Growth before planning does not stop a move, unlike growth between planning and observing. The
// plan starts from the file as it is now.
TEST_F(UserTagRelocationTest, AFileEditedSinceTaggingStillReadsAsChangedAfterItMoves) {
    const UserTagSource a = tagFile("a.mov");
    std::ofstream(a.path, std::ios::app) << "edited";
    auto relocations = plan({{"a.mov", "b.mov"}});
    ASSERT_EQ(relocations.size(), 1u);
    rename("a.mov", "b.mov");
    m_store->applyRelocations(observed(relocations), true);
    const UserTagSource moved = stored(a.id);
    EXPECT_EQ(moved.path, path("b.mov"));
    // The size and date recorded at tagging stay, 5 bytes against 11 on disk. Refreshing them
    // during the move would hide the edit from the check below.
    EXPECT_EQ(moved.byteCount, a.byteCount);
    EXPECT_EQ(moved.modifiedAt, a.modifiedAt);
    const auto checks = m_store->checkAvailability({moved}, m_store->mountedVolumeIdentifiers());
    EXPECT_EQ(checks.at(0).status, "changed");
}

}  // namespace
}  // namespace tovrin::test
