/*
 * Checks how a file on disk becomes a source record, and when two records stand for the same file.
 * The first half works on real files in a temporary folder, with the volume's identity injected,
 * and follows a record from observe() to matchingObservation() after renames, copies and edits.
 * The second half builds records by hand to cover the identity rules in tables, then their JSON
 * form. Two kinds of identity run through all of it: a persistent one from volume, resource and
 * creation date, and a locator from volume, relative path, size and dates.
 */
#include "Tovrin/tags/tags.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"
#include "Tovrin/volumes/volumes.h"

#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Bytes = UserTagSource::Bytes;

Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The stream is a temporary, so it is flushed and closed when the statement ends; an observation
// on the next line sees the full size. An existing file is emptied and rewritten in place.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives each test its own folder and two views of the same volume, one with persistent file
// identifiers and one without. The folder member has to stay first, because the members after it
// are initialised from its path.
class Observe : public ::testing::Test {
protected:
    test::TempFolder m_dir;
    // The real path of the folder. Observed paths have their links resolved, so expectations must
    // start from this and not from m_dir.path(), which may itself lead through a link.
    std::string m_root = fs::canonical(m_dir.path()).string();
    std::shared_ptr<InjectedVolumeFacts> m_persistent = test::volumeAt(m_dir.path(), true);
    std::shared_ptr<InjectedVolumeFacts> m_locator = test::volumeAt(m_dir.path(), false);
    Uuid m_id = Uuid::random();

    // Returns the path as spelled from m_dir, not the resolved one, so tests hand observe() the
    // unresolved spelling and compare the result with m_root.
    std::string file(const std::string& name, const std::string& text = "content") const {
        writeText(m_dir / name, text);
        return (m_dir / name).string();
    }
    // Whether this machine's file system keeps birth times where the test runs.
    bool birthTimes() const { return fileStatusOf(m_dir.path())->birthNs.has_value(); }
};

TEST_F(Observe, ARegularFileWithItsDatesAndEvidence) {
    const std::string path = file("clip.mov", "12345");
    // Read before the observation as an independent source for the expected dates and resource
    // identifier.
    const auto status = *fileStatusOf(path);
    const auto source = UserTagSource::observe(path, m_id, false, *m_persistent);
    EXPECT_EQ(source.id, m_id);
    EXPECT_EQ(source.path, m_root + "/clip.mov");
    EXPECT_EQ(source.byteCount, 5);
    // The expected value takes the same conversion from nanoseconds to seconds since 2001, so the
    // two doubles can be compared exactly.
    EXPECT_EQ(source.modifiedAt, json::secondsSince2001(SystemTime(std::chrono::nanoseconds(status.modifiedNs))));
    EXPECT_EQ(source.createdAt.has_value(), status.birthNs.has_value());
    EXPECT_EQ(source.volumeIdentifier, bytes(test::kVolumeUUID));
    EXPECT_EQ(source.fileResourceIdentifier, status.fileResourceIdentifier());
    EXPECT_EQ(source.volumeRelativePath, "clip.mov");
    EXPECT_FALSE(source.bookmark);
    // The persistent view supplies a resource identifier, and a resource without a creation date
    // gives no identity. On a file system without birth times both this and the key are therefore
    // expected to be absent, though the record itself is still made.
    EXPECT_EQ(source.hasUsableIdentity(), birthTimes());
    ASSERT_EQ(source.identityKey().has_value(), birthTimes());
    if (birthTimes()) {
        EXPECT_EQ(source.identityKey()->value.index(), 0u);  // persistent
    }

    // The third argument asks for a bookmark. It must lead back to the resolved path, not merely
    // be present.
    const auto withBookmark = UserTagSource::observe(path, m_id, true, *m_persistent);
    ASSERT_TRUE(withBookmark.bookmark);
    EXPECT_EQ(resolveMediaLocator(*withBookmark.bookmark), source.path);
}

