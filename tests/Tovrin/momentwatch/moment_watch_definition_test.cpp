/*
 * Checks the saved form of a watch: the rules its parts enforce when constructed, the messages of
 * their errors, and the JSON they are written to and read from. Constructor checks run through
 * refusal(), which turns a thrown model error into a value that can be compared. The decoding
 * tests start from golden files, change one or more members and check the kind, path or text of
 * the error. Where several things are wrong at once, the expected error fixes the order of the
 * checks, so reordering them in the code breaks these tests.
 */
#include "Tovrin/momentwatch/moment_watch_definition.h"

#include "tests/support/non_finite.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace tovrin {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the error's own
// namespace and not in the unnamed one below. Failures then print the message instead of raw
// bytes.
void PrintTo(const MomentWatchModelError& error, std::ostream* out) { *out << error.what(); }

namespace {

using K = MomentWatchModelError::Kind;
using D = json::DecodingError::Kind;
using test::kNaN;
using test::kInf;

// Binary mode keeps line ends as stored, since the text is compared byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string golden(const char* name) {
    std::ifstream in(std::string(TOVRIN_SOURCE_DIR) + "/tests/Tovrin/momentwatch/golden/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The case that refused make, or nothing when it succeeded.
std::optional<MomentWatchModelError> refusal(const std::function<void()>& make) {
    // Just model errors are caught; another exception leaves this function and fails the test that
    // called it.
    try {
        make();
        return std::nullopt;
    } catch (const MomentWatchModelError& error) {
        return error;
    }
}

// Valid parts shared by the definition tests, so a refusal there comes from the definition's own
// checks and not from its rule or policy.
const SystemTime kCreated = json::fromSecondsSince2001(800'000'000);
const TranscriptMomentRule kRule(2, 1, "interview");
const MomentResultPolicy kPolicy(2, 3, 1);

// Besides the texts, this fixes the name of each kind and which kinds keep a version number. The
// largest 64-bit version must be printed in full, which a narrower integer could not do.
TEST(MomentWatchDefinition, MessagesNameTheVersion) {
    const struct {
        MomentWatchModelError error;
        const char* name;
        const char* message;
    } cases[] = {
        {MomentWatchModelError(K::unsupportedRuleSchema, 3), "unsupportedRuleSchema",
         "This Moment Watch uses unsupported rule schema version 3."},
        {MomentWatchModelError(K::unsupportedSearchGrammar, -2), "unsupportedSearchGrammar",
         "This Moment Watch uses unsupported search grammar version -2."},
        {MomentWatchModelError(K::unsupportedPolicySchema, 0), "unsupportedPolicySchema",
         "This Moment Watch uses unsupported result-policy schema version 0."},
        {MomentWatchModelError(K::unsupportedDefinitionSchema, 9223372036854775807), "unsupportedDefinitionSchema",
         "This Moment Watch uses unsupported definition schema version 9223372036854775807."},
        {MomentWatchModelError(K::emptyRule), "emptyRule", "A Moment Watch transcript rule cannot be empty."},
        {MomentWatchModelError(K::emptyName), "emptyName", "A Moment Watch name cannot be empty."},
        {MomentWatchModelError(K::noScopes), "noScopes", "A Moment Watch requires at least one saved folder scope."},
        {MomentWatchModelError(K::emptyScopePath), "emptyScopePath", "A Moment Watch scope path cannot be empty."},
        {MomentWatchModelError(K::duplicateScopePath), "duplicateScopePath",
         "A Moment Watch cannot contain the same folder scope twice."},
        {MomentWatchModelError(K::invalidResultPolicy), "invalidResultPolicy",
         "Moment context and merge-gap values must be finite and between 0 and 30 seconds."},
        {MomentWatchModelError(K::invalidTimestamps), "invalidTimestamps",
         "Moment Watch timestamps must be finite, and updated time cannot precede creation time."},
        {MomentWatchModelError(K::invalidPageLimit), "invalidPageLimit", "Moment page size must be greater than zero."},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.error.what(), c.message);
        EXPECT_STREQ(momentWatchModelErrorKindName(c.error.kind()), c.name);
    }
    EXPECT_EQ(MomentWatchModelError(K::unsupportedRuleSchema, 3).version(), 3);
    // A kind that has no version drops the one passed in, which is why the next line finds the two
    // errors equal.
    EXPECT_EQ(MomentWatchModelError(K::emptyName, 3).version(), std::nullopt);
    EXPECT_EQ(MomentWatchModelError(K::emptyName, 3), MomentWatchModelError(K::emptyName));
    EXPECT_NE(MomentWatchModelError(K::unsupportedRuleSchema, 3), MomentWatchModelError(K::unsupportedRuleSchema, 1));
}

// The checks run in the order schema, grammar, query. With schema 1, grammar 2 and a blank query,
// all three are wrong and the schema is reported; with schema 2 and grammar 0, the grammar is
// reported before the blank query.
TEST(MomentWatchDefinition, RuleAndScopeChecksInOrder) {
    const struct {
        std::int64_t schema, grammar;
        const char* query;
        std::optional<MomentWatchModelError> error;
    } rules[] = {
        {2, 1, "  interview\n", std::nullopt},
        {1, 1, "interview", MomentWatchModelError(K::unsupportedRuleSchema, 1)},
        {3, 1, "interview", MomentWatchModelError(K::unsupportedRuleSchema, 3)},
        {2, 2, "interview", MomentWatchModelError(K::unsupportedSearchGrammar, 2)},
        {1, 2, " ", MomentWatchModelError(K::unsupportedRuleSchema, 1)},  // schema first
        {2, 0, " ", MomentWatchModelError(K::unsupportedSearchGrammar, 0)},
        {2, 1, " \u2003\n\t", MomentWatchModelError(K::emptyRule)},
    };
    // Success is compared as well: a valid row expects an empty optional, so an unexpected refusal
    // fails just as a missing one does.
    for (const auto& c : rules) EXPECT_EQ(refusal([&] { TranscriptMomentRule(c.schema, c.grammar, c.query); }), c.error) << c.query;
    const TranscriptMomentRule rule(2, 1, "  interview\n");
    // The rule stores the trimmed query. Trimming covers Unicode spaces too: the row with the em
    // space U+2003 counts as empty.
    EXPECT_EQ(rule.query(), "interview");
    // Neither optional was passed in, and both stay absent rather than becoming an empty map or
    // false.
    EXPECT_FALSE(rule.tagBindings());
    EXPECT_FALSE(rule.followsTags());

    EXPECT_EQ(MomentWatchScope(" /media/a\n").canonicalDirectoryPath(), "/media/a");
    EXPECT_EQ(refusal([] { MomentWatchScope("\t \n"); }), MomentWatchModelError(K::emptyScopePath));
}

// Both ends of 0 to 30 are allowed, and each of the three values is checked: 30.000001, -0.5, NaN
// and the infinities are refused wherever they stand.
TEST(MomentWatchDefinition, PolicyRange) {
    const struct {
        double before, after, gap;
        bool valid;
    } cases[] = {
        {0, 0, 0, true},         {30, 30, 30, true},      {-0.0, -0.0, -0.0, true}, {0.5, 12.25, 29.999, true},
        {30.000001, 0, 0, false}, {0, -0.5, 0, false},    {0, 0, kInf, false},     {kNaN, 0, 0, false},
        {0, kNaN, 0, false},     {0, 0, -kInf, false},
    };
    for (const auto& c : cases) {
        // The numbers are traced because the rows have no name that could tell them apart in a
        // failure.
        SCOPED_TRACE(testing::Message() << c.before << " " << c.after << " " << c.gap);
        const auto error = refusal([&] { MomentResultPolicy(c.before, c.after, c.gap); });
        EXPECT_EQ(error, c.valid ? std::nullopt : std::optional(MomentWatchModelError(K::invalidResultPolicy)));
    }
    const MomentResultPolicy zero(-0.0, -0.0, -0.0);
    // signbit is needed here because -0.0 == 0.0 is true, so a plain comparison could not show
    // that the sign was removed.
    EXPECT_FALSE(std::signbit(zero.contextBeforeSeconds()) || std::signbit(zero.contextAfterSeconds()) ||
                 std::signbit(zero.mergeGapSeconds()));
    // A kept sign would be written as -0.0, and two equal policies would then have different
    // texts.
    EXPECT_EQ(json::encodeCompact(encodeMomentResultPolicy(zero)),
              R"({"contextAfterSeconds":0.0,"contextBeforeSeconds":0.0,"mergeGapSeconds":0.0,"schemaVersion":1})");
}

// The order is name, scopes present, duplicates, dates. Several rows break two rules at once to
// prove it, such as no scopes together with an update time before creation, which reports
// noScopes.
TEST(MomentWatchDefinition, DefinitionChecksInOrder) {
    // Builds each scope through its constructor, so "/a " is already trimmed to "/a" when the
    // definition looks for duplicates.
    const auto scopes = [](std::initializer_list<const char*> paths) {
        std::vector<MomentWatchScope> out;
        for (const char* p : paths) out.emplace_back(p);
        return out;
    };
    const struct {
        const char* what;
        const char* name;
        std::vector<MomentWatchScope> scopes;
        SystemTime updated;
        std::optional<MomentWatchModelError> error;
    } cases[] = {
        {"valid, equal dates", " Talks\n", scopes({"/a", "/b"}), kCreated, std::nullopt},
        {"blank name", " \n ", scopes({"/a"}), kCreated, MomentWatchModelError(K::emptyName)},
        {"blank name wins over no scopes", "", {}, kCreated, MomentWatchModelError(K::emptyName)},
        {"no scopes", "Talks", {}, kCreated - std::chrono::seconds(1), MomentWatchModelError(K::noScopes)},
        {"same path after trimming", "Talks", scopes({"/a", "/b", "/a "}), kCreated,
         MomentWatchModelError(K::duplicateScopePath)},
        {"duplicates win over dates", "Talks", scopes({"/a", "/a"}), kCreated - std::chrono::seconds(1),
         MomentWatchModelError(K::duplicateScopePath)},
        {"case differs: two paths", "Talks", scopes({"/Media", "/media"}), kCreated, std::nullopt},
        {"updated a second before created", "Talks", scopes({"/a"}), kCreated - std::chrono::seconds(1),
         MomentWatchModelError(K::invalidTimestamps)},
        {"updated a nanosecond before created", "Talks", scopes({"/a"}), kCreated - std::chrono::nanoseconds(1),
         MomentWatchModelError(K::invalidTimestamps)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh random id each time is fine, since no check depends on it and the object is
        // discarded.
        EXPECT_EQ(refusal([&] { MomentWatchDefinition(Uuid::random(), c.name, c.scopes, kRule, kPolicy, kCreated, c.updated); }),
                  c.error);
    }
    const MomentWatchDefinition watch(Uuid::random(), " Talks\n", scopes({"/b", "/a"}), kRule, kPolicy, kCreated, kCreated);
    EXPECT_EQ(watch.name(), "Talks");
    // Scopes are neither sorted nor regrouped: "/b" stays before "/a".
    EXPECT_EQ(watch.scopes(), scopes({"/b", "/a"}));  // the writer's order
    EXPECT_EQ(encodeMomentWatchDefinition(watch)["name"], "Talks");

    // Dates of the clock's full precision still read back equal.
    const SystemTime now = kCreated + std::chrono::nanoseconds(123'456'789);
    // Dates are written as seconds in a double. Near 800,000,000 neighbouring doubles lie 2^-23 s
    // apart, about 119 ns, so dates one nanosecond apart can fall on the same value.
    const MomentWatchDefinition fine(Uuid::random(), "Now", scopes({"/a"}), kRule, kPolicy, now, now + std::chrono::nanoseconds(1));
    // The decoded watch is compared with the constructed one, not with the raw clock value, which
    // may hold more digits than the JSON number can.
    EXPECT_EQ(decodeMomentWatchDefinition(json::parse(json::encodeCompact(encodeMomentWatchDefinition(fine)))), fine);
    // Not later, rather than strictly earlier: the two dates may have become equal, but their
    // order must not flip.
    EXPECT_LE(fine.createdAt(), fine.updatedAt());
}

// Reading a golden file and writing it again must give the same bytes, so a change in member
// order, number format or indentation shows up here.
TEST(MomentWatchDefinition, GoldenFormsRoundTrip) {
    for (const char* name : {"definition.json", "definition-minimal.json"}) {
        SCOPED_TRACE(name);
        const std::string text = golden(name);
        // Stops at a missing or empty file, before the parser would fail with a less helpful
        // message.
        ASSERT_FALSE(text.empty());
        const MomentWatchDefinition watch = decodeMomentWatchDefinition(json::parse(text));
        // The golden files end in a newline, which the encoder does not add.
        EXPECT_EQ(json::encodePretty(encodeMomentWatchDefinition(watch)) + "\n", text);
        // This second trip stays in memory and skips the text, so it tests the encoder and decoder
        // without the parser.
        EXPECT_EQ(decodeMomentWatchDefinition(encodeMomentWatchDefinition(watch)), watch);
    }

    const auto full = decodeMomentWatchDefinition(json::parse(golden("definition.json")));
    EXPECT_EQ(full.id().string(), "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427");
    EXPECT_EQ(full.scopes().front().canonicalDirectoryPath(), "/media/b");
    // An absent value would not compare equal to false, so this tells "stored as false" from "not
    // stored".
    EXPECT_EQ(full.rule().followsTags(), false);  // false stays false, not absent
    ASSERT_TRUE(full.rule().tagBindings());
    EXPECT_EQ(full.rule().tagBindings()->at("road trip").string(), "3C4E28BA-2FA1-4D2F-883F-0016D3CCA427");
    EXPECT_EQ(full.resultPolicy(), MomentResultPolicy(2.5, 30, 0));
    // A quarter of a second is exact in binary, so strict equality is fine here.
    EXPECT_EQ(json::secondsSince2001(full.createdAt()), 800'000'000.25);

    // Lower-case ids, padded texts, nulls, integers and unknown members read
    // as the writer's own form; the absent optionals stay out when written.
    const auto asRead = decodeMomentWatchDefinition(json::parse(golden("definition-as-read.json")));
    // A tolerant read followed by a strict write: the loosely written file must come out as
    // exactly the minimal golden text.
    EXPECT_EQ(json::encodePretty(encodeMomentWatchDefinition(asRead)) + "\n", golden("definition-minimal.json"));
    EXPECT_FALSE(asRead.rule().tagBindings());
    EXPECT_FALSE(asRead.rule().followsTags());

    // An empty map of bindings is kept as written.
    Json empty = json::parse(golden("definition-minimal.json"));
    empty["rule"]["tagBindings"] = Json::object();
    const auto unbound = decodeMomentWatchDefinition(empty);
    ASSERT_TRUE(unbound.rule().tagBindings());
    EXPECT_TRUE(unbound.rule().tagBindings()->empty());
    // The empty map must be written back as an empty object; leaving it out would turn "no
    // bindings" into "bindings absent".
    EXPECT_EQ(encodeMomentWatchDefinition(unbound), empty);
}

// Two kinds of path appear. A member that is missing or of the wrong type is mostly reported at
// its own place, while a value refused by the checks of the whole object is reported at that
// object's schemaVersion, so a blank name gives the path schemaVersion and not name. Scope paths
// are the exception: a blank one is reported at its own member.
TEST(MomentWatchDefinition, DecodingRefusals) {
    // The NUL case gives its length, 10, because a string built from the literal alone would end
    // after the 8 bytes of "/media/a" and be valid.
    const struct {
        const char* what;
        const char* pointer;
        // An empty optional differs from a JSON null: a missing name gives the kind missing, a
        // null one gives typeMismatch.
        std::optional<Json> value;  // nothing: the member is removed
        D kind;
        json::CodingPath path;
        std::string description;
    } cases[] = {
        {"definition of another version", "/schemaVersion", 2, D::dataCorrupted, {"schemaVersion"},
         "This Moment Watch uses unsupported definition schema version 2."},
        {"version as text", "/schemaVersion", "1", D::typeMismatch, {"schemaVersion"}, "\"schemaVersion\" is not an integer"},
        {"no version", "/schemaVersion", std::nullopt, D::missing, {"schemaVersion"}, "missing key \"schemaVersion\""},
        {"id not a UUID", "/id", "1B4E28BA", D::dataCorrupted, {"id"}, "Attempted to decode UUID from invalid UUID string."},
        {"blank name", "/name", " \n", D::dataCorrupted, {"schemaVersion"}, "A Moment Watch name cannot be empty."},
        {"name null", "/name", nullptr, D::typeMismatch, {"name"}, "\"name\" is not a string"},
        {"no scopes", "/scopes", Json::array(), D::dataCorrupted, {"schemaVersion"},
         "A Moment Watch requires at least one saved folder scope."},
        {"scopes not an array", "/scopes", Json::object(), D::typeMismatch, {"scopes"}, "\"scopes\" is not an array"},
        {"scope path blank", "/scopes/1/canonicalDirectoryPath", "  ", D::dataCorrupted,
         {"scopes", std::size_t(1), "canonicalDirectoryPath"}, "A Moment Watch scope path cannot be empty."},
        {"scope path missing", "/scopes/1/canonicalDirectoryPath", std::nullopt, D::missing,
         {"scopes", std::size_t(1), "canonicalDirectoryPath"}, "missing key \"canonicalDirectoryPath\""},
        {"scope path with a NUL byte", "/scopes/1/canonicalDirectoryPath", std::string("/media/a\0b", 10), D::dataCorrupted,
         {"scopes", std::size_t(1), "canonicalDirectoryPath"}, "a scope path holds a NUL byte"},
        {"scope not an object", "/scopes/0", 7, D::typeMismatch, {"scopes", std::size_t(0)},
         "a Moment Watch scope is not an object"},
        {"duplicate scope", "/scopes/1/canonicalDirectoryPath", "/media/b\n", D::dataCorrupted, {"schemaVersion"},
         "A Moment Watch cannot contain the same folder scope twice."},
        {"rule schema 1", "/rule/schemaVersion", 1, D::dataCorrupted, {"rule", "schemaVersion"},
         "This Moment Watch uses unsupported rule schema version 1."},
        {"rule schema 3", "/rule/schemaVersion", 3, D::dataCorrupted, {"rule", "schemaVersion"},
         "This Moment Watch uses unsupported rule schema version 3."},
        {"grammar 2", "/rule/grammarVersion", 2, D::dataCorrupted, {"rule", "schemaVersion"},
         "This Moment Watch uses unsupported search grammar version 2."},
        {"blank query", "/rule/query", "   ", D::dataCorrupted, {"rule", "schemaVersion"},
         "A Moment Watch transcript rule cannot be empty."},
        {"query missing", "/rule/query", std::nullopt, D::missing, {"rule", "query"}, "missing key \"query\""},
        {"binding not a UUID", "/rule/tagBindings/travel", "T1", D::dataCorrupted, {"rule", "schemaVersion"},
         "Attempted to decode UUID from invalid UUID string."},
        {"binding not text", "/rule/tagBindings/travel", 4, D::dataCorrupted, {"rule", "schemaVersion"},
         "the tag binding \"travel\" is not a string"},
        {"bindings not an object", "/rule/tagBindings", Json::array(), D::dataCorrupted, {"rule", "schemaVersion"},
         "\"tagBindings\" is not an object"},
        {"followsTags not a Boolean", "/rule/followsTags", "yes", D::dataCorrupted, {"rule", "schemaVersion"},
         "\"followsTags\" is not a Boolean"},
        {"rule not an object", "/rule", "interview", D::typeMismatch, {"rule"}, "a Moment Watch rule is not an object"},
        {"no rule", "/rule", std::nullopt, D::missing, {"rule"}, "missing key \"rule\""},
        {"policy of another version", "/resultPolicy/schemaVersion", 2, D::dataCorrupted,
         {"resultPolicy", "schemaVersion"}, "This Moment Watch uses unsupported result-policy schema version 2."},
        {"policy above 30", "/resultPolicy/mergeGapSeconds", 30.5, D::dataCorrupted, {"resultPolicy", "schemaVersion"},
         "Moment context and merge-gap values must be finite and between 0 and 30 seconds."},
        {"policy below 0", "/resultPolicy/contextBeforeSeconds", -0.5, D::dataCorrupted,
         {"resultPolicy", "schemaVersion"}, "Moment context and merge-gap values must be finite and between 0 and 30 seconds."},
        {"policy value as text", "/resultPolicy/contextAfterSeconds", "3", D::typeMismatch,
         {"resultPolicy", "contextAfterSeconds"}, "\"contextAfterSeconds\" is not a number"},
        {"date as text", "/createdAt", "2026-01-01", D::typeMismatch, {"createdAt"},
         "expected a number of seconds for a date"},
        {"date beyond the clock", "/updatedAt", 1e300, D::dataCorrupted, {"updatedAt"}, "date out of range"},
        {"updated before created", "/updatedAt", 799'999'999.0, D::dataCorrupted, {"schemaVersion"},
         "Moment Watch timestamps must be finite, and updated time cannot precede creation time."},
    };
    const Json valid = json::parse(golden("definition.json"));
    // Each case works on a fresh copy of the valid file, so just one member is wrong at a time and
    // cases cannot affect each other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json bad = valid;
        // The pointer may lead through an array, as /scopes/1 does, so the file must have at least
        // two scopes.
        const Json::json_pointer pointer(c.pointer);
        // Assigning through the pointer also adds a member that is absent, such as a new tag
        // binding; removal has to go through the parent object.
        if (c.value)
            bad[pointer] = *c.value;
        else
            bad[pointer.parent_pointer()].erase(pointer.back());
        try {
            decodeMomentWatchDefinition(bad);
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << json::decodingErrorKindName(error.kind());
            EXPECT_EQ(json::encodeCodingPath(error.codingPath()), json::encodeCodingPath(c.path));
            EXPECT_EQ(error.what(), c.description);
        }
    }
}

// All members are read before the object as a whole is judged. A blank name with a text for
// updatedAt therefore reports updatedAt, and a rule of version 1 without a query reports the
// query.
TEST(MomentWatchDefinition, DecodingFollowsTheMemberOrder) {
    // Each pair breaks two members; the one read first decides.
    const struct {
        const char* what;
        // Applied as a JSON merge patch: null removes a member, nested objects are merged, and
        // arrays are replaced whole. So the query null takes the query out, and the scopes patch
        // leaves a single scope without a path.
        Json patch;
        json::CodingPath path;
    } cases[] = {
        {"rule before the definition's version", {{"schemaVersion", 2}, {"rule", {{"schemaVersion", 1}}}},
         {"rule", "schemaVersion"}},
        {"rule version before its own missing query",
         {{"rule", {{"schemaVersion", 1}, {"grammarVersion", 1}, {"query", nullptr}}}}, {"rule", "query"}},
        {"scopes before the rule", {{"scopes", Json::array({Json::object()})}, {"rule", 3}},
         {"scopes", std::size_t(0), "canonicalDirectoryPath"}},
        {"policy before the dates", {{"resultPolicy", {{"schemaVersion", 9}}}, {"createdAt", "x"}},
         {"resultPolicy", "schemaVersion"}},
        {"id before the name", {{"id", "nope"}, {"name", 4}}, {"id"}},
        {"a broken record before the definition's checks", {{"name", ""}, {"updatedAt", "x"}}, {"updatedAt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json bad = json::parse(golden("definition.json"));
        // Members that the patch does not name keep their valid values, so the broken ones alone
        // compete to be reported.
        bad.merge_patch(c.patch);
        try {
            decodeMomentWatchDefinition(bad);
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            // Just the path is compared, since it is what tells which member was read first.
            EXPECT_EQ(json::encodeCodingPath(error.codingPath()), json::encodeCodingPath(c.path)) << error.what();
        }
    }
}

}  // namespace
}  // namespace tovrin
