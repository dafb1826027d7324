// The tag store's edits on a real database: the archive writer's statements,
// every edit's rules and failures, change records with undo and redo, and
// failures injected into the middle of a write.
#include "tag_store_fixture.h"
#include "user_tag_error_of.h"

#include "tests/support/sqlite_dump.h"
#include "tests/support/sqlite_statement_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tovrin::test {
namespace {

using Kind = UserTagError::Kind;
using Change = UserTagStore::Change;
using Scope = UserTagStore::RemovalScope;

// Takes a start and an end, not a start and a length: range(3, 4) lasts one second of the file's
// time, and range(0, 0) is a Moment of no length, which the store accepts.
UserTagExtent range(double start, double end) { return UserTagExtent::range(MomentInterval(start, end)); }

// Compares the display name letter for letter, so "Blue" does not find a tag shown as "blue",
// although both have the same name key. The result refers into the archive passed in. With a
// temporary archive it must be used, or copied, within the same statement, which is why callers
// take the id at once.
const UserTag& tagNamed(const UserTagArchive& archive, const std::string& display) {
    const auto it = std::find_if(archive.tags.begin(), archive.tags.end(),
                                 [&](const UserTag& t) { return t.name.display() == display; });
    // The exception ends the calling test with a failure that names the tag, instead of letting it
    // go on with an end iterator.
    if (it == archive.tags.end()) throw std::out_of_range("no tag " + display);
    return *it;
}

// The matches keep the archive's order, and tests rely on that when they index the result by
// position.
std::vector<UserTagAssignment> assignmentsOf(const UserTagArchive& archive, const Uuid& tagID) {
    std::vector<UserTagAssignment> found;
    for (const auto& a : archive.assignments)
        if (a.tagID == tagID) found.push_back(a);
    return found;
}

class UserTagEditsTest : public TagStoreTest {
protected:
    // Two registered files, "a.mov" and "b.mov".
    UserTagSource m_a, m_b;

    // The base class must set up first, because m_store is used here. Registering both files now
    // lets a test name them by id and pass an empty list of new sources. Their sizes differ on
    // purpose of the cases below: "a.mov" has 4 bytes and "b.mov" has 2.
    void SetUp() override {
        TagStoreTest::SetUp();
        const auto sources = m_store->resolveSources({observe(file("a.mov", "aaaa")), observe(file("b.mov", "bb"))});
        m_a = sources.at(0);
        m_b = sources.at(1);
    }

    // Comparing two digests, one from before an edit and one from after, shows whether the edit
    // left anything behind in the database, in whichever table.
    std::string digest() const { return sqliteDumpDigest(m_database); }

    // The write statements body runs on the store's connection.
    std::vector<std::string> writesOf(const std::function<void()>& body) const {
        // The log reaches the store's connection through the callback, which runs whatever it is
        // handed inside m_store->write. It has to exist before body runs, and its list is taken
        // before it goes out of scope.
        SqlStatementLog log([&](const auto& run) { m_store->write(run); });
        body();
        return log.writes();
    }