TEST_F(Observe, LinksResolveAndOtherItemsFail) {
    const std::string target = file("target.mov");
    fs::create_directory(m_dir / "folder");
    ASSERT_EQ(::symlink(target.c_str(), (m_dir / "link.mov").c_str()), 0);
    ASSERT_EQ(::symlink((m_dir / "folder").c_str(), (m_dir / "folder-link").c_str()), 0);
    ASSERT_EQ(::mkfifo((m_dir / "pipe").c_str(), 0600), 0);
    // The link itself exists but its target does not, so the failure must come from following it
    // and carry ENOENT, as for a missing file.
    ASSERT_EQ(::symlink("missing", (m_dir / "dangling").c_str()), 0);

    const auto linked = UserTagSource::observe((m_dir / "link.mov").string(), m_id, false, *m_persistent);
    EXPECT_EQ(linked.path, m_root + "/target.mov");
    EXPECT_EQ(linked.volumeRelativePath, "target.mov");
    // Doubled slashes, a dot and a step into a folder and back all reduce to the plain path, so
    // one file gets one spelling however it was reached.
    const auto spelled = UserTagSource::observe(m_dir.path().string() + "//folder/..//./target.mov", m_id, false, *m_persistent);
    EXPECT_EQ(spelled.path, m_root + "/target.mov");
    // Here the link is a folder in the middle of the path and not the last component; it must be
    // resolved as well.
    file("folder/inner.mov");
    EXPECT_EQ(UserTagSource::observe((m_dir / "folder-link/inner.mov").string(), m_id, false, *m_persistent).path,
              m_root + "/folder/inner.mov");

    struct Case {
        std::string path;
        std::optional<UserTagError::Kind> tagError;  // else a system error with this errno
        int error = 0;
    };
    // Two sorts of failure are kept apart: something that can never be a source gives
    // invalidSource, while a file that is not there gives the system's error. The length 13 in the
    // NUL row is 11 characters of "/target.mov", the NUL and the x. Cut at the NUL, the path would
    // name an existing file and be observed, so the row shows that the whole string is examined.
    const std::vector<Case> cases = {
        {(m_dir / "folder").string(), UserTagError::Kind::invalidSource},
        {(m_dir / "folder-link").string(), UserTagError::Kind::invalidSource},
        {(m_dir / "pipe").string(), UserTagError::Kind::invalidSource},
        {"target.mov", UserTagError::Kind::invalidSource},  // not absolute: no file URL
        {"", UserTagError::Kind::invalidSource},
        {m_dir.path().string() + std::string("/target.mov\0x", 13), UserTagError::Kind::invalidSource},
        {(m_dir / "missing.mov").string(), std::nullopt, ENOENT},
        {(m_dir / "dangling").string(), std::nullopt, ENOENT},
    };
    for (const auto& c : cases) {
        try {
            UserTagSource::observe(c.path, m_id, false, *m_persistent);
            ADD_FAILURE() << c.path << " was observed";
        } catch (const UserTagError& error) {
            // For a row that expects a system error tagError is empty and differs from any kind,
            // so an error of the wrong type fails here as well.
            EXPECT_EQ(c.tagError, error.kind()) << c.path;
        } catch (const std::system_error& error) {
            EXPECT_FALSE(c.tagError) << c.path;
            EXPECT_EQ(error.code().value(), c.error) << c.path;
        }
    }
}

TEST_F(Observe, LocatorVolumesMatchOnlyWhileNothingChanged) {
    const std::string path = file("a.mov", "one");
    const auto stored = UserTagSource::observe(path, m_id, false, *m_locator);
    // Without persistent identifiers the record holds no resource, which is what selects the
    // locator key. A resource that was kept would demand a persistent match instead.
    EXPECT_FALSE(stored.fileResourceIdentifier);
    EXPECT_EQ(stored.volumeRelativePath, "a.mov");
    ASSERT_TRUE(stored.identityKey());
    EXPECT_EQ(stored.identityKey()->value.index(), 1u);  // locator
    EXPECT_TRUE(stored.hasUsableIdentity());

    const auto again = stored.matchingObservation(path, *m_locator);
    ASSERT_TRUE(again);
    // An unchanged file gives an equal record, the id included, so the stored id is carried over.
    EXPECT_EQ(*again, stored);

    fs::rename(path, m_dir / "b.mov");  // a new place on such a volume is another file
    EXPECT_FALSE(stored.matchingObservation((m_dir / "b.mov").string(), *m_locator));
    // A rename leaves size and modification date as they were, so putting the file back restores
    // the match. No trace of the move counts against it.
    fs::rename(m_dir / "b.mov", path);
    EXPECT_TRUE(stored.matchingObservation(path, *m_locator));
    // The text grows from 3 to 6 bytes, so the size differs even if the clock is too coarse to
    // show a new modification date.
    writeText(path, "edited");
    EXPECT_FALSE(stored.matchingObservation(path, *m_locator));
}

