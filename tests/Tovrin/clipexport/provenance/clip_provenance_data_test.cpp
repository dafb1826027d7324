// Provenance of exported files whose sidecars the slicer wrote, with sources
// on the disk, moved, gone, and found again through a real transcript index.
#include "Tovrin/clipexport/provenance/provenance.h"
#include "Tovrin/transcriptclips/transcriptclips.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/transcripts/transcript_store.h"

#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Segments are five seconds long and start at 0, 5, 10 and so on while the start is below the
// duration: 60 gives twelve, the last from 55 to 60. With a duration that is not a multiple of
// five, the last segment runs past it: 12 would give three segments ending at 15.
TranscriptDocument sourceTranscript(const std::string& path, std::optional<std::string> assetID, double duration) {
    TranscriptDocument document;
    document.engine = "pocketsphinx";
    document.languageCode = "en-US";
    document.sourceURL = path;
    document.createdAt = SystemTime(std::chrono::seconds(1'700'000'000));
    document.durationSeconds = duration;
    document.assetID = std::move(assetID);
    for (int i = 0; i * 5 < duration; ++i)
        document.segments.push_back({i, i * 5.0, 5.0, std::nullopt, "words " + std::to_string(i)});
    return document;
}

// The content is not real media; the tests here need a path that exists and never check what it
// holds. A file already at the path is truncated.
void touch(const fs::path& path) { std::ofstream(path) << "media"; }

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class ClipProvenanceTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name) {
        const fs::path path = m_folder / name;
        touch(path);
        return path;
    }

    // With withTranscript false the window's source stays unset and assetID is dropped, since the
    // transcript is the one place it is stored.
    SupercutSidecarWindow window(const fs::path& source, std::optional<std::string> assetID, ClipRange range,
                                 bool withTranscript = true) {
        SupercutSidecarWindow w;
        w.sourcePath = source.string();
        if (withTranscript) w.source = sourceTranscript(source.string(), std::move(assetID), 60);
        w.range = range;
        return w;
    }

    // An export's output with the sidecar the slicer gives it.
    fs::path exported(const std::string& name, const std::vector<SupercutSidecarWindow>& windows,
                      ClipExportMode mode = ClipExportMode::webPlayback,
                      std::optional<std::string> query = std::nullopt) {
        const fs::path output = file(name);
        ClipExportOptions options;
        options.mode = mode;
        // The padding comes back in the stored context, where the merged output's test compares it
        // with 0.5.
        options.paddingSeconds = 0.5;
        // The document stays in m_document so that a test can compare what is read back with what
        // was written. Each call replaces it, so after a second export it describes the later
        // file.
        m_document = TranscriptClipSlicer::inheritedTranscript(windows, output.string(), options, query);
        const auto written = TranscriptSidecar::write(m_document, output);
        // An EXPECT and not an ASSERT, because a fatal assertion needs a function that returns
        // void. A failed write is reported and the path is still returned.
        EXPECT_TRUE(written) << name;
        return output;
    }

    test::TempFolder m_folder;
    TranscriptDocument m_document;
};

