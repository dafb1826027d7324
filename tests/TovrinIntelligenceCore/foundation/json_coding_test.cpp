/*
 * Checks the JSON layer from text to typed values: encoding with sorted or insertion order,
 * parsing, dates, enumerations, typed members and Base64. Malformed text and members of the wrong
 * type surface as json::DecodingError, whose kind and coding path are checked in a table. The ISO
 * 8601, raw enumeration and Base64 parsers instead return an empty optional. Each test builds its
 * own values; the only things shared are the small enumeration table and a byte helper.
 */
#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tovrin;
using namespace std::chrono;

namespace {

enum class Fruit { apple = 1, pear };
// Pairs each value with its raw string; encoding and decoding both go through this table, not
// through the numeric values.
constexpr json::EnumNames<Fruit, 2> kFruitNames{{{Fruit::apple, "apple"}, {Fruit::pear, "pear"}}};

TEST(JsonCoding, BothStylesSortKeysAtEveryLevel) {
    // Keys are out of order at the outer level, in the nested object and inside the array, while
    // the array's own elements must keep their order.
    Json value = Json::parse(R"({"b":1,"a":{"z":true,"c":[3,{"y":1,"x":2}]}})");
    EXPECT_EQ(json::encodeCompact(value), R"({"a":{"c":[3,{"x":2,"y":1}],"z":true},"b":1})");
    // Twelve characters are enough to show the two-space indent and that "a" now comes first.
    EXPECT_EQ(json::encodePretty(value).substr(0, 12), "{\n  \"a\": {\n ");
    EXPECT_EQ(Json::parse(json::encodePretty(value)), value);
}

TEST(JsonCoding, TheOrderedFormKeepsInsertionOrderUnderTheSameRules) {
    OrderedJson value;
    value["id"] = "A";
    // The lone 0xFF byte is not valid UTF-8 and comes out as U+FFFD, the three bytes EF BF BD. The
    // 2.0 below must keep its decimal point.
    value["route"] = std::string("r\xff");
    value["seconds"] = OrderedJson::object();
    value["seconds"]["ready"] = 0.1;
    value["outcome"] = 2.0;
    EXPECT_EQ(json::encodeCompactOrdered(value), "{\"id\":\"A\",\"route\":\"r\xEF\xBF\xBD\",\"seconds\":{\"ready\":0.1},\"outcome\":2.0}");
}

TEST(JsonCoding, InvalidUtf8IsReplacedNotThrown) {
    // The literal is split because a hex escape takes every hex digit that follows: "\xffb" would
    // be read as one escape.
    Json value = std::string("a\xff" "b");
    EXPECT_EQ(json::encodeCompact(value), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(JsonCoding, ParseFailureIsDecodingError) {
    EXPECT_THROW(json::parse("{\"a\":"), json::DecodingError);
    EXPECT_THROW(json::parse(""), json::DecodingError);
    // A number beyond a double's range is malformed input too, not another error.
    EXPECT_THROW(json::parse("[1e999]"), json::DecodingError);
    // Digits around an E make this a number, 8828 with an exponent of 82828882, so it overflows a
    // double as well.
    EXPECT_THROW(json::parse("8828E82828882"), json::DecodingError);
    EXPECT_EQ(json::parse(" [1] ")[0], 1);
}

// Nesting 10,000 deep reads and writes back; an unclosed one is malformed.
TEST(JsonCoding, DeepNestingReadsAndWritesBack) {
    // The innermost array is empty, so the compact form is the same 20,000 characters as the
    // input.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    EXPECT_EQ(json::encodeCompact(json::parse(deep)), deep);
    EXPECT_THROW(json::parse(std::string(10000, '[')), json::DecodingError);
}

TEST(JsonCoding, DatesSince2001) {
    const SystemTime reference = system_clock::from_time_t(978307200);
    EXPECT_DOUBLE_EQ(json::secondsSince2001(reference), 0.0);
    EXPECT_DOUBLE_EQ(json::secondsSince2001(reference - seconds(1)), -1.0);
    // A quarter second is exact in binary, so this date can be compared for equality after the
    // round trip.
    const SystemTime t = reference + seconds(123456789) + milliseconds(250);
    EXPECT_DOUBLE_EQ(json::secondsSince2001(t), 123456789.25);
    EXPECT_EQ(json::decodeDate2001(json::encodeDate2001(t)), t);
    // Fractions below a microsecond survive a round trip at today's magnitudes.
    const SystemTime fine = reference + seconds(800'000'000) + microseconds(123457);
    // Near 8e8 seconds neighbouring doubles lie about 0.12 microseconds apart, so the date may
    // come back slightly off. The cast drops any difference below one microsecond.
    EXPECT_EQ(duration_cast<microseconds>(json::decodeDate2001(json::encodeDate2001(fine)) - fine).count(), 0);
}

TEST(JsonCoding, DateDecodingRejectsNonNumbersAndDatesBeyondTheClock) {
    // 8.5e9 s after 2001 is past 2262, where the clock's 64-bit nanoseconds end; 1.1e10 s before, 1677.
    for (const Json& bad : {Json("1"), Json(nullptr), Json(true), Json(std::nan("")), Json(1e300), Json(8.5e9), Json(-1.1e10)})
        EXPECT_THROW(json::decodeDate2001(bad), json::DecodingError) << bad.dump();
}

TEST(JsonCoding, ISO8601) {
    const SystemTime t = system_clock::from_time_t(1797456247);  // 2026-12-16T21:24:07Z
    EXPECT_EQ(json::formatISO8601(t), "2026-12-16T21:24:07Z");
    EXPECT_EQ(json::formatISO8601(t + milliseconds(999)), "2026-12-16T21:24:07Z");  // whole seconds, truncated
    struct Case {
        const char* text;
        std::optional<std::int64_t> unix;
    } cases[] = {
        {"2026-12-16T21:24:07Z", 1797456247},
        {"2026-12-16T22:24:07+01:00", 1797456247},
        {"2026-12-16T20:24:07-01:00", 1797456247},
        {"2026-12-16T21:24:07.5Z", 1797456247},
        {"2001-01-01T00:00:00Z", 978307200},
        {"2026-02-30T00:00:00Z", std::nullopt},
        {"2026-12-16 21:24:07Z", std::nullopt},
        {"2026-12-16T21:24:07", std::nullopt},
        {"2026-12-16T21:24:07Zx", std::nullopt},
        {"2026-12-16T24:00:00Z", std::nullopt},
        {"", std::nullopt},
        // The clock holds 64-bit nanoseconds: 1678 to 2261 in full.
        {"2261-12-31T23:59:59Z", 9214646399},
        {"4050-03-01T14:05:10Z", std::nullopt},
        {"1000-01-01T00:00:00Z", std::nullopt},
    };
    // An offset is subtracted to reach UTC: 22:24:07+01:00 and 20:24:07-01:00 are both 21:24:07Z.
    // Text without a zone is refused, since its instant would be ambiguous.
    for (const auto& c : cases) {
        auto parsed = json::parseISO8601(c.text);
        ASSERT_EQ(parsed.has_value(), c.unix.has_value()) << c.text;
        if (parsed) {
            // Flooring drops the fraction, so 21:24:07.5Z matches the whole second in the table.
            EXPECT_EQ(floor<seconds>(parsed->time_since_epoch()).count(), *c.unix) << c.text;
        }
    }
}

TEST(JsonCoding, EnumerationsByRawStringWithoutDefaultCase) {
    EXPECT_STREQ(json::enumRaw(Fruit::pear, kFruitNames), "pear");
    EXPECT_EQ(json::decodeEnum(Json("apple"), kFruitNames), Fruit::apple);
    EXPECT_THROW(json::decodeEnum(Json("banana"), kFruitNames), json::DecodingError);
    EXPECT_THROW(json::decodeEnum(Json("Apple"), kFruitNames), json::DecodingError);
    // 1 is the numeric value of Fruit::apple, yet only the raw string decodes.
    EXPECT_THROW(json::decodeEnum(Json(1), kFruitNames), json::DecodingError);
    EXPECT_FALSE(json::enumFromRaw("", kFruitNames).has_value());
}

TEST(JsonCoding, TypedMembers) {
    // "whole" is written as 3.0 but has no fraction, so it passes as an integer, while 1.5 does
    // not. "big" is 2^64 - 1, above the int64 limit of 2^63 - 1.
    const Json o = Json::parse(R"({"s":"x","i":42,"f":1.5,"big":18446744073709551615,"b":false,"n":null,"whole":3.0})");
    EXPECT_EQ(json::requireString(o, "s"), "x");
    EXPECT_EQ(json::requireInt64(o, "i"), 42);
    EXPECT_EQ(json::requireInt64(o, "whole"), 3);
    EXPECT_THROW(json::requireInt64(o, "f"), json::DecodingError);
    EXPECT_THROW(json::requireInt64(o, "big"), json::DecodingError);  // does not fit int64
    EXPECT_THROW(json::requireString(o, "i"), json::DecodingError);
    EXPECT_THROW(json::requireString(o, "missing"), json::DecodingError);
    EXPECT_FALSE(json::optionalString(o, "missing").has_value());
    // For an optional member null counts as absent, but a value of the wrong type still throws, as
    // "s" does below.
    EXPECT_FALSE(json::optionalString(o, "n").has_value());
    EXPECT_THROW(json::optionalBool(o, "s"), json::DecodingError);
    // An empty optional does not equal false, so this also proves that the member was found.
    EXPECT_EQ(json::optionalBool(o, "b"), false);
    EXPECT_THROW(json::require(Json::array(), "s"), json::DecodingError);
}

TEST(JsonCoding, DecodingErrorsSayWhatAndWhere) {
    using K = json::DecodingError::Kind;
    // The first list element decodes and the second fails, so the expected path must hold position
    // 1, not 0.
    const Json o = Json::parse(R"({"s":"x","i":1.5,"n":null,"list":[{"a":1},{"a":"two"}],"date":"today"})");
    const struct {
        const char* what;
        std::function<void()> decode;
        K kind;
        Json path;
        const char* description;
    } cases[] = {
        {"absent", [&] { json::requireString(o, "missing"); }, K::missing, Json::array({"missing"}), "missing key \"missing\""},
        {"another type", [&] { json::requireBool(o, "s"); }, K::typeMismatch, Json::array({"s"}), "\"s\" is not a Boolean"},
        {"null for a required member", [&] { json::requireString(o, "n"); }, K::typeMismatch, Json::array({"n"}),
         "\"n\" is not a string"},
        {"not an integer", [&] { json::requireInt64(o, "i"); }, K::typeMismatch, Json::array({"i"}), "\"i\" is not an integer"},
        {"not an object", [&] { json::require(Json::array(), "s"); }, K::typeMismatch, Json::array(),
         "expected an object holding \"s\""},
        {"the old one-argument form", [] { throw json::DecodingError("bad value"); }, K::dataCorrupted, Json::array(),
         "bad value"},
        {"malformed text", [] { json::parse("{"); }, K::dataCorrupted, Json::array(), nullptr},
        {"a date of text", [&] { json::decodeMember(o, "date", json::decodeDate2001); }, K::typeMismatch,
         Json::array({"date"}), "expected a number of seconds for a date"},
        {"nested, through positions",
         [&] {
             // Each layer adds its own step to the path: decodeMember the key "list", within the
             // position, requireInt64 the key "a".
             json::decodeMember(o, "list", [](const Json& list) {
                 for (std::size_t i = 0; i < list.size(); ++i) json::within(i, [&] { return json::requireInt64(list[i], "a"); });
             });
         },
         K::typeMismatch, Json::array({"list", 1, "a"}), "\"a\" is not an integer"},
        {"a missing member is located once", [&] { json::decodeMember(o, "absent", [](const Json&) { return 0; }); },
         K::missing, Json::array({"absent"}), "missing key \"absent\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.decode();
            // Reached only if decode() returned without throwing, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_STREQ(json::decodingErrorKindName(error.kind()), json::decodingErrorKindName(c.kind));
            EXPECT_EQ(json::encodeCodingPath(error.codingPath()), c.path);
            // A null description leaves the message unchecked, as for malformed text, where only
            // kind and path are compared.
            if (c.description) { EXPECT_STREQ(error.what(), c.description); }
        }
    }
}

TEST(JsonCoding, OptionalMembersLeftOutWhenAbsent) {
    Json o = Json::object();
    json::setOptional(o, "present", std::optional<int>(3));
    // An empty optional must add no key at all; writing null would show up in the encoded text.
    json::setOptional(o, "absent", std::optional<int>());
    EXPECT_EQ(json::encodeCompact(o), R"({"present":3})");
}

}  // namespace

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(JsonCoding, Base64FollowsTheStandardVectors) {
    // RFC 4648, section 10.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(json::encodeBase64(bytesOf(plain)), coded) << plain;
        EXPECT_EQ(json::decodeBase64(coded), bytesOf(plain)) << coded;
    }
    std::vector<std::uint8_t> every;
    for (int i = 0; i < 256; ++i) every.push_back(std::uint8_t(255 - i));
    // Steps of 85 give lengths 0, 85, 170 and 255, whose remainders by 3 are 0, 1, 2 and 0, so
    // every padding case occurs.
    for (std::size_t length = 0; length <= every.size(); length += 85) {
        const std::vector<std::uint8_t> part(every.begin(), every.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(json::decodeBase64(json::encodeBase64(part)), part) << length;
    }
}

TEST(JsonCoding, Base64RefusesWhatNoWriterProduces) {
    // Covers missing, misplaced and surplus padding, text after the padding, whitespace, the
    // URL-safe alphabet and bytes outside ASCII.
    for (const char* text : {"Zg", "Zg=", "Zm9", "Z===", "=Zm8", "Zm=8", "Zg==Zg==", "Zm9v\n", "Zm 9", "Zm-_", "Zm8\xc3\xa9"})
        EXPECT_FALSE(json::decodeBase64(text)) << text;
    // "AAEC" is the bytes 0, 1, 2; "AAE" lacks its closing "=" and must throw even when read as
    // optional.
    const Json o = Json::parse(R"({"ok":"AAEC","bad":"AAE","number":3,"none":null})");
    EXPECT_EQ(json::requireBytes(o, "ok"), (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_THROW(json::requireBytes(o, "bad"), json::DecodingError);
    EXPECT_THROW(json::requireBytes(o, "number"), json::DecodingError);
    EXPECT_THROW(json::requireBytes(o, "missing"), json::DecodingError);
    EXPECT_FALSE(json::optionalBytes(o, "none"));
    EXPECT_FALSE(json::optionalBytes(o, "missing"));
    EXPECT_THROW(json::optionalBytes(o, "bad"), json::DecodingError);
}

}  // namespace