TEST_F(Observe, PersistentVolumesFollowRenamesButNotCopies) {
    if (!birthTimes()) {
        // Without a birth time a resource identifier gives no identity at all.
        const auto source = UserTagSource::observe(file("a.mov"), m_id, false, *m_persistent);
        EXPECT_FALSE(source.identityKey());
        EXPECT_FALSE(source.hasSameIdentity(source));
        GTEST_SKIP() << "this file system keeps no birth times";
    }
    fs::create_directory(m_dir / "elsewhere");
    auto stored = UserTagSource::observe(file("a.mov", "one"), m_id, true, *m_persistent);
    // A rename within one file system keeps the file's identifier and birth time, which is all
    // that persistent identity looks at besides the volume.
    fs::rename(m_dir / "a.mov", m_dir / "elsewhere/renamed.mov");
    const auto moved = stored.matchingObservation((m_dir / "elsewhere/renamed.mov").string(), *m_persistent);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, m_id);
    EXPECT_EQ(moved->path, m_root + "/elsewhere/renamed.mov");
    EXPECT_EQ(moved->volumeRelativePath, "elsewhere/renamed.mov");
    EXPECT_EQ(moved->bookmark, stored.bookmark);  // the stored bookmark is kept
    EXPECT_TRUE(stored.hasSameIdentity(*moved));
    // Same identity and equality are separate questions: the path has changed, so the records
    // differ although they stand for one file.
    EXPECT_NE(*moved, stored);

    // The copy has the same content but is a new file with an identifier of its own, so it does
    // not match. Content is never a reason to match.
    fs::copy_file(m_dir / "elsewhere/renamed.mov", m_dir / "copy.mov");
    EXPECT_FALSE(stored.matchingObservation((m_dir / "copy.mov").string(), *m_persistent));
    // A missing file gives an empty result here, whereas observe() throws for it. Callers can try
    // a path without handling an exception.
    EXPECT_FALSE(stored.matchingObservation((m_dir / "missing.mov").string(), *m_persistent));
    // The same file seen on a volume with another UUID is not this source.
    EXPECT_FALSE(stored.matchingObservation((m_dir / "elsewhere/renamed.mov").string(),
                                            *test::volumeAt(m_dir.path(), true, "11111111-2222-3333-4444-555555555555")));
}

// Where no volume identity can be had at all the file is still taggable,
// known by its whole path (and its size and dates), and the record says so.
TEST_F(Observe, WithoutAnyVolumeIdentityTheFileIsKnownByItsPath) {
    // Injected facts with nothing in them, so that no volume identity can be found for the path.
    const InjectedVolumeFacts none({});
    const std::string path = file("a.mov");
    const auto source = UserTagSource::observe(path, m_id, false, none);
    // A fixed marker takes the place of the volume identifier. The rules that require a volume
    // then work unchanged, and isIdentifiedByPath() can tell such records from ordinary ones.
    EXPECT_EQ(source.volumeIdentifier, bytes("path:"));
    EXPECT_TRUE(source.isIdentifiedByPath());
    EXPECT_FALSE(source.fileResourceIdentifier);
    // The relative path is the whole path less its leading slash, since a locator path that starts
    // with a slash is not usable.
    EXPECT_EQ(source.volumeRelativePath, m_root.substr(1) + "/a.mov");
    ASSERT_TRUE(source.identityKey());
    EXPECT_EQ(source.identityKey()->value.index(), 1u);  // locator
    EXPECT_TRUE(source.hasUsableIdentity());
    EXPECT_TRUE(source.hasSameIdentity(source));
    EXPECT_FALSE(UserTagSource::observe(path, m_id, false, *m_persistent).isIdentifiedByPath());

    // Found again at its path; not once it moves, nor when another file takes its place.
    EXPECT_TRUE(source.matchingObservation(path, none));
    fs::rename(path, m_dir / "b.mov");
    EXPECT_FALSE(source.matchingObservation((m_dir / "b.mov").string(), none));
    // The new file has 12 bytes where the recorded one had 7, so the mismatch does not depend on
    // the dates.
    writeText(path, "another file");
    EXPECT_FALSE(source.matchingObservation(path, none));
}

