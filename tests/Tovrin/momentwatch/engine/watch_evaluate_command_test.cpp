// tovrin-dev watch evaluate, exact-summary, raw-summary, search and tagged,
// run as scripts use them, on real transcript and tag databases and media
// files made with ffmpeg.
#include "tests/Tovrin/momentwatch/watch_tool_fixture.h"

#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcripts.h"

#include "tests/support/injected_volumes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Drives the watch subcommands through run and checks their exit codes and the JSON they print.
// Most tests first fill transcript or tag databases on disk, then write definitions, cursors and
// volume facts as JSON files whose paths become arguments. Successful runs go through parsed,
// which also expects exit code 0; refusals are read directly, because they exit with 1 and still
// print JSON. What one run stores in a database is there for the next, which is how the test of
// measured durations sees a second run do without measuring.
class WatchEvaluateCommand : public test::WatchToolTest {
protected:
    std::string m_tagsFile = m_root + "/user-tags.sqlite";
    // Written while the fixture is constructed, so the file exists before a test body passes it as
    // --volume-facts. It describes the volume at m_root.
    std::string m_facts = write("volumes.json", Json{{m_root, {{"uuid", test::kVolumeUUID}, {"supportsPersistentIDs", true}}}}.dump());

    using WatchToolTest::definition;
    // The watch's JSON in a file of its own, for the commands that read one.
    std::string definition(const std::string& name, const std::string& query, const std::string& scope) const {
        // The file is named after the watch, so a test that writes several definitions needs
        // distinct names. The ID is the same in each.
        return write(name + ".json", definition("1B4E28BA-2FA1-4D2F-883F-0016D3CCA427", name, query, scope).dump());
    }
    static Json parsed(const test::ToolResult& result) {
        // A fatal assertion cannot be used in a function that returns a value, so a failed run is
        // reported and parsing goes on. Empty output becomes a null Json instead of a parse
        // exception.
        EXPECT_EQ(result.exitCode, 0) << result.err << result.out;
        return result.out.empty() ? Json() : Json::parse(result.out);
    }
};

TEST_F(WatchEvaluateCommand, AFullTextWatchPagesAndCounts) {
    index("/talks/a.mov", "/talks", {"budget one", "filler", "budget two"});
    index("/talks/b.mov", "/talks", {"the budget"});
    // Outside both the watch's scope and the enabled folders. If it were counted, the summaries
    // below would show 4 segments in 3 files instead of 3 in 2.
    index("/off/c.mov", "/off", {"budget"});
    const std::string budget = definition("budget", "budget", "/talks");
    const std::vector<std::string> stores = {"--transcripts", m_transcripts, "--enabled", "/talks", "--enabled", "/more"};
    auto args = std::vector<std::string>{"watch", "evaluate", budget, "--limit", "1"};
    args.insert(args.end(), stores.begin(), stores.end());
    const Json first = parsed(run(args));
    ASSERT_EQ(first["matches"].size(), 2u);  // a.mov's two passages: one file
    EXPECT_EQ(first["matches"][0]["mediaPath"], "/talks/a.mov");
    EXPECT_EQ(first["matches"][0]["evidence"][0]["summary"], "budget one");
    EXPECT_EQ(first["nextCursor"], (Json{{"directoryPath", "/talks"}, {"filePath", "/talks/a.mov"}}));
    EXPECT_EQ(first["mediaDurationCalls"], 0);
    // The printed cursor is handed back unchanged, so this also checks that the tool reads the
    // form it writes. The limit of 1 still applies, and b.mov comes next.
    args.insert(args.end(), {"--after", write("cursor.json", first["nextCursor"].dump())});
    const Json second = parsed(run(args));
    ASSERT_EQ(second["matches"].size(), 1u);
    EXPECT_EQ(second["matches"][0]["mediaPath"], "/talks/b.mov");
    EXPECT_EQ(second["nextCursor"], Json(nullptr));

    // With one file to a page the count has to run across pages: 2 from a.mov and 1 from b.mov
    // make 3.
    auto summary = std::vector<std::string>{"watch", "exact-summary", budget, "--page-size", "1"};
    summary.insert(summary.end(), stores.begin(), stores.end());
    EXPECT_EQ(parsed(run(summary)),
              (Json{{"rawSegmentCount", 3}, {"momentCount", 3}, {"fileCount", 2}, {"mediaDurationCalls", 0}}));
    auto raw = std::vector<std::string>{"watch", "raw-summary", budget};
    raw.insert(raw.end(), stores.begin(), stores.end());
    EXPECT_EQ(parsed(run(raw)), (Json{{"segmentCount", 3}, {"fileCount", 2}, {"mediaDurationCalls", 0}}));
}

