/*
 * Checks the value types behind user tags, from the name through the extent and the assignment to
 * the error, with their JSON coding. Each decoder gets good and broken input, and what it throws
 * is reduced to a short text that a table row can name: malformed JSON reads as "decoding", while
 * a well-formed but unacceptable name keeps its own error kind. The later tests build on the
 * earlier rules, since assignments sort and compare by the extent's storage key, which in turn
 * relies on negative zero being folded into zero. The tests share no state and can run in any
 * order.
 */
#include "Tovrin/tags/tags.h"

#include "tests/Tovrin/tags/tags_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

namespace tovrin {
namespace {

using test::range;

// Turns the outcome of a call into text: a decoding error keeps its message after "decoding: ", a
// tag error gives only its kind's name, and a call that throws nothing gives "none". Any other
// exception passes through and fails the test that called it.
std::string errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const json::DecodingError& error) {
        return std::string("decoding: ") + error.what();
    } catch (const UserTagError& error) {
        return userTagErrorKindName(error.kind());
    }
    return "none";
}

TEST(UserTagName, NormalisationLimits) {
    const std::string limit(256, 'a');
    // The two-byte "é" makes this 255 characters but 256 bytes, so accepting it and refusing it
    // with one more letter (256 characters, 257 bytes) shows that the limit counts bytes.
    const std::string multibyte = std::string(127, 'a') + "\xc3\xa9" + std::string(127, 'b');  // 256 bytes
    struct Case {
        std::string raw;
        std::optional<std::string> display;  // nothing: invalidName
    };
    // White space at the ends is trimmed, but a tab inside the name is refused. A name that trims
    // to nothing is as invalid as an empty one.
    const std::vector<Case> cases = {
        {"  Road Trip\n", "Road Trip"},
        {"", std::nullopt},
        {"   \n\t ", std::nullopt},
        {"Road\tTrip", std::nullopt},
        {limit, limit},
        {limit + "a", std::nullopt},
        {multibyte, multibyte},
        {multibyte + "c", std::nullopt},
        {"  " + limit + "  ", limit},        // trimmed before the byte count
        {"Cafe\xcc\x81", "Caf\xc3\xa9"},     // composed to NFC
        {"caf\xe9", std::nullopt},           // not UTF-8
    };
    for (const auto& c : cases) {
        if (c.display) {
            const auto name = UserTagName::make(c.raw);
            EXPECT_EQ(name.display(), *c.display) << c.raw;
            // A name travels as its display alone.
            EXPECT_EQ(UserTagName::make(name.display()), name) << c.raw;
            EXPECT_EQ(decodeUserTagName(encodeUserTagName(name)), name) << c.raw;
        } else {
            EXPECT_EQ(errorOf([&] { UserTagName::make(c.raw); }), "invalidName") << c.raw;
            // Decoding applies the same name rules as make and lets the same error kind through
            // instead of turning it into a decoding error.
            EXPECT_EQ(errorOf([&] { decodeUserTagName(Json(c.raw)); }), "invalidName") << c.raw;
        }
    }
    // A value that is not a string fails as JSON before the name rules apply. Finding the prefix
    // at position 0 leaves the rest of the message free to change.
    EXPECT_EQ(errorOf([] { decodeUserTagName(Json(3)); }).rfind("decoding", 0), 0u);
}

// The key ignores case, while equality and the hash tell the two spellings apart. A container
// hashed on the name itself therefore holds "travel" and "TRAVEL" as two entries; matching without
// case must go through key().
TEST(UserTagName, CaseGivesEqualKeysButDifferentValues) {
    const auto lower = UserTagName::make("travel");
    const auto upper = UserTagName::make("TRAVEL");
    EXPECT_EQ(lower.key(), upper.key());
    EXPECT_NE(lower, upper);
    EXPECT_NE(std::hash<UserTagName>()(lower), std::hash<UserTagName>()(upper));
}