TEST_F(Observe, NamesThatAreNotUtf8SurviveTheirJson) {
    // Neither 0xe9 followed by a space nor 0xff can occur in UTF-8, while a file name may hold
    // these bytes. JSON text cannot carry them as a string, which is why the record gains the two
    // byte fields checked below.
    const std::string name = "caf\xe9 \xff.mov";
    const std::string path = file(name, "bytes");
    const auto source = UserTagSource::observe(path, m_id, true, *m_locator);
    EXPECT_EQ(source.path, m_root + "/" + name);
    EXPECT_EQ(source.volumeRelativePath, name);
    const Json written = encodeUserTagSource(source);
    EXPECT_TRUE(written.contains("pathBytes"));
    EXPECT_TRUE(written.contains("volumeRelativePathBytes"));
    const std::string text = json::encodePretty(written);
    const auto read = decodeUserTagSource(json::parse(text));
    EXPECT_EQ(read, source);
    // The path that came back from JSON must still open the same file, so a replaced or dropped
    // byte would show up here even if both records had been altered alike.
    EXPECT_TRUE(read.matchingObservation(read.path, *m_locator));
    EXPECT_EQ(json::encodePretty(encodeUserTagSource(read)), text);
}

// Identity evidence as records carry it, for the rule tables.
UserTagSource record(std::optional<std::string> volume, std::optional<std::string> resource,
                     std::optional<double> created, std::optional<std::string> relative = std::nullopt,
                     std::int64_t size = 10, double modified = 100) {
    UserTagSource s;
    // Two records never share an id by design, so when the tables below find them to be the same
    // file, the id cannot be the reason.
    s.id = Uuid::random();
    s.path = "/Volumes/disk/" + relative.value_or("x");
    if (volume) s.volumeIdentifier = bytes(*volume);
    if (resource) s.fileResourceIdentifier = bytes(*resource);
    s.createdAt = created;
    s.volumeRelativePath = relative;
    s.byteCount = size;
    s.modifiedAt = modified;
    return s;
}

// A key and a usable identity are different things. A locator with a bad relative path still has a
// key but is not usable, so code that only checks for a key would accept "../b.mov".
TEST(UserTagSourceIdentity, KeysAndUsability) {
    struct Case {
        const char* name;
        UserTagSource source;
        int key;  // -1 none, 0 persistent, 1 locator
        bool usable;
    };
    // The resource decides which kind applies, and there is no fallback: with a resource but no
    // creation date the key is absent, even though a good relative path is at hand. Parent steps
    // are judged by whole components, so "a/../b.mov" is unusable while "a/.../b..mov" is fine. A
    // persistent record stays usable with "../x", since its relative path plays no part.
    const std::vector<Case> cases = {
        {"persistent", record("v", "r", 5.0), 0, true},
        {"persistent, relative path ignored", record("v", "r", 5.0, "../x"), 0, true},
        {"resource without creation date", record("v", "r", std::nullopt, "a.mov"), -1, false},
        {"no volume", record(std::nullopt, "r", 5.0, "a.mov"), -1, false},
        {"locator", record("v", std::nullopt, std::nullopt, "a/b.mov"), 1, true},
        {"locator with date", record("v", std::nullopt, 5.0, "a.mov"), 1, true},
        {"empty relative path", record("v", std::nullopt, 5.0, ""), 1, false},
        {"absolute relative path", record("v", std::nullopt, 5.0, "/a.mov"), 1, false},
        {"dot-dot component", record("v", std::nullopt, 5.0, "a/../b.mov"), 1, false},
        {"leading dot-dot", record("v", std::nullopt, 5.0, "../b.mov"), 1, false},
        {"dot-dot-dot is a name", record("v", std::nullopt, 5.0, "a/.../b..mov"), 1, true},
        {"doubled slashes", record("v", std::nullopt, 5.0, "a//b.mov"), 1, true},
        {"no relative path", record("v", std::nullopt, 5.0), -1, false},
    };
    for (const auto& c : cases) {
        const auto key = c.source.identityKey();
        // The numbers are the positions of the alternatives in the key's variant, so reordering
        // them breaks this table and the index checks above.
        EXPECT_EQ(key ? int(key->value.index()) : -1, c.key) << c.name;
        EXPECT_EQ(c.source.hasUsableIdentity(), c.usable) << c.name;
    }
}

