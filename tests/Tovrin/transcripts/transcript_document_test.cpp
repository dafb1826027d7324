/*
 * Pins how a transcript document is read from JSON, written back as text, compared, hashed and
 * validated. Most cases start from one well-formed document, change one thing and check the
 * outcome, so a failure points at a single rule. Decoding either yields a whole document or
 * throws, whereas validation returns an optional error on a document that has already been
 * decoded. Table tests feed the decoding and validation rules through shared bodies, and the
 * remaining tests cover round trips, source revisions, checkpoint validation and error texts.
 */
#include "Tovrin/transcripts/transcripts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

using namespace tovrin;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A complete version-4 document of 60 s with two segments, as stored text.
Json baseJson() {
    // Each call parses afresh, so a test can edit its copy freely. The second segment has no
    // confidence and there is no completion member, which gives the tests absent optionals to
    // check and to fill in.
    return Json::parse(R"({
        "schemaVersion": 4,
        "engine": "whisper.cpp",
        "sourceURL": "/Media/Interviews/a.mov",
        "languageCode": "en-US",
        "createdAt": "2025-03-01T14:05:09Z",
        "durationSeconds": 60,
        "processingSeconds": 4.5,
        "fullText": "hello world",
        "segments": [
            {"index": 0, "startSeconds": 0, "durationSeconds": 2.0, "confidence": 0.9, "text": "hello"},
            {"index": 1, "startSeconds": 2.0, "durationSeconds": 3.0, "text": "world"}
        ]
    })");
}

// Takes parsed JSON so that a test can alter single members first; malformed text is tested
// through TranscriptDocument::decode instead.
TranscriptDocument decodeJson(const Json& j) { return TranscriptDocument::fromJson(j); }

TEST(TranscriptDocumentDecoding, BaseDocumentDecodesEveryField) {
    const auto d = decodeJson(baseJson());
    EXPECT_EQ(d.schemaVersion, 4);
    EXPECT_EQ(d.engine, "whisper.cpp");
    EXPECT_EQ(d.sourceURL, "/Media/Interviews/a.mov");
    EXPECT_EQ(json::formatISO8601(d.createdAt), "2025-03-01T14:05:09Z");
    EXPECT_EQ(d.durationSeconds, 60.0);
    EXPECT_EQ(d.processingSeconds, 4.5);
    ASSERT_EQ(d.segments.size(), 2u);
    // The literal is a float on purpose: the stored value is 0.9 narrowed to float, which is not
    // equal to the double 0.9.
    EXPECT_EQ(d.segments[0].confidence, 0.9f);
    EXPECT_FALSE(d.segments[1].confidence.has_value());
    EXPECT_FALSE(d.completion.has_value());
    EXPECT_FALSE(d.assetID.has_value());

    // No completion record: complete through the duration.
    const auto effective = d.effectiveCompletion();
    EXPECT_EQ(effective.state, TranscriptCompletion::State::complete);
    EXPECT_EQ(effective.finalizedThroughSeconds, 60.0);
    // The derived record leaves its optional parts empty and does not make up a code, revision or
    // id.
    EXPECT_FALSE(effective.failureCode || effective.sourceRevision || effective.revisionID);
}

