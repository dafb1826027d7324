/*
 * Checks a tag archive as one value, from the rules it must satisfy to its JSON text and its
 * backup file. The shared sample() is a valid archive; the tests copy it, change one or two things
 * and compare the outcome with the expected error kind. Validation comes first, then the name
 * lookups and counts that use aliases and redirects, then encoding and decoding, and last the
 * backup, where a broken rule turns into one unreadable error. Changing sample() shifts the
 * expectations in nearly every test here, since they refer to its tags, sources and assignments by
 * number and position.
 */
#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/tags/tags.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include "tests/Tovrin/tags/tags_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tovrin {
namespace {

using Kind = UserTagError::Kind;
using Bytes = UserTagSource::Bytes;

// Only the last byte carries n, cut to eight bits, so numbers 256 apart would give the same id.
// Byte 6 holds 0x40 because the upper half of that byte is the version field of a UUID, here 4.
Uuid uuid(int n) {
    std::array<std::uint8_t, 16> b{};
    b[15] = std::uint8_t(n);
    b[6] = 0x40;
    return Uuid(b);
}

// The name goes through UserTagName::make, so a tag built here already has an accepted name; rows
// about bad names have to go through aliases or JSON instead. The default dates satisfy created <=
// updated.
UserTag tag(int n, const std::string& name, double created = 10, double updated = 20) {
    return {uuid(n), UserTagName::make(name), created, updated};
}

// Source ids start at 100, which keeps them apart from the tag ids: source 1 is uuid(101). With a
// resource the file is known by volume, resource and creation date; without one it is known by its
// relative path, size and dates. As those are the same constants for each call, two sources
// without a resource clash exactly when their relative paths are equal.
UserTagSource source(int n, const std::string& relative, std::optional<std::string> resource = std::nullopt) {
    UserTagSource s;
    s.id = uuid(100 + n);
    s.path = "/media/disk/" + relative;
    s.volumeIdentifier = Bytes{'v'};
    if (resource) s.fileResourceIdentifier = Bytes(resource->begin(), resource->end());
    s.createdAt = 5;
    s.volumeRelativePath = relative;
    s.byteCount = 10;
    s.modifiedAt = 100;
    return s;
}

using test::range;

// Takes the short numbers of tag() and source() and adds the 100 itself, so assign(2, 2) links
// uuid(2) to uuid(102). An extent left out means the whole file.
UserTagAssignment assign(int tagN, int sourceN, UserTagExtent extent = {}, double at = 50) {
    return {uuid(tagN), {uuid(100 + sourceN), extent}, at};
}

// Two tags, two files, a whole-file and a range assignment, one alias and one redirect.
UserTagArchive sample() {
    // Later tests depend on these positions: sources[0] is the one with a resource, assignments[0]
    // covers a whole file and assignments[1] is the range from 5 to 5. The redirect leads from
    // uuid(9), which is no tag, to Beach.
    UserTagArchive a;
    a.tags = {tag(1, "Travel"), tag(2, "Beach")};
    a.sources = {source(1, "a.mov", "r1"), source(2, "b.mov")};
    a.assignments = {assign(1, 1), assign(1, 1, range(5, 5)), assign(2, 2, range(0, 3.5))};
    a.aliases = {{"holiday", uuid(1)}};
    a.redirects = {{uuid(9), uuid(2)}};
    return a;
}

// Gives the kind of the rule that failed, or nothing when the archive is valid. A valid archive
// must also come back from validated() unchanged, so a validation that quietly repaired its input
// would fail here. Exceptions of another type are not caught and fail the calling test.
std::optional<Kind> failure(const UserTagArchive& archive) {
    try {
        EXPECT_EQ(archive.validated(), archive);
        return std::nullopt;
    } catch (const UserTagError& error) {
        return error.kind();
    }
}

TEST(UserTagArchive, RulesInOrder) {
    struct Case {
        const char* name;
        std::function<void(UserTagArchive&)> change;
        std::optional<Kind> error;
    };
    // The infinite creation date in the table is negative on purpose: -inf lies before the updated
    // date 10, so a check of their order alone would let it pass. The row holds only if finiteness
    // is checked too.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // Several rows break two rules at once, and the expected kind tells which one is tested first.
    // In "names differing in case" the second BEACH gives ambiguousIdentity while the assignment
    // to the absent tag 7 would give invalidSource; the expected ambiguousIdentity puts duplicates
    // before assignments. In the same way "identity before path" has both a clashing file and a
    // relative path. Reordering the checks in validated() breaks these rows even if each rule
    // still works alone.
    const std::vector<Case> cases = {
        {"sample", [](UserTagArchive&) {}, std::nullopt},
        {"empty", [](UserTagArchive& a) { a = UserTagArchive(); }, std::nullopt},
        // 1. schema, before every other rule
        {"schema 2", [](UserTagArchive& a) { a.schemaVersion = 2; a.tags.push_back(a.tags[0]); }, Kind::unsupportedSchema},
        {"schema 0", [](UserTagArchive& a) { a.schemaVersion = 0; a.redirects[uuid(1)] = uuid(1); }, Kind::unsupportedSchema},
        // 3. redirects, before duplicates
        {"redirect to itself", [](UserTagArchive& a) { a.redirects[uuid(9)] = uuid(9); a.tags.push_back(a.tags[0]); }, Kind::invalidSource},
        {"redirect from a tag", [](UserTagArchive& a) { a.redirects = {{uuid(1), uuid(2)}}; }, Kind::invalidSource},
        {"redirect to no tag", [](UserTagArchive& a) { a.redirects = {{uuid(9), uuid(8)}}; }, Kind::invalidSource},
        {"redirect chain", [](UserTagArchive& a) { a.redirects = {{uuid(3), uuid(1)}, {uuid(1), uuid(2)}}; }, Kind::invalidSource},
        {"redirects without tags", [](UserTagArchive& a) { a = UserTagArchive(); a.redirects = {{uuid(9), uuid(2)}}; }, Kind::invalidSource},
        // 4-5. duplicates
        {"duplicate tag id", [](UserTagArchive& a) { a.tags.push_back(tag(1, "Other")); }, Kind::ambiguousIdentity},
        {"duplicate source id", [](UserTagArchive& a) { a.sources.push_back(source(1, "c.mov")); }, Kind::ambiguousIdentity},
        {"names differing in case", [](UserTagArchive& a) { a.tags.push_back(tag(3, "BEACH")); a.assignments.push_back(assign(7, 1)); }, Kind::ambiguousIdentity},
        // 6. assignments
        {"same range twice", [](UserTagArchive& a) { a.assignments.push_back(assign(2, 2, range(0, 3.5), 99)); a.assignments.push_back(assign(7, 1)); }, Kind::ambiguousIdentity},
        {"whole file and a range of it", [](UserTagArchive& a) { a.assignments.push_back(assign(2, 2)); }, std::nullopt},
        {"no such tag", [](UserTagArchive& a) { a.assignments.push_back(assign(7, 1)); }, Kind::invalidSource},
        {"no such source", [](UserTagArchive& a) { a.assignments.push_back(assign(1, 7)); }, Kind::invalidSource},
        {"assignment date", [nan](UserTagArchive& a) { a.assignments[0].assignedAt = nan; }, Kind::invalidSource},
        // 7. tags
        {"updated before created", [](UserTagArchive& a) { a.tags[1] = tag(2, "Beach", 20, 10); }, Kind::invalidSource},
        {"created infinite", [inf](UserTagArchive& a) { a.tags[1] = tag(2, "Beach", -inf, 10); }, Kind::invalidSource},
        {"tag dates before sources", [](UserTagArchive& a) { a.tags[1] = tag(2, "Beach", 20, 10); a.sources.push_back(source(3, "b.mov")); }, Kind::invalidSource},
        // 8. sources
        {"two locators of one file", [](UserTagArchive& a) { a.sources.push_back(source(3, "b.mov")); }, Kind::ambiguousIdentity},
        {"two persistent of one file", [](UserTagArchive& a) { a.sources.push_back(source(3, "z.mov", "r1")); }, Kind::ambiguousIdentity},
        {"same place, other resource", [](UserTagArchive& a) { a.sources.push_back(source(3, "a.mov", "r2")); }, std::nullopt},
        {"no volume never clashes", [](UserTagArchive& a) {
             // Both sources get the same path, size and dates but different ids. Without a volume
             // identifier neither has an identity key, so there is nothing to compare and they may
             // stand side by side.
             for (int n : {3, 4}) { auto s = source(n, "c.mov"); s.volumeIdentifier.reset(); a.sources.push_back(s); }
         }, std::nullopt},
        {"relative path", [](UserTagArchive& a) { a.sources[0].path = "media/a.mov"; }, Kind::invalidSource},
        {"negative size", [](UserTagArchive& a) { a.sources[0].byteCount = -1; }, Kind::invalidSource},
        {"modified not finite", [inf](UserTagArchive& a) { a.sources[1].modifiedAt = inf; }, Kind::invalidSource},
        {"identity before path", [](UserTagArchive& a) { auto s = source(3, "b.mov"); s.path = "x"; a.sources.push_back(s); }, Kind::ambiguousIdentity},
        // 9. aliases
        {"alias of no tag", [](UserTagArchive& a) { a.aliases["trip"] = uuid(7); }, Kind::nameInUse},
        {"aliases without tags", [](UserTagArchive& a) { a = UserTagArchive(); a.aliases["trip"] = uuid(1); }, Kind::nameInUse},
        {"alias in upper case", [](UserTagArchive& a) { a.aliases["Trip"] = uuid(1); }, Kind::nameInUse},
        {"alias with spaces", [](UserTagArchive& a) { a.aliases[" trip"] = uuid(1); }, Kind::nameInUse},
        {"empty alias", [](UserTagArchive& a) { a.aliases[""] = uuid(1); }, Kind::invalidName},
        {"alias of its own name", [](UserTagArchive& a) { a.aliases["beach"] = uuid(2); }, std::nullopt},
        {"alias of another tag's name", [](UserTagArchive& a) { a.aliases["beach"] = uuid(1); }, Kind::nameInUse},
        {"alias composed form", [](UserTagArchive& a) { a.aliases["cafe\xcc\x81"] = uuid(1); }, Kind::nameInUse},
    };
    // The alias rows at the end of the table demand keys that are already in normal form. "Trip",
    // " trip" and an e followed by a combining accent are refused, not folded, because a lookup by
    // the folded name would never reach them. An alias equal to a tag's name is accepted only when
    // it leads to that same tag.
    for (const auto& c : cases) {
        UserTagArchive archive = sample();
        c.change(archive);
        EXPECT_EQ(failure(archive), c.error) << c.name;
    }
}

TEST(UserTagArchive, ASourcePathIsAbsoluteNormalAndFreeOfNulBytes) {
    using namespace std::string_literals;
    using Rule = UserTagArchive::PathRule;
    // The NUL rows use the s suffix because a std::string built from a plain literal would end at
    // the first NUL and the row would test an ordinary path. The two flags differ wherever the
    // path is absolute but not in normal form; only the last row, which is not absolute, fails
    // under both rules.
    const struct {
        const char* name;
        std::string path;
        std::optional<std::string> relative;
        bool valid;    // the rule of archives from outside
        bool asStored; // the store's own rows
    } cases[] = {
        {"a plain path", "/Music/a.m4a", "Music/a.m4a", true, true},
        {"a name that is not UTF-8", "/Music/caf\xe9.m4a", std::nullopt, true, true},
        {"a NUL in the path", "/Music/a\0b.m4a"s, std::nullopt, false, true},
        {"a NUL at the end", "/Music/a.m4a\0"s, std::nullopt, false, true},
        {"a NUL in the relative path", "/Music/a.m4a", "Music/a\0b.m4a"s, false, true},
        {"climbing out", "/Music/../../etc/passwd", std::nullopt, false, true},
        {"a dot component", "/Music/./a.m4a", std::nullopt, false, true},
        {"an empty component", "/Music//a.m4a", std::nullopt, false, true},
        {"a trailing separator", "/Music/a.m4a/", std::nullopt, false, true},
        {"relative", "Music/a.m4a", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserTagArchive archive = sample();
        // Source 0 has a resource, so its identity does not rest on the relative path. It can be
        // replaced or removed here without setting off an identity rule.
        archive.sources[0].path = c.path;
        archive.sources[0].volumeRelativePath = c.relative;
        EXPECT_EQ(failure(archive), c.valid ? std::nullopt : std::optional(Kind::invalidSource));
        // Stays true unless validated() throws. Comparing it with asStored afterwards catches both
        // a row that fails unexpectedly and one that passes unexpectedly.
        bool stored = true;
        try {
            EXPECT_EQ(archive.validated(Rule::asStored), archive);
        } catch (const UserTagError& error) {
            stored = false;
            EXPECT_EQ(error.kind(), Kind::invalidSource);
        }
        EXPECT_EQ(stored, c.asStored);
    }
}

TEST(UserTagArchive, RangesMadeInMemoryAreCheckedAndZeroLengthPasses) {
    // Every interval is checked when made, so a decoded or constructed range
    // reaching the archive already holds; the archive accepts a zero-length one.
    auto archive = sample();
    // Range 5 to 5 of source 1 already carries tag 1. Adding tag 2 to it is no duplicate, since a
    // duplicate needs the same tag and the same target.
    archive.assignments.push_back(assign(2, 1, range(5, 5)));
    EXPECT_EQ(failure(archive), std::nullopt);
    EXPECT_THROW(MomentInterval(5, 4), MomentIntervalError);
    EXPECT_THROW(MomentInterval(-1, 4), MomentIntervalError);
}

TEST(UserTagArchive, NameKeysCanAddAndTaggedCounts) {
    const auto a = sample();
    // The first argument is a seed of known keys, empty here. Three keys result from two names and
    // one alias; the redirect adds none, because it maps ids and not names.
    const auto byKey = UserTagArchive::tagIDsByNameKey({}, a.tags, a.aliases, a.redirects);
    EXPECT_EQ(byKey.at("travel"), uuid(1));
    EXPECT_EQ(byKey.at("holiday"), uuid(1));
    EXPECT_EQ(byKey.at("beach"), uuid(2));
    EXPECT_EQ(byKey.size(), 3u);
    // A tag's own name replaces an alias; the later of two tags wins; the seed
    // replaces both, resolved through the redirects once.
    const auto mixed = UserTagArchive::tagIDsByNameKey({{"beach", uuid(9)}, {"old", uuid(5)}},
                                                       {tag(1, "Sun"), tag(3, "sun")}, {{"sun", uuid(2)}}, a.redirects);
    EXPECT_EQ(mixed.at("sun"), uuid(3));
    // The seed gave uuid(9) for this key, and the redirect 9 to 2 turned it into Beach. The next
    // key keeps uuid(5), which has no redirect, although no tag given here has that id.
    EXPECT_EQ(mixed.at("beach"), uuid(2));
    EXPECT_EQ(mixed.at("old"), uuid(5));

    const UserTagTarget whole1{uuid(101), {}}, whole2{uuid(102), {}}, range2{uuid(102), range(0, 3.5)};
    struct Case {
        const char* name;
        std::string raw;
        std::unordered_set<UserTagTarget> targets;
        // The number of targets to reckon with when it differs from the size of the set; without
        // it the set itself decides.
        std::optional<std::int64_t> count;
        bool canAdd;
    };
    // A tag can be added while fewer targets carry it than are counted. For "one target lacks it",
    // whole1 has Travel and whole2 does not, so 1 of 2 allows it. For "a larger count", range2 has
    // Beach but the count is 2, so again 1 of 2. A name that cannot be made into a tag name gives
    // false, not an exception.
    const std::vector<Case> cases = {
        {"empty name", "  ", {whole1}, std::nullopt, false},
        {"no targets", "Travel", {}, std::nullopt, false},
        {"count of zero", "New", {whole1}, 0, false},
        {"new name", "Sunset", {whole1}, std::nullopt, true},
        {"every target has it", "Travel", {whole1}, std::nullopt, false},
        {"case does not matter", "  TRAVEL ", {whole1}, std::nullopt, false},
        {"one target lacks it", "travel", {whole1, whole2}, std::nullopt, true},
        {"through an alias", "Holiday", {whole1}, std::nullopt, false},
        {"the range has it", "Beach", {range2}, std::nullopt, false},
        {"a larger count", "Beach", {range2}, 2, true},
        {"not UTF-8", "caf\xe9", {whole1}, std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(a.canAddTag(c.raw, c.targets, c.count), c.canAdd) << c.name;

    // Beach is assigned to the range of source 2 and not to the whole file, so only range2 counts.
    // A whole file and a range of it are separate targets.
    EXPECT_EQ(UserTagArchive::taggedTargetCount(uuid(9), {whole2, range2}, a.assignments, a.redirects), 1);  // redirected
    EXPECT_EQ(UserTagArchive::taggedTargetCount(uuid(1), {whole1, whole2}, a.assignments, a.redirects), 1);
    auto repeated = a.assignments;
    repeated.push_back(assign(1, 1, {}, 99));  // one target counts once
    EXPECT_EQ(UserTagArchive::taggedTargetCount(uuid(1), {whole1}, repeated, {}), 1);
}

TEST(UserTagArchiveJson, RoundTripIsByteStableAndRedirectsAreOptional) {
    const auto a = sample();
    const Json written = encodeUserTagArchive(a);
    // Redirects are written as one flat array in which old id and new id alternate, while aliases
    // are an object keyed by name. Reading has to take the array in pairs.
    EXPECT_EQ(written["redirects"], Json::array({uuid(9).string(), uuid(2).string()}));
    EXPECT_EQ(written["aliases"], Json({{"holiday", uuid(1).string()}}));
    const std::string text = json::encodePretty(written);
    const auto read = decodeUserTagArchive(json::parse(text));
    EXPECT_EQ(read, a);
    // Equal values are not enough: the text must also come out the same, so that writing an
    // archive that has not changed gives the same bytes.
    EXPECT_EQ(json::encodePretty(encodeUserTagArchive(read)), text);

    Json noRedirects = written;
    noRedirects.erase("redirects");
    EXPECT_TRUE(decodeUserTagArchive(noRedirects).redirects.empty());
    Json lower = written;
    lower["redirects"] = Json::array({uuid(9).lowercase(), uuid(2).lowercase()});
    EXPECT_EQ(decodeUserTagArchive(lower), a);

    // Each change is applied to a fresh copy of the valid JSON, so one fault is tested at a time.
    // "odd redirects" leaves three entries, which cannot be paired. "bad range" moves the start of
    // the 5 to 5 range to 6, past its end, and must surface as a DecodingError, not as the
    // interval's own error.
    std::vector<std::pair<const char*, std::function<void(Json&)>>> broken = {
        {"no aliases", [](Json& j) { j.erase("aliases"); }},
        {"no tags", [](Json& j) { j.erase("tags"); }},
        {"no schema", [](Json& j) { j.erase("schemaVersion"); }},
        {"aliases as array", [](Json& j) { j["aliases"] = Json::array(); }},
        {"odd redirects", [](Json& j) { j["redirects"].push_back(uuid(3).string()); }},
        {"redirect not a UUID", [](Json& j) { j["redirects"][0] = "nine"; }},
        {"alias not a UUID", [](Json& j) { j["aliases"]["holiday"] = 1; }},
        {"bad extent", [](Json& j) { j["assignments"][0]["target"]["extent"] = Json::object(); }},
        {"bad range", [](Json& j) { j["assignments"][1]["target"]["extent"]["range"]["_0"]["startSeconds"] = 6; }},
        {"bad source", [](Json& j) { j["sources"][0].erase("byteCount"); }},
    };
    for (auto& [name, change] : broken) {
        Json j = written;
        change(j);
        EXPECT_THROW(decodeUserTagArchive(j), json::DecodingError) << name;
    }
    // A name of white space is well-formed JSON but no valid tag name, so the error is of the tag
    // type. Callers that catch only DecodingError would miss it.
    Json badName = written;
    badName["tags"][0]["name"] = "\t";
    EXPECT_THROW(decodeUserTagArchive(badName), UserTagError);
}

TEST(TagsBackup, ValidArchivesReadBackEqualAndInvalidOnesAreUnreadable) {
    // The quarter second is exact in binary, so the date can return to the same bytes without
    // rounding.
    const SystemTime createdAt = json::fromSecondsSince2001(800'000'000.25);
    const auto a = sample();
    const std::string bytes = encodeTagsBackup(a, createdAt);
    const Json root = json::parse(bytes);
    EXPECT_EQ(root["kind"], "com.tovrin.backup.tags");
    EXPECT_EQ(root["formatVersion"], 1);
    EXPECT_EQ(root["payload"]["sources"][0]["fileResourceIdentifier"], json::encodeBase64({'r', '1'}));
    EXPECT_EQ(encodeTagsBackup(decodeTagsBackup(bytes).payload.value(), createdAt), bytes);  // byte-stable
    EXPECT_EQ(decodeTagsBackup(bytes).payload, a);
    EXPECT_EQ(decodeTagsBackup(json::encodePretty(encodeUserTagArchive(a))).payload, a);  // bare legacy file

    const TovrinBackupError unreadable{TovrinBackupErrorCase::unreadable, TovrinBackupKind::tags};
    // Encoding does not refuse this archive; the alias that takes another tag's name is found on
    // reading. Both the enveloped and the bare text must then give no payload and the same error.
    auto invalid = a;
    invalid.aliases["beach"] = uuid(1);
    for (const auto& text : {encodeTagsBackup(invalid, createdAt), json::encodePretty(encodeUserTagArchive(invalid))}) {
        const auto read = decodeTagsBackup(text);
        EXPECT_FALSE(read.payload);
        EXPECT_EQ(read.error, unreadable);
        EXPECT_EQ(read.error->message(), "This tags backup couldn\u2019t be read. Nothing was changed.");
    }
    Json odd = root;
    odd["payload"]["redirects"].push_back(uuid(4).string());
    EXPECT_EQ(decodeTagsBackup(json::encodePretty(odd)).error, unreadable);

    // A path cut at a NUL, or climbing out of its folder, would put the tags
    // on another file: the whole backup is refused, enveloped or bare.
    using namespace std::string_literals;
    // Both paths pass under the asStored rule in the path table above, so these expectations hold
    // only if reading a backup applies the stricter default rule.
    for (const std::string& path : {"/Music/a\0b.m4a"s, "/Music/../../etc/passwd"s}) {
        Json hostile = root;
        hostile["payload"]["sources"][0]["path"] = path;
        EXPECT_EQ(decodeTagsBackup(json::encodePretty(hostile)).error, unreadable) << path;
        EXPECT_EQ(decodeTagsBackup(json::encodePretty(hostile["payload"])).error, unreadable) << path;
    }
}

}  // namespace
}  // namespace tovrin