// Each case puts something different where the sidecar belongs, and every one must read as no
// provenance, not as an error or a partly filled result. The good export is made first, because
// several cases are small changes to its document.
TEST_F(ClipProvenanceTest, FilesWithoutAnInheritedTranscriptHaveNoProvenance) {
    const fs::path talk = file("talk.mov");
    const fs::path source = file("source.mov");
    const fs::path inherited = exported("clip.mov", {window(source, "A", {0, 5})});
    // The encoded text is taken from the same document that was written for clip.mov, which the
    // end of the test shows to be readable. A case built from it therefore fails for its one
    // change.
    const std::string good = encodeTranscriptJson(m_document);

    struct Case {
        const char* what;
        std::function<void(const fs::path& media)> sidecar;
    };
    const std::vector<Case> cases = {
        {"no sidecar", [](const fs::path&) {}},
        {"an ordinary transcript",
         [&](const fs::path& media) { ASSERT_TRUE(TranscriptSidecar::write(sourceTranscript(media, "T", 10), media)); }},
        {"an empty origin list",
         [&](const fs::path& media) {
             // Only the origin list is emptied. The rest is still the inherited document, which
             // separates a list that is present but empty from an ordinary transcript without one.
             TranscriptDocument document = m_document;
             document.origin = std::vector<ClipOriginEntry>{};
             writeBytes(TranscriptSidecar::url(media), encodeTranscriptJson(document));
         }},
        {"not JSON", [](const fs::path& media) { writeBytes(TranscriptSidecar::url(media), "{\"origin\": ["); }},
        {"segments out of order",
         [&](const fs::path& media) {
             // The JSON stays well formed and keeps its origin. Only the first segment changes, to
             // run from 4.9 to 34.9 seconds, so the refusal must come from looking at the segments
             // and not from the parser.
             Json json = Json::parse(good);
             json["segments"][0]["startSeconds"] = 4.9;
             json["segments"][0]["durationSeconds"] = 30;
             writeBytes(TranscriptSidecar::url(media), json.dump());
         }},
        {"a link to a good sidecar",
         [&](const fs::path& media) { fs::create_symlink(TranscriptSidecar::url(inherited), TranscriptSidecar::url(media)); }},
        {"a folder", [](const fs::path& media) { fs::create_directory(TranscriptSidecar::url(media)); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Every case gets its own media name, case0.mov to case6.mov, so a sidecar left by one
        // case cannot be read for the next.
        const fs::path media = file("case" + std::to_string(n++) + ".mov");
        c.sidecar(media);
        EXPECT_EQ(ClipProvenanceData::read(media, nullptr), std::nullopt) << c.what;
    }
    // The link's target itself is fine.
    EXPECT_NE(ClipProvenanceData::read(inherited, nullptr), std::nullopt);
    // talk.mov exists but was never given a sidecar, so the media file alone is not enough.
    EXPECT_EQ(ClipProvenanceData::read(talk, nullptr), std::nullopt);
}

TEST_F(ClipProvenanceTest, AMergedOutputListsItsWindowsAndGroupsThemBySourceInFirstAppearanceOrder) {
    const fs::path interview = file("interview.mov");
    const fs::path keynote = file("keynote.mp4");
    const fs::path merged = exported("Merged.mp4",
                                     {window(interview, "I", {10, 15}), window(keynote, "K", {3, 4}),
                                      window(interview, "I", {40, 42.5})},
                                     ClipExportMode::original, "budget review");

    // No index is passed. Both sources are still at their recorded paths, so they can be resolved
    // from the disk alone.
    const auto data = ClipProvenanceData::read(merged, nullptr);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->mediaURL, merged.string());
    ASSERT_EQ(data->origin, *m_document.origin);
    EXPECT_EQ(data->origin.size(), 3U);
    // The mode original is stored as "fast", 0.5 is the padding that exported() sets, and the
    // query is kept as it was given.
    EXPECT_EQ(data->context, (ClipOriginContext{"fast", 0.5, "budget review"}));
    // The date read back from the sidecar, which keeps whole seconds.
    EXPECT_EQ(data->exportedAt, TranscriptSidecar::load(merged).value().createdAt);
    // Three windows give two keys, because the map is keyed by source path and the interview
    // occurs twice. A source that has not moved maps to itself.
    EXPECT_EQ(data->resolvedPaths, (std::map<std::string, std::string>{{interview.string(), interview.string()},
                                                                       {keynote.string(), keynote.string()}}));

    // Grouping joins windows that are not neighbours: the interview's windows at 10 and 40 seconds
    // share the first group although the keynote's window lies between them. Within a group the
    // entries keep the order of the origin list.
    const auto groups = clipProvenanceSourceGroups(data->origin);
    ASSERT_EQ(groups.size(), 2U);
    EXPECT_EQ(groups[0].path, interview.string());
    ASSERT_EQ(groups[0].entries.size(), 2U);
    EXPECT_EQ(groups[0].entries[0].sourceStart, 10);
    EXPECT_EQ(groups[0].entries[1].sourceStart, 40);
    EXPECT_EQ(groups[1].path, keynote.string());
    EXPECT_EQ(groups[1].entries, (std::vector<ClipOriginEntry>{data->origin[1]}));
}

// Four sources disappear from their recorded paths, each with a different chance of being found:
// indexed at a new place that exists, indexed at a place without a file, not indexed, and without
// an asset ID to look up. Only the first may resolve.
TEST_F(ClipProvenanceTest, AMovedSourceIsFoundThroughItsAssetIDInTheTranscriptIndex) {
    const fs::path original = file("talk.mov");
    const fs::path gone = file("gone.mov");
    const fs::path unindexed = file("unindexed.mov");
    const fs::path noAsset = file("no-asset.mov");
    const fs::path clip = exported("clip.mov", {window(original, "ASSET-TALK", {5, 9}), window(gone, "ASSET-GONE", {0, 2}),
                                                window(unindexed, "ASSET-NONE", {1, 2}), window(noAsset, std::nullopt, {1, 3})});
    // The moves come after the export, so the sidecar still holds the old paths.
    fs::create_directories(m_folder / "moved");
    const fs::path moved = m_folder / "moved" / "talk renamed.mov";
    fs::rename(original, moved);
    fs::remove(gone);
    fs::remove(unindexed);
    fs::remove(noAsset);

    TranscriptStore store(m_folder / "transcripts.sqlite");
    const auto index = [&](const fs::path& path, const std::string& asset) {
        auto document = sourceTranscript(path, asset, 20);
        store.indexTranscript(path.string(), path.parent_path().string(), document, SystemTime{}, SystemTime{},
                              document.effectiveCompletion());
    };
    index(moved, "ASSET-TALK");
    index(m_folder / "moved" / "gone elsewhere.mov", "ASSET-GONE");  // indexed, but no file there

    const auto data = ClipProvenanceData::read(clip, &store);
    ASSERT_TRUE(data);
    // Unresolved sources are left out of the map; they do not appear with an empty value.
    // resolvedPath then gives nullopt for them.
    EXPECT_EQ(data->resolvedPaths, (std::map<std::string, std::string>{{original.string(), moved.string()}}));
    EXPECT_EQ(data->resolvedPath(original.string()), moved.string());
    EXPECT_EQ(data->resolvedPath(gone.string()), std::nullopt);

    // Without the index, or with one that can no longer be read, nothing moved is found.
    EXPECT_TRUE(ClipProvenanceData::read(clip, nullptr)->resolvedPaths.empty());
    // Once the store is closed the lookup yields nothing, but the provenance itself comes from the
    // sidecar and still has all four entries.
    store.checkpointAndClose();
    const auto closed = ClipProvenanceData::read(clip, &store);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->resolvedPaths.empty());
    EXPECT_EQ(closed->origin.size(), 4U);
}