TEST(UserTagSourceIdentity, SameFileRules) {
    // The record with a resource that most rows are compared with; its relative path is present
    // but must have no influence.
    const auto base = record("v", "r", 5.0, "a.mov");
    auto elsewhere = base;  // other id, path and bookmark
    elsewhere.id = Uuid::random();
    elsewhere.path = "/elsewhere/b.mov";
    elsewhere.bookmark = bytes("mark");
    const auto locator = record("v", std::nullopt, 5.0, "a.mov");
    struct Case {
        const char* name;
        UserTagSource first, second;
        bool same;
    };
    // With a resource, volume, resource and creation date must agree and the date must be present,
    // so two records without one are not the same file. Without a resource, relative path, size
    // and both dates must agree, but two absent creation dates count as equal. Size 10 against 11
    // is enough to separate two locators. Sameness does not ask for usability: two records with
    // "../a" are the same. Negative and positive zero compare equal as doubles, so they must not
    // separate two files.
    const std::vector<Case> cases = {
        {"same evidence, other id, path and bookmark", base, elsewhere, true},
        {"other volume", base, record("w", "r", 5.0, "a.mov"), false},
        {"no volume on one side", base, record(std::nullopt, "r", 5.0, "a.mov"), false},
        {"no volume on either side", record(std::nullopt, "r", 5.0), record(std::nullopt, "r", 5.0), false},
        {"other resource", base, record("v", "q", 5.0, "a.mov"), false},
        {"other creation date", base, record("v", "r", 6.0, "a.mov"), false},
        {"resource, moved and edited", base, record("v", "r", 5.0, "b.mov", 99, 999), true},
        {"no creation dates", record("v", "r", std::nullopt), record("v", "r", std::nullopt), false},
        {"creation date on one side", record("v", "r", 5.0), record("v", "r", std::nullopt), false},
        {"resource on one side only", base, locator, false},
        {"resource on the other side only", locator, base, false},
        {"locator unchanged", locator, record("v", std::nullopt, 5.0, "a.mov"), true},
        {"locator without dates", record("v", std::nullopt, std::nullopt, "a.mov"),
         record("v", std::nullopt, std::nullopt, "a.mov"), true},
        {"locator, creation date on one side", locator, record("v", std::nullopt, std::nullopt, "a.mov"), false},
        {"locator moved", locator, record("v", std::nullopt, 5.0, "b.mov"), false},
        {"locator resized", locator, record("v", std::nullopt, 5.0, "a.mov", 11), false},
        {"locator modified", locator, record("v", std::nullopt, 5.0, "a.mov", 10, 101), false},
        {"locator, empty paths", record("v", std::nullopt, 5.0, ""), record("v", std::nullopt, 5.0, ""), false},
        {"locator, this one without a path", record("v", std::nullopt, 5.0), locator, false},
        {"locator, the other without a path", locator, record("v", std::nullopt, 5.0), false},
        {"locator, unusable but equal paths", record("v", std::nullopt, 5.0, "../a"), record("v", std::nullopt, 5.0, "../a"), true},
        {"negative zero dates", record("v", std::nullopt, -0.0, "a.mov", 10, -0.0), record("v", std::nullopt, 0.0, "a.mov", 10, 0.0), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.first.hasSameIdentity(c.second), c.same) << c.name;
        // Where both have identity keys, equal keys mean the same file and hash alike.
        const auto a = c.first.identityKey(), b = c.second.identityKey();
        // Two records with an empty relative path have keys but are expected not to be the same
        // file, so that row cannot follow the rule and is left out.
        if (a && b && c.first.volumeRelativePath != std::optional<std::string>("")) {
            EXPECT_EQ(*a == *b, c.same) << c.name;
            if (*a == *b) {
                // Equal keys must hash alike or an unordered container would miss them. The row
                // with negative zero needs care, since -0.0 and 0.0 are equal but differ in their
                // bits.
                EXPECT_EQ(std::hash<UserTagSource::IdentityKey>()(*a), std::hash<UserTagSource::IdentityKey>()(*b)) << c.name;
            }
        }
    }
    // The two have the same identity, yet equality also looks at id, path and bookmark.
    EXPECT_NE(base, elsewhere);
}