struct DecodeCase {
    const char* name;
    const char* pointer;  // JSON pointer of the member to change
    Json value;           // the new value; discarded() removes the member
    bool decodes;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Null cannot stand for removal, because a null member is itself one of the cases. A discarded
// value never comes from ordinary JSON content, so it is free to act as the marker.
Json removed() { return Json(Json::value_t::discarded); }

class TranscriptDocumentDecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TranscriptDocumentDecodeTable, DecodesOrFailsAsAWhole) {
    const auto& c = GetParam();
    Json j = baseJson();
    // Added to the base so that cases pointing below "/completion" have an object to change. It is
    // valid by itself, so it does not cause a failure in the other cases.
    j["completion"] = {{"state", "complete"}, {"finalizedThroughSeconds", 60}};
    const Json::json_pointer ptr(c.pointer);
    if (c.value.is_discarded()) {
        // A key is erased from its containing object, hence the step to the parent pointer;
        // "/segments/0/text" becomes an erase of "text" in the first segment.
        j[ptr.parent_pointer()].erase(ptr.back());
    } else {
        // Indexing by pointer creates a missing last key, which lets cases add members such as
        // "/futureKey" or "/assetID" that the base lacks.
        j[ptr] = c.value;
    }
    if (c.decodes) {
        EXPECT_NO_THROW(decodeJson(j)) << c.name;
    } else {
        EXPECT_THROW(decodeJson(j), json::DecodingError) << c.name;
    }
}

// Number types are strict in one direction: 3 is accepted for a double, but 1.0 is refused for an
// integer even though it is whole. 2^63 is one more than the largest int64, and 1e300 is far above
// the float limit of about 3.4e38, so both must fail rather than wrap or turn into infinity. Null
// counts as absent for an optional member and as an error for a required one. A fault deep inside
// an optional record, such as a bad UUID in a composition entry, still fails the whole document.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptDocumentDecodeTable,
    ::testing::Values(
        DecodeCase{"missing processingSeconds", "/processingSeconds", removed(), false},
        DecodeCase{"missing engine", "/engine", removed(), false},
        DecodeCase{"missing segments", "/segments", removed(), false},
        DecodeCase{"missing segment text", "/segments/0/text", removed(), false},
        DecodeCase{"null required key", "/fullText", nullptr, false},
        DecodeCase{"string for a number", "/durationSeconds", "60", false},
        DecodeCase{"fraction for an integer", "/schemaVersion", 4.5, false},
        DecodeCase{"whole fraction for an integer", "/segments/0/index", 1.0, false},
        DecodeCase{"integer beyond int64", "/segments/0/index", Json(std::uint64_t{1} << 63), false},
        DecodeCase{"integer for a double", "/processingSeconds", 3, true},
        DecodeCase{"capitalised state", "/completion/state", "Complete", false},
        DecodeCase{"unknown state", "/completion/state", "finished", false},
        DecodeCase{"number for a state", "/completion/state", 1, false},
        DecodeCase{"null confidence", "/segments/0/confidence", nullptr, true},
        DecodeCase{"confidence beyond float", "/segments/0/confidence", 1e300, false},
        DecodeCase{"date without zone", "/createdAt", "2025-03-01T14:05:09", false},
        DecodeCase{"date as number", "/createdAt", 762530709, false},
        DecodeCase{"date with fraction", "/createdAt", "2025-03-01T14:05:09.250Z", true},
        DecodeCase{"date with offset", "/createdAt", "2025-03-01T15:05:09+01:00", true},
        DecodeCase{"empty segments", "/segments", Json::array(), true},
        DecodeCase{"segments not an array", "/segments", Json::object(), false},
        DecodeCase{"unknown top-level key", "/futureKey", {{"a", 1}}, true},
        DecodeCase{"null optional assetID", "/assetID", nullptr, true},
        DecodeCase{"number for assetID", "/assetID", 7, false},
        DecodeCase{"revision without changedAt", "/completion/sourceRevision",
                   {{"fileSize", 10}, {"modifiedAt", "2025-03-01T14:05:09Z"}}, false},
        DecodeCase{"origin entry missing clipOffset", "/origin",
                   Json::array({{{"sourcePath", "/a.mov"}, {"sourceStart", 1}, {"sourceEnd", 2}}}), false},
        DecodeCase{"origin context", "/originContext", {{"exportMode", "fast"}, {"paddingSeconds", 0.5}}, true},
        DecodeCase{"composition origin with bad UUID", "/compositionOrigin",
                   Json::parse(R"({"version":1,"behavior":"b","outputMedia":"o","canvas":"c","entries":[
                       {"occurrenceID":"nope","sourcePath":"/a","mediaKind":"video","content":"x","originalOrder":0,
                        "currentOrder":0,"copyOrdinal":0,"role":"r","outputOffset":0,"outputDuration":1,"treatment":"t"}]})"),
                   false}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in generated names, and the
        // names must be unique. "missing segment text" becomes "missing_segment_text", so two
        // cases must differ in more than punctuation. The cast matters because std::isalnum is
        // undefined for negative char values.
        std::string name = info.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(TranscriptDocumentDecoding, MalformedBytesAndNonObjectsFail) {
    EXPECT_THROW(TranscriptDocument::decode("{\"schemaVersion\": 4,"), json::DecodingError);
    // Valid JSON that is not an object fails with the same error type as cut-off or empty text, so
    // a caller needs one handler for all three.
    EXPECT_THROW(TranscriptDocument::decode("[1, 2]"), json::DecodingError);
    EXPECT_THROW(TranscriptDocument::decode(""), json::DecodingError);
}