// Resolution has to go on after an entry that fails. The first two windows name the same missing
// path, and only the second carries the asset ID that leads to the moved file; giving up on the
// path after the first would lose it.
TEST_F(ClipProvenanceTest, EachEntryGetsItsOwnTryAndLinksAreFollowed) {
    const fs::path source = file("source.mov");
    const fs::path target = file("target.mov");
    const fs::path link = m_folder / "link.mov";
    fs::create_symlink(target, link);
    const fs::path dangling = m_folder / "dangling.mov";
    fs::create_symlink(m_folder / "nothing.mov", dangling);
    // The first window of the source had no transcript, so no asset ID; the second has one.
    const fs::path clip = exported("clip.mov", {window(source, std::nullopt, {0, 1}, false), window(source, "S", {2, 3}),
                                                window(link, "L", {0, 1}), window(dangling, "D", {0, 1})});
    // Moved to a name that is not UTF-8: found by its bytes.
    const fs::path moved = m_folder / "source \xff moved.mov";
    fs::rename(source, moved);
    TranscriptStore store(m_folder / "transcripts.sqlite");
    auto document = sourceTranscript(moved, "S", 20);
    store.indexTranscript(moved.string(), m_folder.path().string(), document, SystemTime{}, SystemTime{},
                          document.effectiveCompletion());

    const auto data = ClipProvenanceData::read(clip, &store);
    ASSERT_TRUE(data);
    // The link resolves to its own path and not to target.mov. The dangling link is absent,
    // because nothing exists behind it and "D" is not in the index.
    EXPECT_EQ(data->resolvedPaths, (std::map<std::string, std::string>{{source.string(), moved.string()},
                                                                       {link.string(), link.string()}}));
}

TEST(ClipProvenanceTexts, ModeLabelsAndEntryLengths) {
    // The match is exact, including case, and a value without a label is returned unchanged, the
    // empty string too.
    const std::vector<std::pair<std::string, std::string>> labels = {
        {"precise", "Precise (re-encode)"},
        {"webPlayback", "Web Playback"},
        {"fast", "Original (lossless, for editing)"},
        {"original", "original"},  // the case name, not a stored value
        {"Fast", "Fast"},
        {"", ""},
    };
    for (const auto& [stored, label] : labels) EXPECT_EQ(clipProvenanceModeLabel(stored), label) << stored;

    EXPECT_EQ(clipOriginEntryLength({"/a", std::nullopt, 10, 12.5, 0}), 2.5);
    // An end before the start would give -2, so the length stops at zero.
    EXPECT_EQ(clipOriginEntryLength({"/a", std::nullopt, 12, 10, 0}), 0);
}