TEST(UserTagSourceJson, RoundTripsAndLeavesOutAbsentFields) {
    // The resource is binary data without a zero byte; it is passed as a character literal, so a
    // zero would end it early. The creation date has a fraction that is not exact in binary, so
    // the round trip also tests that numbers are written with enough digits.
    auto full = record("3f1c-uuid", "\x01\x02\x03\x04\x05\x06\x07\x08", 812'345'678.123456, "Clips/a.mov", 4096, 812'345'679.5);
    full.bookmark = bytes("{\"version\":1}");
    const Json written = encodeUserTagSource(full);
    EXPECT_EQ(written["volumeIdentifier"], json::encodeBase64(bytes("3f1c-uuid")));
    // Identifiers are arbitrary bytes, so they are written as Base64; this is the form of the
    // eight bytes 1 to 8.
    EXPECT_EQ(written["fileResourceIdentifier"], "AQIDBAUGBwg=");
    EXPECT_EQ(written["modifiedAt"], 812'345'679.5);
    EXPECT_EQ(written["id"], full.id.string());
    EXPECT_EQ(decodeUserTagSource(json::parse(json::encodePretty(written))), full);

    const auto bare = record(std::nullopt, std::nullopt, std::nullopt);
    const Json minimal = encodeUserTagSource(bare);
    std::vector<std::string> keys;
    for (const auto& [key, value] : minimal.items()) keys.push_back(key);
    // The complete list of keys is compared, so an absent field that was written as null would
    // fail. These four are also the ones the loop below finds to be required.
    EXPECT_EQ(keys, (std::vector<std::string>{"byteCount", "id", "modifiedAt", "path"}));
    EXPECT_EQ(decodeUserTagSource(minimal), bare);
    Json lower = minimal;
    lower["id"] = bare.id.lowercase();
    EXPECT_EQ(decodeUserTagSource(lower), bare);

    for (const char* key : {"id", "path", "byteCount", "modifiedAt"}) {
        Json missing = minimal;
        missing.erase(key);
        EXPECT_THROW(decodeUserTagSource(missing), json::DecodingError) << key;
    }
    // An optional field may be left out, but a wrong value in it is an error and is not ignored.
    // Numbers are not converted either: 1.5 is not cut to 1 and "10" is not read as 10. The
    // pathBytes row fails although a good path stands beside it, so the plain text does not cover
    // for broken bytes.
    const std::vector<std::pair<const char*, Json>> wrong = {
        {"id", "not-a-uuid"}, {"byteCount", 1.5}, {"byteCount", "10"}, {"modifiedAt", "now"},
        {"bookmark", "not base64!"}, {"volumeIdentifier", 12}, {"createdAt", true}, {"pathBytes", "%%%"},
    };
    for (const auto& [key, value] : wrong) {
        Json broken = minimal;
        broken[key] = value;
        EXPECT_THROW(decodeUserTagSource(broken), json::DecodingError) << key;
    }
    // Null is read like an absent field, even though the writer leaves such fields out.
    Json nulls = minimal;
    nulls["createdAt"] = nullptr;
    nulls["bookmark"] = nullptr;
    EXPECT_EQ(decodeUserTagSource(nulls), bare);
}

}  // namespace
}  // namespace tovrin
