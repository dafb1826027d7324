// The transcript an export takes from its source, and the sidecar it writes
// beside an output, over real files.
#include "Tovrin/transcripts/transcript_for_export.h"

#include "Tovrin/transcripts/transcript_sidecar.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"
#include "tests/Tovrin/transcripts/transcripts_test_support.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// The two segments meet without overlapping: the first runs from 0 to 1.5, the second from 1.5 to
// 3.5, inside the 12-second duration. The document is therefore valid as it stands, and the
// identifier is the only part a test chooses.
TranscriptDocument talkDocument(std::optional<std::string> assetID) {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.sourceURL = "/Media/talk.mov";
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.durationSeconds = 12;
    d.processingSeconds = 1.5;
    d.fullText = "one two";
    d.segments = {{0, 0, 1.5, 0.75f, "one"}, {1, 1.5, 2, std::nullopt, "two"}};
    d.assetID = std::move(assetID);
    return d;
}

using tovrin::test::readText;
using tovrin::test::writeText;

TEST(TranscriptForExport, YieldsNothingForAMissingUnreadableOrInvalidSidecar) {
    test::TempFolder tmp;
    const auto media = tmp / "talk.mov";
    struct Case {
        const char* name;
        std::optional<std::string> sidecarText;
    };
    auto overlapping = talkDocument("A");
    overlapping.segments[1].startSeconds = 0.5;  // starts inside the first
    // The text is built with toJson() and put on disk directly, because TranscriptSidecar::write
    // refuses a document whose segments overlap.
    const auto invalid = overlapping.toJson();
    const Case cases[] = {
        {"missing", std::nullopt},
        {"not json", std::string("{ not json")},
        {"fails validation", invalid.dump()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. Removing a path that does not exist is no error, so
        // the first pass needs no special case.
        fs::remove(TranscriptSidecar::url(media));
        if (c.sidecarText) writeText(TranscriptSidecar::url(media), *c.sidecarText);
        // The same bad sidecar shows up in two ways: the loader for exports returns an empty
        // optional, while the direct reader throws.
        EXPECT_FALSE(ExportTranscriptSidecars::loadSourceTranscript(media).has_value());
        EXPECT_THROW(readTranscriptSidecar(media), TranscriptForExportError);
        // A bad sidecar is the user's; it is neither repaired nor replaced.
        if (c.sidecarText) {
            EXPECT_EQ(readText(TranscriptSidecar::url(media)), *c.sidecarText);
        }
    }
}

TEST(TranscriptForExport, GivesADocumentWithoutAnIdentifierANewOneAndKeepsItInTheSourceSidecar) {
    test::TempFolder tmp;
    const auto media = tmp / "talk.mov";
    ASSERT_TRUE(TranscriptSidecar::write(talkDocument(std::nullopt), media));

    const auto loaded = ExportTranscriptSidecars::loadSourceTranscript(media);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_TRUE(loaded->assetID.has_value());
    EXPECT_TRUE(Uuid::parse(*loaded->assetID).has_value());
    // Reading the file again shows that the new identifier reached the disk and was not merely
    // filled into the returned document.
    EXPECT_EQ(readTranscriptSidecar(media).assetID, loaded->assetID);
    // The next export reads the same identifier back.
    EXPECT_EQ(ExportTranscriptSidecars::loadSourceTranscript(media)->assetID, loaded->assetID);
}

TEST(TranscriptForExport, LeavesASidecarWithAnIdentifierUntouched) {
    test::TempFolder tmp;
    const auto media = tmp / "talk.mov";
    ASSERT_TRUE(TranscriptSidecar::write(talkDocument("4B1A86C3-1DE4-4F0A-9A8D-7E1B5E9C2D10"), media));
    // The raw text is kept instead of a decoded document, so a rewrite that changed only the
    // formatting would be noticed too.
    const auto bytes = readText(TranscriptSidecar::url(media));
    const auto loaded = ExportTranscriptSidecars::loadSourceTranscript(media);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->assetID, "4B1A86C3-1DE4-4F0A-9A8D-7E1B5E9C2D10");
    EXPECT_EQ(readText(TranscriptSidecar::url(media)), bytes);
}

TEST(TranscriptForExport, DoesNotWriteBackOverASidecarRewrittenSinceItWasRead) {
    test::TempFolder tmp;
    const auto media = tmp / "talk.mov";
    ASSERT_TRUE(TranscriptSidecar::write(talkDocument(std::nullopt), media));
    // The newer document has no identifier either, so a wrong write-back would show as the old
    // text or as an identifier on disk. Its third segment starts at 3.5, where the second ends
    // (1.5 + 2), which keeps it valid for write.
    auto newer = talkDocument(std::nullopt);
    newer.fullText = "one two three";
    newer.segments.push_back({2, 3.5, 1, std::nullopt, "three"});

    // A transcription replaces the sidecar between the read and the write-back.
    const auto loaded = ExportTranscriptSidecars::loadSourceTranscript(
        media, [&] { ASSERT_TRUE(TranscriptSidecar::write(newer, media)); });
    ASSERT_TRUE(loaded.has_value());
    // The caller still gets an identifier for this export, although it is not stored: the newer
    // sidecar wins over keeping the identifier.
    EXPECT_TRUE(loaded->assetID.has_value());
    const auto onDisk = readTranscriptSidecar(media);
    EXPECT_EQ(onDisk.fullText, "one two three");
    EXPECT_FALSE(onDisk.assetID.has_value());
}

TEST(TranscriptForExport, SavesTheOutputSidecarAndReportsAFailedWrite) {
    test::TempFolder tmp;
    const auto output = tmp / "Talk 1.mov";
    ExportTranscriptSidecars::writeSidecar(talkDocument("A1"), output);
    EXPECT_EQ(readTranscriptSidecar(output), talkDocument("A1"));
    // The parent folder does not exist, so the write cannot succeed. This function has no result
    // to inspect, and the exception is how a caller learns of the failure.
    EXPECT_THROW(ExportTranscriptSidecars::writeSidecar(talkDocument("A1"), tmp / "missing" / "Talk.mov"),
                 TranscriptForExportError);
}

}  // namespace