// The callback runs through the receiver's event loop. The first half checks the thread and the
// answer, the second that deleting the receiver drops an answer still on its way.
TEST_F(ClipProvenanceTest, TheLoadAnswersOnTheMainThreadAndNotAfterTheReceiverIsGone) {
    const fs::path source = file("source.mov");
    const fs::path clip = exported("clip.mov", {window(source, "A", {0, 5})});
    auto store = std::make_shared<TranscriptStore>(m_folder / "transcripts.sqlite");
    TaskLauncher launcher(1);

    QObject receiver;
    // The outer optional tells whether the callback has run, the inner one whether it brought any
    // provenance. With a single optional, a missing result would look like a callback still to
    // come.
    std::optional<std::optional<ClipProvenanceData>> answer;
    bool onReceiverThread = false;
    ClipProvenanceData::load(launcher, clip, store, &receiver, [&](std::optional<ClipProvenanceData> data) {
        onReceiverThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        answer = std::move(data);
    });
    // The wait also processes events, without which a queued callback could not arrive on this
    // thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, test::eventWaitMs()));
    EXPECT_TRUE(onReceiverThread);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, *ClipProvenanceData::read(clip, store.get()));

    // Nothing reaches a receiver deleted before the answer is delivered.
    bool called = false;
    auto doomed = std::make_unique<QObject>();
    const TaskHandle handle = ClipProvenanceData::load(launcher, m_folder / "missing.mov", nullptr, doomed.get(),
                                                       [&](std::optional<ClipProvenanceData>) { called = true; });
    // The order matters. The work is finished first, then the receiver is deleted, and only then
    // are events processed. Without the wait, called could be false merely because the load had
    // not ended yet.
    handle.wait();
    doomed.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// The command runs as a separate process, so the checks rest on its exit code, its JSON output and
// its error text.
TEST_F(ClipProvenanceTest, CommandPrintsTheProvenanceOrNullAndFailsOnlyOnBadArguments) {
    const fs::path original = file("talk.mov");
    const fs::path clip = exported("clip.mov", {window(original, "ASSET-TALK", {5, 9})}, ClipExportMode::webPlayback, "");
    const fs::path moved = m_folder / "talk moved.mov";
    fs::rename(original, moved);
    const fs::path database = m_folder / "transcripts.sqlite";
    {
        // The inner block destroys this store before the command is started on the same database
        // file.
        TranscriptStore store(database);
        auto document = sourceTranscript(moved, "ASSET-TALK", 20);
        store.indexTranscript(moved.string(), m_folder.path().string(), document, SystemTime{}, SystemTime{},
                              document.effectiveCompletion());
    }
    const fs::path scratch = m_folder / "scratch";
    fs::create_directories(scratch);

    const auto found = test::runTovrinDev({"export", "provenance", "--media", clip.string(), "--transcripts", database.string()},
                                          {}, scratch);
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const Json json = Json::parse(found.out);
    EXPECT_EQ(json["mediaURL"], clip.string());
    EXPECT_EQ(json["resolvedPaths"], (Json{{original.string(), moved.string()}}));
    EXPECT_EQ(json["origin"][0]["sourceAssetID"], "ASSET-TALK");
    EXPECT_EQ(json["origin"][0]["sourceStart"], 5);
    EXPECT_EQ(json["context"]["exportMode"], "webPlayback");
    EXPECT_EQ(json["context"]["modeLabel"], "Web Playback");
    EXPECT_EQ(json["exportedAt"], json::formatISO8601(m_document.createdAt));
    EXPECT_EQ(json["sourceGroups"], Json::parse(R"([{"entries": 1, "path": ")" + original.string() + R"("}])"));

    // An index that is not there is not made; the source just stays unresolved.
    const fs::path absent = m_folder / "absent.sqlite";
    const auto unresolved = test::runTovrinDev({"export", "provenance", "--media", clip.string(), "--transcripts", absent.string()},
                                               {}, scratch);
    ASSERT_EQ(unresolved.exitCode, 0) << unresolved.err;
    // An unresolved source gives an empty object here, not null and not a failed exit.
    EXPECT_EQ(Json::parse(unresolved.out)["resolvedPaths"], Json::object());
    EXPECT_FALSE(fs::exists(absent));

    const auto none = test::runTovrinDev({"export", "provenance", "--media", (m_folder / "nothing.mov").string()}, {}, scratch);
    ASSERT_EQ(none.exitCode, 0) << none.err;
    // A default Json is null: media without provenance is a valid answer, printed as null with
    // exit code 0.
    EXPECT_EQ(Json::parse(none.out), Json());

    // Without --media there is nothing to look at, which is an error, and the message has to name
    // the argument.
    const auto bad = test::runTovrinDev({"export", "provenance"}, {}, scratch);
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_THAT(bad.err, ::testing::HasSubstr("media"));
}

}  // namespace
