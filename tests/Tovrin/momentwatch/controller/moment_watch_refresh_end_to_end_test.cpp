// tovrin-dev watch controller run over a real transcript index: first pages
// and next pages through the query engine, a corpus change, a failing
// evaluation in the diagnostic journal, and the builder's preview.
#include "tests/Tovrin/momentwatch/watch_tool_fixture.h"

#include "Tovrin/transcripts/transcripts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Fixed ids let the script's steps and the checks on its output name the same watches.
const char* kTalksID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
const char* kBrokenID = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";

class WatchRefreshRun : public test::WatchToolTest {
protected:
    // files transcripts in talks, each with one matching segment (two in every tenth file).
    void indexTalks(int files) const {
        // The store is local, so it is closed when this helper returns and before the script opens
        // the same index.
        TranscriptStore store(m_transcripts);
        for (int i = 0; i < files; ++i) {
            TranscriptDocument document;
            document.engine = "pocketsphinx";
            document.languageCode = "en-US";
            document.durationSeconds = 60;
            document.segments.push_back({0, 0, 2, std::nullopt, "the budget for this year"});
            document.segments.push_back({1, 20, 2, std::nullopt, "nothing else"});
            // The second match starts 40 seconds in, far from the first at 0, so the two become
            // separate Moments of one file.
            if (i % 10 == 0) document.segments.push_back({2, 40, 2, std::nullopt, "budget again"});
            char name[32];
            // Zero padding makes the order of the paths follow the numbers, so the fiftieth file
            // is talk049.
            std::snprintf(name, sizeof name, "/talk%03d.mov", i);
            store.indexTranscript(m_talks + name, m_talks, document, SystemTime{}, SystemTime{},
                                  document.effectiveCompletion());
        }
    }
    static const Json& watch(const Json& line, const std::string& id) {
        // The result refers into line, so line has to outlive it. An id that is not found throws
        // with the whole output, which shows what the tool did report.
        for (const auto& w : line["state"]["watches"])
            if (w["id"] == id) return w;
        throw std::logic_error("no watch " + id + " in " + line.dump());
    }
    // The media paths of a watch's loaded Moments, each once.
    static std::set<std::string> files(const Json& w) {
        std::set<std::string> paths;
        // A set keeps a file with two Moments from being counted twice, so its size can be
        // compared with a page limit in files.
        for (const auto& id : w["matches"]) paths.insert(id["sourceIdentity"]["canonicalMediaPath"]["_0"].get<std::string>());
        return paths;
    }
};