TEST(TranscriptDocumentEncoding, WritesSortedPrettyTextWithoutNullOrEscapedSlashes) {
    Json j = baseJson();
    // The explicit null goes in here so that the check for "null" below proves it is left out on
    // writing, not copied through.
    j["segments"][1]["confidence"] = nullptr;
    j["assetID"] = "asset/1";
    j["completion"] = {{"state", "partial"},
                       {"finalizedThroughSeconds", 10},
                       {"failureCode", "TVR-TRN-0001"},
                       {"sourceRevision", {{"fileSize", 1}, {"modifiedAt", "2025-03-01T14:05:09Z"}, {"changedAt", "2025-03-01T14:05:10Z"}}}};
    j["origin"] = Json::array({{{"sourcePath", "/a/b.mov"}, {"sourceStart", 1}, {"sourceEnd", 2}, {"clipOffset", 0}}});
    const std::string text = encodeTranscriptJson(decodeJson(j));

    EXPECT_THAT(text, Not(HasSubstr("null")));
    EXPECT_THAT(text, Not(HasSubstr("\\/")));
    EXPECT_THAT(text, HasSubstr("\"/Media/Interviews/a.mov\""));
    EXPECT_THAT(text, HasSubstr("\n  \"assetID\": \"asset/1\""));  // pretty: one member per line
    // Widening 0.9f to double before printing would give 0.8999999761581421. The comma in the
    // pattern makes sure that no further digits follow.
    EXPECT_THAT(text, HasSubstr("\"confidence\": 0.9,"));          // the float's own short form

    // Plain alphabetical order of the top-level members present in this document.
    const char* order[] = {"\"assetID\"", "\"completion\"", "\"createdAt\"", "\"durationSeconds\"", "\"engine\"",
                           "\"fullText\"", "\"languageCode\"", "\"origin\"", "\"processingSeconds\"", "\"schemaVersion\"",
                           "\"segments\"", "\"sourceURL\""};
    std::size_t last = 0;
    for (const char* key : order) {
        // The newline and two spaces match only members at the first level; without them
        // "durationSeconds" could be found inside a segment. The text opens with "{", so the first
        // match is at position 1, which already passes the comparison with the initial 0.
        const auto at = text.find(std::string("\n  ") + key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    // Nested keys are sorted too.
    EXPECT_LT(text.find("\"failureCode\""), text.find("\"finalizedThroughSeconds\""));
    EXPECT_LT(text.find("\"changedAt\""), text.find("\"fileSize\""));
    EXPECT_LT(text.find("\"fileSize\""), text.find("\"modifiedAt\""));
}

TEST(TranscriptDocumentEncoding, RoundTripKeepsEverythingButUnknownKeysAndSubSecondDates) {
    Json j = baseJson();
    j["createdAt"] = "2025-03-01T14:05:09.750Z";
    j["futureKey"] = "dropped";
    j["segments"][0]["futureSegmentKey"] = 1;
    // The slash in the query and the lower-case UUID below check that text survives and that the
    // UUID comes back in upper case.
    j["originContext"] = {{"exportMode", "webPlayback"}, {"paddingSeconds", 0.25}, {"query", "a/b"}};
    j["compositionOrigin"] = Json::parse(R"({"version":2,"behavior":"sequence","outputMedia":"video","canvas":"auto",
        "entries":[{"occurrenceID":"1b4e28ba-2fa1-4d2f-883f-0016d3cca427","sourcePath":"/a.mov","mediaKind":"video",
        "content":"clip","originalOrder":0,"currentOrder":1,"copyOrdinal":0,"role":"main","sourceStart":1.5,
        "outputOffset":0,"outputDuration":2.5,"treatment":"none"}]})");
    const auto first = decodeJson(j);
    const std::string text = encodeTranscriptJson(first);
    EXPECT_THAT(text, Not(HasSubstr("futureKey")));
    EXPECT_THAT(text, Not(HasSubstr("futureSegmentKey")));
    EXPECT_THAT(text, HasSubstr("\"createdAt\": \"2025-03-01T14:05:09Z\""));
    EXPECT_THAT(text, HasSubstr("1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"));
    EXPECT_THAT(text, Not(HasSubstr("sourceEnd")));  // absent optional stays absent

    // Reads the written text back, so the comparisons below cover the writer and the reader
    // together.
    const auto second = TranscriptDocument::decode(text);
    EXPECT_NE(second, first);  // the fraction of a second is gone
    auto truncated = first;
    // Rounds down as the writer does: 09.750 is stored as 09, not 10. With the fraction removed
    // from the original, every other field has to match exactly.
    truncated.createdAt = std::chrono::floor<std::chrono::seconds>(first.createdAt);
    EXPECT_EQ(second, truncated);
    EXPECT_EQ(std::hash<TranscriptDocument>{}(second), std::hash<TranscriptDocument>{}(truncated));
    // Once the fraction and the unknown keys are gone, writing again gives identical text, so
    // repeated load and save cycles do not drift.
    EXPECT_EQ(encodeTranscriptJson(second), text);
}

// JSON has no notation for NaN or infinity, and nlohmann's own dump would write null in their
// place. A required number would then be unreadable on the next load, so encoding has to throw
// instead.
TEST(TranscriptDocumentEncoding, NonFiniteNumbersFailWithTheEncoderError) {
    const double values[] = {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double v : values) {
        auto d = decodeJson(baseJson());
        // The cast keeps NaN and both infinities as they are, so the float member is tested with
        // the same three values as the doubles.
        d.segments[0].confidence = static_cast<float>(v);
        EXPECT_THROW(encodeTranscriptJson(d), TranscriptEncodingError);
        // Starts from a clean document again; otherwise the bad confidence would still be there
        // and the throw would say nothing about the duration.
        d = decodeJson(baseJson());
        d.durationSeconds = v;
        EXPECT_THROW(encodeTranscriptJson(d), TranscriptEncodingError);
        d = decodeJson(baseJson());
        // Reaches a number nested in an optional record's list, which a check of the top-level and
        // segment fields alone would miss.
        d.compositionOrigin = CompositionOrigin{1, "b", "o", "c", std::nullopt, {CompositionOrigin::Entry{}}};
        d.compositionOrigin->entries[0].outputDuration = v;
        EXPECT_THROW(encodeTranscriptJson(d), TranscriptEncodingError);
    }
}

TEST(TranscriptDocumentValues, EqualityAndHashFollowEveryField) {
    const auto a = decodeJson(baseJson());
    auto b = a;
    EXPECT_EQ(a, b);
    b.segments[1].confidence = 0.5f;
    EXPECT_NE(a, b);
    b = a;
    b.assetID = "";
    EXPECT_NE(a, b);  // present-but-empty differs from absent
    // Unequal values may legally share a hash, so this asks for more than the standard does: it
    // shows that the presence of an empty assetID reaches the hash.
    EXPECT_NE(std::hash<TranscriptDocument>{}(a), std::hash<TranscriptDocument>{}(b));
    b = a;
    b.completion = a.effectiveCompletion();
    EXPECT_NE(a, b);  // an explicit record is not the absent one
    // The second copy of a must collapse into the first, which needs the hash and equality to
    // agree; b stays separate.
    std::unordered_set<TranscriptDocument> set{a, a, b};
    EXPECT_EQ(set.size(), 2u);
}

TEST(TranscriptSourceRevisionComparison, DatesWithinOneSecondAreTheSameFile) {
    using namespace std::chrono;
    // The extra 700 ms stand for a time read from the file system, while the stored revision below
    // is cut to whole seconds as in the written JSON. The gap of 0.7 s must still count as the
    // same file.
    const SystemTime t0 = SystemTime(seconds(1'700'000'000)) + milliseconds(700);
    const TranscriptSourceRevision fresh{100, t0, t0};
    const TranscriptSourceRevision stored{100, floor<seconds>(t0), floor<seconds>(t0)};
    EXPECT_TRUE(fresh.isSameFile(stored));
    // Equality stays exact, so it cannot replace isSameFile when a fresh revision is compared with
    // a stored one.
    EXPECT_FALSE(fresh == stored);
    // The size has no tolerance. Each date is checked separately, and 1001 ms is too much whether
    // the other date is later or earlier.
    EXPECT_FALSE(fresh.isSameFile({101, t0, t0}));
    EXPECT_FALSE(fresh.isSameFile({100, t0 + milliseconds(1001), t0}));
    EXPECT_FALSE(fresh.isSameFile({100, t0, t0 - milliseconds(1001)}));
}

// --- validation

struct ValidationCase {
    const char* name;
    // Edits a fresh copy of the validation base in place, so cases do not influence each other.
    std::function<void(TranscriptDocument&)> change;
    // Empty means that the document must pass.
    std::optional<TranscriptSidecarError::Kind> expected;
};

void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

TranscriptSourceRevision someRevision() {
    return {10, SystemTime(std::chrono::seconds(1'700'000'000)), SystemTime(std::chrono::seconds(1'700'000'001))};
}

// Version 4, 60 s, segments ending by 10.5 s.
TranscriptDocument validationBase() {
    // The last segment ends at 2.0 + 8.5 = 10.5, exactly the 0.5 s allowed past a partial that is
    // finalized through 10. A partial through 10 therefore passes on this base, and lengthening
    // the segment by 0.1 breaks it.
    auto d = decodeJson(baseJson());
    d.segments = {{0, 0.0, 2.0, std::nullopt, "a"}, {1, 2.0, 8.5, std::nullopt, "b"}};
    return d;
}

// The code is optional here so that one case can show that a complete record carrying a failure
// code is refused.
TranscriptCompletion completeThrough(double through, std::optional<std::string> code = std::nullopt) {
    return TranscriptCompletion{TranscriptCompletion::State::complete, through, std::move(code), std::nullopt, std::nullopt};
}

// Fills in both the failure code and the source revision, which a partial record must have. Cases
// call this first and then take one away or replace it; the other way round, their edit would be
// overwritten.
void partial(TranscriptDocument& d, double through) {
    d.completion = TranscriptCompletion{TranscriptCompletion::State::partial, through, "TVR-TRN-0001", someRevision(), std::nullopt};
}

using K = TranscriptSidecarError::Kind;
constexpr double kInf = std::numeric_limits<double>::infinity();

class TranscriptValidationTable : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(TranscriptValidationTable, FirstBrokenRule) {
    // Works on a document built in code, so values that JSON cannot hold, such as NaN and
    // infinity, reach the validator.
    auto d = validationBase();
    GetParam().change(d);
    const auto error = d.validate();
    if (GetParam().expected) {
        // Must stop the test here, because the next line dereferences the error.
        ASSERT_TRUE(error.has_value()) << GetParam().name;
        EXPECT_EQ(error->kind(), *GetParam().expected) << GetParam().name;
    } else {
        EXPECT_FALSE(error.has_value()) << GetParam().name << ": " << error->description();
    }
}

// The cases sit on both sides of each tolerance. With a duration of 60, a complete record may
// reach 60.4 but not 60.6, and a last segment of 58.5 s starting at 2 ends at 60.5 and passes,
// while 58.6 s fails. Neighbours may overlap by 0.001: a start at 1.9995 is 0.0005 early and
// passes, 1.998 is 0.002 early and fails. Negative zero is not below zero, but its case must clear
// the segments, since they would run past a zero duration. The last case breaks both groups of
// rules and expects the completion error first.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptValidationTable,
    ::testing::Values(
        ValidationCase{"base", [](auto&) {}, std::nullopt},
        ValidationCase{"negative duration", [](auto& d) { d.durationSeconds = -1; }, K::invalidCompletion},
        ValidationCase{"negative zero duration", [](auto& d) { d.durationSeconds = -0.0; d.segments.clear(); }, std::nullopt},
        ValidationCase{"NaN processing", [](auto& d) { d.processingSeconds = std::nan(""); }, K::invalidCompletion},
        ValidationCase{"infinite duration", [](auto& d) { d.durationSeconds = kInf; }, K::invalidCompletion},
        // Newer versions are checked too.
        ValidationCase{"version 5 negative duration", [](auto& d) { d.schemaVersion = 5; d.durationSeconds = -1; }, K::invalidCompletion},
        ValidationCase{"version 9 broken timeline", [](auto& d) { d.schemaVersion = 9; d.segments[1].startSeconds = 1.0; }, K::invalidSegmentTimeline},
        ValidationCase{"version 5 partial", [](auto& d) { d.schemaVersion = 5; partial(d, 10); }, std::nullopt},
        ValidationCase{"version 5 complete", [](auto& d) { d.schemaVersion = 5; }, std::nullopt},
        ValidationCase{"partial in version 3", [](auto& d) { d.schemaVersion = 3; partial(d, 10); }, K::invalidCompletion},
        ValidationCase{"partial through 10", [](auto& d) { partial(d, 10); }, std::nullopt},
        ValidationCase{"partial through the duration", [](auto& d) { partial(d, 60); }, K::invalidCompletion},
        ValidationCase{"partial code without prefix", [](auto& d) { partial(d, 10); d.completion->failureCode = "TRN-0001"; }, K::invalidCompletion},
        ValidationCase{"partial without code", [](auto& d) { partial(d, 10); d.completion->failureCode.reset(); }, K::invalidCompletion},
        ValidationCase{"partial without revision", [](auto& d) { partial(d, 10); d.completion->sourceRevision.reset(); }, K::invalidCompletion},
        ValidationCase{"partial revisionID unchecked", [](auto& d) { partial(d, 10); d.completion->revisionID = ""; }, std::nullopt},
        ValidationCase{"complete through 60.4", [](auto& d) { d.completion = completeThrough(60.4); }, std::nullopt},
        ValidationCase{"complete through 60.6", [](auto& d) { d.completion = completeThrough(60.6); }, K::invalidCompletion},
        ValidationCase{"complete through negative", [](auto& d) { d.completion = completeThrough(-1); }, K::invalidCompletion},
        ValidationCase{"complete with failure code", [](auto& d) { d.completion = completeThrough(60, "TVR-TRN-0001"); }, K::invalidCompletion},
        ValidationCase{"overlap within 0.001", [](auto& d) { d.segments[1].startSeconds = 1.9995; }, std::nullopt},
        ValidationCase{"overlap beyond 0.001", [](auto& d) { d.segments[1].startSeconds = 1.998; }, K::invalidSegmentTimeline},
        ValidationCase{"first start -0.0005", [](auto& d) { d.segments[0].startSeconds = -0.0005; }, std::nullopt},
        ValidationCase{"first start -0.002", [](auto& d) { d.segments[0].startSeconds = -0.002; }, K::invalidSegmentTimeline},
        ValidationCase{"negative segment duration", [](auto& d) { d.segments[1].durationSeconds = -0.1; }, K::invalidSegmentTimeline},
        ValidationCase{"NaN segment start", [](auto& d) { d.segments[1].startSeconds = std::nan(""); }, K::invalidSegmentTimeline},
        ValidationCase{"infinite segment duration", [](auto& d) { d.segments[1].durationSeconds = kInf; }, K::invalidSegmentTimeline},
        ValidationCase{"last segment ends at duration + 0.5", [](auto& d) { d.segments[1].durationSeconds = 58.5; }, std::nullopt},
        ValidationCase{"last segment ends past duration + 0.5", [](auto& d) { d.segments[1].durationSeconds = 58.6; }, K::invalidSegmentTimeline},
        ValidationCase{"segment past partial + 0.5", [](auto& d) { partial(d, 10); d.segments[1].durationSeconds = 8.6; }, K::invalidSegmentTimeline},
        ValidationCase{"completion checked before timeline", [](auto& d) { d.durationSeconds = -1; d.segments[1].startSeconds = 0; }, K::invalidCompletion}),
    [](const auto& info) {
        // Signs and points are replaced as well: "first start -0.0005" becomes
        // "first_start__0_0005".
        std::string name = info.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Sidecars come from other machines and can be edited: a newer schema version
// is no pass to skip the checks that keep broken values out of the index,
// the exports and the clock texts.
TEST(TranscriptValidationOfNewerVersions, EveryRuleStillApplies) {
    // 5 is the first version above the base document's 4; 1000 shows that there is no upper limit
    // beyond which the rules stop.
    for (std::int64_t version : {5, 6, 1000}) {
        auto d = validationBase();
        d.schemaVersion = version;
        EXPECT_FALSE(d.validate()) << version;

        d.durationSeconds = -1;
        ASSERT_TRUE(d.validate()) << version;
        EXPECT_EQ(d.validate()->kind(), K::invalidCompletion);

        // Rebuilt from the base because the negative duration above would be reported first and
        // hide the timeline error.
        d = validationBase();
        d.schemaVersion = version;
        // NaN makes every ordered comparison false, so a test for "less than zero" alone would let
        // it through.
        d.segments[0].durationSeconds = std::nan("");
        ASSERT_TRUE(d.validate()) << version;
        EXPECT_EQ(d.validate()->kind(), K::invalidSegmentTimeline);

        // The partial rule reads "at least version 4": a well-formed partial passes, a broken one fails.
        d = validationBase();
        d.schemaVersion = version;
        partial(d, 10);
        EXPECT_FALSE(d.validate()) << version;
        // 60 equals the duration, and a partial record has to end before it; only this value
        // changes, so the code and revision are not the cause.
        d.completion->finalizedThroughSeconds = 60;
        ASSERT_TRUE(d.validate()) << version;
        EXPECT_EQ(d.validate()->kind(), K::invalidCompletion);
    }
}

// A checkpoint is validated from its new window on: the segments the last
// checkpoint held passed then and still pass under a later finalized time;
// when the finalized time went back every segment is read again.
TEST(TranscriptValidationAfterCheckedSegments, ReadsTheWindowOrEverythingWhenTheFinalizedTimeWentBack) {
    struct Case {
        const char* name;
        std::function<void(TranscriptDocument&)> change;  // of a partial through 20 s: 0-2, 2-10.5, 11-19
        // How many segments at the front were already validated; it may be larger than the list.
        std::size_t checked;
        // The finalized time those segments passed under. It is compared with the document's
        // present one to decide whether they can be skipped.
        double checkedThrough;
        std::optional<K> expected;
    };
    // Skipping still leaves a link to the old part: the second segment ends at 10.5, so a new one
    // starting at 10.0 overlaps it and fails. A new segment from 11 lasting 9.6 ends at 20.6, past
    // 20 + 0.5. The completion record is checked even when all three segments count as checked.
    // When the finalized time drops from 20 to 9, the old end of 10.5 exceeds 9.5 and is caught,
    // while a drop to 15 leaves it within bounds. A negative duration in a checked segment goes
    // unnoticed by design, and with a count of 0 it is found.
    const Case cases[] = {
        {"a window after the checked segments", [](auto&) {}, 2, 10, std::nullopt},
        {"a window overlapping the checked end", [](auto& d) { d.segments[2].startSeconds = 10.0; }, 2, 10, K::invalidSegmentTimeline},
        {"a window past the finalized time", [](auto& d) { d.segments[2].durationSeconds = 9.6; }, 2, 10, K::invalidSegmentTimeline},
        {"the completion broken", [](auto& d) { d.completion->failureCode.reset(); }, 3, 20, K::invalidCompletion},
        {"the finalized time back below a checked segment", [](auto& d) { partial(d, 9); d.segments.pop_back(); }, 2, 20, K::invalidSegmentTimeline},
        {"the finalized time back, checked segments within it", [](auto& d) { partial(d, 15); d.segments.pop_back(); }, 2, 20, std::nullopt},
        {"more checked than there are", [](auto&) {}, 7, 20, std::nullopt},
        // What was checked is not read again.
        {"a broken checked segment", [](auto& d) { d.segments[0].durationSeconds = -1; }, 2, 10, std::nullopt},
        {"nothing checked", [](auto& d) { d.segments[0].durationSeconds = -1; }, 0, 0, K::invalidSegmentTimeline},
    };
    for (const auto& c : cases) {
        auto d = validationBase();
        // Added before the case's change runs, because several changes index the third segment or
        // edit the completion record directly.
        d.segments.push_back({2, 11.0, 8.0, std::nullopt, "c"});
        partial(d, 20);
        c.change(d);
        const auto error = d.validate(c.checked, c.checkedThrough);
        if (c.expected) {
            ASSERT_TRUE(error.has_value()) << c.name;
            EXPECT_EQ(error->kind(), *c.expected) << c.name;
        } else {
            EXPECT_FALSE(error.has_value()) << c.name << ": " << error->description();
        }
    }
}

TEST(TranscriptSidecarErrorText, DescriptionsAndEquality) {
    // One byte over the limit, and the text names both the actual size and the maximum.
    EXPECT_EQ(TranscriptSidecarError::tooLarge(67108865, TranscriptSidecarError::kMaximumBytes).description(),
              "The transcript sidecar is too large to open safely (67108865 bytes; maximum 67108864 bytes).");
    EXPECT_EQ(TranscriptSidecarError::notRegularFile().description(), "The transcript sidecar is not a regular file.");
    EXPECT_EQ(TranscriptSidecarError::symbolicLinkUnsupported().description(), "A transcript sidecar cannot be a symbolic link.");
    EXPECT_EQ(TranscriptSidecarError::invalidCompletion().description(), "The transcript completion metadata is invalid.");
    EXPECT_EQ(TranscriptSidecarError::invalidSegmentTimeline().description(), "The transcript segment timeline is invalid.");
    // The maximum takes part in equality, not just the kind and the size.
    EXPECT_NE(TranscriptSidecarError::tooLarge(1, 2), TranscriptSidecarError::tooLarge(1, 3));
    // The expected text has the typographic apostrophe U+2019; a plain one would not match.
    EXPECT_EQ(CloudPlaceholder::UnavailableError{}.description(),
              "Tovrin doesn\u2019t download files. Show it in the file manager to download it, then open it here.");
}

}  // namespace