TEST(UserTag, DecodingDefaultsAndRequiredKeys) {
    const char* id = "1b4e28ba-2fa1-4d2f-883f-0016d3cca427";  // read in either case
    // With neither date given both become 0, and the name is trimmed on decoding just as make does
    // it.
    const auto bare = decodeUserTag(Json{{"id", id}, {"name", " Beach "}});
    EXPECT_EQ(bare.id.string(), "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427");
    EXPECT_EQ(bare.name.display(), "Beach");
    EXPECT_EQ(bare.createdAt, 0);
    EXPECT_EQ(bare.updatedAt, 0);
    const auto created = decodeUserTag(Json{{"id", id}, {"name", "Beach"}, {"createdAt", 812.25}});
    // A missing updatedAt takes the value of createdAt, here 812.25, and not 0.
    EXPECT_EQ(created.updatedAt, 812.25);
    const auto both = decodeUserTag(Json{{"id", id}, {"name", "Beach"}, {"createdAt", 1}, {"updatedAt", 2.5}});
    EXPECT_EQ(both.updatedAt, 2.5);
    const Json written = encodeUserTag(both);
    // The id is written in capitals whichever case was read, so the text of an id can change on
    // the first round trip while its value does not.
    EXPECT_EQ(written["id"], "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427");
    EXPECT_EQ(decodeUserTag(written), both);

    // A missing id or name, a malformed id, a date of the wrong type and a value that is no object
    // are decoding errors. Only the empty name, whose JSON is sound, reports invalidName.
    const std::vector<std::pair<Json, std::string>> broken = {
        {Json{{"name", "Beach"}}, "decoding"},
        {Json{{"id", id}}, "decoding"},
        {Json{{"id", "not-a-uuid"}, {"name", "Beach"}}, "decoding"},
        {Json{{"id", id}, {"name", "Beach"}, {"createdAt", "yesterday"}}, "decoding"},
        {Json{{"id", id}, {"name", ""}}, "invalidName"},
        {Json::array(), "decoding"},
    };
    // Cutting the result to the length of the expected text makes this a prefix comparison, so
    // "decoding" matches whatever message follows it.
    for (const auto& [value, expected] : broken)
        EXPECT_EQ(errorOf([&] { decodeUserTag(value); }).substr(0, expected.size()), expected) << value.dump();
}

TEST(UserTagExtent, CodingAndDecodingErrors) {
    const std::string keys = "decoding: Invalid number of keys found, expected one.";
    // Exactly one of the known keys "wholeFile" and "range" must be present. Unknown keys are
    // passed over, so "other" beside "wholeFile" does no harm, but "whole" alone counts as no key
    // at all. A range's storage key is the bit pattern of each bound as a decimal integer: 1.5 is
    // 0x3FF8000000000000, or 4609434218613702656.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"wholeFile":{}})", "file"},
        {R"({"wholeFile":{"ignored":1}})", "file"},
        {R"({"wholeFile":{},"other":true})", "file"},
        {R"({"range":{"_0":{"startSeconds":1.5,"endSeconds":3}}})", "4609434218613702656:4613937818241073152"},
        {R"({"range":{"_0":{"startSeconds":-0.0,"endSeconds":0}}})", "0:0"},
        {R"({"wholeFile":{},"range":{"_0":{"startSeconds":0,"endSeconds":1}}})", keys},
        {R"({})", keys},
        {R"({"whole":{}})", keys},
        {R"({"wholeFile":true})", "decoding"},
        {R"({"range":{}})", "decoding"},
        {R"({"range":{"_0":{"startSeconds":5,"endSeconds":4}}})", "decoding"},
        {R"({"range":{"_0":{"startSeconds":-1,"endSeconds":4}}})", "decoding"},
        {R"({"range":{"_0":{"startSeconds":1}}})", "decoding"},
        {R"({"range":{"_0":{"startSeconds":"1","endSeconds":2}}})", "decoding"},
        {R"(["wholeFile"])", "decoding"},
    };
    for (const auto& [text, expected] : cases) {
        std::string got;
        try {
            got = decodeUserTagExtent(json::parse(text)).storageKey();
        } catch (const json::DecodingError& error) {
            got = std::string("decoding: ") + error.what();
        }
        // Rows that say just "decoding" accept any message; the others, including the one about
        // the number of keys, must match in full.
        if (expected == "decoding")
            EXPECT_EQ(got.rfind("decoding: ", 0), 0u) << text << " gave " << got;
        else
            EXPECT_EQ(got, expected) << text;
    }
    // Keys are written in alphabetical order, so endSeconds precedes startSeconds, and the whole
    // number 3 is written as 3.0.
    EXPECT_EQ(json::encodeCompact(encodeUserTagExtent(UserTagExtent::wholeFile())), R"({"wholeFile":{}})");
    EXPECT_EQ(json::encodeCompact(encodeUserTagExtent(range(1.5, 3))),
              R"({"range":{"_0":{"endSeconds":3.0,"startSeconds":1.5}}})");
}

TEST(UserTagExtent, NegativeZeroEqualsAndHashesAsZero) {
    const auto zero = range(0, 2), negative = range(-0.0, 2);
    EXPECT_EQ(zero, negative);
    EXPECT_EQ(zero.storageKey(), negative.storageKey());
    EXPECT_EQ(std::hash<UserTagExtent>()(zero), std::hash<UserTagExtent>()(negative));
    // Since -0.0 == 0.0 holds for doubles, the comparisons above could pass with the sign still
    // stored. The sign bit shows that it is dropped when the interval is made, which the bitwise
    // storage key depends on.
    EXPECT_FALSE(std::signbit(negative.interval()->startSeconds()));
    EXPECT_NE(UserTagExtent::wholeFile(), range(0, 0));
    EXPECT_NE(range(1, 2), range(1, 3));
    const std::unordered_set<UserTagExtent> set = {UserTagExtent::wholeFile(), zero, negative, range(0, 0)};
    // Of the four entries, zero and negative are one element; the whole file and the empty range
    // at 0 stay distinct from each other.
    EXPECT_EQ(set.size(), 3u);
}

