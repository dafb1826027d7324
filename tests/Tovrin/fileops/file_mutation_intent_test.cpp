/*
 * Pins the JSON text of a FileMutationIntent and the way FileMutationMove::make fills a move from
 * the file system. The tests build intents by hand, encode them, and compare the text, selected
 * keys or the decoded copy. Decoding is also tried on older and broken texts, where a failure must
 * surface as json::DecodingError.
 */
#include "fileops_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace tovrin {
namespace {

using test::writeText;

// The first move carries all three expectations and the second none, which shows that unset values
// leave their keys out instead of writing null. Operation, committed and schema version are not
// set here, so the text also pins their defaults.
TEST(FileMutationIntent, RecordTextIsCompactSortedAndEscapesSlashes) {
    FileMutationIntent intent;
    intent.id = *Uuid::parse("1b4e28ba-2fa1-4d2f-883f-0016d3cca427");
    intent.createdAt = *json::parseISO8601("2026-12-14T22:11:35Z");
    intent.moves = {{"/a/b", "/c/d", 12, 1765750295.25, false}, {"/e", "/f", std::nullopt, std::nullopt, std::nullopt}};
    const std::string text = encodeFileMutationIntent(intent);
    EXPECT_EQ(text,
              "{\"committed\":false,\"createdAt\":\"2026-12-14T22:11:35Z\",\"id\":\"1B4E28BA-2FA1-4D2F-883F-0016D3CCA427\","
              "\"moves\":[{\"destinationPath\":\"\\/c\\/d\",\"expectedFileSize\":12,\"expectedIsDirectory\":false,"
              "\"expectedModificationSeconds\":1765750295.25,\"sourcePath\":\"\\/a\\/b\"},"
              "{\"destinationPath\":\"\\/f\",\"sourcePath\":\"\\/e\"}],\"operation\":\"move\",\"schemaVersion\":4}");
    // The id is upper case inside the record but lower case in the file name.
    EXPECT_EQ(fileMutationRecordName(intent.id), "1b4e28ba-2fa1-4d2f-883f-0016d3cca427.json");
    EXPECT_EQ(decodeFileMutationIntent(text), intent);
}

// A record must bring back the very bytes of a name that is not UTF-8, or
// the next launch's recovery looks for a file that does not exist.
TEST(FileMutationIntent, PathsThatAreNotUtf8RoundTripByTheirBytes) {
    FileMutationIntent intent;
    intent.id = Uuid::random();
    intent.createdAt = *json::parseISO8601("2026-12-14T22:11:35Z");
    // The byte E9 opens a three-byte UTF-8 sequence, but a space follows, so the path is invalid.
    // In the second move C3 A9 is valid, while C3 before "(" is not.
    intent.moves = {{"/m/caf\xe9 %.mov", "/n/caf\xe9 %.mov", 1, 2.5, false},
                    {"/m/\xc3\xa9t\xc3\xa9.mov", "/n/bad\xc3(.mov", std::nullopt, std::nullopt, std::nullopt}};
    const std::string text = encodeFileMutationIntent(intent);
    EXPECT_EQ(decodeFileMutationIntent(text), intent);
    const Json object = json::parse(text);
    // The byte form escapes E9 as %E9 and the space as %20. The percent sign itself becomes %25,
    // since decoding could not otherwise tell it from an escape.
    EXPECT_EQ(object["moves"][0]["sourcePathBytes"], "/m/caf%E9%20%25.mov");
    EXPECT_FALSE(object["moves"][1].contains("sourcePathBytes"));  // valid UTF-8 is written as before
    // The choice is made for each path, not for the whole move: here only the destination needs
    // its bytes.
    EXPECT_TRUE(object["moves"][1].contains("destinationPathBytes"));
}

TEST(FileMutationIntent, TagRelocationsRoundTripAndAreOmittedWhenEmpty) {
    FileMutationIntent intent;
    intent.id = Uuid::random();
    intent.moves = {{"/a", "/b", 1, 2.5, false}};
    UserTagSource source;
    source.id = Uuid::random();
    source.path = "/a";
    source.byteCount = 1;
    source.modifiedAt = 100.5;
    intent.tagRelocations = {{source, source, "/b", std::nullopt}};
    const std::string text = encodeFileMutationIntent(intent);
    const Json object = Json::parse(text);
    EXPECT_EQ(object["tagRelocations"][0]["before"]["modifiedAt"], 100.5);
    // The relocation was built with nullopt as its last value, and such a value leaves no key.
    EXPECT_FALSE(object["tagRelocations"][0].contains("destinationObservation"));
    EXPECT_EQ(decodeFileMutationIntent(text), intent);
    intent.tagRelocations.clear();
    EXPECT_EQ(encodeFileMutationIntent(intent).find("tagRelocations"), std::string::npos);
}

TEST(FileMutationIntent, DecodingToleratesOnlyTheOptionalKeys) {
    // A valid version 3 body lacking only "committed", "operation" and the tag relocations. Each
    // text below adds to it, so the first two broken ones have a single cause of failure.
    const std::string base = R"("createdAt":"2026-12-14T22:11:35Z","id":"1B4E28BA-2FA1-4D2F-883F-0016D3CCA427",)"
                             R"("moves":[{"destinationPath":"/b","sourcePath":"\/a"}],"schemaVersion":3)";
    const auto old = decodeFileMutationIntent("{\"committed\":true," + base + "}");
    EXPECT_EQ(old.operation, FileMutationOperation::move);
    EXPECT_TRUE(old.tagRelocations.empty());
    EXPECT_EQ(old.moves[0].sourcePath, "/a");
    EXPECT_EQ(old.schemaVersion, 3);
    EXPECT_FALSE(old.moves[0].hasExpectations());
    // The third text lacks what the base supplies, the fourth is valid JSON but no object, and the
    // last is no JSON at all. All must end in the same exception type.
    const std::string broken[] = {
        "{" + base + "}",                                         // no "committed"
        "{\"committed\":true,\"operation\":\"rename\"," + base + "}",  // unknown operation
        "{\"committed\":true,\"operation\":\"copy\"}",
        "[1]",
        "not json",
    };
    for (const auto& text : broken) EXPECT_THROW(decodeFileMutationIntent(text), json::DecodingError) << text;
}

// Paths are tidied as text, without needing to exist: "//./file" becomes "/file", and "/x/../out/"
// becomes "/out" although there is no x.
TEST(FileMutationIntent, MoveTakesExpectationsFromLstatOfTheSourceAsGiven) {
    test::TempFolder dir;
    writeText(dir.path() / "file", "12345");
    // The link's target text has 4 characters and the file has 5 bytes, so the recorded size tells
    // whether the link was followed.
    ASSERT_EQ(::symlink("file", (dir.path() / "link").c_str()), 0);
    std::filesystem::create_directory(dir.path() / "folder");

    const auto file = FileMutationMove::make(dir.path().string() + "//./file", dir.path().string() + "/x/../out/");
    EXPECT_EQ(file.sourcePath, (dir.path() / "file").string());
    EXPECT_EQ(file.destinationPath, (dir.path() / "out").string());
    EXPECT_EQ(file.expectedFileSize, 5);
    EXPECT_EQ(file.expectedIsDirectory, false);
    struct stat info {};
    ASSERT_EQ(::lstat((dir.path() / "file").c_str(), &info), 0);
    // Exact equality of doubles holds only if make computes the seconds from the same two parts in
    // the same way.
    EXPECT_EQ(file.expectedModificationSeconds, double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9);

    const auto link = FileMutationMove::make((dir.path() / "link").string(), "/x");
    EXPECT_EQ(link.expectedFileSize, 4);  // the link's own size: its target text
    EXPECT_EQ(link.expectedIsDirectory, false);
    EXPECT_EQ(FileMutationMove::make((dir.path() / "folder").string(), "/x").expectedIsDirectory, true);
    // A missing source is no error; the move merely carries nothing to compare with later.
    EXPECT_FALSE(FileMutationMove::make((dir.path() / "missing").string(), "/x").hasExpectations());
}

}  // namespace
}  // namespace tovrin