TEST_F(WatchRefreshRun, PagesRefreshesFailuresAndPreviewsOverARealIndex) {
    fs::create_directories(m_talks);
    // With 55 files the index is larger than one page of 50, which leaves five for the second
    // page.
    indexTalks(55);
    const Json talks = definition(kTalksID, "Talks", "budget", m_talks);
    // The steps run in order and each gives one line of output, so out[n] below is the result of
    // the step at position n.
    const Json steps = Json::array({
        "load",
        Json{{"step", "create"}, {"definition", talks}},
        Json{{"step", "next-page"}, {"id", kTalksID}},
        Json{{"step", "next-page"}, {"id", kTalksID}},
        Json{{"step", "corpus-change"}, {"revision", 4}, {"directories", {m_talks}}},
        Json{{"step", "activate"}, {"id", kTalksID}},
        Json{{"step", "create"}, {"definition", definition(kBrokenID, "Broken", "budget AND (", m_talks)}},
        Json{{"step", "preview"}, {"definition", talks}},
        Json{{"step", "preview"}, {"definition", definition(kBrokenID, "Elsewhere", "budget", m_root + "/off")}},
    });
    const test::ToolResult run = runScript(steps);
    // The script contains a step that is meant to fail, the preview of a folder outside the
    // enabled ones. The tool goes on to the end and reports it through its exit code.
    ASSERT_EQ(run.exitCode, 1) << run.err << run.out;
    const auto out = test::jsonLines(run.out);
    ASSERT_EQ(out.size(), steps.size()) << run.out;

    // The first evaluation: Moments of 50 files, the exact counts of all 55.
    const Json& created = watch(out[1], kTalksID);
    EXPECT_EQ(created["freshness"]["kind"], "current");
    EXPECT_EQ(files(created).size(), 50u);
    // Files 0, 10, 20, 30 and 40 have two Moments each, so the first page holds 50 + 5 = 55. The
    // total of 61 adds the remaining five files and the second Moment of talk050.
    EXPECT_EQ(created["matches"].size(), 55u) << "every tenth file has two Moments";
    EXPECT_EQ(created["summary"], (Json{{"rawSegmentCount", 61}, {"momentCount", 61}, {"fileCount", 55}}));
    EXPECT_EQ(created["nextCursor"]["filePath"], m_talks + "/talk049.mov");
    EXPECT_EQ(created["evaluatedRevision"], 0);

    const Json& paged = watch(out[2], kTalksID);
    EXPECT_EQ(files(paged).size(), 55u);
    EXPECT_EQ(paged["matches"].size(), 61u);
    EXPECT_TRUE(paged["nextCursor"].is_null());
    EXPECT_EQ(paged["freshness"]["kind"], "current");
    EXPECT_EQ(paged["unreachableMediaPaths"].size(), 55u) << "the media files themselves are not on disk";
    EXPECT_EQ(watch(out[3], kTalksID), paged) << "with every page loaded nothing more is asked";

    // The change marks the watch stale at first. It is the activate step after it that shows the
    // refreshed results, now at revision 4.
    const Json& changed = watch(out[4], kTalksID);
    EXPECT_EQ(changed["freshness"]["kind"], "stale");
    EXPECT_EQ(out[4]["state"]["latestCorpusRevision"], 4);
    const Json& refreshed = watch(out[5], kTalksID);
    EXPECT_EQ(refreshed["freshness"]["kind"], "current");
    EXPECT_EQ(refreshed["evaluatedRevision"], 4);
    EXPECT_EQ(refreshed["matches"], created["matches"]) << "back to the first page";

    // The unbalanced query is saved all the same; it fails when evaluated and leaves its error in
    // the watch's state.
    EXPECT_EQ(watch(out[6], kBrokenID)["freshness"],
              (Json{{"kind", "error"}, {"message", "The Moment Watch could not be refreshed.\n\nCode: TVR-WAT-0003"}}));

    const Json& preview = out[7]["result"];
    EXPECT_EQ(preview["summary"]["fileCount"], 55);
    std::set<std::string> sampled;
    for (const auto& id : preview["sample"]) sampled.insert(id["sourceIdentity"]["canonicalMediaPath"]["_0"].get<std::string>());
    // The sample is limited to three files, and talk000 has two Moments, which makes four entries.
    EXPECT_EQ(sampled, (std::set<std::string>{m_talks + "/talk000.mov", m_talks + "/talk001.mov", m_talks + "/talk002.mov"}));
    EXPECT_EQ(preview["sample"].size(), 4u) << "the first file brings both its Moments";
    EXPECT_EQ(preview["coverage"]["kind"], "available");
    EXPECT_EQ(out[8]["error"]["message"], "None of this Moment Watch\u2019s saved folders have Transcription enabled.");
    EXPECT_NE(run.err.find("None of this Moment Watch"), std::string::npos) << run.err;

    const test::ToolResult journal = test::runTovrinDev({"journal", "list"}, m_env, m_dir.path());
    ASSERT_EQ(journal.exitCode, 0) << journal.err;
    // The code appears once in the journal, for the broken watch's evaluation; the failed preview
    // adds no second mention.
    EXPECT_EQ(mentions(Json::parse(journal.out)["events"], "TVR-WAT-0003"), 1) << journal.out;
}

}  // namespace
}  // namespace tovrin