    // The verb and the table of each statement ("UPDATE user_tags" is the
    // move off a name key; a tag itself is written by its INSERT).
    static std::vector<std::string> heads(const std::vector<std::string>& statements) {
        // Cuts each statement down to its leading words so that expectations do not depend on
        // column lists or conditions.
        std::vector<std::string> out;
        for (const auto& s : statements) {
            // "UPDATE user_tags" names its table in the second word, while "INSERT INTO user_tags"
            // and "DELETE FROM user_tags" need three.
            const int words = s.starts_with("UPDATE") ? 2 : 3;
            std::size_t end = 0;
            // The first search starts at 0 and each later one just past the space found before.
            // For "DELETE FROM user_tags WHERE" the spaces are at 6, 11 and 21, so 21 characters
            // are kept. A statement that runs out of spaces ends the loop with npos, and substr
            // then returns it whole.
            for (int i = 0; i < words && end != std::string::npos; ++i) end = s.find(' ', end + (i ? 1 : 0));
            out.push_back(s.substr(0, end));
        }
        return out;
    }
};

// ---- The archive writer ------------------------------------------------------

TEST_F(UserTagEditsTest, EachDifferenceWritesExactlyItsRowsInOrder) {
    // Two names on two targets make four assignments, two for each tag, which is why the case that
    // drops a tag expects two assignment deletes.
    m_store->assignTags({"Keep", "Drop"}, {{m_a.id, {}}, {m_a.id, range(1, 2)}}, {});
    m_store->renameTag(tagNamed(m_store->archive(), "Drop").id, "Dropped");  // leaves the alias "drop"
    // Gives b.mov the status "current", so that each case can see whether writing the archive
    // touched that row.
    m_store->write([&](Connection& db) { UserTagStore::recordSourceCheck(db, "current", 12.5, m_b.path, m_b); });
    const UserTagArchive stored = m_store->archive();
    const Uuid keep = tagNamed(stored, "Keep").id, dropped = tagNamed(stored, "Dropped").id;

    // One difference between two archives: change edits a copy of the stored state, and writes
    // lists the statements expected for it, in order.
    struct Case {
        const char* name;
        std::function<void(UserTagArchive&)> change;
        std::vector<std::string> writes;
    };
    // The order in the lists matters as much as the statements. Rows that refer to a tag are
    // deleted before the tag, and a row that is taken away goes before the one that replaces it.
    const std::vector<Case> cases = {
        {"the stored state itself", [](UserTagArchive&) {}, {}},
        {"one redirect more: all are written again",
         [&](UserTagArchive& t) { t.redirects = {{Uuid::random(), keep}, {Uuid::random(), dropped}}; },
         {"DELETE FROM user_tag_redirects", "INSERT INTO user_tag_redirects", "INSERT INTO user_tag_redirects"}},
        {"an assignment's date alone",
         [&](UserTagArchive& t) { t.assignments.front().assignedAt += 1; },
         {"DELETE FROM user_tag_assignments", "INSERT INTO user_tag_assignments", "UPDATE user_tag_assignments"}},
        {"a source's bookmark alone",
         [&](UserTagArchive& t) { t.sources.at(t.sources[0].id == m_b.id ? 0 : 1).bookmark = UserTagSource::Bytes{1, 2}; },
         {"INSERT INTO user_tag_sources", "UPDATE user_tag_sources"}},
        {"a tag gone: its assignments and alias first",
         [&](UserTagArchive& t) {
             // Everything that refers to the tag is taken out with it, since an archive with an
             // assignment of no tag is refused. The tag had two assignments and one alias, hence
             // two deletes, one delete and then the tag's own.
             std::erase_if(t.tags, [&](const UserTag& x) { return x.id == dropped; });
             std::erase_if(t.assignments, [&](const UserTagAssignment& a) { return a.tagID == dropped; });
             t.aliases.clear();
         },
         {"DELETE FROM user_tag_assignments", "DELETE FROM user_tag_assignments", "DELETE FROM user_tag_aliases",
          "DELETE FROM user_tags"}},
        {"a renamed tag keeps its row",
         [&](UserTagArchive& t) {
             // The tag is found by id and only its name changes. No alias is expected, because the
             // writer stores exactly what the target holds; leaving the old name as an alias is
             // the work of renameTag.
             auto& tag = *std::find_if(t.tags.begin(), t.tags.end(), [&](const UserTag& x) { return x.id == keep; });
             tag.name = UserTagName::make("Kept");
         },
         {"UPDATE user_tags", "INSERT INTO user_tags"}},
        {"an alias more", [&](UserTagArchive& t) { t.aliases["kept once"] = keep; }, {"INSERT INTO user_tag_aliases"}},
        {"an alias moved to another tag",
         [&](UserTagArchive& t) { t.aliases["drop"] = keep; },
         {"DELETE FROM user_tag_aliases", "INSERT INTO user_tag_aliases"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserTagArchive target = stored;
        c.change(target);
        const auto writes = writesOf([&] {
            // The target comes first and the state it is compared with second. The second must
            // equal what is stored, as the statements are worked out from the difference between
            // the two.
            m_store->write([&](Connection& db) { UserTagStore::applyArchive(db, target, stored, false); });
        });
        EXPECT_EQ(heads(writes), c.writes);
        // The statement list alone would not show wrong values, so the reloaded archive must equal
        // the target as well.
        EXPECT_EQ(load(), target);
        // Rows written again lose their check; the others keep theirs.
        const bool bRewritten = std::string(c.name) == "a source's bookmark alone";
        EXPECT_EQ(value("SELECT status FROM user_tag_sources WHERE id = '" + m_b.id.string() + "'"),
                  bRewritten ? "unverified" : "current");
        // Puts the stored state back for the next case, starting from what is really in the
        // database. The way back from the bookmark case writes b.mov's row again and loses its
        // check, so the check is recorded anew afterwards.
        const UserTagArchive now = load();
        m_store->write([&](Connection& db) { UserTagStore::applyArchive(db, stored, now, false); });
        m_store->write([&](Connection& db) { UserTagStore::recordSourceCheck(db, "current", 12.5, m_b.path, m_b); });
    }
}

// Red and Green trade keys, so neither row can simply take its new key while the other still holds
// it. The writer has to move rows off their keys first.
TEST_F(UserTagEditsTest, TagsSwapNamesAndTakeAGivenUpNameInOneWrite) {
    m_store->assignTags({"Red", "Green", "Blue"}, {{m_a.id, {}}}, {});
    const UserTagArchive stored = m_store->archive();
    const Uuid red = tagNamed(stored, "Red").id, green = tagNamed(stored, "Green").id, blue = tagNamed(stored, "Blue").id;
    UserTagArchive target = stored;
    // Tags are picked by id, not by name, so that a tag renamed by one of these lines is not
    // picked up by the next.
    for (auto& tag : target.tags) {
        if (tag.id == red) tag.name = UserTagName::make("Green");
        if (tag.id == green) tag.name = UserTagName::make("Red");
        if (tag.id == blue) tag.name = UserTagName::make("blue");  // the same key, new display
    }
    m_store->write([&](Connection& db) { UserTagStore::applyArchive(db, target, stored, false); });
    const UserTagArchive reloaded = load();
    EXPECT_EQ(reloaded, target);
    EXPECT_EQ(tagNamed(reloaded, "Green").id, red);
    EXPECT_EQ(tagNamed(reloaded, "Red").id, green);
    // No key that starts with a zero character may be left once the write is done.
    EXPECT_EQ(value("SELECT count(*) FROM user_tags WHERE name_key LIKE char(0) || '%'"), "0");
}

TEST_F(UserTagEditsTest, ATargetThatFailsValidationWritesNothing) {
    m_store->assignTags({"Tag"}, {{m_a.id, {}}}, {});
    const UserTagArchive stored = m_store->archive();
    const std::string before = digest();
    UserTagArchive target = stored;
    target.assignments.push_back({target.tags[0].id, {Uuid::random(), {}}, 1});  // to no source
    // This tag is valid by itself. It would show up in the digest if the writer began to write
    // before it had checked the whole target.
    target.tags.push_back({Uuid::random(), UserTagName::make("New"), 1, 1});
    EXPECT_EQ(userTagErrorOf([&] {
                  m_store->write([&](Connection& db) { UserTagStore::applyArchive(db, target, stored, false); });
              }),
              Kind::invalidSource);
    EXPECT_EQ(digest(), before);
}

// ---- Edits -------------------------------------------------------------------

TEST_F(UserTagEditsTest, EveryEditRefusesWhatItMustAndWritesNothing) {
    m_store->assignTags({"Red", "Blue"}, {{m_a.id, {}}, {m_a.id, range(1, 2)}}, {});
    const UserTagArchive stored = m_store->archive();
    const Uuid red = tagNamed(stored, "Red").id, blue = tagNamed(stored, "Blue").id;
    // The archive in stored was read before this rename and still says "Blue", but the ids taken
    // from it stay good, since a rename keeps the tag's id.
    m_store->renameTag(blue, "Navy");  // "blue" is now an alias of the tag
    // The variable hides the fixture's helper of the same name, hence this->file. The 3 bytes
    // differ from a.mov's 4, which is what the "another size" case needs.
    const std::string file = this->file("c.mov", "ccc");
    UserTagSource changedA = m_a;
    // Same id, but 5 bytes instead of the stored 4: a source handed in with an edit must agree
    // with the row already stored under its id.
    changedA.byteCount += 1;

    struct Case {
        const char* name;
        std::function<void()> edit;
        Kind expected;
    };
    // The cases share one database and run one after another, which works because each must leave
    // it untouched. The Moment removal names one Moment that exists, 1 to 2, and one that does
    // not, 2 to 3, so it also shows that a list is removed as a whole or not at all.
    const std::vector<Case> cases = {
        {"assign: a name of white space", [&] { m_store->assignTags({" \n"}, {{m_a.id, {}}}, {}); }, Kind::invalidName},
        {"assign: a control character", [&] { m_store->assignTags({"a\tb"}, {{m_a.id, {}}}, {}); }, Kind::invalidName},
        {"assign: a given source stored otherwise",
         [&] { m_store->assignTags({"Red"}, {{m_a.id, {}}}, {changedA}); }, Kind::staleChange},
        {"a range that ends before it starts", [&] { UserTagStore::checkedRange(5, 4); }, Kind::invalidRange},
        {"a range with a negative start", [&] { UserTagStore::checkedRange(-1, 4); }, Kind::invalidRange},
        {"a range without an end", [&] { UserTagStore::checkedRange(0, INFINITY); }, Kind::invalidRange},
        {"rename: no such tag", [&] { m_store->renameTag(Uuid::random(), "Green"); }, Kind::missingTag},
        {"rename: an empty name", [&] { m_store->renameTag(red, ""); }, Kind::invalidName},
        {"rename: another tag's name in other letters", [&] { m_store->renameTag(red, "NAVY"); }, Kind::nameInUse},
        {"rename: another tag's former name", [&] { m_store->renameTag(red, "Blue"); }, Kind::nameInUse},
        {"remove: no Moments", [&] { m_store->remove(Scope::moments({})); }, Kind::staleChange},
        {"remove: a Moment that is not there",
         [&] { m_store->remove(Scope::moments({{red, m_a.id, MomentInterval(1, 2)}, {red, m_a.id, MomentInterval(2, 3)}})); },
         Kind::staleChange},
        {"replace: no tags", [&] { m_store->replaceMoments({}, m_a.id, {{1, 2}}, {{1, 3}}, "Trim Moment"); },
         Kind::staleChange},
        {"replace: no old ranges", [&] { m_store->replaceMoments({red}, m_a.id, {}, {{1, 3}}, "Trim Moment"); },
         Kind::staleChange},
        {"replace: no new ranges", [&] { m_store->replaceMoments({red}, m_a.id, {{1, 2}}, {}, "Trim Moment"); },
         Kind::staleChange},
        {"replace: an old range one tag lacks",
         [&] { m_store->replaceMoments({red, Uuid::random()}, m_a.id, {{1, 2}}, {{1, 3}}, "Trim Moment"); },
         Kind::staleChange},
        {"restore: another schema version",
         [&] {
             UserTagArchive backup = stored;
             backup.schemaVersion = 2;
             m_store->restore(backup);
         },
         Kind::unsupportedSchema},
        {"restore: an assignment of no tag",
         [&] {
             // The assignments stay in the backup while their tags go, and that is reported as
             // invalidSource, the same kind as for an assignment to an unknown source.
             UserTagArchive backup = stored;
             backup.tags.clear();
             m_store->restore(backup);
         },
         Kind::invalidSource},
        {"locate: no such source", [&] { m_store->locateSource(Uuid::random(), observe(file)); }, Kind::invalidSource},
        {"locate: another size", [&] { m_store->locateSource(m_a.id, observe(file)); }, Kind::staleChange},
        {"locate: a file tagged as another source", [&] { m_store->locateSource(m_a.id, [&] {
             // Size and date are copied from a.mov so that neither can be the reason for the
             // refusal. What remains is that the file already belongs to another source.
             UserTagSource b = observe(m_b.path);
             b.byteCount = m_a.byteCount;
             b.modifiedAt = m_a.modifiedAt;
             return b;
         }()); }, Kind::ambiguousIdentity},
    };
    // Taken after the rename and all other preparation, so every later difference comes from a
    // case.
    const std::string before = digest();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(userTagErrorOf(c.edit), c.expected);
        EXPECT_EQ(digest(), before);
    }
}

TEST_F(UserTagEditsTest, AddingTagsFindsThemByNameOrFormerNameAndKeepsExistingAssignments) {
    m_now = 1000;
    // One name on two targets makes two assignments but is still called "Add Tag": the singular or
    // plural follows the number of names, not of targets.
    Change change = m_store->assignTags({"Road Trip"}, {{m_a.id, {}}, {m_b.id, range(0, 0)}}, {});
    EXPECT_EQ(change.actionName, "Add Tag");
    const UserTag trip = tagNamed(change.after, "Road Trip");
    EXPECT_EQ(trip.createdAt, 1000);
    EXPECT_EQ(assignmentsOf(change.after, trip.id).size(), 2u);

    // Again, later: nothing changes, dates included, and nothing is written.
    m_now = 2000;
    // The name is found whatever its letters, and the display stays "Road Trip" rather than taking
    // the new spelling.
    std::vector<std::string> writes = writesOf([&] { change = m_store->assignTags({"road trip"}, {{m_a.id, {}}}, {}); });
    EXPECT_EQ(change.before, change.after);
    // The message is built when the check fails, and then the list has a first element.
    EXPECT_TRUE(writes.empty()) << writes.front();
    EXPECT_EQ(tagNamed(change.after, "Road Trip").updatedAt, 1000);

    // By a former name: the renamed tag, no new one.
    m_store->renameTag(trip.id, "Holiday");
    // "ROAD TRIP" leads through the alias to the tag now shown as "Holiday", which gets its third
    // assignment. "Beach" matches nothing and becomes the second tag.
    change = m_store->assignTags({"ROAD TRIP", "Beach"}, {{m_a.id, range(3, 4)}}, {});
    EXPECT_EQ(change.actionName, "Add Tags");
    EXPECT_EQ(change.after.tags.size(), 2u);
    EXPECT_EQ(assignmentsOf(change.after, trip.id).size(), 3u);
    EXPECT_EQ(tagNamed(change.after, "Holiday").updatedAt, 2000);

    // No names: "Add Tags", nothing done.
    change = m_store->assignTags({}, {{m_a.id, {}}}, {});
    EXPECT_EQ(change.actionName, "Add Tags");
    EXPECT_EQ(change.before, change.after);

    // A clock gone back never dates a tag's change before its creation.
    m_now = 500;
    // Beach was created at 2000 and the clock says 500, so its change is dated 2000.
    change = m_store->assignTags({"Beach"}, {{m_b.id, {}}}, {});
    EXPECT_EQ(tagNamed(change.after, "Beach").updatedAt, 2000);

    // A file not stored yet comes with the edit.
    const UserTagSource c = observe(file("c.mov", "c"));
    // The source goes in the third argument because its id has no row yet. The edit then stores
    // a.mov, b.mov and c.mov as three sources.
    change = m_store->assignTags({"Beach"}, {{c.id, {}}}, {c});
    EXPECT_EQ(change.after.sources.size(), 3u);
}

TEST_F(UserTagEditsTest, RenamingLeavesTheOldNameAsAnAliasAndDeletingTakesItsAliasesAlong) {
    m_now = 1000;
    m_store->assignTags({"Red", "Blue"}, {{m_a.id, {}}}, {});
    const UserTagArchive stored = m_store->archive();
    const Uuid red = tagNamed(stored, "Red").id, blue = tagNamed(stored, "Blue").id;

    m_now = 900;  // the clock went back
    Change change = m_store->renameTag(red, "RED");
    EXPECT_EQ(change.actionName, "Rename Tag");
    // A change of letters alone still leaves an alias, here from "red" to the tag that has that
    // very key.
    EXPECT_EQ(change.after.aliases, (std::map<std::string, Uuid>{{"red", red}}));
    // The clock says 900, but the tag was created at 1000, and the later of the two is used.
    EXPECT_EQ(tagNamed(change.after, "RED").updatedAt, 1000);

    m_store->renameTag(blue, "Navy");
    // "Blue" is nobody's name at this point, yet the alias left by the rename to "Navy" still
    // reserves it. Deleting that tag frees the name, and the same rename then succeeds.
    EXPECT_THROW(m_store->renameTag(red, "Blue"), UserTagError);
    change = m_store->deleteTag(blue);
    EXPECT_EQ(change.actionName, "Delete Tag");
    EXPECT_EQ(change.after.aliases.count("blue"), 0u);
    EXPECT_TRUE(assignmentsOf(change.after, blue).empty());
    change = m_store->renameTag(red, "Blue");
    EXPECT_EQ(tagNamed(change.after, "Blue").id, red);

    // Redirects to a deleted tag go; those from its id stay.
    const Uuid retired = Uuid::random();
    UserTagArchive withRedirect = m_store->archive();
    // A redirect leads from a retired tag id to a living tag. This test brings one in by way of a
    // restored archive.
    withRedirect.redirects[retired] = red;
    m_store->restore(withRedirect);
    EXPECT_EQ(m_store->deleteTag(red).after.redirects, (std::map<Uuid, Uuid>{}));

    // A tag that is not there: nothing to do.
    const std::string before = digest();
    // Unlike renaming, which reports missingTag for an unknown id, deleting one succeeds and
    // returns a record with equal sides.
    change = m_store->deleteTag(Uuid::random());
    EXPECT_EQ(change.before, change.after);
    EXPECT_EQ(digest(), before);
}

TEST_F(UserTagEditsTest, RemovalScopesAndTheirNames) {
    // Two tags on four targets make the eight assignments from which each case counts down.
    m_store->assignTags({"Red", "Blue"}, {{m_a.id, {}}, {m_a.id, range(1, 2)}, {m_b.id, {}}, {m_b.id, range(5, 6)}}, {});
    const UserTagArchive stored = m_store->archive();
    const Uuid red = tagNamed(stored, "Red").id;

    struct Case {
        Scope scope;
        // Without a name the scope chooses one, such as "Remove Moment" for one Moment and "Remove
        // Moments" for two. A given name is used as it stands.
        std::optional<std::string> name;
        const char* actionName;
        std::size_t left;  // of the eight assignments
    };
    // The numbers left follow from two tags on each target. Whole-file tags of one file are 2 of
    // the 8, which leaves 6; everything on one file is 4, which leaves 4. The first three scopes
    // concern Red alone, so they take one assignment for each target listed.
    const std::vector<Case> cases = {
        {Scope::tag(red, {{m_a.id, {}}, {m_b.id, range(5, 6)}}), std::nullopt, "Remove Tag", 6},
        {Scope::moments({{red, m_a.id, MomentInterval(1, 2)}}), std::nullopt, "Remove Moment", 7},
        {Scope::moments({{red, m_a.id, MomentInterval(1, 2)}, {red, m_b.id, MomentInterval(5, 6)}}), std::nullopt,
         "Remove Moments", 6},
        {Scope::wholeFileTags({m_a.id}), std::nullopt, "Remove File Tags", 6},
        {Scope::allTagsAndMoments({m_a.id}), std::nullopt, "Remove File Tags and Moments", 4},
        {Scope::wholeFileTags({m_a.id, m_b.id}), "Remove Tags", "Remove Tags", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actionName);
        const Change change = m_store->remove(c.scope, c.name);
        EXPECT_EQ(change.actionName, c.actionName);
        EXPECT_EQ(change.after.assignments.size(), c.left);
        EXPECT_EQ(change.after.tags.size(), 2u);  // tags and sources stay
        EXPECT_EQ(change.after.sources.size(), 2u);
        // Brings back all eight assignments, so the cases do not build on each other. The record
        // is still usable because nothing else has written since.
        m_store->revert(change);
    }
    // wholeFileTags leaves the Moments of the same files.
    const Change whole = m_store->remove(Scope::wholeFileTags({m_a.id, m_b.id}));
    for (const auto& a : whole.after.assignments) EXPECT_FALSE(a.target.extent.isWholeFile());

    // A Moment that another edit has just removed.
    m_store->remove(Scope::moments({{red, m_a.id, MomentInterval(1, 2)}}));
    EXPECT_THROW(m_store->remove(Scope::moments({{red, m_a.id, MomentInterval(1, 2)}})), UserTagError);
}

TEST_F(UserTagEditsTest, ReplacingMomentsKeepsTheEarliestDateAndMerges) {
    m_now = 100;
    m_store->assignTags({"Red", "Blue"}, {{m_a.id, range(1, 2)}}, {});
    m_now = 200;
    m_store->assignTags({"Red", "Blue"}, {{m_a.id, range(3, 4)}, {m_a.id, range(8, 9)}}, {});
    const UserTagArchive stored = m_store->archive();
    const Uuid red = tagNamed(stored, "Red").id, blue = tagNamed(stored, "Blue").id;

    m_now = 300;
    // The old ranges come out of order and with 1 to 2 listed twice, and neither may matter. The
    // Moments date from 100 and 200, so the combined one is dated 100 and not by the clock, which
    // says 300. The Moment from 8 to 9 is not listed and stays.
    Change change = m_store->replaceMoments({red, blue}, m_a.id, {{3, 4}, {1, 2}, {1, 2}}, {{1, 4}}, "Combine Moments");
    EXPECT_EQ(change.actionName, "Combine Moments");
    for (const Uuid& tag : {red, blue}) {
        const auto moments = assignmentsOf(change.after, tag);
        ASSERT_EQ(moments.size(), 2u);
        EXPECT_EQ(moments[0].target.extent, range(1, 4));
        EXPECT_EQ(moments[0].assignedAt, 100);
        EXPECT_EQ(moments[1].target.extent, range(8, 9));
    }
    // Replacing Moments does not count as a change to the tag itself, although the clock has moved
    // on to 300.
    EXPECT_EQ(tagNamed(change.after, "Red").updatedAt, tagNamed(change.before, "Red").updatedAt);

    // Trimming one Moment onto another of the same tag leaves one.
    change = m_store->replaceMoments({red}, m_a.id, {{8, 9}}, {{1, 4}, {5, 6}}, "Trim Moment");
    const auto moments = assignmentsOf(change.after, red);
    ASSERT_EQ(moments.size(), 2u);
    EXPECT_EQ(moments[0].assignedAt, 100);
    EXPECT_EQ(moments[1].target.extent, range(5, 6));
    EXPECT_EQ(moments[1].assignedAt, 200);
}

TEST_F(UserTagEditsTest, LocatingAFileRebindsTheSourceAndRestoringWritesTheDifference) {
    m_store->assignTags({"Red"}, {{m_a.id, range(1, 2)}}, {});
    const std::string moved = (m_dir / "elsewhere/a.mov").string();
    fs::create_directories(m_dir / "elsewhere");
    // The copy is a different file on disk with the same bytes, so the size agrees with the
    // source's record. The modification date would not, which is why it is carried over below;
    // UTIME_OMIT leaves the access date alone.
    fs::copy_file(m_a.path, moved);
    ::timespec times[2] = {{0, UTIME_OMIT}, {}};
    struct stat info {};
    ::stat(m_a.path.c_str(), &info);
    times[1] = info.st_mtim;
    ::utimensat(AT_FDCWD, moved.c_str(), times, 0);  // the same date as the tagged file
    fs::remove(m_a.path);

    const Change change = m_store->locateSource(m_a.id, observe(moved));
    EXPECT_EQ(change.actionName, "Locate Tagged File");
    // Picks the source by id, so the check does not rest on the order in which the two sources are
    // listed.
    const UserTagSource& located = change.after.sources.at(0).id == m_a.id ? change.after.sources[0] : change.after.sources[1];
    // The path is compared in canonical form, since a test directory reached through a symbolic
    // link would otherwise look different.
    EXPECT_EQ(located.path, fs::canonical(moved).string());
    // The source keeps its id and only its row points to another file, so the assignments need no
    // change.
    EXPECT_EQ(assignmentsOf(change.after, change.after.tags[0].id).at(0).target.sourceID, m_a.id);

    // Restoring the state before the locate rewrites that one source only.
    const auto writes = writesOf([&] { EXPECT_EQ(m_store->restore(change.before).actionName, "Restore Tags Backup"); });
    EXPECT_EQ(heads(writes), (std::vector<std::string>{"INSERT INTO user_tag_sources", "UPDATE user_tag_sources"}));
}

// ---- Change records ----------------------------------------------------------

TEST_F(UserTagEditsTest, UndoAndRedoFollowTheRecordsUntilSomethingElseWrites) {
    const Change first = m_store->assignTags({"Red"}, {{m_a.id, {}}}, {});
    const Change second = m_store->assignTags({"Blue"}, {{m_b.id, range(1, 2)}}, {});
    EXPECT_EQ(load(), second.after);  // reloaded fresh, every array in the same order

    const Change undoSecond = m_store->revert(second);
    // Reverting returns a record of its own with the two sides exchanged and the action name kept.
    // Reverting that record is the redo, so undo and redo need no separate calls.
    EXPECT_EQ(undoSecond.before, second.after);
    EXPECT_EQ(undoSecond.actionName, "Add Tag");
    EXPECT_EQ(load(), first.after);
    // Records have to be reverted newest first, because each one requires that the stored state
    // equals its after side. Redo then goes the other way, oldest first.
    const Change undoFirst = m_store->revert(first);
    EXPECT_EQ(load(), first.before);
    const Change redoFirst = m_store->revert(undoFirst);
    const Change redoSecond = m_store->revert(undoSecond);
    EXPECT_EQ(load(), second.after);
    EXPECT_EQ(redoFirst.after, first.after);
    // The inner call undoes the redo and the outer one redoes it, which ends where it began.
    EXPECT_EQ(m_store->revert(m_store->revert(redoSecond)).after, second.after);

    // Another write makes older records stale; a stale revert writes nothing.
    m_store->assignTags({"Green"}, {{m_a.id, {}}}, {});
    const std::string before = digest();
    // Both kinds of record are tried, original edits and a redo. None of their after sides
    // contains Green, so none fits the stored state any more.
    for (const Change* stale : {&second, &first, &redoSecond}) {
        EXPECT_EQ(userTagErrorOf([&] { m_store->revert(*stale); }), Kind::staleChange) << stale->actionName;
        EXPECT_EQ(digest(), before);
    }

    // Checking files writes only their check columns: records stay usable.
    const Change third = m_store->assignTags({"Green"}, {{m_b.id, {}}}, {});
    // Lies between the edit and its revert on purpose, to show that a recorded check is not part
    // of the state a record is compared with.
    m_store->write([&](Connection& db) { UserTagStore::recordSourceCheck(db, "current", 3.0, m_a.path, m_a); });
    EXPECT_NO_THROW(m_store->revert(third));
}

TEST_F(UserTagEditsTest, RegisteringANewFileMakesTheEditBeforeItStale) {
    const Change first = m_store->assignTags({"Red"}, {{m_a.id, {}}}, {});
    // Registers c.mov without giving a change record, so no undo takes it back.
    const UserTagSource c = m_store->resolveSources({observe(file("c.mov", "c"))}).at(0);
    const Change tagged = m_store->assignTags({"Red"}, {{c.id, {}}}, {});
    m_store->revert(tagged);
    EXPECT_EQ(load().sources.size(), 3u);  // the registered source stays
    // The after side of this record has two sources and the database now has three, so it no
    // longer fits even though the tags and assignments agree again.
    EXPECT_EQ(userTagErrorOf([&] { m_store->revert(first); }), Kind::staleChange);
}

TEST_F(UserTagEditsTest, AChangeRecordRoundTripsThroughJson) {
    // Both ends are numbers that lose digits if written short, and the new name below has a letter
    // outside ASCII.
    m_store->assignTags({"Red"}, {{m_a.id, range(1e-300, 0.1)}}, {});
    const Change change = m_store->renameTag(m_store->archive().tags.at(0).id, "Café");
    const Change back = decodeUserTagChange(json::parse(json::encodeCompact(encodeUserTagChange(change))));
    EXPECT_EQ(back, change);
    // The decoded record must match the stored state exactly to be accepted, so a rounded range
    // would be refused here as stale.
    EXPECT_NO_THROW(m_store->revert(back));
}

// ---- Failures inside the write -----------------------------------------------

// A temporary trigger on every table fails the N-th written row; for each N
// until the edit gets through, the file stays exactly as it was.
TEST_F(UserTagEditsTest, ADatabaseErrorAtAnyStatementOfAnEditLeavesTheFileUnchanged) {
    m_store->assignTags({"Red", "Blue"}, {{m_a.id, {}}, {m_a.id, range(1, 2)}}, {});
    m_store->renameTag(tagNamed(m_store->archive(), "Blue").id, "Navy");
    UserTagArchive backup = m_store->archive();  // every kind of row changes on the way to it
    const Uuid red = tagNamed(backup, "Red").id;
    backup.tags.erase(std::remove_if(backup.tags.begin(), backup.tags.end(),
                                     [&](const UserTag& t) { return t.id != red; }),
                      backup.tags.end());
    backup.tags[0].name = UserTagName::make("Crimson");
    backup.aliases = {{"red", red}};
    backup.redirects = {{Uuid::random(), red}};
    // The assignment refers to b.mov because a.mov leaves the backup in the next step. With
    // a.mov's id here the archive would fail validation before it wrote a single row.
    backup.assignments = {{red, {m_b.id, range(2, 3)}, 5}};
    backup.sources.erase(std::remove_if(backup.sources.begin(), backup.sources.end(),
                                        [&](const UserTagSource& s) { return s.id == m_a.id; }),
                         backup.sources.end());
    backup.sources[0].bookmark.reset();

    // Temporary objects belong to the connection that creates them, so this goes through the
    // store's own connection. They are not stored in the database file and do not appear in its
    // digest.
    m_store->write([](Connection& db) {
        // Starting from 0 the first written row makes the count -1, so the triggers fail nothing
        // until the loop sets a positive number.
        db.execute("CREATE TEMP TABLE fault (remaining INTEGER); INSERT INTO fault VALUES (0);");
        for (const char* table : {"user_tags", "user_tag_sources", "user_tag_assignments", "user_tag_aliases",
                                  "user_tag_redirects"}) {
            for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
                // Fires before each row is written and counts down. With 3 remaining, the first
                // two rows bring it to 2 and 1, and the third brings it to 0 and aborts. A
                // temporary trigger may watch a table of another schema, hence the main prefix.
                db.execute(std::string("CREATE TEMP TRIGGER fault_") + event + "_" + table + " BEFORE " + event +
                           " ON main." + table +
                           " BEGIN UPDATE fault SET remaining = remaining - 1; "
                           "SELECT RAISE(ABORT, 'injected') WHERE (SELECT remaining FROM fault) = 0; END;");
            }
        }
    });
    const std::string before = digest();
    int failures = 0;
    // The upper bound ends the loop even if the restore never gets through; the comparison with
    // the backup at the end would then fail.
    for (int n = 1; n < 100; ++n) {
        // Set anew for every round and in a write of its own, so that the rollback of the failed
        // restore cannot take the setting back with it.
        m_store->write([&](Connection& db) { db.execute("UPDATE fault SET remaining = " + std::to_string(n)); });
        try {
            m_store->restore(backup);
            break;
        } catch (const DatabaseError&) {
            ++failures;
            // One failing row must undo the rows written before it as well, so the digest is
            // compared after each failure rather than once at the end.
            EXPECT_EQ(digest(), before) << "failing row " << n;
        }
    }
    // Guards against a loop that proves little: if the triggers did not fire, the first restore
    // would succeed with no failures counted.
    EXPECT_GE(failures, 10);
    // From -1 the count moves further from 0 with each row, so the triggers can no longer fail a
    // write.
    m_store->write([](Connection& db) { db.execute("UPDATE fault SET remaining = -1"); });
    EXPECT_EQ(load(), backup);
}

}  // namespace
}  // namespace tovrin::test