TEST_F(WatchEvaluateCommand, RefusalsExitWithTheErrorsMessage) {
    // A matching transcript exists in /talks, so an empty index cannot be what causes the
    // refusals.
    index("/talks/a.mov", "/talks", {"budget one"});
    const std::string budget = definition("budget", "budget", "/talks");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Json error;
    };
    const std::vector<Case> cases = {
        {"no enabled folder",
         {"watch", "evaluate", definition("off", "budget", "/off"), "--transcripts", m_transcripts, "--enabled", "/talks"},
         {{"error", "unavailable"},
          {"message", "None of this Moment Watch\u2019s saved folders have Transcription enabled."}}},
        {"a rule that does not compile",
         {"watch", "raw-summary", definition("bad", "budget AND (", "/talks"), "--transcripts", m_transcripts,
          "--enabled", "/talks"},
         {{"error", "invalidQuery"}}},
        {"a page size of 0",
         {"watch", "exact-summary", budget, "--page-size", "0", "--transcripts", m_transcripts, "--enabled", "/talks"},
         {{"error", "invalidPageLimit"}}},
        {"tags without a tag database",
         {"watch", "evaluate", definition("tags", "tag:client", "/talks"), "--transcripts", m_transcripts, "--enabled",
          "/talks"},
         {{"error", "unavailable"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = run(c.args);
        EXPECT_EQ(result.exitCode, 1);
        const Json out = Json::parse(result.out);
        // Only the listed keys are compared, so a case may fix the error code alone or the message
        // as well. Each refusal must still carry some message.
        for (const auto& [key, value] : c.error.items()) EXPECT_EQ(out[key], value) << result.out;
        EXPECT_FALSE(out["message"].get<std::string>().empty());
    }
}

TEST_F(WatchEvaluateCommand, ATaggedAudioFileIsMeasuredOnceAndAnImageNever) {
    fs::create_directories(m_dir / "A");
    const std::string song = m_root + "/A/song.wav";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 3 " +
                                test::shellQuote(song);
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string photo = m_root + "/A/photo.jpg";
    // The bytes are no image, so the zero duration expected below cannot come from reading a
    // picture.
    std::ofstream(photo) << "not a picture";
    Uuid songID;
    {
        // The inner scope closes this writer before the tool opens the same database.
        UserTagStore tags(UserTagStore::openWriter(m_tagsFile), test::volumeAt(m_dir.path(), true));
        for (const auto& path : {song, photo}) {
            const auto sources =
                tags.resolveSources({UserTagSource::observe(path, Uuid::random(), true, *test::volumeAt(m_dir.path(), true))});
            // The assignment must use the ID that resolveSources returned, and songID keeps the
            // same one to find the row later.
            tags.assignTags({"Music"}, {{sources.at(0).id, UserTagExtent::wholeFile()}}, sources);
            if (path == song) songID = sources.at(0).id;
        }
    }
    { TranscriptStore empty(m_transcripts); }  // an index without transcripts
    const std::vector<std::string> args = {"watch", "evaluate", definition("music", "tag:music", m_root + "/A"),
                                           "--transcripts", m_transcripts, "--tags", m_tagsFile, "--enabled",
                                           m_root + "/A", "--volume-facts", m_facts};
    const Json first = parsed(run(args));
    // Two files match but one call is made: the song has no stored duration yet, and the image
    // needs none.
    EXPECT_EQ(first["mediaDurationCalls"], 1);
    ASSERT_EQ(first["matches"].size(), 2u);
    EXPECT_EQ(first["matches"][0]["mediaPath"], photo);
    EXPECT_EQ(first["matches"][0]["interval"]["endSeconds"], 0.0);
    EXPECT_EQ(first["matches"][1]["mediaPath"], song);
    EXPECT_EQ(first["matches"][1]["taggedExtent"], (Json{{"wholeFile", Json::object()}}));
    EXPECT_EQ(first["matches"][1]["tagPresentation"]["tags"], Json::array({"Music"}));
    EXPECT_EQ(first["matches"][1]["tagPresentation"]["snippet"], "Entire file \u00B7 song.wav");

    {
        // Reads the row directly, to show that the run stored the measured duration and did not
        // just print it.
        Connection db = Connection::open(m_tagsFile);
        Statement select = db.prepare("SELECT status, duration_seconds FROM user_tag_sources WHERE id = ?");
        select.bind(1, songID.string());
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.columnText(0), "current");
        EXPECT_NEAR(select.columnDouble(1), 3.0, 0.05);
    }
    const Json second = parsed(run(args));
    // The stored duration replaces the measurement, and the matches must come out identical, the
    // song's end included.
    EXPECT_EQ(second["mediaDurationCalls"], 0);
    EXPECT_EQ(second["matches"], first["matches"]);
    // The counts of a tag-aware watch: its Moments stand in for segments.
    std::vector<std::string> summary = args;
    // Position 1 holds the subcommand, so the definition, databases and volume facts carry over
    // unchanged.
    summary[1] = "exact-summary";
    EXPECT_EQ(parsed(run(summary)),
              (Json{{"rawSegmentCount", 2}, {"momentCount", 2}, {"fileCount", 2}, {"mediaDurationCalls", 0}}));
}

TEST_F(WatchEvaluateCommand, SearchAnswersOneFolderAndTaggedShowsRealPresentations) {
    index("/talks/a.mov", "/talks", {"budget one", "filler", "budget two"});
    index("/more/b.mov", "/more", {"budget"});
    // Each variant below copies this list and adds its own query. Both folders are enabled but
    // only /talks is searched, so b.mov must not add a third match.
    const std::vector<std::string> base = {"watch", "search", "--folder", "/talks", "--transcripts", m_transcripts,
                                           "--enabled", "/talks", "--enabled", "/more"};
    auto args = base;
    args.insert(args.end(), {"--query", "budget"});
    const Json found = parsed(run(args));
    ASSERT_EQ(found["matches"].size(), 2u);
    EXPECT_EQ(found["matches"][0]["interval"], (Json{{"startSeconds", 0.0}, {"endSeconds", 2.5}}));
    args = base;
    args.insert(args.end(), {"--query", " "});
    const auto blank = run(args);
    EXPECT_EQ(blank.exitCode, 1);
    // A blank query has an error of its own, apart from the invalidQuery given for a rule that
    // does not compile.
    EXPECT_EQ(Json::parse(blank.out)["error"], "emptyRule");
    args = base;
    args.insert(args.end(), {"--query", "tag:client", "--follows-tags"});
    const auto noTags = run(args);
    EXPECT_EQ(noTags.exitCode, 1);
    EXPECT_EQ(Json::parse(noTags.out)["error"], "unavailable");

    const std::string tagID = "0E7A3D4C-1B2A-4C5D-8E9F-A0B1C2D3E4F5";
    const std::string sourceID = "1B4E28BA-2FA1-4D2F-883F-0016D3CCA427";
    // The IDs tie the parts together: the assignment names the tag by tagID and the file by
    // sourceID. If either differed, tag:client would not select the file.
    const auto input = write("tagged.json", R"({"tags":[{"id":")" + tagID + R"(","name":"Client","createdAt":0,"updatedAt":0}],
        "assignments":[{"tagID":")" + tagID + R"(","target":{"sourceID":")" + sourceID + R"(","extent":{"wholeFile":{}}}}],
        "files":[{"path":"/m/a.mov","directory":"/m","sourceID":")" + sourceID + R"(","duration":60,
        "extents":[{"wholeFile":{}}],"rows":[{"index":0,"startSeconds":0,"durationSeconds":2,"text":"budget talk"}]}]})");
    // No database is passed; tags, files and rows all come from the input file.
    const Json tagged = parsed(run({"watch", "tagged", "--input", input, "--presentations", "--query", "budget AND tag:client"}));
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0]["tagPresentation"]["tags"], Json::array({"Client"}));
    // The control characters U+0001 and U+0002 enclose the matched word. The snippet comes from
    // the transcript row here, although the tag covers the whole file; a query of tags alone gave
    // the "Entire file" form above.
    EXPECT_EQ(tagged[0]["tagPresentation"]["snippet"], "\u0001budget\u0002 talk");
    EXPECT_EQ(tagged[0]["presentationInput"]["hasOwnRows"], true);
}

}  // namespace
}  // namespace tovrin
