/*
 * Checks how backup files are read and written: the message for each error, the order in which bad
 * input is rejected, and equal data after a round trip. Helpers supply a bare tag archive, a valid
 * watch definition and an envelope around given watches. The rejection test feeds damaged variants
 * of these, along with hand-written files, to the decoder picked by the row's expected kind. A
 * decoder must return either a payload or an error, never both or neither.
 */
#include "Tovrin/backups/backups.h"
#include "Tovrin/core/core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tovrin {
namespace {

using C = TovrinBackupErrorCase;
using K = TovrinBackupKind;

// A tag archive with no envelope around it. The assignment points at the tag and the source by
// their ids, so a change to either id must be made in both places.
const char* kArchive =
    R"({"schemaVersion":1,"tags":[{"id":"1B4E28BA-2FA1-4D2F-883F-0016D3CCA427","name":"Travel","createdAt":1,"updatedAt":2}],)"
    R"("sources":[{"id":"2B4E28BA-2FA1-4D2F-883F-0016D3CCA427","path":"/x.mov","byteCount":3,"modifiedAt":4.5}],)"
    R"("assignments":[{"tagID":"1B4E28BA-2FA1-4D2F-883F-0016D3CCA427","target":{"sourceID":"2B4E28BA-2FA1-4D2F-883F-0016D3CCA427",)"
    R"("extent":{"wholeFile":{}}},"assignedAt":6}],"aliases":{},"redirects":[]})";

// The fractions .25 and .5 are exact in binary floating point, so times and policy values can be
// compared for equality after a trip through JSON text.
MomentWatchDefinition sampleWatch() {
    TranscriptMomentRule rule(2, 1, "interview tag:travel");
    rule.setTagBindings(TranscriptMomentRule::TagBindings{{"travel", *Uuid::parse("2B4E28BA-2FA1-4D2F-883F-0016D3CCA427")}});
    rule.setFollowsTags(true);
    return MomentWatchDefinition(*Uuid::parse("1B4E28BA-2FA1-4D2F-883F-0016D3CCA427"), "Interviews",
                                 {MomentWatchScope("/media/b"), MomentWatchScope("/media/a")}, rule,
                                 MomentResultPolicy(2.5, 3, 0.5), json::fromSecondsSince2001(800'000'000.25),
                                 json::fromSecondsSince2001(800'000'100.5));
}

// A null formatVersion leaves the key out altogether, which is how the missing-version case is
// built. Both arguments are plain Json, so callers can also pass text or a fraction where a list
// or an integer belongs.
std::string watchesFile(const Json& watches, const Json& formatVersion = 1) {
    Json root{{"kind", "com.tovrin.backup.moment-watches"}, {"createdAt", 1.5}, {"payload", {{"watches", watches}}}};
    if (!formatVersion.is_null()) root["formatVersion"] = formatVersion;
    return root.dump();
}

TEST(BackupEnvelope, MessagesNameTheKind) {
    const struct {
        TovrinBackupError error;
        const char* message;
    } cases[] = {
        {{C::wrongKind, K::momentWatches}, "This file isn\u2019t an Tovrin Moment Watches backup."},
        {{C::wrongKind, K::tags}, "This file isn\u2019t an Tovrin tags backup."},
        {{C::newerFormat, K::tags},
         "This tags backup was made by a newer version of Tovrin. Update Tovrin to restore it. Nothing was changed."},
        {{C::newerFormat, K::momentWatches},
         "This Moment Watches backup was made by a newer version of Tovrin. Update Tovrin to restore it. Nothing was "
         "changed."},
        {{C::unreadable, K::tags}, "This tags backup couldn\u2019t be read. Nothing was changed."},
        {{C::unreadable, K::momentWatches}, "This Moment Watches backup couldn\u2019t be read. Nothing was changed."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
    EXPECT_NE((TovrinBackupError{C::wrongKind, K::tags}), (TovrinBackupError{C::wrongKind, K::momentWatches}));
}

// The kind is judged first, then the version, then the payload. So kind com.example with version
// 99 gives wrongKind, and version 2 with a garbage payload gives newerFormat. An object with no
// kind can still pass as a bare tag archive, but read as watches it is wrongKind.
TEST(BackupEnvelope, ChecksRunInOrder) {
    const Json good = Json::array({encodeMomentWatchDefinition(sampleWatch())});
    Json blankName = encodeMomentWatchDefinition(sampleWatch());
    blankName["name"] = "  \n";
    Json oldRule = encodeMomentWatchDefinition(sampleWatch());
    oldRule["rule"]["schemaVersion"] = 1;
    Json widePolicy = encodeMomentWatchDefinition(sampleWatch());
    widePolicy["resultPolicy"]["mergeGapSeconds"] = 30.5;
    Json nulScope = encodeMomentWatchDefinition(sampleWatch());
    // The explicit length of 13 keeps the NUL: 8 characters of /media/a, the NUL, then 4 of /etc.
    // Without it the string would end at /media/a and the case would hold no NUL at all.
    nulScope["scopes"][1]["canonicalDirectoryPath"] = std::string("/media/a\0/etc", 13);
    std::string nulSource = kArchive;
    // The doubled backslash leaves a JSON escape in the text, so the NUL appears only once the
    // parser has decoded the string. A raw NUL byte would be a syntax error and fail for another
    // reason.
    nulSource.replace(nulSource.find("/x.mov"), 6, "/x\\u0000.mov");
    const struct {
        const char* what;
        std::string bytes;
        K expected;
        // Empty means the file must decode.
        std::optional<C> error;
    } cases[] = {
        {"tags file as watches", R"({"kind":"com.tovrin.backup.tags","formatVersion":1,"createdAt":0,"payload":{}})",
         K::momentWatches, C::wrongKind},
        {"version 2", watchesFile(good, 2), K::momentWatches, C::newerFormat},
        {"version 0", watchesFile(good, 0), K::momentWatches, C::unreadable},
        {"version -3", watchesFile(good, -3), K::momentWatches, C::unreadable},
        {"version missing", watchesFile(good, nullptr), K::momentWatches, C::unreadable},
        {"version as text", watchesFile(good, "1"), K::momentWatches, C::unreadable},
        {"version fractional", watchesFile(good, 1.5), K::momentWatches, C::unreadable},
        {"kind not a string", R"({"kind":7,"formatVersion":1})", K::momentWatches, C::unreadable},
        {"array", "[1,2]", K::momentWatches, C::unreadable},
        {"array for tags", "[1,2]", K::tags, C::unreadable},
        {"plain text", "hello", K::tags, C::unreadable},
        {"empty file", "", K::momentWatches, C::unreadable},
        {"other kind before version", R"({"kind":"com.example","formatVersion":99})", K::momentWatches, C::wrongKind},
        {"kind differs in case", R"({"kind":"com.tovrin.backup.Tags","formatVersion":1})", K::tags, C::wrongKind},
        {"version before payload", watchesFile("garbage", 2), K::momentWatches, C::newerFormat},
        {"bad payload", watchesFile("garbage"), K::momentWatches, C::unreadable},
        {"undecodable definition", watchesFile(Json::array({{{"name", "x"}}})), K::momentWatches, C::unreadable},
        {"definition breaking the rules", watchesFile(Json::array({blankName})), K::momentWatches, C::unreadable},
        {"rule of another schema", watchesFile(Json::array({good[0], oldRule})), K::momentWatches, C::unreadable},
        {"policy out of range", watchesFile(Json::array({widePolicy})), K::momentWatches, C::unreadable},
        // A path cut at its NUL would name another folder or file.
        {"a scope path with a NUL byte", watchesFile(Json::array({good[0], nulScope})), K::momentWatches, C::unreadable},
        {"a bare archive with a NUL in a path", nulSource, K::tags, C::unreadable},
        {"no kind, no legacy decoder", R"({"watches":[]})", K::momentWatches, C::wrongKind},
        {"no kind, not an archive", R"({"watches":[]})", K::tags, C::wrongKind},
        {"bare archive", kArchive, K::tags, std::nullopt},
        {"good watches", watchesFile(good), K::momentWatches, std::nullopt},
        {"integral float version", watchesFile(good, 1.0), K::momentWatches, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<TovrinBackupError> error;
        if (c.expected == K::tags) {
            auto read = decodeTagsBackup(c.bytes);
            EXPECT_EQ(read.payload.has_value(), !read.error.has_value());
            error = read.error;
        } else {
            auto read = decodeMomentWatchBackup(c.bytes);
            EXPECT_EQ(read.payload.has_value(), !read.error.has_value());
            error = read.error;
        }
        if (c.error) {
            ASSERT_TRUE(error);
            // The kind in the error is the one the caller asked for, not the one in the file: a
            // tags file read as watches reports momentWatches.
            EXPECT_EQ(*error, (TovrinBackupError{*c.error, c.expected}));
        } else {
            // The message is evaluated only when the expectation fails, and then error holds a
            // value.
            EXPECT_FALSE(error) << error->message();
        }
    }
}

TEST(BackupEnvelope, RoundTripsBothKinds) {
    const SystemTime createdAt = json::fromSecondsSince2001(787'000'000.5);
    const auto watches = std::vector<MomentWatchDefinition>{sampleWatch()};
    const std::string bytes = encodeMomentWatchBackup(watches, createdAt);
    const Json root = json::parse(bytes);
    EXPECT_EQ(root["kind"], "com.tovrin.backup.moment-watches");
    EXPECT_EQ(root["formatVersion"], 1);
    EXPECT_DOUBLE_EQ(root["createdAt"].get<double>(), 787'000'000.5);
    EXPECT_DOUBLE_EQ(root["payload"]["watches"][0]["createdAt"].get<double>(), 800'000'000.25);
    EXPECT_NE(bytes.find("\n  \"createdAt\""), std::string::npos);  // pretty, keys sorted
    // The first createdAt found is the envelope's own, because payload, which holds the watches'
    // createdAt, sorts after both keys.
    EXPECT_LT(bytes.find("\"createdAt\""), bytes.find("\"formatVersion\""));
    const auto read = decodeMomentWatchBackup(bytes);
    ASSERT_TRUE(read.payload);
    EXPECT_EQ(*read.payload, watches);

    const UserTagArchive archive = decodeUserTagArchive(json::parse(kArchive));
    const auto tags = decodeTagsBackup(encodeTagsBackup(archive, createdAt));
    ASSERT_TRUE(tags.payload);
    EXPECT_EQ(*tags.payload, archive);  // element records read back equal
    // The left side is an optional, so a failed decode compares unequal instead of being
    // dereferenced.
    EXPECT_EQ(decodeTagsBackup(kArchive).payload, archive);
}

}  // namespace
}  // namespace tovrin
