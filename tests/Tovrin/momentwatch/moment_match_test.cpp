/*
 * Checks which fields make up the identity of a match and of its evidence, and the JSON that
 * identity is written in. Small builders make values that differ in one chosen field, so comparing
 * id() with full equality shows whether that field counts. The JSON tests encode those ids, decode
 * them again, and then feed in malformed texts to check the error's kind and coding path. Nothing
 * is shared between the tests, so they can run in any order.
 */
#include "Tovrin/momentwatch/moment_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovrin {
namespace {

using D = json::DecodingError::Kind;

// Source, asset and paths are fixed, so two results differ just in index, range and summary. The
// rank is set here so that tagEvidence has one to clear.
MomentEvidence segment(std::int64_t index, double start, double end, std::string summary = "text") {
    MomentEvidence e;
    e.source = MomentEvidenceSource::transcriptSegment;
    e.assetID = "A1";
    e.mediaPath = "/m/a.mov";
    e.directoryPath = "/m";
    e.segmentIndex = index;
    e.interval = MomentInterval(start, end);
    e.summary = std::move(summary);
    e.rank = -1.5;
    return e;
}

// Starts from a segment and turns it into a tag's evidence. Index -1 keeps it apart from the
// segments 3 and 4 used below; that matters because the evidence ids in the JSON texts have a
// segment index but no source member.
MomentEvidence tagEvidence(double start, double end) {
    MomentEvidence e = segment(-1, start, end, "Travel");
    e.source = MomentEvidenceSource::userTag;
    e.rank.reset();
    return e;
}

// The range 8 to 23 is given, not worked out from the evidence, so changing the evidence list
// leaves the match's own range as it was.
MomentMatch match(std::vector<MomentEvidence> evidence) {
    MomentMatch m;
    m.assetID = "A1";
    m.mediaPath = "/m/a.mov";
    m.directoryPath = "/m";
    m.interval = MomentInterval(8, 23);
    m.evidence = std::move(evidence);
    return m;
}

// A missing asset ID and an empty one must both fall back to the media path; otherwise all matches
// with an empty ID would seem to come from one source.
TEST(MomentMatch, SourceIdentityPrefersANonEmptyAssetID) {
    const struct {
        std::optional<std::string> assetID;
        MomentSourceIdentity identity;
    } cases[] = {
        {"A1", MomentSourceIdentity::assetID("A1")},
        {"", MomentSourceIdentity::canonicalMediaPath("/m/a.mov")},
        {std::nullopt, MomentSourceIdentity::canonicalMediaPath("/m/a.mov")},
    };
    for (const auto& c : cases) {
        MomentMatch m = match({});
        m.assetID = c.assetID;
        EXPECT_EQ(m.id().sourceIdentity, c.identity) << c.assetID.value_or("(none)");
    }
    // An asset's identity survives a move; a path identity does not.
    MomentMatch moved = match({segment(3, 10, 20)});
    moved.mediaPath = "/n/renamed.mov";
    // The paths differ here, yet the ids agree, because asset ID "A1" is present and the path is
    // then left out of the identity.
    EXPECT_EQ(moved.id(), match({segment(3, 10, 20)}).id());
    moved.assetID.reset();
    // With the asset ID gone, the identity falls back to the renamed path, which differs from the
    // other side both in kind and in text.
    EXPECT_NE(moved.id(), match({segment(3, 10, 20)}).id());
    // The two cases never meet, even on the same text.
    EXPECT_NE(MomentSourceIdentity::assetID("/m/a.mov"), MomentSourceIdentity::canonicalMediaPath("/m/a.mov"));
}

// The evidence counts as a set: order changes neither the id nor its hash, while the match itself
// still compares its list in order.
TEST(MomentMatch, IdentityIsTheEvidenceSet) {
    const MomentMatch ab = match({segment(3, 10, 20), tagEvidence(5, 9)});
    const MomentMatch ba = match({tagEvidence(5, 9), segment(3, 10, 20)});
    EXPECT_EQ(ab.id(), ba.id());
    // Equal ids must hash alike, or the unordered_set further down would keep both orders as
    // separate entries.
    EXPECT_EQ(std::hash<MomentMatchID>()(ab.id()), std::hash<MomentMatchID>()(ba.id()));
    EXPECT_NE(ab, ba);  // as matches the evidence list counts in order

    // Summary and rank are not identity; a gained evidence, another range or another segment is.
    MomentEvidence reworded = segment(3, 10, 20, "other words");
    reworded.rank = 7;
    EXPECT_EQ(reworded.id(), segment(3, 10, 20).id());
    EXPECT_EQ(match({reworded, tagEvidence(5, 9)}).id(), ab.id());
    EXPECT_NE(match({segment(3, 10, 20), tagEvidence(5, 9), segment(4, 20, 22)}).id(), ab.id());
    // Just the tag's end moves, from 9 to 10, which is enough for another id.
    EXPECT_NE(match({segment(3, 10, 20), tagEvidence(5, 10)}).id(), ab.id());
    EXPECT_NE(segment(4, 10, 20).id(), segment(3, 10, 20).id());
    MomentMatch wider = ab;
    wider.interval = MomentInterval(8, 24);
    // The evidence is the same as in ab; the match's own range, ending at 24 instead of 23, makes
    // the difference.
    EXPECT_NE(wider.id(), ab.id());

    // The fields filled after evaluation take no part.
    MomentMatch observed = ab;
    observed.firstObservedAt = json::fromSecondsSince2001(1);
    observed.taggedExtent = UserTagExtent::range(MomentInterval(5, 9));
    observed.tagPresentation = UserTagMatchPresentation{"snip", {"Travel"}, false, {}, {}, {}};
    EXPECT_EQ(observed.id(), ab.id());
    // Full equality does see the three filled fields, so a comparison of matches notices changes
    // that a comparison of ids misses.
    EXPECT_NE(observed, ab);

    const std::unordered_set<MomentMatchID> listed{ab.id(), ba.id(), wider.id()};
    // Three ids go in and two remain: ab and ba are one id, wider is the other.
    EXPECT_EQ(listed.size(), 2u);
}

// Three pieces of evidence in mixed order are used, so the test covers the order they are written
// in as well as their content.
TEST(MomentMatch, IdentityJsonRoundTrips) {
    const MomentMatchID id = match({segment(3, 10, 20), tagEvidence(5, 9), segment(4, 20, 22)}).id();
    const Json written = encodeMomentMatchID(id);
    EXPECT_EQ(written["sourceIdentity"], (Json{{"assetID", {{"_0", "A1"}}}}));
    EXPECT_EQ(written["evidenceIDs"].size(), 3u);
    EXPECT_EQ(decodeMomentMatchID(written), id);
    // Written in any order, read back as the same set.
    Json reversed = written;
    std::reverse(reversed["evidenceIDs"].begin(), reversed["evidenceIDs"].end());
    // The trip through text checks that decoding does not rely on the in-memory JSON tree.
    EXPECT_EQ(decodeMomentMatchID(json::parse(reversed.dump())), id);
    EXPECT_EQ(encodeMomentMatchID(decodeMomentMatchID(reversed)), written);  // one set, one text

    const MomentSourceIdentity path = MomentSourceIdentity::canonicalMediaPath("/m/caf\xc3\xa9.mov");
    EXPECT_EQ(json::encodeCompact(encodeMomentSourceIdentity(path)), "{\"canonicalMediaPath\":{\"_0\":\"/m/caf\xc3\xa9.mov\"}}");
    EXPECT_EQ(decodeMomentSourceIdentity(encodeMomentSourceIdentity(path)), path);

    const MomentPageCursor cursor{"/m", "/m/b.mov"};
    EXPECT_EQ(json::encodeCompact(encodeMomentPageCursor(cursor)), R"({"directoryPath":"/m","filePath":"/m/b.mov"})");
    EXPECT_EQ(decodeMomentPageCursor(encodeMomentPageCursor(cursor)), cursor);
    // Member order does not matter to the cursor's decoder, and the extra member is skipped.
    EXPECT_EQ(decodeMomentPageCursor(json::parse(R"({"filePath":"/x/y","directoryPath":"/x","other":1})")),
              (MomentPageCursor{"/x", "/x/y"}));
}

// Each refusal is checked by where it is reported as well as by its kind. A wrong number of cases
// is reported at the object itself, hence the empty path, while a bad payload is reported at the
// member that holds it.
TEST(MomentMatch, JsonRefusals) {
    const char* kKeys = "Invalid number of keys found, expected one.";
    const struct {
        const char* what;
        const char* text;
        D kind;
        json::CodingPath path;
        std::string description;
    } identities[] = {
        {"both cases", R"({"assetID":{"_0":"A"},"canonicalMediaPath":{"_0":"/p"}})", D::typeMismatch, {}, kKeys},
        {"none", R"({})", D::typeMismatch, {}, kKeys},
        {"only an unknown member", R"({"fileID":{"_0":"A"}})", D::typeMismatch, {}, kKeys},
        {"payload missing", R"({"assetID":{}})", D::missing, {"assetID", "_0"}, "missing key \"_0\""},
        {"payload not text", R"({"assetID":{"_0":5}})", D::typeMismatch, {"assetID", "_0"}, "\"_0\" is not a string"},
        {"case not an object", R"({"assetID":"A"})", D::typeMismatch, {"assetID"}, "expected an object holding \"_0\""},
    };
    for (const auto& c : identities) {
        SCOPED_TRACE(c.what);
        try {
            decodeMomentSourceIdentity(json::parse(c.text));
            // Reached when decoding did not throw; without it, an accepted bad text would pass
            // unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            // Both paths are compared in encoded form, so a failure prints them as readable text.
            EXPECT_EQ(json::encodeCodingPath(error.codingPath()), json::encodeCodingPath(c.path));
            EXPECT_EQ(error.what(), c.description);
        }
    }
    // Unknown members beside one case are ignored, as everywhere else.
    EXPECT_EQ(decodeMomentSourceIdentity(json::parse(R"({"assetID":{"_0":"A"},"note":1})")),
              MomentSourceIdentity::assetID("A"));

    // A valid piece of evidence placed first in the list, so that the reversed range after it must
    // be reported at index 1, not 0.
    const std::string evidence = R"({"sourceIdentity":{"assetID":{"_0":"A"}},"segmentIndex":2,"interval":{"startSeconds":1,"endSeconds":2}})";
    const struct {
        const char* what;
        std::string text;
        D kind;
        json::CodingPath path;
    } ids[] = {
        {"evidence interval reversed",
         R"({"sourceIdentity":{"assetID":{"_0":"A"}},"interval":{"startSeconds":0,"endSeconds":9},"evidenceIDs":[)" + evidence +
             R"(,{"sourceIdentity":{"assetID":{"_0":"A"}},"segmentIndex":3,"interval":{"startSeconds":4,"endSeconds":3}}]})",
         D::dataCorrupted, {"evidenceIDs", std::size_t(1), "interval", "endSeconds"}},
        {"evidence identity with two cases",
         R"({"sourceIdentity":{"assetID":{"_0":"A"}},"interval":{"startSeconds":0,"endSeconds":9},"evidenceIDs":[{"sourceIdentity":{"assetID":{"_0":"A"},"canonicalMediaPath":{"_0":"/p"}},"segmentIndex":2,"interval":{"startSeconds":1,"endSeconds":2}}]})",
         D::typeMismatch, {"evidenceIDs", std::size_t(0), "sourceIdentity"}},
        {"segment index fractional",
         R"({"sourceIdentity":{"assetID":{"_0":"A"}},"interval":{"startSeconds":0,"endSeconds":9},"evidenceIDs":[{"sourceIdentity":{"assetID":{"_0":"A"}},"segmentIndex":2.5,"interval":{"startSeconds":1,"endSeconds":2}}]})",
         D::typeMismatch, {"evidenceIDs", std::size_t(0), "segmentIndex"}},
        {"evidence ids not an array",
         R"({"sourceIdentity":{"assetID":{"_0":"A"}},"interval":{"startSeconds":0,"endSeconds":9},"evidenceIDs":{}})",
         D::typeMismatch, {"evidenceIDs"}},
        {"no evidence ids", R"({"sourceIdentity":{"assetID":{"_0":"A"}},"interval":{"startSeconds":0,"endSeconds":9}})",
         D::missing, {"evidenceIDs"}},
        {"match interval missing a member",
         R"({"sourceIdentity":{"assetID":{"_0":"A"}},"interval":{"startSeconds":0},"evidenceIDs":[]})", D::missing,
         {"interval", "endSeconds"}},
    };
    // The outer id is well formed in the nested cases, so the path has to lead through the array
    // index down to the broken member.
    for (const auto& c : ids) {
        SCOPED_TRACE(c.what);
        try {
            decodeMomentMatchID(json::parse(c.text));
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_EQ(json::encodeCodingPath(error.codingPath()), json::encodeCodingPath(c.path));
        }
    }
    // In turn: a missing member, a member of the wrong type, and a value that is not an object.
    for (const char* cursor : {R"({"directoryPath":"/m"})", R"({"directoryPath":1,"filePath":"/m/a"})", "[]"})
        EXPECT_THROW(decodeMomentPageCursor(json::parse(cursor)), json::DecodingError) << cursor;
}

}  // namespace
}  // namespace tovrin