TEST(UserTagAssignment, StorageKeysAndOrder) {
    const Uuid a = *Uuid::parse("0A000000-0000-4000-8000-000000000000");
    const Uuid b = *Uuid::parse("B0000000-0000-4000-8000-000000000000");
    const Uuid s1 = *Uuid::parse("00000000-0000-4000-8000-00000000000F");
    const Uuid s2 = *Uuid::parse("00000000-0000-4000-8000-0000000000A0");
    // In the order they must sort.
    const std::vector<UserTagAssignment> sorted = {
        {a, {s1, range(0, 5)}, 1},
        {a, {s1, range(9, 20)}, 1},
        {a, {s1, range(10, 12)}, 1},
        {a, {s1, range(10, 13)}, 1},
        {a, {s1, UserTagExtent::wholeFile()}, 1},
        {a, {s2, range(0, 0)}, 1},
        {b, {s1, range(0, 1)}, 1},
    };
    // Every pair is compared in both directions, and each entry with itself, which must give
    // false: std::sort requires such a strict order. The tag decides first, then the source, then
    // the extent's storage key.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(UserTagAssignment::sortsBefore(sorted[i], sorted[j]), i < j) << i << " " << j;
    auto shuffled = sorted;
    std::reverse(shuffled.begin(), shuffled.end());
    // The swap makes the input more than a plain reversal of the expected order.
    std::swap(shuffled[1], shuffled[4]);
    std::sort(shuffled.begin(), shuffled.end(), UserTagAssignment::sortsBefore);
    EXPECT_EQ(shuffled, sorted);
    // The text order of the keys is the order used.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_LT(sorted[i].target.extent.storageKey(), sorted[i + 1].target.extent.storageKey()) << i;
    // The ids must also be in order as text, since the expected list was laid out from how they
    // are written.
    EXPECT_LT(a.string(), b.string());
    EXPECT_LT(s1.string(), s2.string());
}

TEST(UserTagAssignment, KeyLeavesOutTheDateAndJsonRoundTrips) {
    const Uuid tag = Uuid::random(), source = Uuid::random();
    const UserTagAssignment first{tag, {source, range(2, 4)}, 100.5};
    UserTagAssignment later = first;
    later.assignedAt = 200;
    // The date belongs to the assignment's value but not to its key or the key's hash, so the same
    // tag on the same target has one key whenever it was assigned.
    EXPECT_NE(first, later);
    EXPECT_EQ(first.key(), later.key());
    EXPECT_EQ(std::hash<UserTagAssignmentKey>()(first.key()), std::hash<UserTagAssignmentKey>()(later.key()));

    const Json written = encodeUserTagAssignment(first);
    EXPECT_EQ(decodeUserTagAssignment(written), first);
    const std::string text = json::encodePretty(written);
    // Parsing, decoding and encoding again must give the same text byte for byte, not merely an
    // equal value.
    EXPECT_EQ(json::encodePretty(encodeUserTagAssignment(decodeUserTagAssignment(json::parse(text)))), text);
    Json undated = written;
    undated.erase("assignedAt");
    // Only the date may be absent, and it then reads as 0; the loop below shows that the tag and
    // the target have no default.
    EXPECT_EQ(decodeUserTagAssignment(undated).assignedAt, 0);
    for (const char* key : {"tagID", "target"}) {
        Json missing = written;
        missing.erase(key);
        EXPECT_THROW(decodeUserTagAssignment(missing), json::DecodingError) << key;
    }
    Json badTarget = written;
    badTarget["target"].erase("sourceID");
    EXPECT_THROW(decodeUserTagAssignment(badTarget), json::DecodingError);
}

TEST(UserTagError, ComparesByCaseAndNamesEveryCase) {
    // Only the kind takes part in the comparison; the messages "one" and "two" are ignored.
    EXPECT_EQ(UserTagError(UserTagError::Kind::staleChange, "one"), UserTagError(UserTagError::Kind::staleChange, "two"));
    EXPECT_NE(UserTagError(UserTagError::Kind::staleChange), UserTagError(UserTagError::Kind::missingTag));
    const char* names[] = {"invalidName",       "invalidRange", "invalidSource", "missingTag",
                           "nameInUse",         "unsupportedSchema", "staleChange",   "ambiguousIdentity"};
    // The kinds are numbered from 1 in the order of the list, so index 0 stands for Kind(1).
    // Reordering the kinds breaks this, and a new one needs both a name here and a higher loop
    // bound.
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(userTagErrorKindName(UserTagError::Kind(i + 1)), names[i]);
}

}  // namespace
}  // namespace tovrin
