// Candidate kinds and descriptors, the frame source's errors, the subject's
// identity and JSON form, and the search counters' JSON form.
#include "Tovrin/visualsearch/visualsearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tovrin {
namespace {

using Kind = VisualEmbeddingCandidateKind;
using Descriptor = VisualEmbeddingCandidateDescriptor;

// The raw texts are checked in both directions, kind to text and text to kind, so a change on one
// side alone fails here.
TEST(VisualEmbeddingCandidateKind, RawTextsAreExactAndCaseSensitive) {
    const std::pair<Kind, const char*> known[] = {
        {Kind::stillImage, "still-image"}, {Kind::videoThumbnail, "video-thumbnail"}, {Kind::videoMoment, "video-moment"}};
    for (const auto& [kind, raw] : known) {
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(rawValue(kind), raw);
        EXPECT_EQ(visualEmbeddingCandidateKindFromRaw(raw), kind) << raw;
    }
    // Near misses must be refused, not repaired: a capital in one word or in all, an underscore
    // for the hyphen, no text, a trailing blank. A parser that folds case or trims would fail.
    for (const char* other : {"Video-moment", "video-Moment", "VIDEO-MOMENT", "still_image", "", "still-image "})
        EXPECT_EQ(visualEmbeddingCandidateKindFromRaw(other), std::nullopt) << other;
}

TEST(VisualEmbeddingCandidateDescriptor, PrimaryCandidates) {
    // A primary id is the asset id, "#" and a versioned suffix: "A-1" gives "A-1#still-image-v1",
    // while a video thumbnail ends in "-v2". The extra parentheses keep the commas inside the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(Descriptor::primary("A-1", Kind::stillImage), (Descriptor{"A-1#still-image-v1", Kind::stillImage, std::nullopt}));
    EXPECT_EQ(Descriptor::primary("A-1", Kind::videoThumbnail),
              (Descriptor{"A-1#video-thumbnail-v2", Kind::videoThumbnail, std::nullopt}));
    // A video moment has no primary candidate, and neither has an asset whose kind is unknown.
    EXPECT_EQ(Descriptor::primary("A-1", Kind::videoMoment), std::nullopt);
    EXPECT_EQ(Descriptor::primary("A-1", std::nullopt), std::nullopt);
}

TEST(VisualEmbeddingCandidateDescriptor, EqualityAndHashTakeTheTimestamp) {
    // Three descriptors that differ in the timestamp alone, so the comparisons below can only turn
    // on it.
    const Descriptor absent{"c", Kind::videoMoment, std::nullopt};
    const Descriptor zero{"c", Kind::videoMoment, 0.0};
    const Descriptor later{"c", Kind::videoMoment, 4.5};
    std::hash<Descriptor> hash;
    EXPECT_NE(absent, zero);
    EXPECT_NE(zero, later);
    // Unequal values may share a hash, but here "no time" and 0.0 must not: a hash that treats an
    // absent timestamp as zero fails.
    EXPECT_NE(hash(absent), hash(zero));
    EXPECT_EQ(zero, (Descriptor{"c", Kind::videoMoment, 0.0}));
    EXPECT_EQ(hash(later), hash(Descriptor{"c", Kind::videoMoment, 4.5}));
    EXPECT_NE(absent, (Descriptor{"c", Kind::videoThumbnail, std::nullopt}));
}

TEST(VisualThumbnailGeneratorError, TextsAndEquality) {
    EXPECT_STREQ(VisualThumbnailGeneratorError::timedOut().what(),
                 "Reading a video frame took too long. Other files can continue.");
    EXPECT_STREQ(VisualThumbnailGeneratorError::frameUnavailable().what(),
                 "A representative video frame could not be generated for Visual Search.");
    EXPECT_EQ(VisualThumbnailGeneratorError::timedOut(), VisualThumbnailGeneratorError::timedOut());
    EXPECT_FALSE(VisualThumbnailGeneratorError::timedOut() == VisualThumbnailGeneratorError::frameUnavailable());
}

// The six identity fields are fixed and the argument sets the timestamp alone, so two results
// differ in nothing else.
ImageVectorSubject subject(std::optional<double> timestamp = std::nullopt) {
    return {"asset", "rev", "dir", "scope", "asset#video-thumbnail-v2", Kind::videoThumbnail, timestamp};
}

TEST(ImageVectorSubject, IdentityLeavesTheTimestampOut) {
    // The set holds the subject at 1.5 s and is asked for it with no time and at 99 s. Finding
    // both needs a hash and an equality that each ignore the timestamp.
    ImageVectorSubjectSet set{subject(1.5)};
    EXPECT_TRUE(set.contains(subject()));
    EXPECT_TRUE(set.contains(subject(99)));
    EXPECT_EQ(std::hash<ImageVectorSubject>{}(subject(1)), std::hash<ImageVectorSubject>{}(subject(2)));
    // Each of the six identity fields tells subjects apart.
    const std::function<void(ImageVectorSubject&)> changes[] = {
        [](auto& s) { s.assetID += "x"; },     [](auto& s) { s.revisionID += "x"; },
        [](auto& s) { s.directoryID += "x"; }, [](auto& s) { s.scopeID += "x"; },
        [](auto& s) { s.candidateID += "x"; }, [](auto& s) { s.candidateKind = Kind::videoMoment; },
    };
    // Each round changes one field of a fresh subject, so a field left out of both hash and
    // equality shows up as a wrong hit.
    for (const auto& change : changes) {
        auto other = subject();
        change(other);
        EXPECT_FALSE(set.contains(other)) << encodeImageVectorSubject(other).dump();
    }
}

TEST(ImageVectorSubject, JsonForm) {
    // 2.25 is exact in binary, so the times can be compared without a tolerance.
    const Json withTime = encodeImageVectorSubject(subject(2.25));
    EXPECT_EQ(withTime, Json::parse(R"({"assetID":"asset","revisionID":"rev","directoryID":"dir","scopeID":"scope",
        "candidateID":"asset#video-thumbnail-v2","candidateKind":"video-thumbnail","timestampSeconds":2.25})"));
    // An absent timestamp leaves its key out; it is not written as null.
    EXPECT_FALSE(encodeImageVectorSubject(subject()).contains("timestampSeconds"));
    const auto decoded = decodeImageVectorSubject(withTime);
    // Equality ignores the timestamp, so the time needs its own check on the next line.
    EXPECT_EQ(decoded, subject());
    EXPECT_EQ(decoded.timestampSeconds, 2.25);
    EXPECT_EQ(decodeImageVectorSubject(encodeImageVectorSubject(subject())).timestampSeconds, std::nullopt);
    // timestampSeconds is not in this list because it is the one optional key.
    for (const char* key : {"assetID", "revisionID", "directoryID", "scopeID", "candidateID", "candidateKind"}) {
        Json missing = withTime;
        missing.erase(key);
        EXPECT_THROW(decodeImageVectorSubject(missing), json::DecodingError) << key;
    }
    Json unknownKind = withTime;
    unknownKind["candidateKind"] = "Still-Image";
    EXPECT_THROW(decodeImageVectorSubject(unknownKind), json::DecodingError);
}

TEST(ImageVectorSearchMetrics, JsonFormNeedsAllSevenKeys) {
    // Seven different values, so two counters swapped in the coding would be noticed.
    const ImageVectorSearchMetrics metrics{1, 2, 3, 4, 5, 6, 7};
    const Json coded = encodeImageVectorSearchMetrics(metrics);
    EXPECT_EQ(coded, Json::parse(R"({"vectorCount":1,"rankingRounds":2,"rankedCandidatesFetched":3,
        "eligibleCandidates":4,"vectorsDecoded":5,"duplicateComparisons":6,"finalRequestedCount":7})"));
    EXPECT_EQ(decodeImageVectorSearchMetrics(coded), metrics);
    // The loop walks the full object and erases from a copy, which keeps the iteration valid.
    for (const auto& [key, value] : coded.items()) {
        Json missing = coded;
        missing.erase(key);
        EXPECT_THROW(decodeImageVectorSearchMetrics(missing), json::DecodingError) << key;
    }
}

}  // namespace
}  // namespace tovrin
